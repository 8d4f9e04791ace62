// The parts of typing into other programs that need no desktop: which keysym a key event stands
// for, which level of an X key a set of modifiers gives, and which window sway gave the focus to
// before the keyboard took it.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/typing/routes.hpp"
#include "platform/qt/typing/sway_focus.hpp"
#include "platform/qt/typing/typist.hpp"
#include "platform/qt/typing/x11_keys.hpp"

namespace {

using namespace win;
using namespace win::qt;

KEYBDINPUT character(std::uint16_t c, DWORD flags = 0) {
    return {.wVk = 0, .wScan = c, .dwFlags = KEYEVENTF_UNICODE | flags};
}

KEYBDINPUT virtual_key(WPARAM vk, DWORD flags = 0) {
    return {.wVk = static_cast<WORD>(vk), .dwFlags = flags};
}

TEST(Typing, EachKeyEventStandsForTheKeysymOfItsCharacterOrKey) {
    const struct {
        const char* what;
        KEYBDINPUT key;
        std::uint32_t keysym;
    } cases[] = {
        // what | key event | X keysym, 0 for none
        {"a letter", character('a'), 0x61},
        {"a capital", character('Q'), 0x51},
        {"the first printable", character(' '), 0x20},
        {"the last printable ASCII", character('~'), 0x7E},
        {"the pound sign, Latin-1", character(0xA3), 0xA3},
        {"the not sign, Latin-1", character(0xAC), 0xAC},
        {"the last of Latin-1", character(0xFF), 0xFF},
        {"the euro sign, beyond Latin-1", character(0x20AC), 0x010020AC},
        {"a Greek letter", character(0x03B1), 0x010003B1},
        {"released as pressed", character(0xA3, KEYEVENTF_KEYUP), 0xA3},
        {"a control character: none", character(0x0A), 0},
        {"Back Space", virtual_key(VK_BACK), 0xFF08},
        {"Tab", virtual_key(VK_TAB), 0xFF09},
        {"Enter", virtual_key(VK_RETURN), 0xFF0D},
        {"Esc", virtual_key(VK_ESCAPE), 0xFF1B},
        {"Space", virtual_key(VK_SPACE, KEYEVENTF_KEYUP), 0x20},
        {"a key the routes do not type", virtual_key(0x70), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keysym_of(c.key), c.keysym);
    }
}

// An X key type: the modifiers it heeds, and the level of each combination it lists.
struct key_type {
    std::vector<XkbKTMapEntryRec> entries;
    XkbKeyTypeRec type{};

