// Checking a key map file the way the keyboard reads it, so that a layout that would open wrong
// says where and why before anyone opens it. It never changes the file and needs no screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vk/vk.hpp"

namespace vk {

// One thing the keyboard would read differently from what the file seems to say, or, as a note,
// something unusual that the keyboard reads all the same.
struct layout_problem {
    int line = 0; // 1 for the first line of the file
    std::string message;
    bool note = false;
};

// The outcome of check_file, which is also the --check exit status.
inline constexpr int check_clean = 0;
inline constexpr int check_problems = 1;
inline constexpr int check_unreadable = 2;

// Returns the problems of the key map file `name` (the file system's own bytes, such as a path
// given on the command line, looked up as the keyboard opens files), in the order of their lines;
// empty when it is clean. `error` becomes the errno of the failure, with no problems, when the file
// cannot be opened or read, else 0.
std::vector<layout_problem> check_layout(std::string_view name, int& error);

// Returns check_clean (also when there are notes only), check_problems or check_unreadable for
// the file `name` and its companion of extra keys, after appending each problem to `report` as
// "SHOWN:LINE: message" (a note as "SHOWN:LINE: note: message") and a line feed (`shown` is the
// name as the user wrote it; the companion's problems name it as NAME.KMX), or
// "SHOWN: cannot be read: reason" when either cannot be read. After 20 problems of a file one
// line tells how many more there are. Control bytes that the files or the name hold are shown
// escaped ("\x1b"). `named` gives the keysyms of the companion's key names.
int check_file(std::string_view name, std::string_view shown, std::string& report,
               const keysym_lookup& named);

} // namespace vk
