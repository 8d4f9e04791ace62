#include "vk/check.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "mox/charropp.hpp"
#include "mox/mox.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "vk/vk.hpp"

namespace vk {
namespace {

constexpr std::string_view edit_section = "[edit controls]";
constexpr std::string_view main_section = "[main]";
// The labels of a section's place and size, and how the keyboard bounds each value.
struct geometry_label {
    std::string_view label;
    std::int16_t (*bound)(std::int16_t);
};
constexpr geometry_label geometry_labels[] = {
    {"x=", shown_place}, {"y=", shown_place}, {"w=", shown_size}, {"h=", shown_size}};

// What the keyboard reads of a file, and the stored bytes that reading went through.
struct file_view {
    std::string text;       // as the keyboard reads it: text mode, up to its limit, cut at a NUL
    std::string stored;     // the bytes that reading consumed, as stored
    bool more_left = false; // the file goes on beyond what the keyboard reads
    int error = 0;          // errno of a failed open or read
};

bool read_view(std::string_view name, file_view& view) {
    const int handle = rtl::open(name, O_RDONLY | rtl::O_TEXT | rtl::O_HOST_NAME);
    if (handle < 0) {
        view.error = errno;
        return false;
    }
    const bool read = read_key_map(handle, view.text) == 0;
    view.error = errno;
    const long consumed = rtl::tell(handle);
    char next = 0;
    view.more_left = read && rtl::read(handle, &next, 1) > 0;
    rtl::close(handle);
    if (!read || consumed < 0) return false;

    const int raw = rtl::open(name, O_RDONLY | rtl::O_BINARY | rtl::O_HOST_NAME);
    if (raw < 0) return false;
    view.stored.assign(static_cast<std::size_t>(consumed), '\0');
    std::size_t used = 0;
    while (used < view.stored.size()) {
        const int got = rtl::read(raw, view.stored.data() + used,
                                  static_cast<unsigned>(view.stored.size() - used));
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    rtl::close(raw);
    view.stored.resize(used);
    return true;
}

// Line numbers of positions in a text; text mode drops only the CR of a CR LF, so a position in
// the text the keyboard reads and one in the stored bytes count their lines alike.
class line_index {
  public:
    explicit line_index(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') feeds_.push_back(i);
    }
    int line_of(std::size_t position) const {
        return 1 + static_cast<int>(std::lower_bound(feeds_.begin(), feeds_.end(), position) -
                                    feeds_.begin());
    }

  private:
    std::vector<std::size_t> feeds_;
};

// No screen is wider or higher than this; a window larger is a wrong value, even if the
// keyboard copes with it.
constexpr int largest_window_size = 8192;

// The problems of one file said one by one; only their number is told of the rest.
constexpr std::size_t most_told = 20;

// A text from the file is shown this long at most, so that one huge line cannot flood the report.
constexpr std::size_t shown_text_limit = 40;

// Returns `text`, or its first characters and "..." when it is longer than a report shows.
std::string shortened(std::string_view text) {
    if (text.size() <= shown_text_limit) return std::string(text);
    std::string result(text.substr(0, shown_text_limit));
    result += "...";
    return result;
}

// Built by appends: GCC 12 wrongly warns of overlapping copies for the concatenation at -O3.
std::string in_quotes(std::string_view text) {
    const std::string_view shown = text.substr(0, shown_text_limit);
    std::string result;
    result.reserve(shown.size() + 5);
    result += '"';
    result += shown;
    result += '"';
    if (shown.size() < text.size()) result += "...";
    return result;
}

// How a value reads as a number, beside what char_to_int makes of it.
enum class number_form { plain, no_number, trailing, too_wide };

number_form form_of(std::string_view value) {
    std::size_t i = value.find_first_not_of(' ');
    if (i == std::string_view::npos) return number_form::no_number;
    const bool negative = value[i] == '-';
    if (negative) ++i;
    const std::size_t digits = i;
    long magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (value[i] - '0'), 100000L);
    if (i == digits) return number_form::no_number;
    if (value.find_first_not_of(" \t\r", i) != std::string_view::npos) return number_form::trailing;
    return magnitude > (negative ? 32768 : 32767) ? number_form::too_wide : number_form::plain;
}

struct rectangle {
    int x = 0, y = 0, w = 0, h = 0;
    bool shown() const { return w > 0 && h > 0; }
    bool overlaps(const rectangle& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    bool within(int width, int height) const {
        return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
    }
};

// A control the keyboard draws from a section of the file.
struct drawn {
    std::string_view section;
    int line = 0;
    rectangle place;
    int lines[4] = {}; // where x, y, w and h are read from
};

class checker {
  public:
    explicit checker(const file_view& view) : view_(view), text_(view.text), lines_(text_) {}

