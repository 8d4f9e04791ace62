#include "app/estimate.hpp"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/access/rows.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/win.hpp"
#include "vk/vk.hpp"

// Scanning is timed as the scanner holds its highlights: one and a half steps on the first
// item after a press, a step on each further one. A choice costs the holds of every item up to
// and including the one chosen: the user presses while it is highlighted, and reaction time is
// left out. A row of more than one item is chosen first, then its item.

namespace app {
namespace {

// Where scanning finds a key: its row, its place in the row and the row's length.
struct scan_place {
    std::size_t row = 0, column = 0, width = 1;
};

// Returns the scan place of every control of the keyboard window that scanning rows.
std::map<std::int16_t, scan_place> scan_places() {
    const vk::state& s = vk::app();
    std::vector<std::int16_t> ids;
    std::vector<win::qt::access::place> places;
    const auto sized = [&s](std::int16_t id) { return s.w[id] > 0 && s.l[id] > 0; };
    for (std::int16_t id = 10; id < vk::table_size; ++id) {
        const bool button = vk::on_layout(id) || (id == vk::id_copy && sized(id)) ||
                            (id == vk::id_hide && s.allow_edit != 0 && sized(id));
        if (!button) continue;
        ids.push_back(id);
        places.push_back({s.x[id], s.y[id], s.w[id], s.l[id]});
    }
    std::map<std::int16_t, scan_place> found;
    const auto rows = win::qt::access::rows_by_place(places);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            found[ids[rows[r][c]]] = {r, c, rows[r].size()};
    return found;
}

class typist {
  public:
    typist(const estimate_way& way) : way_(way), places_(scan_places()) {}

    // Presses the item at `at`, with the suggestion row above the layout's when `row_shown`.
    void choose(scan_place at, bool row_shown) {
        ++presses_;
        if (way_.scan_ms == 0 && !way_.step_switch) return;
        const std::size_t row = at.row + (row_shown ? 1 : 0);
        const bool enter = at.width > 1;
        switch_presses_ += enter ? 2 : 1;
        if (way_.step_switch) switch_presses_ += row + (enter ? at.column : 0);
        scan_steps_ += 1.5 + double(row) + (enter ? 1.5 + double(at.column) : 0);
    }

    void press(std::int16_t key, bool row_shown) { choose(places_.at(key), row_shown); }

    estimate_way way_;
    std::map<std::int16_t, scan_place> places_;
    std::uint64_t presses_ = 0, switch_presses_ = 0;
    double scan_steps_ = 0;
};

// The word around each place of the text: from its first to its last letter.
struct word_span {
    std::size_t start = 0, end = 0; // end == start: no word
};

std::vector<word_span> words_of(std::string_view text) {
    std::vector<word_span> spans(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!predict::word_char(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && predict::word_char(text[end])) ++end;
        std::size_t first = i, last = end;
        while (first < last && !std::isalpha(static_cast<unsigned char>(text[first]))) ++first;
        while (last > first && !std::isalpha(static_cast<unsigned char>(text[last - 1]))) --last;
        for (std::size_t j = first; j < last; ++j) spans[j] = {first, last};
        i = end;
    }
    return spans;
}

bool typeable(char c) {
    return !vk::keys_typing(c, false).empty();
}

// Returns `text` as the layout types it, without the characters it cannot type (counted in
// `left_out`); a line break stored as CR LF is one.
std::string as_typed(std::string_view text, std::uint64_t& left_out) {
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (typeable(text[i]))
            kept += text[i];
        else
            ++left_out;
    }
    return kept;
}

// Types `text` key by key; with `suggestions`, a word is chosen from the row as soon as it
// shows there.
typist type_text(std::string_view text, const predict::model& shipped, const predict::learnt& user,
                 const estimate_way& way, bool suggestions) {
    typist t(way);
    const std::vector<word_span> words = words_of(text);
    const std::size_t shown = suggestions ? way.suggestions : 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::vector<std::int16_t> keys = vk::keys_typing(text[i], false);
        const auto offered = [&](bool shift) {
            if (shown == 0) return std::vector<std::string>{};
            return predict::suggest(shipped, user, text.substr(0, i), {shift, false}, shown,
                                    typeable);
        };
        std::vector<std::string> row = offered(false);
        if (keys.size() > 1) {
            t.press(keys.front(), !row.empty());
            row = offered(true);
        }
        const word_span word = words[i];
        const std::string_view wanted = text.substr(word.start, word.end - word.start);
        std::size_t k = 0;
        while (k < row.size() && (wanted.empty() || row[k] != wanted)) ++k;
        if (k == row.size()) {
            t.press(keys.back(), !row.empty());
            ++i;
            continue;
        }
        t.choose({0, k, row.size()}, false);
        i = word.end;
        // The space that came with the word is the one wanted, or is taken back; the row then
        // shows the next words.
        if (i < text.size() && text[i] == ' ')
            ++i;
        else if (i < text.size())
            t.press(vk::id_bckspc, true);
    }
    return t;
}

