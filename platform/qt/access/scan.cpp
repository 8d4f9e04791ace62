#include "platform/qt/access/scan.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMouseEvent>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/qt/access/band.hpp"
#include "platform/qt/access/marks.hpp"
#include "platform/qt/access/rows.hpp"
#include "platform/qt/accessible.hpp"
#include "platform/qt/conversions.hpp"
#include "platform/qt/widgets.hpp"

namespace win::qt::access {
namespace {

// Passes through a group without a press before scanning goes back up, or stops at the top.
constexpr int passes_before_giving_up = 3;

bool usable(const QWidget* w) {
    return w->isVisible() && w->isEnabled();
}

// Rows as they stand on the screen.
std::vector<scan_group> rows_of(const std::vector<QWidget*>& controls) {
    std::vector<place> places;
    for (const QWidget* w : controls) places.push_back({w->x(), w->y(), w->width(), w->height()});
    std::vector<scan_group> rows;
    for (const std::vector<std::size_t>& row : rows_by_place(places)) {
        scan_group& group = rows.emplace_back();
        for (std::size_t i : row) group.items.push_back({controls[i]});
    }
    return rows;
}

// The band's "Close" that waits for its second press, or null.
QAbstractButton* armed_close(const QWidget* window) {
    if (!window) return nullptr;
    for (const QObject* child : window->children())
        if (const auto* own = dynamic_cast<const band*>(child); own && own->armed())
            return own->armed();
    return nullptr;
}

std::vector<QWidget*> band_buttons(QWidget* window) {
    std::vector<QWidget*> found;
    for (const QObject* child : window->children())
        if (const auto* own = dynamic_cast<const band*>(child))
            for (QAbstractButton* button : own->buttons())
                if (usable(button)) found.push_back(button);
    return found;
}

std::vector<scan_group> keyboard_groups(QWidget* window, const std::vector<int>& own_row) {
    std::vector<QWidget*> keys, apart;
    for (auto* button :
         window->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!usable(button)) continue;
        const bool own = std::ranges::count(own_row, button->property(id_property).toInt()) > 0;
        (own ? apart : keys).push_back(button);
    }
    std::vector<scan_group> groups = rows_of(keys);
    for (const std::vector<QWidget*>& row : {apart, band_buttons(window)}) {
        if (row.empty()) continue;
        scan_group& added = groups.emplace_back();
        for (QWidget* w : row) added.items.push_back({w});
        std::ranges::stable_sort(added.items, {}, [](const item& it) { return it.control->x(); });
    }
    return groups;
}

// The program's dialogs have their Tab order by place; a message box has its own.
std::vector<QWidget*> in_tab_order(QWidget* window) {
    if (window->property(id_property).isValid()) return controls_by_place(window);
    std::vector<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w)) chain.push_back(w);
    return chain;
}

std::vector<scan_group> dialog_groups(QWidget* window) {
    std::vector<scan_group> groups;
    for (QWidget* w : in_tab_order(window)) {
        if (!usable(w) || in_band(w)) continue;
        if (qobject_cast<QAbstractButton*>(w)) {
            groups.push_back({{{w}}});
        } else if (auto* list = qobject_cast<QListWidget*>(w); list && list->count() > 0) {
            scan_group& entries = groups.emplace_back();
            entries.entered = true;
            for (int row = 0; row < list->count(); ++row) entries.items.push_back({list, row});
        }
    }
    for (QWidget* w : band_buttons(window)) groups.push_back({{{w}}});
    return groups;
}

// The top level shows a list as the list itself.
std::vector<item> shown_of(const scan_group& group) {
    if (group.entered) return {{group.items.front().control}};
    return group.items;
}

} // namespace

std::vector<scan_group> scan_groups(QWidget* window, bool by_rows,
                                    const std::vector<int>& own_row) {
    return by_rows ? keyboard_groups(window, own_row) : dialog_groups(window);
}

scanner::scanner(const settings& chosen, program_shape shape, factor_of factor,
                 std::function<int()> timers)
    : step_ms_(chosen.scan), stepped_(!chosen.step_switch.empty()),
      debounce_ms_(chosen.switch_debounce), shape_(std::move(shape)), factor_(std::move(factor)),
      timers_(std::move(timers)) {
    step_timer_.setSingleShot(true);
    step_timer_.setTimerType(Qt::PreciseTimer);
    connect(&step_timer_, &QTimer::timeout, this, &scanner::advance);
    refresh_timer_.setSingleShot(true);
    connect(&refresh_timer_, &QTimer::timeout, this, &scanner::refresh);
    restart_timer_.setSingleShot(true);
    connect(&restart_timer_, &QTimer::timeout, this, &scanner::restart);
    qApp->installEventFilter(this);
}

scanner::~scanner() {
    unhighlight();
}

// The window the user works in: a message box while one waits, else the window shown last.
QWidget* scanner::window() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (auto w = windows_.rbegin(); w != windows_.rend(); ++w)
        if (*w && (*w)->isVisible()) return *w;
    return nullptr;
}

std::vector<scan_group> scanner::current_groups() const {
    QWidget* in = window();
    if (!in) return {};
    if (QAbstractButton* waiting = armed_close(in)) return {scan_group{{item{waiting}}}};
    return scan_groups(in, in->property(id_property).toInt() == shape_.keyboard_template,
                       shape_.own_row);
}

