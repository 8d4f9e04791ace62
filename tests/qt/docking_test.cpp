// Where the keyboard stands docked, the strut that reserves its strip, and where it moves out of
// the way of a field, from tables of screens, layouts and fields.
#include "platform/qt/docking.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

namespace {

using namespace win::qt;

} // namespace

QT_BEGIN_NAMESPACE
void PrintTo(const QRect& r, std::ostream* out) {
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
void PrintTo(const QPoint& p, std::ostream* out) {
    *out << "(" << p.x() << ", " << p.y() << ")";
}
QT_END_NAMESPACE

namespace {

TEST(Docking, SpansTheScreenAtItsEdgeWithTheHeightFollowing) {
    const struct {
        QRect screen;
        QSize layout;
        dock_edge at;
        QRect client;
        double factor;
    } cases[] = {
        // screen | layout | dock_edge | client area | factor
        {{0, 0, 1280, 1024}, {640, 200}, dock_edge::bottom, {0, 624, 1280, 400}, 2},
        {{0, 0, 1280, 1024}, {640, 200}, dock_edge::top, {0, 0, 1280, 400}, 2},
        // A second monitor to the right, lower than the first.
        {{1280, 200, 800, 600}, {640, 200}, dock_edge::bottom, {1280, 550, 800, 250}, 1.25},
        // A layout wider than 8 screens' widths is drawn at half, not spanning the screen's
        // width with its keys: the window still does.
        {{0, 0, 800, 600}, {2000, 100}, dock_edge::bottom, {0, 550, 800, 50}, 0.5},
        // Four times is the most; a tall layout is cut to the screen's height.
        {{0, 0, 1920, 1080}, {100, 400}, dock_edge::top, {0, 0, 1920, 1080}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.client.x() << "," << c.client.y());
        const dock_place got = docked(c.screen, c.layout, c.at, 0.5, 4);
        EXPECT_EQ(got.client, c.client);
        EXPECT_DOUBLE_EQ(got.factor, c.factor);
    }
}

TEST(Docking, TheStrutReservesTheStripAlongItsEdge) {
    using values = std::array<std::uint32_t, 12>;
    const QSize root(2080, 1024);
    // left, right, top, bottom, left_start_y, left_end_y, right_start_y, right_end_y,
    // top_start_x, top_end_x, bottom_start_x, bottom_end_x
    EXPECT_EQ(strut_partial({0, 824, 1280, 200}, dock_edge::bottom, root),
              (values{0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1279}));
    EXPECT_EQ(strut_partial({0, 0, 1280, 200}, dock_edge::top, root),
              (values{0, 0, 200, 0, 0, 0, 0, 0, 0, 1279, 0, 0}));
    // A monitor whose bottom is above the root window's: the strut counts from the root's.
    EXPECT_EQ(strut_partial({1280, 550, 800, 250}, dock_edge::bottom, root),
              (values{0, 0, 0, 474, 0, 0, 0, 0, 0, 0, 1280, 2079}));
    EXPECT_EQ(strut_partial({1280, 200, 800, 250}, dock_edge::top, root),
              (values{0, 0, 450, 0, 0, 0, 0, 0, 1280, 2079, 0, 0}));
}

TEST(OutOfTheWay, MovesToTheSideOfTheFieldItLeansToWhereThatFits) {
    const QRect area(0, 0, 1280, 1000);
    const struct {
        const char* what;
        QRect keyboard;
        QRect field;
        std::optional<QPoint> moved;
    } cases[] = {
        // what | keyboard's frame | field | where the frame goes
        {"covering nothing, it stays", {100, 600, 600, 300}, {100, 100, 300, 30}, std::nullopt},
        {"mostly below the field: just below it",
         {100, 400, 600, 300},
         {150, 380, 300, 30},
         QPoint(100, 410)},
        {"mostly above the field: just above it",
         {100, 400, 600, 300},
         {150, 650, 300, 30},
         QPoint(100, 350)},
        {"no room below: above", {100, 650, 600, 300}, {150, 700, 300, 30}, QPoint(100, 400)},
        {"no room above: below", {100, 0, 600, 300}, {150, 200, 300, 30}, QPoint(100, 230)},
        {"room on neither side: it stays", {100, 100, 600, 800}, {150, 450, 300, 30}, std::nullopt},
        {"touching the field's dock_edge is covering none of it",
         {100, 410, 600, 300},
         {150, 380, 300, 30},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(aside(c.keyboard, c.field, area), c.moved);
    }
}

} // namespace
