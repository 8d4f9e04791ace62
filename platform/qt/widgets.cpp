/*
 * Implements the window system's Qt widgets and the marks painted over them. The dialog window
 * turns close, key and geometry events into calls of its handlers, and the button decodes and
 * scales its picture only when it is needed. A mark is a child of its target: its event filter
 * lets the widget paint itself, then draws on top, and the setters find an existing mark among the
 * target's children. Tab order is worked out from the controls' positions at the time of the call.
 */
#include "platform/qt/widgets.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/qt/conversions.hpp"

namespace win::qt {
namespace {

// How wide the mark's frame is, in pixels.
constexpr int mark_width = 3;

// The edit target's frame, over the inner edge of the widget.
class target_mark final : public overlay {
  public:
    using overlay::overlay;

  protected:
    void paint(QPainter& painter) override {
        QPen pen(surface()->palette().color(QPalette::Highlight), mark_width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // The pen is centred on its line, so an inset of half its width, 1.5 pixels, keeps the
        // whole frame inside the widget.
        const qreal inset = mark_width / 2.0;
        painter.drawRect(QRectF(surface()->rect()).adjusted(inset, inset, -inset, -inset));
    }
};

// Searches direct children only. The mark classes carry no Q_OBJECT, which qobject_cast needs,
// hence dynamic_cast.
template <class Mark>
Mark* mark_of(const QWidget* target) {
    for (QObject* child : target->children())
        if (auto* mark = dynamic_cast<Mark*>(child)) return mark;
    return nullptr;
}

// A latched or locked modifier: drawn over the key in the highlight colour, so that it scales
// with the key and keeps its caption readable.
class modifier_mark final : public overlay {
  public:
    modifier_mark(QWidget* target, bool locked) : overlay(target), locked_(locked) {}

    void set_locked(bool locked) {
        if (locked_ == locked) return;
        locked_ = locked;
        surface()->update();
    }

  protected:
    void paint(QPainter& painter) override {
        const QRect all = surface()->rect();
        QColor tint = surface()->palette().color(QPalette::Highlight);
        tint.setAlpha(locked_ ? 110 : 60);
        painter.fillRect(all, tint);
        if (!locked_) return;
        tint.setAlpha(255);
        // On a key 40 pixels high the bar is 5 high and starts at 40 - 10 = 30, leaving 5 below
        // it; small keys get at least 3.
        const int bar = std::max(3, all.height() / 8);
        painter.fillRect(
            QRect(all.left() + all.width() / 4, all.bottom() + 1 - 2 * bar, all.width() / 2, bar),
            tint);
    }

