// What typing a text on a layout takes, with and without the row of suggestions, in key presses
// and, by switch scanning, in switch presses and time: figures for whoever sets the keyboard up
// for someone. Needs no display: it reads the layout as the keyboard does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "predict/predict.hpp"

namespace app {

// How the text is typed: the suggestions offered, and scanning's step (0: not scanning) and
// whether a second switch steps.
struct estimate_way {
    std::size_t suggestions = 5;
    int scan_ms = 0;
    bool step_switch = false;
};

struct estimate_figures {
    std::uint64_t characters = 0; // typed: those the layout can type
    std::uint64_t left_out = 0;   // those it cannot
    std::uint64_t presses = 0, presses_suggested = 0;
    std::uint64_t switch_presses = 0, switch_presses_suggested = 0;
    double scan_ms = 0, scan_ms_suggested = 0;
};

// Returns the figures for typing `text` (Windows-1252) on the layout now in vk::app(), the
// suggestions coming from `shipped` and `user`. A suggestion is chosen as soon as the row shows
// the word wanted (one press; a Back Space more where no space follows the word); a capital
// costs a Shift first.
estimate_figures estimate(std::string_view text, const predict::model& shipped,
                          const predict::learnt& user, const estimate_way& way);

// Returns the lines --estimate prints for `figures` (the scanning ones only when `way` scans).
std::string estimate_report(const estimate_figures& figures, const estimate_way& way);

// Returns the exit status of --estimate after printing its lines for the text in the file
// `text_file` (UTF-8) on the layout `layout` (a host name; empty: DEFAULT.KMF), after learning
// the text of `learn_from` when that is given: 0, or 1 after one line on standard error when a
// file cannot be read or the layout is no layout.
int estimate_command(const std::string& text_file, const std::string& learn_from,
                     const std::string& layout, const estimate_way& way);

// The English model among the program's own files.
inline constexpr std::string_view english_model = "english.words";

// The words the keyboard learnt, in the layouts folder.
inline constexpr std::string_view learnt_words = "words";

} // namespace app
