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

} // namespace

access_mark::access_mark(QWidget* control, int entry, double factor)
    : overlay(control), entry_(entry), factor_(factor) {}

QRect access_mark::area() const {
    const auto* list = qobject_cast<const QListWidget*>(parent());
    if (list && entry_ >= 0) return list->visualItemRect(list->item(entry_));
    return surface()->rect();
}

// Only the bar's track is drawn again as it fills: the control under it is left alone.
void dwell_bar::set_filled(double fraction) {
    filled_ = std::clamp(fraction, 0.0, 1.0);
    surface()->update(track());
}

QRect dwell_bar::track() const {
    const QRect whole = area();
    const int height = at(factor(), 6);
    const int inset = at(factor(), 2);
    return {whole.left() + inset, whole.bottom() + 1 - inset - height,
            std::max(0, whole.width() - 2 * inset), height};
}

void dwell_bar::paint(QPainter& painter) {
    const int edge = at(factor(), 1);
    const QRect track = this->track();
    const int height = track.height();
    // The bar shows from the start, so the user sees at once that a dwell runs.
    const int shown = std::max(4 * edge, static_cast<int>(track.width() * filled_));
    const QRect bar(track.topLeft(), QSize(std::min(shown, track.width()), height));
    painter.fillRect(bar, dark);
    painter.fillRect(bar.adjusted(edge, edge, -edge, -edge), bright);
}

void scan_frame::paint(QPainter& painter) {
    const QRect whole = area();
    const int edge = at(factor(), 1);
    const int fill = at(factor(), 2);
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
