// A module's resources as the window system sees them: dialog templates held as data and
// bitmaps held as the bytes of BMP files.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/win/types.hpp"

namespace win {

// One control of a dialog template; place and size in dialog units.
struct dialog_item_template {
    std::string_view class_name;
    std::string_view text;
    int id = 0;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

// A dialog template; place and size in dialog units (x px = dlu * base x / 4, y px = dlu * base
// y / 8, with the base units of the font it is drawn in). Its size is the client area's.
struct dialog_template {
    int id = 0;
    std::string_view class_name; // "BorDlg_Gray", or empty for the plain dialog class
    std::string_view caption;
    DWORD style = 0;
    std::string_view font_name;
    int font_points = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::span<const dialog_item_template> items;
};

// A bitmap resource: the complete bytes of a BMP file, and what the picture shows in words, for
// those who cannot see it (a screen reader names a button showing it so). A screen that shows
// it larger than its pixels draws it from `detail`, when given: the bytes of a PNG file of the
// same picture drawn several times as large.
struct bitmap_resource {
    int id = 0;
    std::span<const std::uint8_t> bmp;
    std::string_view description{};
    std::span<const std::uint8_t> detail{};
};

struct module_resources {
    std::span<const dialog_template> dialogs;
    std::span<const bitmap_resource> bitmaps;
};

// Returns the instance handle of a module whose resources are `resources` (which must outlive
// the run); the same handle for the same table.
HINSTANCE RegisterModule(const module_resources& resources);

// Returns the template `id` of `instance`, or null.
const dialog_template* FindDialogTemplate(HINSTANCE instance, int id);

// Returns the bitmap `id` of `instance`, or null.
const bitmap_resource* FindBitmap(HINSTANCE instance, int id);

// Returns the width and height in pixels stored in a BMP file's header, or 0 x 0 when the bytes
// are not a BMP file.
struct bitmap_size {
    int width = 0;
    int height = 0;
};
bitmap_size BitmapSize(const bitmap_resource& bitmap);

} // namespace win