    std::vector<layout_problem> run() {
        // Whatever else such a file holds, the keyboard does not read it.
        if (mox::get_label_end_pos_of_string(text_, 0, main_section) < 0) {
            report(last_line(), "section " + std::string(main_section) +
                                    " is missing: the keyboard refuses the file as not a key "
                                    "map file");
            return std::move(problems_);
        }
        check_stored_bytes();
        check_edit_controls();
        const rectangle window = check_window();
        std::vector<drawn> controls;
        for (const key_row& row : key_table()) {
            if (row.section == "[]" || row.section == main_section) continue;
            const drawn control = check_section(row.section);
            const bool draws = !row.caption.empty() || row.id == id_copy || row.id == id_textarea ||
                               (row.id == id_hide && editable_);
            if (draws && control.place.shown()) controls.push_back(control);
        }
        check_places(controls, window);
        controls_ = controls;
        window_ = window;
        std::stable_sort(
            problems_.begin(), problems_.end(),
            [](const layout_problem& a, const layout_problem& b) { return a.line < b.line; });
        return std::move(problems_);
    }

    // The controls the keyboard draws from the file, and its window, once run.
    const std::vector<drawn>& controls() const { return controls_; }
    const rectangle& window() const { return window_; }
    bool window_seen() const { return window_seen_; }

  private:
    void report(int line, std::string message) { problems_.push_back({line, std::move(message)}); }

    void note(int line, std::string message) {
        problems_.push_back({line, std::move(message), true});
    }

    int line_of(std::int32_t position) const {
        return lines_.line_of(static_cast<std::size_t>(position));
    }

    // Where the text ends: what is missing is reported there, where it could be added.
    int last_line() const { return lines_.line_of(text_.size()); }

    void check_stored_bytes() {
        const std::string& stored = view_.stored;
        const line_index stored_lines(stored);
        const std::size_t nul = stored.find('\0');
        const std::size_t end = std::min(nul, stored.size());
        check_line_ends(std::string_view(stored).substr(0, end), stored_lines);
        if (nul != std::string::npos)
            report(stored_lines.line_of(nul),
                   "a NUL byte: the keyboard reads nothing from here on");
        if (view_.more_left)
            report(stored_lines.line_of(stored.size()),
                   "the keyboard reads only the first 64 KiB of a file: the bytes from here on "
                   "are ignored");
    }

