#include "platform/rtl/rtl.hpp"

#include "platform/rtl/cp1252.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace rtl {

namespace {

struct handle_slot {
    int fd = -1; // -1: the number is free
    bool text = false;
};

// Every open handle of the run; a handle is its index, and the lowest free one is reused.
struct handle_table {
    std::vector<handle_slot> slots;
};

handle_table handles;

// A text-mode read takes at most this many stored bytes per system call.
constexpr std::size_t read_block = 64 * 1024;

handle_slot* slot_of(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles.slots.size() ||
        handles.slots[handle].fd < 0) {
        errno = EBADF;
        return nullptr;
    }
    return &handles.slots[handle];
}

int new_handle(int fd, bool text) {
    auto& slots = handles.slots;
    const auto free_slot =
        std::find_if(slots.begin(), slots.end(), [](const handle_slot& s) { return s.fd < 0; });
    const auto index = static_cast<std::size_t>(free_slot - slots.begin());
    if (index == slots.size()) slots.emplace_back();
    slots[index] = {fd, text};
    return static_cast<int>(index);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// `*` takes any run of characters, `?` any one; letters match in either case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(name[n]))) {
            ++p, ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

struct split_path {
    std::string folder; // with its closing "/", or empty for the current folder
    std::string leaf;
};

split_path split(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(path)};
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

// The entries of `folder` (empty: the current one) except "." and "..", in byte order; false
// with errno set when the folder cannot be read.
bool list_folder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    names.clear();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace

std::string host_path(std::string_view name) {
    const std::string path = cp1252_to_utf8(up_to_nul(name));
    struct stat st {};
    const split_path parts = split(path);
    if (parts.leaf.empty() || ::lstat(path.c_str(), &st) == 0) return path;
    std::vector<std::string> names;
    if (!list_folder(parts.folder, names)) return path;
    const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& entry) {
        return same_ignoring_case(entry, parts.leaf);
    });
    return match == names.end() ? path : parts.folder + *match;
}

namespace {

// Writes all of `data`; returns the bytes written, or -1 when the first write failed.
long write_all(int fd, const char* data, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<long>(done) : -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

// The caller's bytes whose stored form fits wholly in the first `stored` bytes written.
std::size_t taken_for(std::string_view source, std::size_t stored) {
    std::size_t taken = 0;
    for (char c : source) {
        const std::size_t size = c == '\n' ? 2 : 1;
        if (size > stored) break;
        stored -= size;
        ++taken;
    }
    return taken;
}

int write_text(int fd, std::string_view source) {
    std::string stored;
    stored.reserve(source.size() + source.size() / 8);
    for (char c : source) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    const long written = write_all(fd, stored.data(), stored.size());
    if (written < 0) return -1;
    return static_cast<int>(taken_for(source, static_cast<std::size_t>(written)));
}

ssize_t pread_retrying(int fd, char* buf, std::size_t len, off_t pos) {
    ssize_t n;
    do n = ::pread(fd, buf, len, pos);
    while (n < 0 && errno == EINTR);
    return n;
}

// Reads stored blocks from the current position and turns each CR LF into a line feed. A block
// asks for one byte more than can still be delivered, so that a CR at its end learns its
// partner; the position is left just behind the stored bytes that were delivered.
int read_text(int fd, char* out, std::size_t want) {
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    std::vector<char> block(std::min(want, read_block) + 1);
    std::size_t delivered = 0;
    while (delivered < want) {
        const std::size_t ask = std::min(want - delivered, read_block) + 1;
        const ssize_t got = pread_retrying(fd, block.data(), ask, pos);
        if (got < 0 && delivered == 0) return -1;
        if (got <= 0) break;
        const auto size = static_cast<std::size_t>(got);
        const bool partner_may_follow = size == ask;
        std::size_t i = 0;
        while (i < size && delivered < want) {
            if (block[i] == '\r' && i + 1 == size && partner_may_follow) break;
            if (block[i] == '\r' && i + 1 < size && block[i + 1] == '\n') ++i;
            out[delivered++] = block[i++];
        }
        pos += static_cast<off_t>(i);
        if (!partner_may_follow) break;
    }
    if (::lseek(fd, pos, SEEK_SET) < 0) return -1;
    return static_cast<int>(delivered);
}

std::uint8_t attrib_of(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? FA_DIREC : 0;
}

bool wanted(const std::string& path, std::string_view name, int attrib) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (name.front() == '.' && !(attrib & FA_HIDDEN)) return false;
    return S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && (attrib & FA_DIREC));
}

} // namespace

