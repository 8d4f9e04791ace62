// The companion file of extra keys: reading it line by line, writing back only the places and
// sizes that changed, and the buttons its keys become in the keyboard window.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <string>

#include "mox/mox.hpp"
#include "mox/moxdialg.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/win.hpp"
#include "vk/vk.hpp"

using namespace win;

namespace vk {
namespace {

// The companion is read up to the key map file's limit; what lies beyond is reported.
constexpr std::size_t companion_limit = 64 * 1024;

constexpr std::string_view only_with_type = "types into other programs with --type";

// The geometry labels in the order of a key's `places` and `lines`.
constexpr std::string_view geometry_labels[] = {"x", "y", "w", "h"};

struct modifier_row {
    std::string_view name;
    modifier mod;
    std::uint32_t keysym; // its left key
};
constexpr modifier_row modifier_rows[] = {
    {"Control", modifier::control, 0xFFE3},
    {"Alt", modifier::alt, 0xFFE9},
    {"Super", modifier::super, 0xFFEB},
};

// One line of the companion text, without its line end.
struct text_line {
    std::string_view text;
    std::size_t start = 0; // where it starts in the whole text
    int number = 0;
};

std::string in_quotes(std::string_view text) {
    std::string result = "\"";
    result += text.substr(0, 40);
    result += text.size() > 40 ? "...\"" : "\"";
    return result;
}

bool plain_number(std::string_view value, std::int16_t& number) {
    int read = 0;
    const char* end = value.data() + value.size();
    const auto [stop, failure] = std::from_chars(value.data(), end, read);
    if (failure != std::errc() || stop != end || read < -32768 || read > 32767) return false;
    number = static_cast<std::int16_t>(read);
    return true;
}

// Reads a companion text section by section; what it cannot take becomes a problem.
class companion_reader {
  public:
    companion_reader(std::string_view text, const keysym_lookup& named)
        : text_(text), named_(named) {}

    extra_keys run() {
        result_.text = std::string(text_);
        if (text_.size() > companion_limit) {
            report(line_at(companion_limit),
                   "the keyboard reads only the first 64 KiB of a file: the bytes from here on "
                   "are ignored");
            text_ = text_.substr(0, companion_limit);
        }
        std::size_t start = 0;
        for (int number = 1; start <= text_.size(); ++number) {
            std::size_t end = text_.find('\n', start);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view line = text_.substr(start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            take({line, start, number});
            start = end + 1;
        }
        finish_section();
        return std::move(result_);
    }

  private:
    int line_at(std::size_t position) const {
        return 1 + static_cast<int>(std::count(text_.begin(),
                                               text_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   position, text_.size())),
                                               '\n'));
    }

    void report(int line, std::string message) {
        result_.problems.push_back({line, std::move(message)});
    }

    void take(const text_line& line) {
        const std::size_t first = line.text.find_first_not_of(" \t");
        if (first == std::string_view::npos || line.text.substr(first).starts_with("//")) return;
        if (line.text[first] == '[') return start_section(line, first);
        const std::size_t equals = line.text.find('=');
        if (equals == std::string_view::npos) {
            report(line.number, in_quotes(line.text) +
                                    " is neither a section, a label=value line nor a comment: "
                                    "it is ignored");
            return;
        }
        if (!in_section_) {
            report(line.number, in_quotes(line.text) + " comes before any section: it is ignored");
            return;
        }
        take_value(line, line.text.substr(first, equals - first), equals + 1);
    }

