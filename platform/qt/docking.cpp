/*
 * Computes the keyboard's docked strip, the screen space reserved for it and a spot clear of a
 * field from rectangles alone, keeping no state; QRect's bottom() is the last row inside, hence
 * the added 1s.
 */
#include "platform/qt/docking.hpp"

#include <algorithm>
#include <cmath>

namespace win::qt {

dock_place docked(const QRect& screen, const QSize& layout, dock_edge at, double smallest,
                  double largest) {
    // A screen 1920 wide and a layout of 800 by 300 give 2.4 and a height of 720; when the clamp
    // limits the factor, the strip still spans the screen.
    const double factor =
        std::clamp(double(screen.width()) / std::max(1, layout.width()), smallest, largest);
    const int height = std::min(screen.height(), int(std::lround(layout.height() * factor)));
    const int top = at == dock_edge::top ? screen.top() : screen.bottom() + 1 - height;
    return {QRect(screen.left(), top, screen.width(), height), factor};
}

std::array<std::uint32_t, 12> strut_partial(const QRect& strip, dock_edge at, const QSize& root) {
    std::array<std::uint32_t, 12> values{};
    const auto start = std::uint32_t(std::max(0, strip.left()));
    const auto end = std::uint32_t(std::max(0, strip.right()));
    if (at == dock_edge::top) {
        values[2] = std::uint32_t(std::max(0, strip.bottom() + 1));
        values[8] = start;
        values[9] = end;
    } else {
        // Measured from the root's lower edge, not the strip's height: a strip whose top is 700 in
        // a root 1440 high reserves 740.
        values[3] = std::uint32_t(std::max(0, root.height() - strip.top()));
        values[10] = start;
        values[11] = end;
    }
    return values;
}

std::optional<QPoint> aside(const QRect& keyboard, const QRect& field, const QRect& area) {
    if (!keyboard.intersects(field)) return std::nullopt;
    const QPoint above(keyboard.left(), field.top() - keyboard.height());
    const QPoint below(keyboard.left(), field.bottom() + 1);
    const bool mostly_above = keyboard.center().y() < field.center().y();
    // Only the vertical position changes, so only that is checked against the area.
    for (const QPoint& corner : mostly_above ? std::array{above, below} : std::array{below, above})
        if (corner.y() >= area.top() && corner.y() + keyboard.height() <= area.bottom() + 1)
            return corner;
    return std::nullopt;
}

} // namespace win::qt