bool scanner::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        // Only the program's own windows, not Qt's popups and tips.
        if (widget->isWindow() &&
            (widget->property(id_property).isValid() || qobject_cast<QDialog*>(widget))) {
            std::erase(windows_, widget);
            std::erase(windows_, nullptr);
            if (event->type() == QEvent::Show) windows_.push_back(widget);
            // A window is filled after it shows: scanning it starts once its controls are
            // there, so the band's "Close" is not highlighted (and told) first for a moment.
            restart_timer_.start(0);
        } else if (!stopped_ && !widget->isWindow() && widget->window() == window()) {
            // Controls come and go (a window is filled after it shows, the edit controls are
            // shown and hidden): what is highlighted is looked at again once they are done.
            refresh_timer_.start(0);
        }
        return false;
    case QEvent::MouseButtonPress:
        // While scanning any mouse button is the switch, wherever the pointer is.
        if (!from_user(event)) return false;
        if (debounced(static_cast<std::uint32_t>(static_cast<QMouseEvent*>(event)->timestamp())))
            select();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return from_user(event);
    default:
        return false;
    }
}

// Pressed and measured by the display's clock, so a press that waited for the program still
// counts from when it was made.
bool scanner::debounced(std::uint32_t time) {
    const bool taken = !pressed_before_ || time - last_press_ >= std::uint32_t(debounce_ms_);
    if (!taken) trace("switch-debounced");
    pressed_before_ = true;
    last_press_ = time;
    return taken;
}

void scanner::select(bool until_released) {
    if (chosen_) return;
    if (stopped_ || count() == 0) {
        restart();
        return;
    }
    // What is highlighted is chosen, even if the window changed since.
    if (!inside_) {
        const scan_group& chosen = groups_[index_];
        if (chosen.entered || chosen.items.size() > 1) {
            entered_ = chosen;
            return begin(true);
        }
    }
    chosen_ = inside_ ? entered_.items[index_] : groups_[index_].items.front();
    if (!until_released) return release();
    step_timer_.stop();
    trace("scan-chosen \"" + name_of(chosen_) + '"');
}

void scanner::release() {
    const item pressed = std::exchange(chosen_, {});
    if (!pressed) return;
    trace("scan-press \"" + name_of(pressed) + '"');
    restart();
    press(pressed);
}

void scanner::step() {
    if (stopped_)
        restart();
    else
        advance();
}

void scanner::restart() {
    begin(false);
}

void scanner::begin(bool inside) {
    stopped_ = false;
    inside_ = inside;
    index_ = 0;
    passes_ = 0;
    first_ = true;
    show();
}

std::size_t scanner::count() const {
    return inside_ ? entered_.items.size() : groups_.size();
}

// Highlights what the place in the scan stands for now; false when there is nothing.
bool scanner::redraw() {
    groups_ = current_groups();
    if (inside_) std::erase_if(entered_.items, [](const item& it) { return !can_press(it); });
    if (inside_ && entered_.items.empty()) inside_ = false;
    if (count() == 0) {
        unhighlight();
        return false;
    }
    index_ = std::min(index_, count() - 1);
    highlight(inside_ ? std::vector<item>{entered_.items[index_]} : shown_of(groups_[index_]));
    return true;
}

void scanner::show() {
    if (!redraw()) {
        step_timer_.stop();
        return;
    }
    if (!stepped_) step_timer_.start(first_ ? step_ms_ * 3 / 2 : step_ms_);
    first_ = false;
}

void scanner::refresh() {
    if (!stopped_) redraw();
}

void scanner::advance() {
    // The highlight stays on a "Close" that waits for its second press until it gives up.
    if (armed_close(window())) return show();
    ++index_;
    if (index_ >= count()) {
        index_ = 0;
        // A step switch user who entered the wrong row gets out the same way; only time gives up.
        if (++passes_ >= passes_before_giving_up) {
            if (!inside_ && !stepped_) {
                stop();
                return;
            }
            inside_ = false;
            passes_ = 0;
        }
    }
    show();
}

void scanner::stop() {
    stopped_ = true;
    step_timer_.stop();
    unhighlight();
    trace("scan-stopped timers " + std::to_string(timers_()));
}

// Assistive technology is told only of what changed: a highlight drawn again stays selected.
void scanner::highlight(const std::vector<item>& items) {
    const double factor = factor_(window());
    for (const item& was : highlighted_)
        if (was && std::ranges::find(items, was) == items.end())
            set_highlighted(was.control, was.entry, false);
    for (const item& it : items)
        if (std::ranges::find(highlighted_, it) == highlighted_.end())
            set_highlighted(it.control, it.entry, true);
    highlighted_ = items;
    drop_frames();
    std::string names;
    for (const item& it : items) {
        if (auto* list = qobject_cast<QListWidget*>(it.control.data()); list && it.entry >= 0)
            list->scrollToItem(list->item(it.entry));
        frames_.push_back(new scan_frame(it.control, it.entry, factor));
        names += (names.empty() ? "\"" : " \"") + name_of(it) + '"';
    }
    trace("scan-highlight " + names);
}

void scanner::unhighlight() {
    for (const item& was : highlighted_)
        if (was) set_highlighted(was.control, was.entry, false);
    highlighted_.clear();
    drop_frames();
}

void scanner::drop_frames() {
    for (const QPointer<scan_frame>& frame : frames_) delete frame.data();
    frames_.clear();
}

} // namespace win::qt::access
