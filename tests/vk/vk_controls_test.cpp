// A layout without a companion file of extra keys opens exactly the keyboard it always did:
// every control of the shipped layout, by class, text, style, place, check state and name,
// against the list the keyboard made before extra keys existed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

using Controls = session;

// One line per control of the keyboard window, in the order they were made.
std::string controls_of(const win::memory::screen& s) {
    std::string lines;
    const win::HWND keyboard = s.dialog(vk::dialog_keyboard);
    for (const win::HWND hwnd : win::all_windows()) {
        const win::window_record* r = win::find_record(hwnd);
        if (r->parent != keyboard) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%d %s %08x %d,%d,%d,%d check=%d ", r->id,
                      r->class_name.c_str(), r->style, r->rect.left, r->rect.top, r->rect.right,
                      r->rect.bottom, r->check);
        lines += line + r->text + " | " + r->name + "\n";
    }
    return lines;
}

TEST_F(Controls, the_shipped_layout_has_the_controls_it_always_had) {
    open("DEFAULT.KMF").click(vk::dialog_keyboard, vk::id_lshift).then([](win::memory::screen& s) {
        const std::string golden = std::string(VK_TEST_DATA) + "/default_controls.txt";
        if (std::getenv("VK_WRITE_GOLDEN")) write_bytes(golden, controls_of(s));
        EXPECT_EQ(controls_of(s), bytes_of(golden));
    });
    close_keyboard(win::IDNO);
    run();
}

} // namespace
