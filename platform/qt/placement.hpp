// Where a top-level window goes and at what size it is drawn, as plain geometry: which screen a
// window is on, how it is moved onto it and made to fit, the factor a window that zooms is drawn
// at, and a rectangle of a window drawn at a scale. It knows no widget and asks no screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <span>
#include <vector>

namespace win::qt {

// The factors a window that zooms is drawn at, whatever the user makes of its size.
inline constexpr double smallest_zoom = 0.5, largest_zoom = 4;

// Returns the index in `screens` (their geometries) of the screen a window's frame `frame` is
// on: the one holding most of it, else the nearest (a window stored on a monitor that is gone);
// -1 when there are no screens.
int screen_of(const QRect& frame, std::span<const QRect> screens);

// Returns `frame` moved as far as it has to, and no further, to lie wholly in `area` (when it
// fits).
QRect onto(QRect frame, const QRect& area);

// Returns `r` in a window drawn at `scale`: each edge scaled on its own, so controls that meet
// still meet.
QRect at_scale(const QRect& r, double scale);

// A row of a window's controls made taller: whatever lies at or below `bottom` (its lower
// edge as laid out) moves down by `by`.
struct stretch {
    int bottom = 0;
    int by = 0;
    bool operator==(const stretch&) const = default;
};

// Returns the stretches, top to bottom, that make each of `targets` (rectangles of a window's
// controls) at least `least` high. Controls that end on the same line stretch it once. Moving
// every edge down by the stretches above it keeps apart whatever was apart.
std::vector<stretch> stretches_for(std::span<const QRect> targets, int least);

// Returns `r` with each of its edges moved down by the stretches at or above it.
QRect stretched(const QRect& r, std::span<const stretch> stretches);

// Returns how much taller the stretches make a window.
int stretched_height(std::span<const stretch> stretches);

// Returns the largest factor a client area of `client` can be drawn at with its frame `margins`
// wholly in `area`.
double fitting(const QSize& client, const QRect& area, const QMargins& margins);

// Returns the factor a layout of client size `layout` is drawn at in a client area of `size`:
// what fills it one way, leaving space the other way, between the smallest and largest zoom.
double zoom_for(const QSize& size, const QSize& layout);

// No screen is wider or higher than this: a window larger is no size its layout meant.
inline constexpr int largest_screen = 8192;

// Returns the client size `client` cut, each way it is larger than what `area` holds within the
// frame `margins`, so that fit() draws no window as a sliver for the sake of its empty space: to
// what the area holds where the window's controls (reaching `holding` from its corner) fit in
// it, else, for a size beyond any screen, to what they reach. A window whose controls need more
// than its screen keeps its size otherwise, to be drawn smaller as a whole.
QSize clamped(const QSize& client, const QSize& holding, const QRect& area,
              const QMargins& margins);

// A window's client area as put on its screen, and the screen pixels per pixel of its own.
struct fitted {
    QRect client;
    double scale = 1;
};

// Returns where the client area of `client` pixels goes, its frame `margins` round it and the
// frame's corner at `corner`, drawn at `zoom` or as much smaller as it takes to fit `area`, and
// moved wholly onto `area` when it lies partly or wholly outside it.
fitted fit(const QPoint& corner, const QSize& client, const QMargins& margins, const QRect& area,
           double zoom);

} // namespace win::qt
