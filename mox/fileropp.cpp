#include "mox/fileropp.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/rtl/rtl.hpp"

namespace mox {

namespace {

char end_character(std::string_view end) {
    return end.empty() ? '\0' : end.front();
}

std::optional<char> next_byte(int handle) {
    char c;
    if (rtl::read(handle, &c, 1) != 1) return std::nullopt;
    return c;
}

// Follows the bytes of a file one at a time and tells when the last of them spell the label.
// After a mismatch it falls back to the longest part of the label that still matches, so a
// label is found wherever it occurs ("x=" in "xx=1").
class label_matcher {
  public:
    explicit label_matcher(std::string_view label) : label_(label), fallback_(label.size() + 1) {
        for (std::size_t i = 1, k = 0; i < label_.size(); ++i) {
            while (k > 0 && label_[i] != label_[k]) k = fallback_[k];
            if (label_[i] == label_[k]) ++k;
            fallback_[i + 1] = k;
        }
    }

    bool matched() const { return matched_ == label_.size(); }

    void feed(char c) {
        while (matched_ > 0 && c != label_[matched_]) matched_ = fallback_[matched_];
        if (c == label_[matched_]) ++matched_;
    }

  private:
    std::string_view label_;
    std::vector<std::size_t> fallback_; // for each matched length, the length to go on from
    std::size_t matched_ = 0;
};

// The stored length of a text written in text mode: each line feed becomes CR LF.
std::int32_t stored_length(std::string_view text) {
    return static_cast<std::int32_t>(text.size() + std::count(text.begin(), text.end(), '\n'));
}

// Copies `count` bytes from `from` to `to`, in either direction, in pieces; with the target
// behind the source it works from the end backwards so that no byte is overwritten before it has
// been read.
void move_bytes(int handle, long from, long to, long count) {
    std::array<char, 4096> piece;
    for (long done = 0; done < count;) {
        const long size = std::min<long>(piece.size(), count - done);
        const long offset = to > from ? count - done - size : done;
        if (rtl::lseek(handle, from + offset, SEEK_SET) < 0 ||
            rtl::read(handle, piece.data(), static_cast<unsigned>(size)) != size ||
            rtl::lseek(handle, to + offset, SEEK_SET) < 0 ||
            rtl::write(handle, piece.data(), static_cast<unsigned>(size)) != size) {
            return;
        }
        done += size;
    }
}

// Replaces the old value that begins at `first_pos` by `value`. Without an end character the old
// value runs to the end of its line, line end included, and a new line end follows the new
// value; with one the old value stops before it, and the end character stays.
std::int16_t replace_value(int handle, std::int32_t first_pos, std::string_view value,
                           std::optional<char> end) {
    if (rtl::lseek(handle, first_pos, SEEK_SET) < 0) return 0;
    long second_pos = first_pos;
    if (!end) {
        while (next_byte(handle).value_or('\n') != '\n') {
        }
        second_pos = rtl::tell(handle);
    } else {
        // The end character's own stored bytes (a CR LF for a line feed) stay in the file. At
        // the end of the file the last character stays, as if it were the end character.
        for (long before = first_pos;; before = rtl::tell(handle)) {
            const std::optional<char> c = next_byte(handle);
            if (!c) break;
            second_pos = before;
            if (*c == *end) break;
        }
    }
    const std::string_view text = rtl::up_to_nul(value);
    const std::int32_t line_end = end ? 0 : 2;
    const auto difference =
        static_cast<std::int32_t>(second_pos - first_pos) - (stored_length(text) + line_end);
    remove_from_file(handle, first_pos, difference);
    rtl::lseek(handle, first_pos, SEEK_SET);
    rtl::write(handle, text.data(), static_cast<unsigned>(text.size()));
    if (!end) rtl::write(handle, "\n", 1);
    return 0;
}

std::int32_t find_in_section(int handle, std::string_view section, std::string_view label) {
    const std::int32_t pos_section = get_label_end_pos(handle, 0, section);
    return pos_section < 0 ? -1 : get_label_end_pos(handle, pos_section, label);
}

std::string value_at(int handle, std::int32_t pos, std::string_view end) {
    return pos < 0 ? std::string() : get_variable_of_label_pos(handle, pos, end);
}

std::int16_t replace_value_at(int handle, std::int32_t pos, std::string_view value,
                              std::optional<char> end) {
    return pos < 0 ? 0 : replace_value(handle, pos, value, end);
}

} // namespace

std::int32_t get_label_end_pos(int glep_handle, std::int32_t from, std::string_view string) {
    if (from < 0 || rtl::lseek(glep_handle, from, SEEK_SET) < 0) return -1;
    label_matcher matcher(rtl::up_to_nul(string));
    while (!matcher.matched()) {
        const std::optional<char> c = next_byte(glep_handle);
        if (!c) return -1;
        matcher.feed(*c);
    }
    return static_cast<std::int32_t>(rtl::tell(glep_handle));
}

std::string get_variable_of_label_pos(int gvolp_handle, std::int32_t from,
                                      std::string_view end_symbol) {
    std::string value;
    if (from < 0 || rtl::lseek(gvolp_handle, from, SEEK_SET) < 0) return value;
    const char end = end_character(end_symbol);
    for (std::optional<char> c; (c = next_byte(gvolp_handle)) && *c != end;) value += *c;
    return value;
}

std::string get_variable_of_label(int gvol_handle, std::string_view label) {
    return get_variable_of_label_with_end_char(gvol_handle, label, "\n");
}

std::string get_variable_of_label_with_end_char(int gvol_handle, std::string_view label,
                                                std::string_view end) {
    return value_at(gvol_handle, get_label_end_pos(gvol_handle, 0, label), end);
}

std::string get_variable_of_label_in_section(int gvolis_handle, std::string_view section,
                                             std::string_view label) {
    return get_variable_of_label_in_section_with_end_char(gvolis_handle, section, label, "\n");
}

std::string get_variable_of_label_in_section_with_end_char(int gvolis_handle,
                                                           std::string_view section,
                                                           std::string_view label,
                                                           std::string_view end) {
    return value_at(gvolis_handle, find_in_section(gvolis_handle, section, label), end);
}

std::int16_t set_variable_of_label(int handle, std::string_view string1, std::string_view string3) {
    return replace_value_at(handle, get_label_end_pos(handle, 0, string1), string3, std::nullopt);
}

std::int16_t set_variable_of_label_with_end_char(int handle, std::string_view string1,
                                                 std::string_view string3, std::string_view end) {
    return replace_value_at(handle, get_label_end_pos(handle, 0, string1), string3,
                            end_character(end));
}

std::int16_t set_variable_of_label_in_section(int handle, std::string_view section,
                                              std::string_view string1, std::string_view string3) {
    return replace_value_at(handle, find_in_section(handle, section, string1), string3,
                            std::nullopt);
}

std::int16_t set_variable_of_label_in_section_with_end_char(int handle, std::string_view section,
                                                            std::string_view string1,
                                                            std::string_view string3,
                                                            std::string_view end) {
    return replace_value_at(handle, find_in_section(handle, section, string1), string3,
                            end_character(end));
}

void remove_from_file(int handle, std::int32_t file_position, std::int32_t bytes) {
    const long length = rtl::filelength(handle);
    if (bytes == 0 || file_position < 0 || length < 0 || file_position > length) return;
    // The rest of the file moves as stored: through text mode a bare line feed would come back
    // as CR LF.
    const int mode = rtl::setmode(handle, rtl::O_BINARY);
    if (mode < 0) return;
    if (bytes > 0) {
        const long removed = std::min<long>(bytes, length - file_position);
        move_bytes(handle, file_position + removed, file_position,
                   length - file_position - removed);
        rtl::chsize(handle, length - removed);
    } else {
        const long gap = -static_cast<long>(bytes);
        move_bytes(handle, file_position, file_position + gap, length - file_position);
        rtl::chsize(handle, length + gap);
    }
    rtl::setmode(handle, mode);
}

} // namespace mox