    void check_line_ends(std::string_view stored, const line_index& stored_lines) {
        int lf_lines = 0, cr_lines = 0;
        std::size_t first_lf = 0, first_cr = 0;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) {
                if (lf_lines++ == 0) first_lf = i;
            } else if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] != '\n') {
                if (cr_lines++ == 0) first_cr = i;
            }
        }
        const auto more = [](int count) {
            return count > 1 ? " (so do " + std::to_string(count - 1) + " more lines)"
                             : std::string();
        };
        // The keyboard reads a line feed alone as it reads CR LF, and saves CR LF.
        if (lf_lines)
            note(stored_lines.line_of(first_lf),
                 "line ends in LF alone, not CR LF" + more(lf_lines));
        if (cr_lines)
            report(stored_lines.line_of(first_cr),
                   "line ends in CR alone, not CR LF: the keyboard reads it and the next line "
                   "as one" +
                       more(cr_lines));
    }

    // Returns where the section's label ends, or -1, after reporting it missing or given twice.
    std::int32_t find_section(std::string_view section) {
        const std::int32_t end = mox::get_label_end_pos_of_string(text_, 0, section);
        if (end < 0) return -1;
        const std::int32_t again = mox::get_label_end_pos_of_string(text_, end + 1, section);
        if (again >= 0)
            report(line_of(again), "section " + std::string(section) +
                                       " is given again: the keyboard reads the first one, on "
                                       "line " +
                                       std::to_string(line_of(end)));
        return end;
    }

    // Returns where the line after the section starting at `from` begins its own section: the
    // line feed before the next line that starts with "[" (after blanks, which the keyboard's
    // search passes over as well), or npos.
    std::size_t next_section_line(std::size_t from) const {
        for (std::size_t feed = text_.find('\n', from); feed != std::string_view::npos;
             feed = text_.find('\n', feed + 1)) {
            const std::size_t first = text_.find_first_not_of(" \t", feed + 1);
            if (first != std::string_view::npos && text_[first] == '[') return feed;
        }
        return std::string_view::npos;
    }

    // Returns the line of the text that holds `position`, without its line feed.
    std::string_view line_around(std::size_t position) const {
        const std::size_t feed = text_.rfind('\n', position);
        const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
        return text_.substr(start, text_.find('\n', position) - start);
    }

    // What the keyboard reads for a label of a section, and the line it reads it from.
    struct lookup {
        std::string value;
        int line = 0;
        bool in_section = false;      // found in the section itself, not further on or nowhere
        std::size_t start = 0;        // where the label the keyboard finds starts
        std::size_t section_stop = 0; // where the next section's line begins, or npos
    };

    // Returns what the keyboard reads for `label` of `section` (whose label ends at
    // `section_end`), after reporting a label it finds only in a later section or nowhere;
    // `instead` says what a missing value means.
    lookup value_of(std::string_view section, std::int32_t section_end, std::string_view label,
                    std::string_view instead) {
        const std::int32_t found = mox::get_label_end_pos_of_string(text_, section_end, label);
        const std::size_t next = next_section_line(static_cast<std::size_t>(section_end));
        const std::string lacks = std::string(section) + " has no " + in_quotes(label) + ": ";
        lookup result{{}, line_of(section_end)};
        if (found < 0) {
            report(result.line, lacks + std::string(instead));
            return result;
        }
        result.value = mox::get_variable_of_label_pos_of_string(text_, found, "\n");
        if (static_cast<std::size_t>(found) > next) {
            report(result.line, lacks + "the keyboard reads " + in_quotes(result.value) +
                                    " from line " + std::to_string(line_of(found)) + " instead");
            return result;
        }
        result.line = line_of(found);
        result.in_section = true;
        result.start = static_cast<std::size_t>(found) + 1 - label.size();
        result.section_stop = next;
        return result;
    }

    // Reports a label the keyboard finds inside another line (a longer label such as "max=",
    // a comment) rather than on a line of its own that starts with it; `reads` is what the
    // keyboard makes of the value, and `number` whether it reads it as a number.
    void check_own_line(std::string_view section, std::string_view label, const lookup& found,
                        const std::string& reads, bool number) {
        // A line after a CR alone is reported with that CR already.
        if (found.start == 0 || text_[found.start - 1] == '\n' || text_[found.start - 1] == '\r')
            return;
        std::string message = in_quotes(label) + " in " + std::string(section) +
                              " is found inside " + in_quotes(line_around(found.start)) +
                              ": the keyboard reads " + reads;
        const std::string own_line = "\n" + std::string(label);
        const std::size_t own = text_.find(own_line, found.start);
        if (own < found.section_stop) {
            const std::size_t value = own + own_line.size();
            const std::string_view meant = text_.substr(value, text_.find('\n', value) - value);
            message += ", not the " + (number ? shortened(meant) : in_quotes(meant)) + " on line " +
                       std::to_string(line_of(static_cast<std::int32_t>(value)));
        }
        report(found.line, std::move(message));
    }

    // Returns the number the keyboard uses for `label`, kept within `bound` when there is one,
    // after reporting what is wrong with it; `line` becomes the line it is read from.
    int number_of(std::string_view section, std::int32_t section_end, std::string_view label,
                  std::int16_t (*bound)(std::int16_t), int* line = nullptr) {
        const lookup found = value_of(section, section_end, label, "it reads as 0");
        const std::int16_t number = mox::char_to_int(found.value);
        const std::int16_t used = bound ? bound(number) : number;
        if (line) *line = found.line;
        if (!found.in_section) return used;
        check_own_line(section, label, found, std::to_string(number), true);
        const std::string what = in_quotes(label) + " in " + std::string(section) + " is " +
                                 in_quotes(found.value) + ", ";
        const std::string reads = ": it reads as " + std::to_string(number);
        switch (form_of(found.value)) {
        case number_form::no_number:
            report(found.line, what + "not a number" + reads);
            break;
        case number_form::trailing:
            report(found.line, what + "not a plain number" + reads);
            break;
        case number_form::too_wide:
            report(found.line, what + "outside 16 bits" + reads);
            break;
        case number_form::plain:
            break;
        }
        if (used != number)
            report(found.line, what + "beyond what a screen can show: the keyboard uses " +
                                   std::to_string(used));
        return used;
    }

    // Reports a word other than `yes` and `no`; returns whether the keyboard reads it as `yes`.
    bool word_of(std::int32_t section_end, std::string_view label, std::string_view yes,
                 std::string_view no, std::string_view otherwise) {
        const lookup found = value_of(edit_section, section_end, label, otherwise);
        if (found.in_section)
            check_own_line(edit_section, label, found, in_quotes(found.value), false);
        if (found.in_section && found.value != yes && found.value != no)
            report(found.line, in_quotes(label) + " is " + in_quotes(found.value) + ", neither " +
                                   std::string(yes) + " nor " + std::string(no) + ": " +
                                   std::string(otherwise));
        return found.value == yes;
    }

    void check_edit_controls() {
        const std::int32_t end = find_section(edit_section);
        if (end < 0) {
            report(last_line(), "section " + std::string(edit_section) +
                                    " is missing: editing is forbidden and every value in it "
                                    "reads as 0");
            return;
        }
        word_of(end, "initial_state=", "HIDE", "SHOW", "the edit controls are shown");
        editable_ = word_of(end, "allow_edit=", "TRUE", "FALSE", "editing is forbidden");
        edit_group_.x = number_of(edit_section, end, "x=", shown_place, &edit_line_);
        edit_group_.y = number_of(edit_section, end, "y=", shown_place);
        number_of(edit_section, end, "direction_jump=", nullptr);
        number_of(edit_section, end, "size_change=", nullptr);
        edit_group_.w = edit_group_width;
        edit_group_.h = edit_group_height;
    }

    drawn check_section(std::string_view section) {
        drawn result{section, 0, {}};
        const std::int32_t end = find_section(section);
        if (end < 0) {
            report(last_line(),
                   "section " + std::string(section) + " is missing: its x, y, w and h read as 0");
            return result;
        }
        result.line = line_of(end);
        int* fields[] = {&result.place.x, &result.place.y, &result.place.w, &result.place.h};
        for (std::size_t i = 0; i < std::size(geometry_labels); ++i)
            *fields[i] = number_of(section, end, geometry_labels[i].label, geometry_labels[i].bound,
                                   &result.lines[i]);
        return result;
    }

    // Returns the window's place and size, after reporting a size too small to be seen or
    // larger than any screen, with what the keyboard does instead.
    rectangle check_window() {
        const drawn window = check_section(main_section);
        const struct {
            int size, line, smallest;
            const char *way, *too_small, *most;
        } sizes[] = {
            {window.place.w, window.lines[2], smallest_window_width, "wide", "too narrow",
             "no wider"},
            {window.place.h, window.lines[3], smallest_window_height, "high", "too short",
             "no higher"},
        };
        for (const auto& s : sizes) {
            const std::string is = "the window is " + std::to_string(s.size) + " pixels " + s.way;
            if (s.size < s.smallest) {
                window_seen_ = false;
                report(s.line, is + ", " + s.too_small + " to be seen: the keyboard opens it " +
                                   s.way + " enough to hold its controls");
            } else if (s.size > largest_window_size) {
                report(s.line, is + ", more than " + std::to_string(largest_window_size) +
                                   ": the keyboard opens it " + s.most + " than its screen");
            }
        }
        return window.place;
    }

    // A window too small to be seen is reported as such, and not once more for every control
    // that lies outside it.
    void check_places(const std::vector<drawn>& controls, const rectangle& window) {
        const std::string size =
            std::to_string(window.w) + " x " + std::to_string(window.h) + " window";
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const drawn& c = controls[i];
            if (window_seen_ && !c.place.within(window.w, window.h))
                report(c.line, std::string(c.section) + " lies outside the " + size);
            for (std::size_t j = 0; j < i; ++j) {
                const drawn& other = controls[j];
                if (!c.place.overlaps(other.place)) continue;
                const bool later = c.line >= other.line;
                const drawn& first = later ? other : c;
                const drawn& second = later ? c : other;
                report(second.line, std::string(second.section) + " overlaps " +
                                        std::string(first.section) + " (line " +
                                        std::to_string(first.line) + ")");
            }
        }
        if (window_seen_ && editable_ && !edit_group_.within(window.w, window.h))
            report(edit_line_, "the edit controls (" + std::to_string(edit_group_width) + " x " +
                                   std::to_string(edit_group_height) + " from x " +
                                   std::to_string(edit_group_.x) + ", y " +
                                   std::to_string(edit_group_.y) + ") lie outside the " + size);
    }

    const file_view& view_;
    std::string_view text_;
    line_index lines_;
    std::vector<layout_problem> problems_;
    std::vector<drawn> controls_;
    rectangle window_;
    bool editable_ = false;
    bool window_seen_ = true;
    rectangle edit_group_;
    int edit_line_ = 0;
};

