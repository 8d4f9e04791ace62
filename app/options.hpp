// The program's command line. Without arguments the keyboard starts as it always has: the file
// choice, then the chosen layout. This file only reads the words; main acts on them.
#pragma once

#include <string>
#include <vector>

namespace app {

struct options {
    enum class action { run, help, version, check, error };
    action what = action::run;
    bool type = false;                // --type: keys also go to the focused program
    std::vector<std::string> files{}; // the layout to open, or the files to --check
    std::string error{};              // for action::error: one line saying what is wrong
};

// Returns what the words after the program's name ask for; never fails (a wrong word gives
// action::error with its reason).
options parse_options(const std::vector<std::string>& words);

// Returns the usage text --help prints, ending in a line break.
std::string usage_text();

// Returns what --version prints: the version, then the licence; each line ends in a line break.
std::string version_text();

} // namespace app
