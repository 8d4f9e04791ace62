#include "platform/qt/access/dwell.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/qt/access/marks.hpp"

namespace win::qt::access {
namespace {

// The mark grows in this many steps, never more often than every 40 ms. Each step costs a
// fixed share of processor time, whatever the size of the bar: waking, drawing the window's
// changed part and sending it to the display. A quarter of the track a step still shows the
// dwell growing from its start, and keeps a dwell press about as cheap as a click.
constexpr int frames_per_dwell = 4;
constexpr int shortest_frame_ms = 40;

} // namespace

dweller::dweller(const settings& chosen, factor_of factor)
    : dwell_ms_(chosen.dwell), repeat_ms_(chosen.dwell_repeat), tolerance_(chosen.dwell_tolerance),
      factor_(std::move(factor)) {
    press_timer_.setSingleShot(true);
    press_timer_.setTimerType(Qt::PreciseTimer);
    connect(&press_timer_, &QTimer::timeout, this, &dweller::fire);
    connect(&frame_timer_, &QTimer::timeout, this, &dweller::fill);
    qApp->installEventFilter(this);
}

dweller::~dweller() {
    stop();
}

void dweller::pause(QWidget* resume) {
    paused_ = true;
    resume_ = resume;
}

void dweller::resume() {
    paused_ = false;
    resume_ = nullptr;
}

int dweller::timers_running() const {
    return int(press_timer_.isActive()) + int(frame_timer_.isActive());
}

bool dweller::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Leave || event->type() == QEvent::Enter) {
        if (widget->isWindow()) crossed(widget, event);
        return false;
    }
    if (!from_user(event)) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        last_seen_ = move->globalPosition().toPoint();
        // Qt hands a move over a widget that does not track the pointer to the filters only.
        if (move->buttons() == Qt::NoButton)
            pointer_at(widget, move->position().toPoint(), last_seen_);
        break;
    }
    case QEvent::MouseButtonPress:
        clicked(widget);
        break;
    default:
        break;
    }
    return false;
}

// Qt tells a window that the pointer left it or came in with events of its own making, never
// with the display's. Whichever way the pointer left, to another window, to the desktop or out
// over the band too fast for a move on the way, the dwell ends there.
void dweller::crossed(QWidget* window, QEvent* event) {
    if (event->type() == QEvent::Leave) {
        if (target_) trace("dwell-left \"" + name_of(target_) + '"');
        forget();
        // A window hidden under the pointer was not left by it.
        left_ = window->isVisible() ? window : nullptr;
        return;
    }
    // A pointer that comes straight back to where it left the window brings no move: Qt drops
    // one to the place where it last saw the pointer. A window that shows or grows under a
    // pointer at rest starts no dwell either way.
    const auto* enter = static_cast<const QEnterEvent*>(event);
    const QPoint global = enter->globalPosition().toPoint();
    const bool came_back = left_ == window && global == last_seen_;
    left_ = nullptr;
    if (!came_back) return;
    const QPoint local = enter->position().toPoint();
    if (QWidget* under = window->childAt(local))
        pointer_at(under, under->mapFrom(window, local), global);
}

bool dweller::repeats(const item& it) const {
    return repeat_ms_ > 0 && !it.control->property(no_repeat_property).toBool();
}

bool dweller::allowed(const item& it) const {
    return !paused_ || it.control == resume_;
}

void dweller::pointer_at(QWidget* widget, QPoint local, QPoint global) {
    const item here = pressable_at(widget, local);
    if (!(here == target_)) {
        forget();
        if (!here || !allowed(here)) return;
        target_ = here;
        rest_ = global;
        local_ = local;
        start(dwell_ms_);
        return;
    }
    if (!target_ || (spent_ && !repeats(target_))) return;
    const QPoint strayed = global - rest_;
    const double room = tolerance_ * factor_(widget->window());
    if (std::hypot(strayed.x(), strayed.y()) <= room) return;
    rest_ = global;
    local_ = local;
    start(spent_ ? repeat_ms_ : dwell_ms_);
}

// A click presses as a dwell does: the control waits for the pointer to leave it.
void dweller::clicked(QWidget* widget) {
    if (!target_ || overlay::surface_of(target_.control) != widget) return;
    spent_ = true;
    if (repeats(target_))
        start(repeat_ms_);
    else
        stop();
}

void dweller::start(int ms) {
    running_ms_ = ms;
    since_.start();
    press_timer_.start(ms);
    frame_timer_.start(std::max(shortest_frame_ms, ms / frames_per_dwell));
    trace("dwell-start \"" + name_of(target_) + '"');
    if (!bar_)
        bar_ = new dwell_bar(target_.control, target_.entry, factor_(target_.control->window()));
    bar_->set_filled(0);
}

void dweller::stop() {
    press_timer_.stop();
    frame_timer_.stop();
    delete bar_.data();
}

void dweller::forget() {
    stop();
    target_ = {};
    spent_ = false;
}

void dweller::fire() {
    const item pressed = target_;
    // The mark goes before the press, so that the control is drawn again once for both.
    stop();
    if (!can_press(pressed)) {
        forget();
        return;
    }
    trace("dwell-press \"" + name_of(pressed) + "\" " + std::to_string(since_.elapsed()));
    spent_ = true;
    press(pressed, local_);
    // The repeat time runs from the end of the press, which draws the control pressed and can
    // take a while on a busy machine: the next press never comes sooner than it after this one.
    if (repeats(pressed) && target_ == pressed && can_press(pressed)) start(repeat_ms_);
}

void dweller::fill() {
    const qint64 ran = since_.elapsed();
    if (bar_) bar_->set_filled(double(ran) / running_ms_);
    // A step due with the press would not be seen: the press draws the control anew.
    if (ran + frame_timer_.interval() >= running_ms_) frame_timer_.stop();
}

} // namespace win::qt::access