    void start_section(const text_line& line, std::size_t first) {
        finish_section();
        const std::size_t close = line.text.find(']', first);
        const std::string_view label = close == std::string_view::npos
                                           ? line.text.substr(first)
                                           : line.text.substr(first, close + 1 - first);
        in_section_ = true;
        skip_ = false;
        fixed_ = 0;
        key_ = extra_key{};
        key_.section = std::string(label);
        key_.line = line.number;
        key_name_.clear();
        modifier_name_.clear();
        if (close == std::string_view::npos || close + 1 < line.text.size()) {
            report(line.number, in_quotes(line.text) + " is no section label of its own line: the "
                                                       "section is left out");
            skip_ = true;
            return;
        }
        if (label == "[]" || std::any_of(seen_.begin(), seen_.end(),
                                         [&](const std::string& s) { return s == label; })) {
            report(line.number, "section " + std::string(label) +
                                    (label == "[]" ? " names nothing"
                                                   : " is given again: the first one is read") +
                                    ": this one is left out");
            skip_ = true;
            return;
        }
        seen_.emplace_back(label);
        for (const key_row& row : key_table()) {
            if (row.section != label) continue;
            if (row.caption.empty()) {
                report(line.number, "section " + std::string(label) +
                                        " is a control of the key map file, not a key: it is "
                                        "left out");
                skip_ = true;
            } else {
                fixed_ = row.id;
            }
        }
    }

    void take_value(const text_line& line, std::string_view label, std::size_t value_start) {
        if (skip_) return;
        const std::string_view value = line.text.substr(value_start);
        const std::string where = " in " + key_.section;
        if (fixed_ && label != "repeat") {
            report(line.number, in_quotes(std::string(label) + "=") + where +
                                    ": a key of the key map file takes only repeat= here, its "
                                    "place and caption come from the key map file");
            return;
        }
        for (std::size_t i = 0; i < std::size(geometry_labels); ++i) {
            if (label != geometry_labels[i]) continue;
            std::int16_t number = 0;
            if (!plain_number(value, number))
                report(line.number, in_quotes(std::string(label) + "=") + where + " is " +
                                        in_quotes(value) + ", not a number: it reads as 0");
            std::int16_t* read[] = {&key_.read_x, &key_.read_y, &key_.read_w, &key_.read_l};
            *read[i] = number;
            key_.places[i] = {line.start + value_start, value.size()};
            key_.lines[i] = line.number;
            return;
        }
        if (label == "key") {
            key_name_ = std::string(value);
            key_.keysym = named_ ? named_(value) : 0;
            if (key_.keysym == 0)
                report(line.number,
                       "unknown key " + in_quotes(value) + where + ": the key is left out");
        } else if (label == "modifier") {
            modifier_name_ = std::string(value);
            const auto* row = std::find_if(std::begin(modifier_rows), std::end(modifier_rows),
                                           [&](const modifier_row& r) { return r.name == value; });
            if (row == std::end(modifier_rows)) {
                report(line.number, "unknown modifier " + in_quotes(value) + where +
                                        ": Control, Alt or Super; the key is left out");
            } else {
                key_.mod = row->mod;
            }
        } else if (label == "repeat") {
            if (value != "TRUE" && value != "FALSE")
                report(line.number, "\"repeat=\"" + where + " is " + in_quotes(value) +
                                        ", neither TRUE nor FALSE: it does not repeat");
            key_.repeat = value == "TRUE";
            repeat_line_ = line.number;
        } else if (label == "caption" || label == "name") {
            std::string shown = rtl::utf8_to_cp1252(value, rtl::cp1252_substitute);
            if (shown.find(rtl::cp1252_substitute) != std::string::npos) {
                report(line.number, in_quotes(std::string(label) + "=") + where +
                                        " holds characters the keyboard cannot show: they "
                                        "show as \"?\"");
                std::replace(shown.begin(), shown.end(), rtl::cp1252_substitute, '?');
            }
            (label == "caption" ? key_.caption : key_.name) = shown;
        } else {
            report(line.number, "unknown label " + in_quotes(std::string(label) + "=") + where +
                                    ": it is ignored");
        }
    }

