// Where a top-level window goes and how large it is drawn, as plain geometry: no widget, no
// screen.
#include "platform/qt/placement.hpp"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace {

using namespace win::qt;

// Two monitors side by side, the right one wider and taller.
const std::vector<QRect> two_screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};

TEST(Placement, AWindowIsOnTheScreenHoldingMostOfItElseTheNearest) {
    const struct {
        const char* what;
        QRect frame;
        int screen;
    } cases[] = {
        // what | frame | the screen it is on
        {"wholly on the left", {100, 100, 600, 400}, 0},
        {"wholly on the right", {1400, 100, 600, 400}, 1},
        {"straddling, more of it left", {1000, 100, 400, 400}, 0},
        {"straddling, more of it right", {1100, 100, 400, 400}, 1},
        {"straddling, as much on each: the first", {1180, 100, 200, 400}, 0},
        {"beyond the right edge: the right one", {3500, 100, 600, 400}, 1},
        {"beyond the left edge: the left one", {-900, 100, 600, 400}, 0},
        // Below the left screen's foot, yet nearer the right one, which reaches lower.
        {"below both, nearer the right", {1220, 1100, 50, 50}, 1},
        {"above both, nearer the left", {1000, -300, 100, 100}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screen_of(c.frame, two_screens), c.screen);
    }
    EXPECT_EQ(screen_of({0, 0, 10, 10}, std::span<const QRect>()), -1);
}

TEST(Placement, AFrameIsMovedOntoItsAreaAsFarAsItHasToAndNoFurther) {
    const QRect area(0, 0, 1280, 1024);
    const struct {
        const char* what;
        QRect frame;
        QPoint moved_to;
    } cases[] = {
        // what | frame | its corner once on the area
        {"inside: stays", {100, 200, 600, 400}, {100, 200}},
        {"touching the corner: stays", {680, 624, 600, 400}, {680, 624}},
        {"past the right edge", {900, 200, 600, 400}, {680, 200}},
        {"past the foot", {100, 900, 600, 400}, {100, 624}},
        {"above and left", {-50, -10, 600, 400}, {0, 0}},
        {"wholly off, far right and below", {5000, 5000, 600, 400}, {680, 624}},
        {"wider than the area: its left edge at the area's", {300, 100, 1500, 400}, {0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect moved = onto(c.frame, area);
        EXPECT_EQ(moved.topLeft(), c.moved_to);
        EXPECT_EQ(moved.size(), c.frame.size());
    }
}

TEST(Placement, ControlsThatMeetStillMeetAtEveryScale) {
    // Three keys in a row, each edge on the next one's.
    const QRect row[] = {{0, 0, 3, 7}, {3, 0, 5, 7}, {8, 0, 3, 7}};
    for (const double scale : {1.0, 0.5, 0.75, 1.25, 1.5, 2.0, 2.5, 3.3}) {
        SCOPED_TRACE(scale);
        for (std::size_t i = 0; i + 1 < std::size(row); ++i) {
            const QRect left = at_scale(row[i], scale), right = at_scale(row[i + 1], scale);
            EXPECT_EQ(left.right() + 1, right.left()) << "keys " << i << " and " << i + 1;
            EXPECT_EQ(left.top(), right.top());
            EXPECT_EQ(left.bottom(), right.bottom());
        }
    }
    EXPECT_EQ(at_scale({4, 6, 10, 20}, 1), QRect(4, 6, 10, 20));
    EXPECT_EQ(at_scale({4, 6, 10, 20}, 2), QRect(8, 12, 20, 40));
}

TEST(Placement, AWindowIsDrawnAtItsZoomOrAsMuchSmallerAsItsScreenTakesAndMovedOntoIt) {
    const QRect area(0, 0, 1280, 1024);
    const QMargins frame(4, 20, 4, 4); // 1272 x 1000 of client area at most
    const struct {
        const char* what;
        QPoint corner;
        QSize client;
        double zoom;
        QRect placed;
        double scale;
    } cases[] = {
        // what | frame's corner | client | zoom | client area placed | scale
        {"fits", {100, 100}, {600, 300}, 1, {104, 120, 600, 300}, 1},
        {"zoom 3, held by the width", {100, 100}, {600, 300}, 3, {4, 120, 1272, 636}, 1272.0 / 600},
        {"zoom 2, moved left", {100, 100}, {600, 300}, 2, {76, 120, 1200, 600}, 2},
        {"zoom 0.5", {100, 100}, {600, 300}, 0.5, {104, 120, 300, 150}, 0.5},
        {"too wide: smaller", {100, 100}, {2000, 500}, 1, {4, 120, 1272, 318}, 1272.0 / 2000},
        {"too tall: smaller", {100, 100}, {500, 2000}, 1, {104, 20, 250, 1000}, 0.5},
        {"wholly off: moved onto it", {3000, -500}, {600, 300}, 1, {676, 20, 600, 300}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fitted got = fit(c.corner, c.client, frame, area, c.zoom);
        EXPECT_EQ(got.client, c.placed);
        EXPECT_DOUBLE_EQ(got.scale, c.scale);
        EXPECT_TRUE(area.contains(got.client.marginsAdded(frame)));
    }
}

TEST(Placement, AWindowLargerThanItsScreenIsCutToItWhereThatCutsOnlyEmptySpace) {
    const QRect area(0, 0, 1280, 1024);
    const QMargins frame(4, 20, 4, 4); // 1272 x 1000 of client area at most
    const struct {
        const char* what;
        QSize client, holding, kept;
    } cases[] = {
        // what | client size | what its controls reach | client size kept
        {"fits: as it is", {898, 348}, {878, 340}, {898, 348}},
        {"far too high", {898, 16384}, {878, 340}, {898, 1000}},
        {"far too wide", {32767, 348}, {878, 340}, {1272, 348}},
        {"both, with no controls", {16384, 16384}, {0, 0}, {1272, 1000}},
        {"its controls wider than the screen: as it is, to be drawn smaller",
         {2000, 300},
         {1800, 280},
         {2000, 300}},
        {"as wide as no screen, its controls wider than this one: as wide as they reach",
         {8193, 300},
         {1800, 280},
         {1800, 300}},
        {"controls beyond its own edge: no wider than itself",
         {9000, 300},
         {9500, 280},
         {9000, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clamped(c.client, c.holding, area, frame), c.kept);
    }
}

TEST(Placement, AWindowThatZoomsFillsItsSizeOneWayWithinTheFactorsLimits) {
    const QSize layout(600, 300);
    const struct {
        QSize size;
        double zoom;
    } cases[] = {
        // client size the user gave | factor
        {{600, 300}, 1},   {{1200, 600}, 2}, {{1200, 300}, 1}, // wider: space on the sides
        {{900, 600}, 1.5}, {{150, 75}, 0.5}, {{6000, 3000}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        EXPECT_DOUBLE_EQ(zoom_for(c.size, layout), c.zoom);
    }
    // A layout of no size does not divide by zero.
    EXPECT_DOUBLE_EQ(zoom_for({100, 100}, {0, 0}), largest_zoom);
}

} // namespace
