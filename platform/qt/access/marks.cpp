#include "platform/qt/access/marks.hpp"

#include <QListWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace win::qt::access {
namespace {

const QColor dark(0, 0, 0);
const QColor bright(255, 214, 0);

// Returns `pixels` at factor 1 drawn at `factor`, never less than one pixel.
int at(double factor, int pixels) {
    return std::max(1, static_cast<int>(std::lround(pixels * factor)));
}

// Returns the part of the surface of `control` the mark is about: an entry of a list, or all.
QRect area_of(QWidget* control, int entry) {
    const auto* list = qobject_cast<const QListWidget*>(control);
    if (list && entry >= 0) return list->visualItemRect(list->item(entry));
    return overlay::surface_of(control)->rect();
}

} // namespace

dwell_bar::dwell_bar(QWidget* control, int entry, double factor)
    : QWidget(overlay::surface_of(control)), control_(control), entry_(entry), factor_(factor) {
    // The widget covers all it owns, so Qt never draws the control behind it to show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    set_filled(0);
    show();
}

// The area is looked up again at each step, as a list may have moved its entry meanwhile.
void dwell_bar::set_filled(double fraction) {
    const QRect track = this->track();
    // The bar shows from the start, so the user sees at once that a dwell runs.
    const int least = 4 * at(factor_, 1);
    const int shown =
        std::max(least, static_cast<int>(track.width() * std::clamp(fraction, 0.0, 1.0)));
    setGeometry(QRect(track.topLeft(), QSize(std::min(shown, track.width()), track.height())));
}

QRect dwell_bar::track() const {
    const QRect whole = area_of(control_, entry_);
    const int height = at(factor_, 6);
    const int inset = at(factor_, 2);
    return {whole.left() + inset, whole.bottom() + 1 - inset - height,
            std::max(0, whole.width() - 2 * inset), height};
}

void dwell_bar::paintEvent(QPaintEvent*) {
    const int edge = at(factor_, 1);
    QPainter painter(this);
    painter.fillRect(rect(), dark);
    painter.fillRect(rect().adjusted(edge, edge, -edge, -edge), bright);
}

scan_frame::scan_frame(QWidget* control, int entry, double factor)
    : overlay(control), control_(control), entry_(entry), factor_(factor) {}

void scan_frame::paint(QPainter& painter) {
    const QRect whole = area_of(control_, entry_);
    const int edge = at(factor_, 1);
    const int fill = at(factor_, 2);
    // Dark, bright, dark from the outside in: the bright ring shows on light and dark faces.
    const auto ring = [&painter](const QRect& r, int width, const QColor& colour) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.bottom() + 1 - width, r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
        painter.fillRect(QRect(r.right() + 1 - width, r.top(), width, r.height()), colour);
    };
    ring(whole, edge, dark);
    ring(whole.adjusted(edge, edge, -edge, -edge), fill, bright);
    const int in = edge + fill;
    ring(whole.adjusted(in, in, -in, -in), edge, dark);
}

} // namespace win::qt::access
