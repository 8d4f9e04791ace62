/*
 * Computes window positions and sizes as pure functions over rectangles. To place a window, fit()
 * limits the wanted zoom by fitting(), sizes the client area, moves it with its frame through
 * onto() and takes the frame off again. Separately, stretches_for() finds the rows to make taller,
 * and stretched() and stretched_height() work from that list.
 */
#include "platform/qt/placement.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace win::qt {
namespace {

// Gap between a rectangle and a screen, 0 when they meet.
long long distance(const QRect& r, const QRect& screen) {
    const long long dx = std::max({0, screen.left() - r.right(), r.left() - screen.right()});
    const long long dy = std::max({0, screen.top() - r.bottom(), r.top() - screen.bottom()});
    return dx * dx + dy * dy;
}

} // namespace

int screen_of(const QRect& frame, std::span<const QRect> screens) {
    int best = -1;
    long long most = 0, nearest = LLONG_MAX;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect shared = screens[i].intersected(frame);
        const long long area = static_cast<long long>(shared.width()) * shared.height();
        const long long gap = distance(frame, screens[i]);
        // Must run before the two updates below, as it compares with the screens seen so far.
        // Distance counts only while no screen overlaps the frame; on a tie the earlier screen
        // stays.
        if (area > most || (most == 0 && gap < nearest)) best = static_cast<int>(i);
        most = std::max(most, area);
        nearest = std::min(nearest, gap);
    }
    return best;
}

QRect onto(QRect frame, const QRect& area) {
    // The outer max wins when the frame is wider than the area, which then starts at the area's
    // left edge.
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

std::vector<stretch> stretches_for(std::span<const QRect> targets, int least) {
    std::map<int, int> by_bottom;
    for (const QRect& r : targets)
        if (r.height() > 0 && r.height() < least) {
            // With a least height of 40, targets 30 and 25 high that both end at 100 share one
            // stretch of 15, the larger need.
            int& by = by_bottom[r.y() + r.height()];
            by = std::max(by, least - r.height());
        }
    std::vector<stretch> made;
    for (const auto& [bottom, by] : by_bottom) made.push_back({bottom, by});
    return made;
}

namespace {

int stretched_edge(int y, std::span<const stretch> stretches) {
    int moved = y;
    // Compares the edge as laid out, not as moved so far, since each bottom is in layout
    // coordinates.
    for (const stretch& s : stretches)
        if (s.bottom <= y) moved += s.by;
    return moved;
}

} // namespace

QRect stretched(const QRect& r, std::span<const stretch> stretches) {
    const int top = stretched_edge(r.y(), stretches);
    return {r.x(), top, r.width(), stretched_edge(r.y() + r.height(), stretches) - top};
}

int stretched_height(std::span<const stretch> stretches) {
    int height = 0;
    for (const stretch& s : stretches) height += s.by;
    return height;
}

QRect at_scale(const QRect& r, double scale) {
    if (scale == 1) return r;
    const auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    // Edges at 0, 5 and 10 scaled by 1.5 land on 0, 8 and 15, so neighbours become 8 and 7 wide
    // with no gap.
    return {QPoint(at(r.left()), at(r.top())),
            QPoint(at(r.left() + r.width()) - 1, at(r.top() + r.height()) - 1)};
}

double fitting(const QSize& client, const QRect& area, const QMargins& margins) {
    const QSize room = area.size().shrunkBy(margins).expandedTo({1, 1});
    return std::min(double(room.width()) / client.width(), double(room.height()) / client.height());
}

QSize clamped(const QSize& client, const QSize& holding, const QRect& area,
              const QMargins& margins) {
    const QSize room = area.size().shrunkBy(margins).expandedTo({1, 1});
    const auto kept = [](int size, int room, int holding) {
        // With room for 1000, a size of 1500 becomes 1000 if the controls reach 600, but stays
        // 1500 if they reach 1200; 9000 would then become 1200.
        if (holding <= room) return std::min(size, room);
        return size > largest_screen ? std::min(size, holding) : size;
    };
    return {kept(client.width(), room.width(), holding.width()),
            kept(client.height(), room.height(), holding.height())};
}

double zoom_for(const QSize& size, const QSize& layout) {
    const double fill = std::min(double(size.width()) / std::max(1, layout.width()),
                                 double(size.height()) / std::max(1, layout.height()));
    return std::clamp(fill, smallest_zoom, largest_zoom);
}

fitted fit(const QPoint& corner, const QSize& client, const QMargins& margins, const QRect& area,
           double zoom) {
    const double scale = std::min(zoom, fitting(client, area, margins));
    // Truncated, not rounded up, so that the scaled size does not outgrow the room, and kept at 1
    // pixel or more each way.
    const QSize shown(std::max(1, int(client.width() * scale)),
                      std::max(1, int(client.height() * scale)));
    return {onto(QRect(corner, shown.grownBy(margins)), area).marginsRemoved(margins), scale};
}

} // namespace win::qt
