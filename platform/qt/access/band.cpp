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
// How long "Close" waits for its second press.
constexpr int armed_ms = 4000;

QPushButton* band_button(QWidget* band, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), band);
    // The band's buttons leave the focus where it is, and Tab goes through the window's own
    // controls only.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    // A repeated "Pause" would resume, and a repeated "Close" would close what one press only
    // arms.
    button->setProperty(no_repeat_property, true);
    return button;
}

} // namespace

bool in_band(const QWidget* w) {
    return w && dynamic_cast<const band*>(w->parentWidget()) != nullptr;
}

band::band(QWidget* window, factor_of factor, band_actions actions, int button_height)
    : QWidget(window), factor_(std::move(factor)), actions_(std::move(actions)),
      button_height_(button_height), close_(band_button(this, "Close")) {
    connect(close_, &QAbstractButton::clicked, this, &band::close_pressed);
    close_->installEventFilter(this);
    if (actions_.pauses) {
        left_ = band_button(this, "Pause");
        connect(left_, &QAbstractButton::clicked, this, &band::toggle_pause);
    } else if (actions_.back) {
        left_ = band_button(this, "Back");
        connect(left_, &QAbstractButton::clicked, this, [this] { actions_.back(); });
    }
    disarm_.setSingleShot(true);
    // A coarse timer may end up to 5 % early, cutting into the user's time.
    disarm_.setTimerType(Qt::PreciseTimer);
    disarm_.setInterval(armed_ms);
    connect(&disarm_, &QTimer::timeout, this, [this] { set_armed(false); });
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
    return {at(2 * gap + button_width), at(height_for(button_height_))};
}

int band::at(int pixels) const {
    return static_cast<int>(std::lround(pixels * factor_(window())));
}

std::vector<QAbstractButton*> band::buttons() const {
    if (left_) return {left_, close_};
    return {close_};
}

bool band::eventFilter(QObject* watched, QEvent* event) {
    // The access methods press as the mouse does, but not from the display.
    if (watched == close_ && event->type() == QEvent::MouseButtonRelease)
        clicked_by_user_ = from_user(event);
    if (watched == parent() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        place();
    return false;
}

// Along the window's lower edge, at the window's factor.
void band::place() {
    const QWidget* window = parentWidget();
    const int height = at(height_for(button_height_));
    setGeometry(0, window->height() - height, window->width(), height);
    raise();
}

// "Close" at the right end, "Pause" or "Back" at the left.
void band::resizeEvent(QResizeEvent*) {
    const QSize button(at(button_width), at(button_height_));
    const int top = (height() - button.height()) / 2;
    close_->setGeometry(QRect(QPoint(width() - at(gap) - button.width(), top), button));
    if (left_) left_->setGeometry(QRect(QPoint(at(gap), top), button));
}

void band::toggle_pause() {
    if (actions_.pauses->paused()) {
        actions_.pauses->resume();
        left_->setText(QStringLiteral("Pause"));
        trace("dwell-resumed");
    } else {
        actions_.pauses->pause(left_);
        left_->setText(QStringLiteral("Resume"));
        trace("dwell-paused");
    }
}

// Closing by dwell or switch takes two presses: one that was not meant (the pointer passing over
// on its way, a switch pressed a moment late) must not leave the user without a keyboard.
void band::close_pressed() {
    if (!actions_.arms || clicked_by_user_ || armed_) {
        set_armed(false);
        actions_.close();
        return;
    }
    set_armed(true);
}

void band::set_armed(bool armed) {
    if (armed == armed_) return;
    armed_ = armed;
    QFont font = close_->font();
    font.setBold(armed);
    close_->setFont(font);
    close_->setText(armed ? QStringLiteral("Close?") : QStringLiteral("Close"));
    if (armed)
        disarm_.start();
    else
        disarm_.stop();
    trace(armed ? "close-armed" : "close-disarmed");
    if (actions_.armed_changed) actions_.armed_changed();
}

} // namespace win::qt::access