// Returns the problems of the extra keys `extra` beside the controls the key map file draws
// (`layout`, named `kmf` where a problem points there): what the reading found, then places and
// sizes, in the order of their lines.
std::vector<layout_problem> check_extra_keys(const extra_keys& extra, const checker& layout,
                                             std::string_view kmf) {
    std::vector<layout_problem> problems;
    for (const extra_problem& p : extra.problems) problems.push_back({p.line, p.message});
    const rectangle& window = layout.window();
    const std::string size =
        std::to_string(window.w) + " x " + std::to_string(window.h) + " window";
    struct placed {
        const extra_key* key;
        rectangle place;
    };
    std::vector<placed> keys;
    for (const extra_key& key : extra.keys) {
        const std::int16_t read[] = {key.read_x, key.read_y, key.read_w, key.read_l};
        const std::int16_t shown[] = {key.x, key.y, key.w, key.l};
        for (std::size_t i = 0; i < 4; ++i) {
            const int line = key.lines[i] ? key.lines[i] : key.line;
            const std::string label = in_quotes(std::string(geometry_labels[i].label));
            if (key.lines[i] == 0)
                problems.push_back({line, key.section + " has no " + label + ": it reads as 0"});
            else if (read[i] != shown[i])
                problems.push_back({line, label + " in " + key.section + " is " +
                                              std::to_string(read[i]) +
                                              ", beyond what a screen can show: the keyboard "
                                              "uses " +
                                              std::to_string(shown[i])});
            else if (i >= 2 && read[i] <= 0)
                problems.push_back({line, label + " in " + key.section + " is " +
                                              std::to_string(read[i]) + ": the key is not shown"});
        }
        const rectangle place{key.x, key.y, key.w, key.l};
        if (!place.shown()) continue;
        if (layout.window_seen() && !place.within(window.w, window.h))
            problems.push_back({key.line, key.section + " lies outside the " + size});
        for (const drawn& control : layout.controls())
            if (place.overlaps(control.place))
                problems.push_back({key.line, key.section + " overlaps " +
                                                  std::string(control.section) + " (" +
                                                  std::string(kmf) + " line " +
                                                  std::to_string(control.line) + ")"});
        for (const placed& other : keys)
            if (place.overlaps(other.place))
                problems.push_back({key.line, key.section + " overlaps " + other.key->section +
                                                  " (line " + std::to_string(other.key->line) +
                                                  ")"});
        keys.push_back({&key, place});
    }
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const layout_problem& a, const layout_problem& b) { return a.line < b.line; });
    return problems;
}