    key_type(unsigned heeds, std::vector<XkbKTMapEntryRec> levels) : entries(std::move(levels)) {
        type.mods.mask = static_cast<unsigned char>(heeds);
        type.map_count = static_cast<unsigned char>(entries.size());
        type.map = entries.data();
    }
};

XkbKTMapEntryRec level(unsigned mods, int level, bool active = true) {
    XkbKTMapEntryRec entry{};
    entry.active = active;
    entry.level = static_cast<unsigned char>(level);
    entry.mods.mask = static_cast<unsigned char>(mods);
    return entry;
}

TEST(Typing, AKeysLevelIsTheOneItsTypeGivesTheModifiersItHeeds) {
    // As the standard key types: a letter key, where Caps Lock and Shift undo each other, and a
    // key with a third level on AltGr (Mod5 here), which Caps Lock leaves alone.
    const key_type alphabetic(ShiftMask | LockMask, {level(ShiftMask, 1), level(LockMask, 1)});
    const key_type four_level(ShiftMask | Mod5Mask,
                              {level(ShiftMask, 1), level(Mod5Mask, 2),
                               level(ShiftMask | Mod5Mask, 3), level(LockMask, 1, false)});
    const struct {
        const char* what;
        const key_type& type;
        unsigned mods;
        int level;
    } cases[] = {
        // what | key type | modifiers down or locked | level
        {"letter, plain", alphabetic, 0, 0},
        {"letter, Shift", alphabetic, ShiftMask, 1},
        {"letter, Caps Lock", alphabetic, LockMask, 1},
        {"letter, Caps Lock and Shift", alphabetic, ShiftMask | LockMask, 0},
        {"letter, Num Lock is not heeded", alphabetic, Mod2Mask | ShiftMask, 1},
        {"third level, plain", four_level, 0, 0},
        {"third level, Shift", four_level, ShiftMask, 1},
        {"third level, AltGr", four_level, Mod5Mask, 2},
        {"third level, Shift and AltGr", four_level, ShiftMask | Mod5Mask, 3},
        {"third level, Caps Lock is not heeded", four_level, LockMask, 0},
        {"third level, Caps Lock with AltGr", four_level, LockMask | Mod5Mask, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(level_of(c.type.type, c.mods), c.level);
    }
}

TEST(Typing, AKeyShowsTheKeyboardsGroupWrappedRoundItsOwnGroups) {
    const struct {
        int group, groups, shown;
    } cases[] = {
        // keyboard's group | key's groups | group the key shows
        {0, 1, 0}, {1, 1, 0}, {3, 1, 0},  {1, 2, 1},  {2, 2, 0},
        {3, 2, 1}, {2, 4, 2}, {0, 0, -1}, {2, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " of " << c.groups);
        EXPECT_EQ(group_of_key(c.group, c.groups), c.shown);
    }
}

// A route that types nothing, and makers that offer one or refuse, noting each call.
struct silent_route final : typing_route {
    bool send(std::uint32_t, bool) override { return true; }
};

std::string made; // the makers called, in order

std::unique_ptr<typing_route> offers_a(const route_place&, std::string&) {
    made += "a";
    return std::make_unique<silent_route>();
}
std::unique_ptr<typing_route> offers_b(const route_place&, std::string&) {
    made += "b";
    return std::make_unique<silent_route>();
}
std::unique_ptr<typing_route> refuses_c(const route_place&, std::string& why) {
    made += "c";
    why = "no c here";
    return nullptr;
}
std::unique_ptr<typing_route> refuses_d(const route_place&, std::string& why) {
    made += "d";
    why = "no d here";
    return nullptr;
}

TEST(Typing, TheFirstRouteOfTheSessionThatIsOfferedIsTakenElseTheLastReasonIsGiven) {
    using enum session;
    // Rows named by their session (x: X11, w: Wayland) and maker.
    const route_kind xa{x11, "a", offers_a, false}, xb{x11, "b", offers_b, false},
        wb{wayland, "b", offers_b, true}, wc{wayland, "c", refuses_c, false},
        wd{wayland, "d", refuses_d, false};
    const struct {
        const char* what;
        std::vector<route_kind> routes;
        session here;
        std::string made, chosen, why;
    } cases[] = {
        // what | rows | the session | makers called | row chosen | why
        {"the first offered", {xa, xb}, x11, "a", "a", ""},
        {"past a refusal", {wc, wb}, wayland, "cb", "b", "no c here"},
        {"other sessions' rows skipped", {xa, wc, wb}, wayland, "cb", "b", "no c here"},
        {"none offered: the last reason", {wc, wd, xa}, wayland, "cd", "", "no d here"},
        {"no row for the session", {xa, xb}, wayland, "", "", ""},
    };
    const typing_memory memory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        made.clear();
        std::string why;
        const chosen_route got = choose_route(c.routes, c.here, {nullptr, memory}, why);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(got.kind ? std::string(got.kind->through) : "", c.chosen);
        EXPECT_EQ(got.route != nullptr, got.kind != nullptr);
        EXPECT_EQ(why, c.why);
    }
}

constexpr qint64 own_pid = 4242;

QJsonObject tree(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(Typing, SwayGivesTheFocusBackToTheWindowThatHadItBefore) {
    const struct {
        const char* what;
        const char* tree;
        qint64 given_back_to;
    } cases[] = {
        // what | sway's tree, the keyboard's window of pid 4242 | window focused again, 0: none
        {"the other window of the workspace",
         R"({"id": 1, "focus": [2], "nodes": [{"id": 2, "focus": [3], "nodes": [
               {"id": 3, "focus": [5, 4], "nodes": [
                   {"id": 4, "pid": 77, "focus": []},
                   {"id": 5, "pid": 4242, "focused": true, "focus": []}]}]}]})",
         4},
        {"the one focused last of several",
         R"({"id": 3, "focus": [5, 6, 4], "nodes": [
               {"id": 4, "pid": 77}, {"id": 6, "pid": 78},
               {"id": 5, "pid": 4242, "focused": true}]})",
         6},
        {"a tiled window below a floating keyboard",
         R"({"id": 3, "focus": [9, 8], "nodes": [{"id": 8, "pid": 77}],
               "floating_nodes": [{"id": 9, "pid": 4242, "focused": true}]})",
         8},
        {"inside a container, the window it focused last",
         R"({"id": 3, "focus": [5, 10], "nodes": [
               {"id": 5, "pid": 4242, "focused": true},
               {"id": 10, "focus": [12, 11], "nodes": [{"id": 11, "pid": 77}, {"id": 12, "pid": 78}]}]})",
         12},
        {"alone on its workspace: the workspace focused before on the output",
         R"({"id": 2, "focus": [3, 6], "nodes": [
               {"id": 3, "focus": [5], "nodes": [{"id": 5, "pid": 4242, "focused": true}]},
               {"id": 6, "focus": [7], "nodes": [{"id": 7, "pid": 77}]}]})",
         7},
        {"a focus list naming a window gone since",
         R"({"id": 3, "focus": [5, 99, 4], "nodes": [
               {"id": 4, "pid": 77}, {"id": 5, "pid": 4242, "focused": true}]})",
         4},
        {"another program's window has the focus: nothing",
         R"({"id": 3, "focus": [4, 5], "nodes": [
               {"id": 4, "pid": 77, "focused": true}, {"id": 5, "pid": 4242}]})",
         0},
        {"the keyboard alone: nothing",
         R"({"id": 3, "focus": [5], "nodes": [{"id": 5, "pid": 4242, "focused": true}]})", 0},
        {"nothing focused: nothing", R"({"id": 3, "focus": [4], "nodes": [{"id": 4, "pid": 77}]})",
         0},
        {"no tree: nothing", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(focus_to_give_back(tree(c.tree), own_pid)["id"].toInteger(), c.given_back_to);
    }
}

} // namespace
