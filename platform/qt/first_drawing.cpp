/*
 * Watches the events of the whole application for the first Expose, then stops watching and queues
 * the stored call once.
 */
#include "platform/qt/first_drawing.hpp"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace win::qt {

first_drawing::first_drawing(std::function<void()> then) : then_(std::move(then)) {
    QCoreApplication::instance()->installEventFilter(this);
}

first_drawing::~first_drawing() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool first_drawing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && !queued_) {
        queued_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // This filter runs before the window handles the event, so calling then_ directly would
        // put it ahead of the drawing.
        QMetaObject::invokeMethod(this, then_, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace win::qt
