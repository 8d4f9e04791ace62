#include "platform/rtl/rtl.hpp"

#include "platform/rtl/cp1252.hpp"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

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

// Returns the errno for a file of `mode` that open() does not take (a folder, or what is not a
// regular file), or 0 for a regular file.
int refusal_of(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : ESPIPE;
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

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

std::string host_path(std::string_view name, int flags) {
    const std::string path =
        (flags & O_HOST_NAME) ? std::string(up_to_nul(name)) : cp1252_to_utf8(up_to_nul(name));
    struct stat st = {};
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

// The bytes a text-mode write stores for `source`: each line feed as CR LF.
std::string stored_text(std::string_view source) {
    std::string stored;
    stored.reserve(source.size() + source.size() / 8);
    for (char c : source) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored;
}

int write_text(int fd, std::string_view source) {
    const std::string stored = stored_text(source);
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
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (name.front() == '.' && !(attrib & FA_HIDDEN)) return false;
    return S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && (attrib & FA_DIREC));
}

// A replaced file's new contents get a name in its folder only for the moment before the rename:
// ".~" LEAF "." PID "." N, where N tells apart the attempts of one process.
constexpr int temporary_attempts = 100;

std::string temporary_name(std::string_view leaf, int attempt) {
    return ".~" + std::string(leaf) + "." + std::to_string(::getpid()) + "." +
           std::to_string(attempt);
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `entry` is a temporary name another process gave and that process is gone: a save of
// it was stopped between naming its new contents and the rename.
bool stale_temporary(std::string_view entry) {
    if (!entry.starts_with(".~")) return false;
    const std::size_t attempt_dot = entry.rfind('.');
    if (attempt_dot < 3 || !all_digits(entry.substr(attempt_dot + 1))) return false;
    const std::size_t pid_dot = entry.rfind('.', attempt_dot - 1);
    if (pid_dot == std::string_view::npos || pid_dot < 3) return false;
    const std::string_view digits = entry.substr(pid_dot + 1, attempt_dot - pid_dot - 1);
    pid_t pid = 0;
    if (!all_digits(digits) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), pid).ec != std::errc())
        return false;
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes from `folder` (with its closing "/", open as `dir`) the ordinary files that
// stale_temporary() recognises. Nothing else is touched; what cannot be removed stays.
void remove_stale_temporaries(const std::string& folder, int dir) {
    std::vector<std::string> names;
    if (!list_folder(folder, names)) return;
    for (const std::string& name : names) {
        struct stat st = {};
        if (stale_temporary(name) && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(dir, name.c_str(), 0);
    }
}

// Fills the new file `fd` with `bytes`, gives it the permissions and (where the user may) the
// owner of `like`, and flushes it to disk; false with errno set.
bool fill(int fd, const struct stat& like, std::string_view bytes) {
    // Keeping the owner only works for a privileged user, keeping the group also for a member of
    // it, who would otherwise leave a group-writable file that its owner may no longer write;
    // the permissions always stay.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) [[maybe_unused]]
        const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    return write_all(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) &&
           ::fchmod(fd, like.st_mode & 07777) == 0 && ::fsync(fd) == 0;
}

// Closes the new file `fd` named `name` (empty: unnamed) in the folder `dir`; returns the name
// when the file is `whole` and closed well, else removes it and returns empty with errno set.
std::string kept_or_removed(int dir, int fd, std::string name, bool whole) {
    int error = errno;
    if (::close(fd) != 0 && whole) {
        error = errno;
        whole = false;
    }
    if (whole) return name;
    if (!name.empty()) ::unlinkat(dir, name.c_str(), 0);
    errno = error;
    return {};
}

// The new contents made without a name, so that a save stopped before it links them into the
// folder leaves nothing behind, and then linked under a temporary name. Returns the name, or
// empty with errno set (also where the file system or the kernel cannot make unnamed files).
std::string write_unnamed(int dir, std::string_view leaf, const struct stat& like,
                          std::string_view bytes) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    if (!fill(fd, like, bytes)) return kept_or_removed(dir, fd, {}, false);
    // Linking by descriptor without a privilege goes through the descriptor's /proc entry.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::string name = temporary_name(leaf, attempt);
        if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return kept_or_removed(dir, fd, std::move(name), true);
        if (errno != EEXIST) break;
    }
    return kept_or_removed(dir, fd, {}, false);
}

// The new contents made under a temporary name from the start, for file systems without unnamed
// files. Returns the name, or empty with errno set.
std::string write_named(int dir, std::string_view leaf, const struct stat& like,
                        std::string_view bytes) {
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::string name = temporary_name(leaf, attempt);
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return kept_or_removed(dir, fd, std::move(name), fill(fd, like, bytes));
        if (errno != EEXIST) break;
    }
    return {};
}

