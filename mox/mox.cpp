#include "mox/mox.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "platform/rtl/rtl.hpp"

namespace mox {

namespace {

// One line of a file as the line-based lookups see it: its bytes without the line feed, and
// whether a line feed ended it (a last line without one runs to the end of the file).
struct file_line {
    std::string text;
    bool ended = false;
};

file_line read_line(int handle) {
    file_line line;
    for (char c; rtl::read(handle, &c, 1) == 1;) {
        if (c == '\n') {
            line.ended = true;
            break;
        }
        line.text += c;
    }
    return line;
}

// A line holds the label's value when it begins with the label and "=" and the file goes on
// behind the "=".
std::optional<std::string> value_on(const file_line& line, std::string_view label) {
    const std::size_t start = label.size() + 1;
    if (!line.text.starts_with(label) || line.text.size() < start || line.text[label.size()] != '=')
        return std::nullopt;
    if (line.text.size() == start && !line.ended) return std::nullopt;
    return line.text.substr(start);
}

// Walks the lines from the handle's position to the end of the file; returns the first value of
// `label`, if any.
std::optional<std::string> first_value_from_here(int handle, std::string_view label) {
    for (;;) {
        const file_line line = read_line(handle);
        if (auto value = value_on(line, label)) return value;
        if (!line.ended) return std::nullopt;
    }
}

// The ordinary files matching `pattern`, in search order.
std::vector<std::string> matching_files(std::string_view pattern) {
    std::vector<std::string> names;
    rtl::ffblk block;
    for (int found = rtl::findfirst(pattern, &block, rtl::FA_NORMAL); found == 0;
         found = rtl::findnext(&block)) {
        names.push_back(block.ff_name);
    }
    return names;
}

std::ptrdiff_t position_of(const std::vector<std::string>& names, std::string_view name) {
    const auto found = std::find_if(names.begin(), names.end(), [name](const std::string& n) {
        return compare_strings(n, name) == 0;
    });
    return found - names.begin();
}

// The scrambler's one permutation: each character of this cycle stands for the one after it,
// the last for the first. Characters outside it stand for themselves.
constexpr std::string_view cycle =
    "k3m6HCwNTDaybqFul4.RVSvQEs5rUZjiYMO 92ohK1WJXp7ABfcnG8LxgI0ed,ztP";
static_assert(cycle.size() == 65);

using substitution = std::array<char, 256>;

constexpr substitution along_cycle(std::size_t step) {
    substitution table{};
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = static_cast<char>(c);
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        table[static_cast<unsigned char>(cycle[i])] = cycle[(i + step) % cycle.size()];
    }
    return table;
}

constexpr substitution forward = along_cycle(1);
constexpr substitution backward = along_cycle(cycle.size() - 1);

std::string reversed_through(std::string_view text, const substitution& table) {
    const std::string_view chars = rtl::up_to_nul(text);
    std::string result(chars.rbegin(), chars.rend());
    for (char& c : result) c = table[static_cast<unsigned char>(c)];
    return result;
}

} // namespace

std::int16_t char_to_int(std::string_view charint) {
    const std::string_view text = rtl::up_to_nul(charint);
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    // Unsigned 16-bit arithmetic wraps by definition, however many digits follow.
    std::uint16_t sum = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        sum = static_cast<std::uint16_t>(sum * 10u + static_cast<unsigned>(text[i] - '0'));
    }
    if (negative) sum = static_cast<std::uint16_t>(0u - sum);
    return static_cast<std::int16_t>(sum);
}

std::string int_to_char(std::int32_t num2, std::int16_t /*len*/) {
    return rtl::itoa(static_cast<std::int16_t>(num2));
}

int compare_strings(std::string_view string1, std::string_view string2) {
    return rtl::up_to_nul(string1).compare(rtl::up_to_nul(string2));
}

int swrite(int handle, std::string_view text) {
    const std::string_view bytes = rtl::up_to_nul(text);
    return rtl::write(handle, bytes.data(), static_cast<unsigned>(bytes.size()));
}

