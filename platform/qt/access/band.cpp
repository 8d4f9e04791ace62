#include "platform/qt/access/band.hpp"

#include <QEvent>
#include <QGridLayout>

#include <cmath>
#include <utility>

#include "platform/qt/access/controls.hpp"
#include "platform/qt/access/dwell.hpp"

namespace win::qt::access {
namespace {

constexpr int button_width = 80;
constexpr int button_height = 24;
constexpr int gap = 3;

QPushButton* band_button(QWidget* band, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), band);
    // The band's buttons leave the focus where it is, and Tab goes through the window's own
    // controls only.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

} // namespace

band::band(QWidget* window, factor_of factor, std::function<void()> close, dweller* pauses)
    : QWidget(window), factor_(std::move(factor)), pauses_(pauses),
      close_(band_button(this, "Close")) {
    connect(close_, &QAbstractButton::clicked, this, [close] { close(); });
    if (pauses_) {
        pause_ = band_button(this, "Pause");
        connect(pause_, &QAbstractButton::clicked, this, &band::toggle_pause);
    }
    // A message box lays itself out: the band is its last row. Other windows are placed by
    // the program, and the band keeps to their lower edge.
    if (auto* grid = qobject_cast<QGridLayout*>(window->layout())) {
        grid->addWidget(this, grid->rowCount(), 0, 1, -1);
    } else {
        window->installEventFilter(this);
        place();
    }
}

QSize band::sizeHint() const {
    return {at(2 * gap + button_width), at(height_at_1)};
}

int band::at(int pixels) const {
    return static_cast<int>(std::lround(pixels * factor_(window())));
}

std::vector<QAbstractButton*> band::buttons() const {
    if (pause_) return {pause_, close_};
    return {close_};
}

bool band::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        place();
    return false;
}

// Along the window's lower edge, at the window's factor.
void band::place() {
    const QWidget* window = parentWidget();
    const int height = at(height_at_1);
    setGeometry(0, window->height() - height, window->width(), height);
    raise();
}

// "Close" at the right end, "Pause" at the left.
void band::resizeEvent(QResizeEvent*) {
    const QSize button(at(button_width), at(button_height));
    const int top = (height() - button.height()) / 2;
    close_->setGeometry(QRect(QPoint(width() - at(gap) - button.width(), top), button));
    if (pause_) pause_->setGeometry(QRect(QPoint(at(gap), top), button));
}

void band::toggle_pause() {
    if (pauses_->paused()) {
        pauses_->resume();
        pause_->setText(QStringLiteral("Pause"));
        trace("dwell-resumed");
    } else {
        pauses_->pause(pause_);
        pause_->setText(QStringLiteral("Resume"));
        trace("dwell-paused");
    }
}

} // namespace win::qt::access