// The file a replacement writes: `name` as open() finds it, followed through links, and its
// status; false with errno set when there is none or it may not be replaced.
bool replaceable(std::string_view name, int flags, std::string& path, struct stat& info) {
    const std::string found = host_path(name, flags);
    if (split(found).leaf.empty()) {
        errno = ENOENT;
        return false;
    }
    char* resolved = ::realpath(found.c_str(), nullptr);
    if (resolved == nullptr) return false;
    path = resolved;
    ::free(resolved);
    if (::stat(path.c_str(), &info) != 0) return false;
    if (const int refusal = refusal_of(info.st_mode); refusal != 0) {
        errno = refusal;
        return false;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return false;
    }
    return ::access(path.c_str(), W_OK) == 0;
}

} // namespace

// A FIFO without a writer would keep open() and read() waiting, and a device may act on being
// opened: what is no regular file is refused before it is opened, and, in case it took the
// name's place meanwhile, opened without waiting and refused once more.
int open_regular(const std::string& path, int host_flags, mode_t permissions) {
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = ESPIPE;
        return -1;
    }
    const int fd =
        ::open(path.c_str(), host_flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions);
    if (fd < 0) return -1;
    int error = ::fstat(fd, &st) != 0 ? errno : refusal_of(st.st_mode);
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

int open(std::string_view name, int flags, int mode) {
    const int host_flags = flags & ~(O_TEXT | O_BINARY | O_HOST_NAME);
    const mode_t permissions = (mode & S_IWRITE) ? 0666 : 0444;
    const int fd = open_regular(host_path(name, flags), host_flags, permissions);
    if (fd < 0) return -1;
    return new_handle(fd, !(flags & O_BINARY));
}

int read_start(std::string_view name, std::size_t most, std::string& bytes, int flags) {
    const int fd = open_regular(host_path(name, flags), O_RDONLY, 0);
    if (fd < 0) return -1;
    bytes.assign(most, '\0');
    std::size_t got = 0;
    while (got < most) {
        const ssize_t n = ::read(fd, bytes.data() + got, most - got);
        if (n == 0) break;
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            bytes.clear();
            errno = error;
            return -1;
        }
    }
    ::close(fd);
    bytes.resize(got);
    return 0;
}

std::string error_text(int error) {
    return error == ESPIPE ? "not a regular file" : std::strerror(error);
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
    struct stat st = {};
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
    struct stat a = {};
    struct stat b = {};
    if (::fstat(first->fd, &a) != 0 || ::fstat(second->fd, &b) != 0) return -1;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

int access(std::string_view name, int mode) {
    if (mode != 0) {
        errno = EINVAL;
        return -1;
    }
    struct stat st = {};
    return ::lstat(host_path(name).c_str(), &st) == 0 ? 0 : -1;
}

int chmod(std::string_view name, int mode) {
    if (!(mode & (S_IREAD | S_IWRITE))) {
        errno = EINVAL;
        return -1;
    }
    const std::string path = host_path(name);
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    const mode_t all_write = S_IWUSR | S_IWGRP | S_IWOTH;
    const mode_t permissions = st.st_mode & 07777;
    return ::chmod(path.c_str(),
                   (mode & S_IWRITE) ? permissions | S_IWUSR : permissions & ~all_write);
}

int replace_file(std::string_view name, std::string_view data, int mode) {
    const int naming = mode & O_HOST_NAME;
    mode &= ~O_HOST_NAME;
    if (mode != O_TEXT && mode != O_BINARY) {
        errno = EINVAL;
        return -1;
    }
    std::string path;
    struct stat info = {};
    if (!replaceable(name, naming, path, info)) return -1;
    const split_path parts = split(path);
    const int dir = ::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    remove_stale_temporaries(parts.folder, dir);
    const std::string stored = mode == O_TEXT ? stored_text(data) : std::string(data);
    std::string temp = write_unnamed(dir, parts.leaf, info, stored);
    if (temp.empty()) temp = write_named(dir, parts.leaf, info, stored);
    if (temp.empty() || ::renameat(dir, temp.c_str(), dir, parts.leaf.c_str()) != 0) {
        const int error = errno;
        if (!temp.empty()) ::unlinkat(dir, temp.c_str(), 0);
        ::close(dir);
        errno = error;
        return -1;
    }
    // The rename itself reaches the disk with the folder.
    ::fsync(dir);
    ::close(dir);
    return 0;
}

int create_file(std::string_view name, std::string_view data, int mode) {
    const mode_t permissions = (mode & O_PRIVATE) ? 0600 : 0666;
    mode &= ~O_PRIVATE;
    if (mode != O_TEXT && mode != O_BINARY) {
        errno = EINVAL;
        return -1;
    }
    const std::string path = host_path(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0) return -1;
    const std::string stored = mode == O_TEXT ? stored_text(data) : std::string(data);
    const bool whole =
        write_all(fd, stored.data(), stored.size()) == static_cast<long>(stored.size()) &&
        ::fsync(fd) == 0;
    return kept_or_removed(AT_FDCWD, fd, path, whole).empty() ? -1 : 0;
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
    struct stat st = {};
    const bool known = ::stat((block->ff_folder + host_name).c_str(), &st) == 0;
    block->ff_attrib = known ? attrib_of(st) : 0;
    block->ff_fsize = known ? static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX)) : 0;
    return 0;
}

std::string itoa(int value) {
    return std::to_string(value);
}

} // namespace rtl