void say(std::string& report, const std::string& line) {
    report.append(rtl::printable(line)).append("\n");
}

// Appends the first problems to the report as "SHOWN:LINE: message", and how many more there
// are; returns whether any is more than a note.
bool append_problems(std::string& report, std::string_view shown,
                     const std::vector<layout_problem>& problems) {
    for (std::size_t i = 0; i < std::min(problems.size(), most_told); ++i)
        say(report, std::string(shown) + ":" + std::to_string(problems[i].line) +
                        (problems[i].note ? ": note: " : ": ") + problems[i].message);
    if (problems.size() > most_told)
        say(report, std::string(shown) + ": " + std::to_string(problems.size() - most_told) +
                        " more problems are not shown");
    return !std::all_of(problems.begin(), problems.end(),
                        [](const layout_problem& p) { return p.note; });
}

void append_unreadable(std::string& report, std::string_view shown, int error) {
    say(report, std::string(shown) + ": cannot be read: " + rtl::error_text(error));
}

} // namespace

std::vector<layout_problem> check_layout(std::string_view name, int& error) {
    file_view view;
    const bool readable = read_view(name, view);
    error = readable ? 0 : std::max(view.error, 1);
    if (!readable) return {};
    return checker(view).run();
}

int check_file(std::string_view name, std::string_view shown, std::string& report,
               const keysym_lookup& named) {
    file_view view;
    if (!read_view(name, view)) {
        append_unreadable(report, shown, std::max(view.error, 1));
        return check_unreadable;
    }
    checker layout(view);
    bool found = append_problems(report, shown, layout.run());
    const std::string companion = companion_of(name);
    std::string bytes;
    if (companion.empty()) return found ? check_problems : check_clean;
    if (read_companion_bytes(companion, rtl::O_HOST_NAME, bytes) == 0) {
        const extra_keys extra = read_extra_keys(bytes, named);
        found =
            append_problems(report, companion_of(shown), check_extra_keys(extra, layout, shown)) ||
            found;
    } else if (errno != ENOENT) {
        append_unreadable(report, companion_of(shown), errno);
        return check_unreadable;
    }
    return found ? check_problems : check_clean;
}

} // namespace vk