  private:
    bool locked_;
};

bool above_or_left(const QWidget* a, const QWidget* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
}

bool left_of(const QWidget* a, const QWidget* b) {
    return a->x() < b->x();
}

} // namespace

overlay::overlay(QWidget* target) : QObject(target), surface_(surface_of(target)) {
    surface_->installEventFilter(this);
    surface_->update();
}

overlay::~overlay() {
    // The guarded pointer is null once the surface is gone: a viewport is a child of the target
    // too and may be destroyed before the mark.
    if (surface_) surface_->update();
}

QWidget* overlay::surface_of(QWidget* target) {
    auto* area = qobject_cast<QAbstractScrollArea*>(target);
    return area ? area->viewport() : target;
}

bool overlay::eventFilter(QObject* watched, QEvent* event) {
    // While painting_ is set, the paint event sent below passes through to the widget; without it
    // the filter would call itself without end.
    if (watched != surface_ || event->type() != QEvent::Paint || painting_) return false;
    painting_ = true;
    QCoreApplication::sendEvent(surface_, event);
    painting_ = false;
    QPainter painter(surface_);
    paint(painter);
    // Stops the original event here: the widget has already handled it, and a second delivery
    // would paint over the mark.
    return true;
}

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
    // Queued, so that the handler runs from the event loop and not in the middle of painting; the
    // call is dropped if the window is destroyed first.
    if (on_geometry) QMetaObject::invokeMethod(this, on_geometry, Qt::QueuedConnection);
}

void bitmap_button::set_picture(std::span<const std::uint8_t> bitmap,
                                std::span<const std::uint8_t> detail) {
    bitmap_ = bitmap;
    detail_bytes_ = detail;
    // A null pixmap stands for one not made yet, so clearing all three makes the next use decode
    // the new bytes.
    picture_ = detail_ = scaled_ = QPixmap();
    update();
}

const QPixmap& bitmap_button::picture() const {
    if (picture_.isNull() && !bitmap_.empty())
        picture_ = picture_of(bitmap_.data(), bitmap_.size(), "BMP");
    return picture_;
}

// The picture in the screen's pixels: the bitmap itself where the button shows it pixel for
// pixel, else the detailed one made to the size once.
const QPixmap& bitmap_button::shown_picture() {
    // Compared in device pixels: a 75 by 23 button at a ratio of 2 needs 150 by 46, so a 75 by 23
    // bitmap gives way to the detailed picture.
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (pixels == picture().size() || detail_bytes_.empty()) return picture();
    if (detail_.isNull()) detail_ = picture_of(detail_bytes_.data(), detail_bytes_.size(), "PNG");
    if (detail_.isNull()) return picture();
    if (scaled_.size() != pixels)
        scaled_ = detail_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled_;
}

QSize bitmap_button::sizeHint() const {
    return picture().isNull() ? QSize(75, 23) : picture().size();
}

void bitmap_button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
    const QPixmap& shown = shown_picture();
    if (shown.isNull()) {
        painter.fillRect(rect(), palette().button());
        painter.drawText(rect().translated(shift), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    } else {
        painter.drawPixmap(rect().translated(shift), shown);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

text_view::text_view(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    document()->setDocumentMargin(2);
}

void text_view::set_text(const QString& text) {
    if (toPlainText() != text) setPlainText(text);
    show_end();
}

void text_view::resizeEvent(QResizeEvent* event) {
    // The base class goes first, because the new size changes the line breaks and with them the
    // scroll range.
    QPlainTextEdit::resizeEvent(event);
    show_end();
}

void text_view::show_end() {
    // The scroll bar is hidden but still keeps its range, so it can move the view.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString without_mnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the mark and takes the next character as it is: "&&" gives "&" and "&File"
        // gives "File". An "&" at the very end falls to the next branch.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        shown += text[i];
    }
    return shown;
}

void set_marked(QWidget* target, bool marked) {
    target_mark* mark = mark_of<target_mark>(target);
    if (marked && !mark) new target_mark(target);
    if (!marked) delete mark;
}

void set_modifier_mark(QWidget* target, bool latched, bool locked) {
    modifier_mark* mark = mark_of<modifier_mark>(target);
    if (!latched && !locked) {
        delete mark;
    } else if (mark) {
        mark->set_locked(locked);
    } else {
        new modifier_mark(target, locked);
    }
}

std::vector<QWidget*> controls_by_place(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QObject* child : window->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && !control->isWindow() && (control->focusPolicy() & Qt::TabFocus))
            controls.push_back(control);
    }
    // Once sorted by top edge, each row is a run of neighbours that the loop can cut off and sort
    // by x.
    std::ranges::stable_sort(controls, above_or_left);
    for (auto row = controls.begin(); row != controls.end();) {
        // A leader at y 10 and 20 high has its middle at 20: a control at y 19 joins its row, one
        // at y 20 does not. The search starts after the leader, so the loop advances even when
        // that has no height.
        const int middle = (*row)->y() + (*row)->height() / 2;
        const auto next_row = std::find_if(std::next(row), controls.end(),
                                           [middle](const QWidget* w) { return w->y() >= middle; });
        std::stable_sort(row, next_row, left_of);
        row = next_row;
    }
    return controls;
}

void order_tabs_by_place(QWidget* window) {
    const std::vector<QWidget*> controls = controls_by_place(window);
    // Each call puts a control after the one before it, so the pairs are linked from first to
    // last.
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace win::qt
