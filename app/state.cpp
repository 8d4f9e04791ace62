#include "app/state.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "app/settings.hpp"
#include "platform/rtl/rtl.hpp"

namespace app {
namespace {

// A key and its value. The file holds them in the order they were last set, the oldest first.
using entry = std::pair<std::string, std::string>;
using entries = std::vector<entry>;

// The file never grows beyond this, and is read up to it, so that all a run learnt is read back
// by the next; the limit also keeps a wrong file from stalling a start.
constexpr std::size_t file_limit = 1024 * 1024;

constexpr std::string_view heading =
    "# What quillomar-vk keeps for you between runs. It rewrites this file when it closes.\n";

// A key or value is any text: bytes that would end it, start a comment or break a line are
// written as \xHH.
bool plain(unsigned char c) {
    return c >= 0x20 && c != 0x7F && c != '=' && c != '\\' && c != '#';
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (plain(static_cast<unsigned char>(c))) {
            out += c;
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
        out += code;
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Returns false for a text with a broken escape.
bool unescaped(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size()) return false;
        const int high = hex_digit(text[i + 2]), low = hex_digit(text[i + 3]);
        if (text[i + 1] != 'x' || high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

// Lines that are not KEY=VALUE with sound escapes are dropped, and go at the next save. A key
// given twice keeps its last value, at its last place.
entries parsed(std::string_view text) {
    entries read;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto equals = line.find('=');
        std::string key, value;
        if (line.starts_with('#') || equals == std::string_view::npos ||
            !unescaped(line.substr(0, equals), key) || !unescaped(line.substr(equals + 1), value))
            continue;
        read.emplace_back(std::move(key), std::move(value));
    }
    entries kept;
    std::set<std::string> seen;
    for (auto last = read.rbegin(); last != read.rend(); ++last)
        if (seen.insert(last->first).second) kept.push_back(std::move(*last));
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// Returns true with what the file holds in `read` (nothing when it is missing), or false with
// errno set when it cannot be read. Of a file larger than its limit (not written by this
// program), the line the limit cuts is not read.
bool read_entries(const std::string& path, entries& read) {
    std::string text;
    read.clear();
    if (rtl::read_start(path, file_limit + 1, text, rtl::O_HOST_NAME) != 0) return errno == ENOENT;
    if (text.size() > file_limit) {
        const auto last_end = text.rfind('\n', file_limit - 1);
        text.resize(last_end == std::string::npos ? 0 : last_end + 1);
    }
    read = parsed(text);
    return true;
}

// Returns the file's text for `now`, without the least recently set zoom factors that would
// take it beyond its limit: the program learns them again, unlike the rest.
std::string text_of(const entries& now) {
    std::vector<std::string> lines;
    std::size_t size = heading.size();
    for (const auto& [key, value] : now) {
        lines.push_back(escaped(key) + "=" + escaped(value) + "\n");
        size += lines.back().size();
    }
    for (std::size_t i = 0; size > file_limit && i < now.size(); ++i) {
        if (!now[i].first.starts_with(zoom_key_start)) continue;
        size -= lines[i].size();
        lines[i].clear();
    }
    std::string text(heading);
    text.reserve(size);
    for (const std::string& line : lines) text += line;
    return text;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Makes the folders of `path` that are missing, for the user alone; returns false with errno.
bool make_folders(const std::string& path) {
    for (auto slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Returns 0 after writing `changes` over what the file holds now, or -1 with errno; a file that
// cannot be read is not written over.
int write_changes(const std::string& path,
                  const std::map<std::string, std::optional<std::string>>& changes) {
    // The run-time replaces files that exist, keeping their permissions.
    const int made = rtl::open_regular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
    if (made < 0) return -1;
    const int changed = ::fchmod(made, S_IRUSR | S_IWUSR);
    ::close(made);
    entries now;
    if (changed != 0 || !read_entries(path, now)) return -1;
    for (const auto& [key, value] : changes) {
        std::erase_if(now, [&name = key](const entry& e) { return e.first == name; });
        if (value) now.emplace_back(key, *value);
    }
    return rtl::replace_file(path, text_of(now), rtl::O_BINARY | rtl::O_HOST_NAME);
}

} // namespace

state_file::state_file(std::string path, std::vector<std::string>& problems)
    : path_(std::move(path)) {
    entries read;
    if (!read_entries(path_, read))
        problems.push_back(path_ + ": cannot be read (" + rtl::error_text(errno) +
                           "); the keyboard starts without what it kept there");
    for (auto& [key, value] : read) values_[std::move(key)] = std::move(value);
}

std::optional<std::string> state_file::get(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void state_file::set(const std::string& key, std::string value) {
    values_[key] = value;
    changes_[key] = std::move(value);
}

void state_file::erase(const std::string& key) {
    values_.erase(key);
    changes_[key] = std::nullopt;
}

int state_file::save() const {
    if (changes_.empty()) return 0;
    if (!make_folders(path_)) return -1;
    // Copies that close at the same moment take turns, so neither writes over the other's keys.
    const int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    ::flock(folder, LOCK_EX);
    const int result = write_changes(path_, changes_);
    const int error = errno;
    ::close(folder);
    errno = error;
    return result;
}

std::string state_path() {
    return program_folder("XDG_STATE_HOME", ".local/state") + "/state";
}

} // namespace app
