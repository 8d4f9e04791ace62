// The C run-time this program is written against, on POSIX: numbered file handles with DOS text
// mode, case-insensitive name lookup, a sorted directory search, and the safe replacement of a
// file's whole contents.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// open() takes the platform's own access and creation flags (O_RDONLY, O_WRONLY, O_RDWR,
// O_CREAT, O_TRUNC, O_EXCL), permission bits (S_IREAD, S_IWRITE) and lseek() origins (SEEK_SET,
// SEEK_CUR, SEEK_END). They are macros of the system headers, so they cannot also be names in
// this namespace; write them unqualified. The two flags DOS had and POSIX lacks live here, in
// bits no POSIX flag uses.
inline constexpr int O_TEXT = 0x10000000;
inline constexpr int O_BINARY = 0x20000000;

// Names are the program's Windows-1252 text, which the file system's UTF-8 names are made of.
// With this flag (for open(), host_path() and replace_file()) a name is the file system's own
// bytes instead, used as they are: a path the user gave on the command line, whatever script or
// bytes it holds.
inline constexpr int O_HOST_NAME = 0x40000000;

// With this flag create_file() makes a file that its owner alone may read and write, whatever
// the process's file creation mask allows others.
inline constexpr int O_PRIVATE = 0x08000000;

// File attributes for findfirst(); 0 asks for ordinary files only, the other bits add to them.
inline constexpr int FA_NORMAL = 0x00;
inline constexpr int FA_HIDDEN = 0x02;
inline constexpr int FA_DIREC = 0x10;

// Whether `a` and `b` are the same text but for the case of ASCII letters, as names are compared.
bool same_ignoring_case(std::string_view a, std::string_view b);

// What is neither a regular file nor a folder (a FIFO, a socket, a device) is never opened for
// reading or writing: the routines below fail on it at once with ESPIPE, as its handle could not
// seek and opening or reading it could wait for ever.

// Returns the file system's name (UTF-8) under which open() finds `name` (with O_HOST_NAME in
// `flags`: as the file system's own bytes): the name itself when it exists, else the first entry
// of its folder that differs from it only in ASCII case, else the name as given.
std::string host_path(std::string_view name, int flags = 0);

// Opens `name` (looked up ignoring ASCII case when there is no exact match); returns a handle of 0
// or more, or -1 with errno set. Without O_BINARY the handle is in text mode.
int open(std::string_view name, int flags, int mode = S_IREAD | S_IWRITE);

// Returns a descriptor of the system (not a handle of these routines) for the regular file at
// the file system's path `path`, opened with the system's `host_flags` and, where it is made,
// `permissions`; or -1 with errno set.
int open_regular(const std::string& path, int host_flags, mode_t permissions);

// Returns 0 with the first `most` bytes of the file `name` (looked up as open() does; all of its
// bytes when it holds fewer) in `bytes`, as stored, or -1 with errno set (ENOENT: there is none).
int read_start(std::string_view name, std::size_t most, std::string& bytes, int flags = 0);

// Returns the words for `error`, an errno of these routines, as a message shows them: the
// system's own, and "not a regular file" for ESPIPE.
std::string error_text(int error);

// Returns the number of bytes delivered into `buf` (text mode: CR LF delivered as one line feed),
// 0 at the end of the file, or -1 with errno set.
int read(int handle, void* buf, unsigned len);

// Returns the number of bytes taken from `buf` (text mode: each line feed stored as CR LF, and
// counted as the one byte it was in `buf`), or -1 with errno set.
int write(int handle, const void* buf, unsigned len);

// Returns 0, or -1 with errno set.
int close(int handle);

// Returns the new position in stored bytes, or -1 with errno set.
long lseek(int handle, long offset, int whence);

// Returns the current position in stored bytes, or -1 with errno set.
long tell(int handle);

// Returns 1 at the end of the file, 0 before it, or -1 with errno set.
int eof(int handle);

// Returns the length in stored bytes, or -1 with errno set.
long filelength(int handle);

// Returns 0 after cutting or zero-extending the file to `size` bytes, or -1 with errno set.
int chsize(int handle, long size);

// Returns the handle's previous mode (O_TEXT or O_BINARY) after switching it to `mode`, or -1
// with errno set. Lets a routine move stored bytes unchanged through a text-mode handle.
int setmode(int handle, int mode);

// Returns 1 when both handles are open on one and the same file, 0 when not, or -1 with errno
// set.
int same_file(int handle1, int handle2);

// Returns 0 after giving `name` the permissions S_IREAD and/or S_IWRITE, or -1 with errno set.
int chmod(std::string_view name, int mode);

// Returns 0 when an entry `name` exists (found as open() finds names: a file, a folder, or a link
// even one that leads nowhere), else -1 with errno. Only mode 0, existence, is offered.
int access(std::string_view name, int mode);

// Returns 0 after replacing the whole contents of the existing file `name` (looked up as open()
// does; through a link, the file it names) by `data` as a handle of `mode` (O_TEXT or O_BINARY,
// with O_HOST_NAME where the name is the file system's own bytes) stores it, or -1 with errno set
// and the file unchanged. A missing file is not made, and one without its owner's write permission
// (DOS's read-only) is not replaced, also for a user the system would let write. The file keeps its
// permissions, its owner where the user may give it away, and its group where the user is a member
// of it. The new contents reach the disk before they take the old ones' place by rename, so a save
// stopped at any point, also killed, leaves either whole; the temporary files that saves of
// processes no longer running left in the folder are removed.
int replace_file(std::string_view name, std::string_view data, int mode);

// Returns 0 after creating the file `name` holding `data` as a handle of `mode` (O_TEXT or
// O_BINARY, with O_PRIVATE for a file of its owner's alone) stores it, or -1 with errno set and
// no file made. The name must be new: an entry of that name, also a link (followed by nothing)
// or one that differs only in ASCII case, gives EEXIST, however recently it appeared. A file
// that cannot be written whole is removed again.
int create_file(std::string_view name, std::string_view data, int mode);

// A directory search in progress. Only ff_name is meant to be read by callers.
struct ffblk {
    std::string ff_name;
    std::uint8_t ff_attrib = 0;
    std::int32_t ff_fsize = 0;

    // Search state: the folder searched and the matching names as the file system spells them,
    // in the order of their program names, taken when the search began; the next one to yield.
    std::string ff_folder;
    std::vector<std::string> ff_matches;
    std::size_t ff_next = 0;
};

// Returns 0 with the first ordinary file matching `pattern` (wildcards * and ?, any case) in
// `block->ff_name`, or -1 with errno set when none matches. Names come in byte order.
int findfirst(std::string_view pattern, ffblk* block, int attrib);

// Returns 0 with the next matching file in `block->ff_name`, or -1 when the search has run out
// (the block then keeps the last name).
int findnext(ffblk* block);

// Returns `value` in decimal, with a leading "-" when negative.
std::string itoa(int value);

// Returns `text` up to its first NUL, where a C string would end.
inline std::string_view up_to_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

} // namespace rtl
