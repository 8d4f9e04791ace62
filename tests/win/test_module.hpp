// A small module for the window layer's tests: one dialog with a control of every kind, a
// hidden dialog, and a made-up picture for the bitmap button.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/resource.hpp"

namespace test {

// Returns the bytes of a 24-bit BMP file of `width` x `height` grey pixels.
inline std::vector<std::uint8_t> make_bmp(int width, int height) {
    int row = (width * 3 + 3) / 4 * 4;
    std::uint32_t pixels = static_cast<std::uint32_t>(row * height);
    std::vector<std::uint8_t> bmp(54 + pixels, 0x80);
    auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 54 + pixels, 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, pixels, 4);
    for (std::size_t at = 38; at < 54; ++at) bmp[at] = 0;
    return bmp;
}

constexpr int all_kinds = 10; // visible plain dialog with one control of each kind
constexpr int hidden = 11;    // grey dialog without the visible style
constexpr int go = 101, fallback = 102, radio_a = 103, radio_b = 104, edit = 105, label = 106,
              picture = 30, list = 107;

using namespace win;

constexpr DWORD child = WS_CHILD | WS_VISIBLE;

constexpr std::array all_kinds_items = {
    dialog_item_template{"BUTTON", "Go", go, child | BS_PUSHBUTTON, 4, 8, 40, 16},
    dialog_item_template{"BUTTON", "Fallback", fallback, child | BS_DEFPUSHBUTTON, 48, 8, 40, 16},
    dialog_item_template{"BUTTON", "A", radio_a, child | BS_AUTORADIOBUTTON, 4, 30, 40, 10},
    dialog_item_template{"BUTTON", "B", radio_b, child | BS_AUTORADIOBUTTON, 4, 42, 40, 10},
    dialog_item_template{"EDIT", "typed", edit, child | WS_BORDER, 50, 30, 40, 12},
    dialog_item_template{"STATIC", "label", label, child, 50, 44, 40, 8},
    dialog_item_template{"BorBtn", "", picture, child | BBS_BITMAP, 4, 56, 40, 16},
    dialog_item_template{"LISTBOX", "", list, child, 50, 56, 40, 20},
};

constexpr std::array dialogs = {
    dialog_template{all_kinds, "", "All kinds", WS_POPUP | WS_VISIBLE | WS_CAPTION, "MS Sans Serif",
                    8, 10, 16, 100, 80, all_kinds_items},
    dialog_template{hidden,
                    "BorDlg_Gray",
                    "Hidden",
                    WS_POPUP | WS_CAPTION,
                    "MS Sans Serif",
                    8,
                    0,
                    0,
                    40,
                    40,
                    {}},
};

// The module's tables; RegisterModule keeps a pointer, so it lives as long as the test.
struct test_module {
    std::vector<std::uint8_t> arrow = make_bmp(33, 20);
    std::array<bitmap_resource, 1> bitmaps{{{1000 + picture, arrow}}};
    module_resources table{dialogs, bitmaps};
    HINSTANCE instance() { return RegisterModule(table); }
};

} // namespace test