int copy(std::string_view filename1, std::string_view filename2) {
    const int source = rtl::open(filename1, O_RDONLY | rtl::O_BINARY);
    if (source < 0) return -1;
    const int target = rtl::open(filename2, O_RDWR | rtl::O_BINARY | O_CREAT);
    // Emptying the target first would destroy the source when both name one file.
    const int same = target < 0 ? -1 : rtl::same_file(source, target);
    if (same != 0 || rtl::chsize(target, 0) != 0) {
        rtl::close(source);
        if (target >= 0) rtl::close(target);
        return same == 1 ? 0 : -1;
    }
    rtl::chmod(filename2, S_IREAD | S_IWRITE);
    std::array<char, 100> piece{};
    // A source that cannot be read to its end leaves a short copy, which is no success.
    int result = 0;
    for (int got; (got = rtl::read(source, piece.data(), piece.size())) != 0;) {
        if (got < 0 || rtl::write(target, piece.data(), static_cast<unsigned>(got)) != got) {
            result = -1;
            break;
        }
    }
    rtl::close(source);
    rtl::close(target);
    return result;
}

std::int32_t get_section_pos(int handle, std::string_view string1) {
    const std::string_view section = rtl::up_to_nul(string1);
    if (rtl::lseek(handle, 0, SEEK_SET) < 0) return -1;
    // The first line is never a candidate.
    if (!read_line(handle).ended) return -1;
    for (;;) {
        const file_line line = read_line(handle);
        if (!line.ended) return -1;
        if (line.text == section) {
            if (rtl::eof(handle) != 0) return -1;
            return static_cast<std::int32_t>(rtl::tell(handle));
        }
    }
}

int label_exists(int handle, std::string_view string1) {
    if (rtl::lseek(handle, 0, SEEK_SET) < 0) return 0;
    return first_value_from_here(handle, rtl::up_to_nul(string1)) ? 1 : 0;
}

std::string get_variable_in_section(int handle, std::int32_t pos, std::string_view string1) {
    // The position names the first line of a section; two bytes back lies the line end before it
    // (or its last character), so skipping to the next line feed lands on that first line. A
    // negative position is what a search for a missing section gives: nothing is in it.
    if (pos < 0) return {};
    if (pos == 0) {
        if (rtl::lseek(handle, 0, SEEK_SET) < 0) return {};
    } else if (rtl::lseek(handle, std::max(pos - 2, 0), SEEK_SET) < 0 || !read_line(handle).ended) {
        return {};
    }
    return first_value_from_here(handle, rtl::up_to_nul(string1)).value_or("");
}

std::string& cut_string_at_space(std::string& string1) {
    string1.resize(std::min(string1.find(' '), string1.size()));
    return string1;
}

void pause(std::int16_t pause) {
    const std::time_t target = std::time(nullptr) + pause;
    while (std::time(nullptr) < target) {
        // The calendar clock may lag the system clock by a tick; then wait a little more.
        auto wake = std::chrono::system_clock::from_time_t(target);
        wake = std::max(wake, std::chrono::system_clock::now() + std::chrono::milliseconds(1));
        std::this_thread::sleep_until(wake);
    }
}

std::int16_t no_files(std::string_view ext) {
    return static_cast<std::int16_t>(matching_files(ext).size());
}

std::string find_next_file(std::string_view filename2, std::string_view ext) {
    const std::vector<std::string> names = matching_files(ext);
    if (names.empty()) return {};
    const std::ptrdiff_t at = position_of(names, filename2);
    return at + 1 < std::ssize(names) ? names[at + 1] : names.front();
}

std::string find_file_no(std::int16_t file, std::string_view ext) {
    const std::vector<std::string> names = matching_files(ext);
    if (file < 0 || file >= std::ssize(names)) return {};
    return names[file];
}

std::int16_t file_no(std::string_view file_nam, std::string_view ext) {
    return static_cast<std::int16_t>(position_of(matching_files(ext), file_nam));
}

std::string encrypt(std::string_view string) {
    return reversed_through(string, forward);
}

std::string decrypt(std::string_view string2) {
    return reversed_through(string2, backward);
}

} // namespace mox
