// The keyboard window made on the screen of the moment as the program makes it on opening a
// layout, but without the window's loop, for the tests, fuzz targets and benchmarks that work
// on the window directly.
#pragma once

namespace test_support {

// Makes the keyboard window of the key table as it stands (as vk::init read it, or as the
// caller set it) and makes it the dialog runner's current one.
void make_keyboard_window();

} // namespace test_support
