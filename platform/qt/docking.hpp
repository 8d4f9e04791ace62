// Where the keyboard goes for the desktop's sake, as plain geometry: the strip of a screen it
// takes when docked and the strut that reserves that strip, and the place out of the way of the
// field being typed into. It knows no window and asks no screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <optional>

namespace win::qt {

enum class dock_edge { bottom, top };

// A docked keyboard: its client area, spanning its screen's width, and the factor its layout is
// drawn at.
struct dock_place {
    QRect client;
    double factor = 1;
};

// Returns where a keyboard whose layout's client area is `layout` stands docked at `at` of a
// screen whose geometry is `screen`: the whole width, the layout drawn at the factor that fills
// it (between `smallest` and `largest`, the height following), at the screen's edge.
dock_place docked(const QRect& screen, const QSize& layout, dock_edge at, double smallest,
                  double largest);

// Returns the twelve values of _NET_WM_STRUT_PARTIAL that reserve `strip` (in root window
// pixels) at `at` of a root window of `root` pixels: each dock_edge's width, then the start and end
// of each dock_edge's reservation along it (left, right, top, bottom).
std::array<std::uint32_t, 12> strut_partial(const QRect& strip, dock_edge at, const QSize& root);

// Returns where the keyboard's frame `keyboard` moves so that it no longer covers the field
// `field`: above the field when the keyboard lies mostly above it, else below, or the other side
// when that one leaves the frame outside `area`; none when it covers nothing, or fits on neither
// side.
std::optional<QPoint> aside(const QRect& keyboard, const QRect& field, const QRect& area);

} // namespace win::qt