std::string per_cent(double part) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", part * 100);
    return text;
}

std::string words_per_minute(std::uint64_t characters, double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms > 0 ? double(characters) / 5 / (ms / 60000) : 0);
    return text;
}

} // namespace

estimate_figures estimate(std::string_view text, const predict::model& shipped,
                          const predict::learnt& user, const estimate_way& way) {
    estimate_figures f;
    const std::string typed = as_typed(text, f.left_out);
    f.characters = typed.size();
    const typist plain = type_text(typed, shipped, user, way, false);
    const typist helped = type_text(typed, shipped, user, way, true);
    f.presses = plain.presses_;
    f.presses_suggested = helped.presses_;
    f.switch_presses = plain.switch_presses_;
    f.switch_presses_suggested = helped.switch_presses_;
    f.scan_ms = plain.scan_steps_ * way.scan_ms;
    f.scan_ms_suggested = helped.scan_steps_ * way.scan_ms;
    return f;
}

std::string estimate_report(const estimate_figures& f, const estimate_way& way) {
    std::string out = "characters: " + std::to_string(f.characters) + '\n';
    if (f.left_out > 0)
        out += "characters the layout cannot type, left out: " + std::to_string(f.left_out) + '\n';
    out += "key presses without suggestions: " + std::to_string(f.presses) + '\n';
    out += "key presses with suggestions: " + std::to_string(f.presses_suggested) + '\n';
    const double saved =
        f.presses ? double(f.presses - std::min(f.presses, f.presses_suggested)) / f.presses : 0;
    out += "key stroke savings: " + per_cent(saved) + " %\n";
    if (way.scan_ms > 0 || way.step_switch) {
        out += "switch presses without suggestions: " + std::to_string(f.switch_presses) + '\n';
        out +=
            "switch presses with suggestions: " + std::to_string(f.switch_presses_suggested) + '\n';
        out += "words per minute by scanning without suggestions: " +
               words_per_minute(f.characters, f.scan_ms) + '\n';
        out += "words per minute by scanning with suggestions: " +
               words_per_minute(f.characters, f.scan_ms_suggested) + '\n';
    }
    return out;
}

namespace {

// Returns false, after saying why, when the file `name` cannot be read whole.
bool read_text(const std::string& name, std::string& text) {
    constexpr std::size_t most = std::size_t(1) << 30;
    if (predict::read_whole(name, most, text, rtl::O_HOST_NAME) != 0) {
        std::fprintf(stderr, "quillomar-vk: %s: cannot be read (%s)\n", name.c_str(),
                     text.size() >= most ? "larger than 1 GiB" : std::strerror(errno));
        return false;
    }
    text = rtl::utf8_to_cp1252(text, rtl::cp1252_substitute);
    return true;
}

// Returns false, after saying why, when `name` cannot be read as a layout.
bool read_layout(const std::string& name) {
    vk::app() = vk::state{};
    vk::getdata();
    vk::state& s = vk::app();
    s.ini_file = name;
    s.ini_file_as_given = true;
    s.handle = rtl::open(name, O_RDONLY | rtl::O_TEXT | rtl::O_HOST_NAME);
    if (s.handle < 0) {
        std::fprintf(stderr, "quillomar-vk: %s: cannot be read (%s)\n", name.c_str(),
                     std::strerror(errno));
        return false;
    }
    const int read = vk::init();
    rtl::close(s.handle);
    s.handle = -1;
    if (read != 0)
        std::fprintf(stderr, "quillomar-vk: %s: is no layout (it has no [main] section)\n",
                     name.c_str());
    return read == 0;
}

} // namespace

int estimate_command(const std::string& text_file, const std::string& learn_from,
                     const std::string& layout, const estimate_way& way) {
    std::string text, learnt_text;
    if (!read_text(text_file, text)) return 1;
    if (!learn_from.empty() && !read_text(learn_from, learnt_text)) return 1;
    std::string layout_file = layout;
    if (layout_file.empty())
        layout_file = rtl::access("DEFAULT.KMF", 0) == 0 ? rtl::host_path("DEFAULT.KMF")
                                                         : win::program_file("DEFAULT.KMF");
    if (!read_layout(layout_file)) return 1;
    predict::model shipped;
    const std::string model_file = win::program_file(english_model);
    if (predict::load_model(model_file, shipped) != 0) {
        std::fprintf(stderr, "quillomar-vk: %s: the English model cannot be read\n",
                     model_file.empty() ? std::string(english_model).c_str() : model_file.c_str());
        return 1;
    }
    predict::learnt user;
    predict::learn_text(user, learnt_text);
    std::fputs(estimate_report(estimate(text, shipped, user, way), way).c_str(), stdout);
    return 0;
}

} // namespace app
