#include "platform/qt/access/access.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/qt/access/band.hpp"
#include "platform/qt/access/dwell.hpp"
#include "platform/qt/access/scan.hpp"
#include "platform/qt/access/switches.hpp"
#include "platform/qt/conversions.hpp"

namespace win::qt::access {
namespace {

// Draws a list's entries at least as tall as a target a pointer user aims at.
class tall_entries final : public QStyledItemDelegate {
  public:
    tall_entries(QWidget* list, factor_of factor)
        : QStyledItemDelegate(list), list_(list), factor_(std::move(factor)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int least = static_cast<int>(std::lround(smallest_target * factor_(list_->window())));
        return QStyledItemDelegate::sizeHint(option, index).expandedTo({0, least});
    }

  private:
    QWidget* list_; // the delegate's parent
    factor_of factor_;
};

} // namespace

methods::methods(settings chosen, program_shape shape, factor_of factor)
    : settings_(std::move(chosen)), shape_(std::move(shape)), factor_(std::move(factor)) {
    if (settings_.dwelling()) dweller_ = std::make_unique<dweller>(settings_, factor_);
    if (!settings_.scanning()) return;
    scanner_ = std::make_unique<scanner>(settings_, shape_, factor_, [this] { return timers(); });
    // A key switch's press holds the keyboard until its release: a key it chooses is typed
    // then, so that it reaches the focused program.
    const auto pressed = [this](int which, std::uint32_t time) {
        if (!scanner_->debounced(time)) return;
        if (shape_.show_hidden && shape_.show_hidden()) return;
        if (which == 0)
            scanner_->select(true);
        else
            scanner_->step();
    };
    const auto released = [this](int which) {
        if (which == 0) scanner_->release();
    };
    switches_ = std::make_unique<switch_keys>(settings_.switch_key, settings_.step_switch, pressed,
                                              released);
}

methods::~methods() = default;

int methods::band_height(bool has_close_box) const {
    return has_close_box && (dweller_ || scanner_) ? band::height_for(band_buttons_height()) : 0;
}

// As tall as the layout's keys, once a layout is read: the size a user aims at all along. Taken
// once, so that a window keeps the band it was placed with while keys are moved and sized.
int methods::band_buttons_height() const {
    if (key_height_ == 0 && shape_.key_height) key_height_ = shape_.key_height();
    return std::max(smallest_target, key_height_);
}

int methods::least_button_height(int template_id) const {
    return (dweller_ || scanner_) && template_id != shape_.keyboard_template ? smallest_target : 0;
}

void methods::adopt(QWidget* window, int template_id, bool has_close_box,
                    std::function<void()> close) {
    if (band_height(has_close_box) == 0) return;
    const bool keyboard = template_id == shape_.keyboard_template;
    band_actions actions{std::move(close)};
    if (keyboard) {
        actions.pauses = dweller_.get();
        actions.arms = true;
        // While "Close" waits for its second press the scan holds it alone.
        actions.armed_changed = [this] {
            if (scanner_) scanner_->restart();
        };
    }
    new band(window, factor_, std::move(actions), band_buttons_height());
}

void methods::adopt(QMessageBox& box, std::function<void()> back) {
    if (band_height(true) == 0) return;
    // The box lays itself out, and grows to hold buttons as tall as a target to aim at.
    const int least = static_cast<int>(std::lround(smallest_target * factor_(&box)));
    for (QAbstractButton* button : box.buttons()) button->setMinimumHeight(least);
    band_actions actions{[&box] { box.close(); }};
    if (!shape_.closing_question.empty() &&
        box.text() == QString::fromStdString(shape_.closing_question))
        actions.back = std::move(back);
    new band(&box, factor_, std::move(actions), band_buttons_height());
}

void methods::fill(QWidget* control) const {
    if (auto* list = qobject_cast<QListWidget*>(control))
        list->setItemDelegate(new tall_entries(list, factor_));
    auto* field = qobject_cast<QLineEdit*>(control);
    if (!field || !shape_.free_name || field->property(id_property).toInt() != shape_.name_field ||
        field->window()->property(id_property).toInt() != shape_.name_template)
        return;
    field->setText(QString::fromStdString(shape_.free_name()));
    field->setCursorPosition(0);
}

int methods::timers() const {
    // The scanner adds at most 1, while the dweller reports its own count.
    return (dweller_ ? dweller_->timers_running() : 0) +
           (scanner_ && scanner_->timer_running() ? 1 : 0);
}

} // namespace win::qt::access
