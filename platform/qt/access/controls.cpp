/*
 * Finds what can be pressed at a point and presses it with mouse events built here. pressable_at
 * yields an item, which may be kept for a while, so press asks can_press again before sending
 * anything. That works because the item's QPointer turns null when its widget is deleted.
 * from_user tells these events from real ones, as Qt marks only those from the window system as
 * spontaneous.
 */
#include "platform/qt/access/controls.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>

#include "platform/qt/trace.hpp"
#include "platform/qt/widgets.hpp"

namespace win::qt::access {
namespace {

QWidget* surface_of(const item& it) {
    return it.entry >= 0 ? overlay::surface_of(it.control) : it.control.data();
}

} // namespace

item pressable_at(QWidget* widget, QPoint local) {
    if (!widget || !widget->isEnabled()) return {};
    if (qobject_cast<QAbstractButton*>(widget)) return {widget};
    // Over a list the pointer is on its viewport, and itemAt expects viewport coordinates.
    auto* list = qobject_cast<QListWidget*>(widget->parentWidget());
    if (list && widget == list->viewport()) {
        const QListWidgetItem* entry = list->itemAt(local);
        if (entry && (entry->flags() & Qt::ItemIsEnabled)) return {list, list->row(entry)};
    }
    return {};
}

std::string name_of(const item& it) {
    QString name;
    if (const auto* list = qobject_cast<const QListWidget*>(it.control.data()))
        name = it.entry >= 0 ? list->item(it.entry)->text() : list->accessibleName();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(it.control.data()))
        name = button->text().isEmpty() ? button->accessibleName() : button->text();
    return name.toStdString();
}

bool can_press(const item& it) {
    if (!it || !it.control->isVisible() || !it.control->isEnabled()) return false;
    const auto* list = qobject_cast<const QListWidget*>(it.control.data());
    // The list may have shrunk since: with 3 entries left, entry 3 fails, as rows run from 0 to 2.
    return it.entry < 0 || (list && it.entry < list->count());
}

void press(const item& it, QPoint local) {
    if (!can_press(it)) return;
    QWidget* surface = surface_of(it);
    // A QPoint of (0, 0) counts as null, so that corner also means the middle.
    if (local.isNull()) {
        const auto* list = qobject_cast<const QListWidget*>(it.control.data());
        local =
            (list && it.entry >= 0 ? list->visualItemRect(list->item(it.entry)) : surface->rect())
                .center();
    }
    const QPointF global = surface->mapToGlobal(QPointF(local));
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    // The press may end the window (Close); the release then goes nowhere, as a click's would.
    const QPointer<QWidget> guard(surface);
    // The release follows at once, so the control is drawn once, released: drawn pressed on
    // the way, it would show for a moment too short to see.
    surface->setUpdatesEnabled(false);
    // sendEvent returns after the handlers have run, so the guard already shows whether the
    // surface survived.
    QCoreApplication::sendEvent(surface, &down);
    if (!guard) return;
    surface->setUpdatesEnabled(true);
    QCoreApplication::sendEvent(surface, &up);
}

bool from_user(const QEvent* event) {
    return event->spontaneous();
}

void trace(std::string_view what) {
    win::qt::trace("access", what);
}

} // namespace win::qt::access