int open(std::string_view name, int flags, int mode) {
    const int host_flags = (flags & ~(O_TEXT | O_BINARY)) | O_CLOEXEC;
    const mode_t permissions = (mode & S_IWRITE) ? 0666 : 0444;
    const std::string path = host_path(name);
    const int fd = ::open(path.c_str(), host_flags, permissions);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return new_handle(fd, !(flags & O_BINARY));
}

int read(int handle, void* buf, unsigned len) {
    const handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    const std::size_t want = std::min<std::size_t>(len, INT_MAX);
    if (slot->text) return read_text(slot->fd, static_cast<char*>(buf), want);
    ssize_t n;
    do n = ::read(slot->fd, buf, want);
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int write(int handle, const void* buf, unsigned len) {
    const handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    const std::string_view source(static_cast<const char*>(buf),
                                  std::min<std::size_t>(len, INT_MAX));
    if (slot->text) return write_text(slot->fd, source);
    return static_cast<int>(write_all(slot->fd, source.data(), source.size()));
}

int close(int handle) {
    handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    const int fd = slot->fd;
    *slot = {};
    return ::close(fd);
}

long lseek(int handle, long offset, int whence) {
    const handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    return ::lseek(slot->fd, offset, whence);
}

long tell(int handle) {
    return lseek(handle, 0, SEEK_CUR);
}

int eof(int handle) {
    const long length = filelength(handle);
    if (length < 0) return -1;
    const long position = tell(handle);
    if (position < 0) return -1;
    return position >= length ? 1 : 0;
}

long filelength(int handle) {
    const handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    struct stat st {};
    if (::fstat(slot->fd, &st) != 0) return -1;
    return st.st_size;
}

int chsize(int handle, long size) {
    const handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    return ::ftruncate(slot->fd, size);
}

int setmode(int handle, int mode) {
    handle_slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    if (mode != O_TEXT && mode != O_BINARY) {
        errno = EINVAL;
        return -1;
    }
    const int previous = slot->text ? O_TEXT : O_BINARY;
    slot->text = mode == O_TEXT;
    return previous;
}

int same_file(int handle1, int handle2) {
    const handle_slot* first = slot_of(handle1);
    const handle_slot* second = slot_of(handle2);
    if (!first || !second) return -1;
    struct stat a {};
    struct stat b {};
    if (::fstat(first->fd, &a) != 0 || ::fstat(second->fd, &b) != 0) return -1;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

int chmod(std::string_view name, int mode) {
    if (!(mode & (S_IREAD | S_IWRITE))) {
        errno = EINVAL;
        return -1;
    }
    const std::string path = host_path(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    const mode_t all_write = S_IWUSR | S_IWGRP | S_IWOTH;
    const mode_t permissions = st.st_mode & 07777;
    return ::chmod(path.c_str(),
                   (mode & S_IWRITE) ? permissions | S_IWUSR : permissions & ~all_write);
}

int findfirst(std::string_view pattern, ffblk* block, int attrib) {
    if (block == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const split_path parts = split(up_to_nul(pattern));
    const std::string folder = cp1252_to_utf8(parts.folder);
    std::vector<std::string> names;
    if (!list_folder(folder, names)) return -1;
    struct found {
        std::string program_name;
        std::string host_name;
    };
    std::vector<found> matches;
    for (const std::string& host_name : names) {
        std::string program_name = utf8_to_cp1252(host_name);
        if (wildcard_match(parts.leaf, program_name) &&
            wanted(folder + host_name, host_name, attrib))
            matches.push_back({std::move(program_name), host_name});
    }
    std::sort(matches.begin(), matches.end(),
              [](const found& a, const found& b) { return a.program_name < b.program_name; });
    block->ff_folder = folder;
    block->ff_matches.clear();
    for (found& f : matches) block->ff_matches.push_back(std::move(f.host_name));
    block->ff_next = 0;
    return findnext(block);
}

int findnext(ffblk* block) {
    if (block == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (block->ff_next >= block->ff_matches.size()) {
        errno = ENOENT;
        return -1;
    }
    const std::string& host_name = block->ff_matches[block->ff_next++];
    block->ff_name = utf8_to_cp1252(host_name);
    struct stat st {};
    const bool known = ::stat((block->ff_folder + host_name).c_str(), &st) == 0;
    block->ff_attrib = known ? attrib_of(st) : 0;
    block->ff_fsize = known ? static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX)) : 0;
    return 0;
}

std::string itoa(int value) {
    return std::to_string(value);
}

} // namespace rtl
