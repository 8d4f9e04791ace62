// The program's command line. Without arguments the keyboard starts as it always has: the file
// choice, then the chosen layout. This file only reads the words; main acts on them.
#pragma once

#include <string>
#include <vector>

#include "app/settings.hpp"

namespace app {

struct options {
    // show, hide and toggle: tell the keyboard that runs, and with none running start one for
    // show and toggle, shown at once.
    enum class action {
        run,
        help,
        version,
        check,
        estimate,
        forget_words,
        show,
        hide,
        toggle,
        error
    };
    action what = action::run;
    std::vector<std::string> files{};   // the layout to open, or the files to --check
    std::string settings_file{};        // --settings=FILE; empty: the usual one
    std::vector<assignment> settings{}; // --NAME[=VALUE], --no-NAME: over the file's
    std::string error{};                // for action::error: one line saying what is wrong
    std::string estimate_text{};        // --estimate=FILE: the text to estimate
    std::string learn_from{};           // --learn-from=FILE: text learnt before the estimate
};

// Returns what the words after the program's name ask for; never fails (a wrong word gives
// action::error with its reason).
options parse_options(const std::vector<std::string>& words);

// Returns the usage text --help prints, every setting's options among it, ending in a line break.
std::string usage_text();

// Returns what --version prints: the version, then the licence; each line ends in a line break.
std::string version_text();

} // namespace app