    void finish_section() {
        if (!in_section_ || skip_) return;
        in_section_ = false;
        if (fixed_) {
            result_.repeats[static_cast<std::size_t>(fixed_)] = key_.repeat;
            return;
        }
        const std::string where = "section " + key_.section;
        if (!key_name_.empty() && !modifier_name_.empty()) {
            report(key_.line, where + " says both key= and modifier=: the key is left out");
            return;
        }
        if (key_name_.empty() && modifier_name_.empty()) {
            report(key_.line, where + " says neither key= nor modifier=: the key is left out");
            return;
        }
        if (key_.mod == modifier::none && key_.keysym == 0) return;
        if (key_.mod != modifier::none) {
            key_.keysym = std::find_if(std::begin(modifier_rows), std::end(modifier_rows),
                                       [&](const modifier_row& r) { return r.mod == key_.mod; })
                              ->keysym;
            if (key_.repeat) {
                report(repeat_line_, where + ": a modifier never repeats");
                key_.repeat = false;
            }
        }
        if (static_cast<int>(result_.keys.size()) >= extra_key_limit) {
            report(key_.line, where + ": a companion file holds at most " +
                                  std::to_string(extra_key_limit) + " keys: it is left out");
            return;
        }
        if (key_.caption.empty())
            key_.caption = rtl::utf8_to_cp1252(key_name_.empty() ? modifier_name_ : key_name_);
        key_.x = shown_place(key_.read_x);
        key_.y = shown_place(key_.read_y);
        key_.w = shown_size(key_.read_w);
        key_.l = shown_size(key_.read_l);
        result_.keys.push_back(std::move(key_));
    }

    std::string_view text_;
    const keysym_lookup& named_;
    extra_keys result_;
    extra_key key_;
    std::string key_name_, modifier_name_;
    std::vector<std::string> seen_;
    std::int16_t fixed_ = 0; // the section is that key of the fixed set
    bool in_section_ = false;
    bool skip_ = false;
    int repeat_line_ = 0;
};

// Returns the line end the text uses: CR LF where its first line ends so, else LF.
std::string_view line_end_of(std::string_view text) {
    const std::size_t feed = text.find('\n');
    return feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r' ? "\r\n" : "\n";
}

// Returns where the line after the one holding `position` starts (the text's end when none).
std::size_t next_line(std::string_view text, std::size_t position) {
    const std::size_t feed = text.find('\n', position);
    return feed == std::string_view::npos ? text.size() : feed + 1;
}

// Returns the offset of line `number` (1 for the first).
std::size_t start_of_line(std::string_view text, int number) {
    std::size_t at = 0;
    for (int n = 1; n < number && at < text.size(); ++n) at = next_line(text, at);
    return at;
}

std::string_view extension_of(std::string_view name) {
    return name.size() >= 4 ? name.substr(name.size() - 4) : std::string_view();
}

} // namespace

std::string companion_of(std::string_view kmf) {
    const std::string_view extension = extension_of(kmf);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::string folded;
    for (char c : extension) folded += lower(c);
    if (folded != ".kmf") return {};
    std::string companion(kmf);
    companion.back() = extension[3] == 'F' ? 'X' : 'x';
    return companion;
}

extra_keys read_extra_keys(std::string_view text, const keysym_lookup& named) {
    return companion_reader(text, named).run();
}

std::string extra_keys_text(const extra_keys& extra) {
    struct edit {
        std::size_t at, length;
        std::string text;
    };
    std::vector<edit> edits;
    const std::string_view text = extra.text;
    const std::string_view feed = line_end_of(text);
    for (const extra_key& key : extra.keys) {
        const std::int16_t now[] = {key.x, key.y, key.w, key.l};
        const std::int16_t read[] = {key.read_x, key.read_y, key.read_w, key.read_l};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::int16_t shown = i < 2 ? shown_place(read[i]) : shown_size(read[i]);
            if (now[i] == shown) continue;
            const std::string number = mox::int_to_char(now[i], 0);
            if (key.places[i].at != std::string::npos) {
                edits.push_back({key.places[i].at, key.places[i].length, number});
                continue;
            }
            // A place the section lacks goes on the line after its label.
            const std::size_t after = next_line(text, start_of_line(text, key.line));
            std::string line = std::string(geometry_labels[i]) + "=" + number;
            line = after == text.size() && !text.ends_with('\n') ? std::string(feed) + line
                                                                 : line + std::string(feed);
            edits.push_back({after, 0, line});
        }
    }
    // From the end, so that every place found in the text as read still holds.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const edit& a, const edit& b) { return a.at > b.at; });
    std::string result(text);
    for (const edit& e : edits) result.replace(e.at, e.length, e.text);
    return result;
}

