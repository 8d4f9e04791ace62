#include "platform/qt/widgets.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <utility>

namespace win::qt {

void dialog_window::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (on_close) on_close();
}

void dialog_window::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (on_key) on_key(event->key());
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void dialog_window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (on_geometry) on_geometry();
}

void dialog_window::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (on_geometry) on_geometry();
}

void dialog_window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (on_geometry) on_geometry();
}

// A window manager frames a window only after it was shown, and Qt tells no widget when that
// frame's size becomes known; the first paint inside the frame is the first moment it is.
void dialog_window::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (on_geometry) QMetaObject::invokeMethod(this, on_geometry, Qt::QueuedConnection);
}

void bitmap_button::set_picture(QPixmap picture) {
    picture_ = std::move(picture);
    update();
}

QSize bitmap_button::sizeHint() const {
    return picture_.isNull() ? QSize(75, 23) : picture_.size();
}

void bitmap_button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
    if (picture_.isNull()) {
        painter.fillRect(rect(), palette().button());
        painter.drawText(rect().translated(shift), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    } else {
        painter.drawPixmap(rect().translated(shift), picture_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

} // namespace win::qt