int read_companion_bytes(std::string_view name, int naming, std::string& bytes) {
    return rtl::read_start(name, companion_limit + 1, bytes, naming);
}

int read_companion() {
    state& s = app();
    s.extra = extra_keys{};
    const std::string name = companion_of(s.ini_file);
    std::string bytes;
    if (name.empty()) return 0;
    if (read_companion_bytes(name, ini_file_naming(), bytes) != 0) return errno == ENOENT ? 0 : -1;
    s.extra = read_extra_keys(bytes, s.keysym_named);
    s.extra.file = name;
    return 0;
}

int write_companion() {
    const state& s = app();
    if (s.extra.file.empty()) return 0;
    const std::string text = extra_keys_text(s.extra);
    if (text == s.extra.text ||
        rtl::replace_file(s.extra.file, text, rtl::O_BINARY | ini_file_naming()) == 0)
        return 0;
    const std::string shown =
        s.ini_file_as_given ? rtl::utf8_to_cp1252(s.extra.file) : s.extra.file;
    MessageBox(keyboard(), "Unable to save file " + shown, "Error", MB_OK);
    return -1;
}

extra_key* extra_of(std::int16_t id) {
    std::vector<extra_key>& keys = app().extra.keys;
    const int index = id - first_extra_id;
    return index >= 0 && index < static_cast<int>(keys.size())
               ? &keys[static_cast<std::size_t>(index)]
               : nullptr;
}

std::optional<key_box> box_of(std::int16_t id) {
    state& s = app();
    if (id >= 0 && id < table_size) return key_box{&s.x[id], &s.y[id], &s.w[id], &s.l[id]};
    if (extra_key* key = extra_of(id)) return key_box{&key->x, &key->y, &key->w, &key->l};
    return std::nullopt;
}

bool types_only_into_programs(const extra_key& key) {
    return key.mod != modifier::none || composed_by(key.keysym).empty();
}

void create_extra_keys() {
    const state& s = app();
    const HWND kbd = keyboard();
    for (std::size_t i = 0; i < s.extra.keys.size(); ++i) {
        const extra_key& key = s.extra.keys[i];
        const auto id = static_cast<std::int16_t>(first_extra_id + static_cast<int>(i));
        const bool disabled = !s.type_into_focus && types_only_into_programs(key);
        const DWORD style =
            WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | (key.repeat ? BS_AUTOREPEAT : 0) |
            (key.mod != modifier::none ? BS_NOREPEAT : 0) | (disabled ? WS_DISABLED : 0);
        const HWND button = CreateWindow("BUTTON", key.caption, style, key.x, key.y, key.w, key.l,
                                         kbd, id, mox::runner().hInst2);
        if (!key.name.empty()) SetAccessibleName(button, key.name);
        if (disabled) SetAccessibleDescription(button, only_with_type);
    }
}

void enable_keys(bool all) {
    const state& s = app();
    if (s.type_into_focus) return;
    for (std::size_t i = 0; i < s.extra.keys.size(); ++i)
        if (types_only_into_programs(s.extra.keys[i]))
            EnableWindow(GetDlgItem(keyboard(), first_extra_id + static_cast<int>(i)), all);
}

} // namespace vk
