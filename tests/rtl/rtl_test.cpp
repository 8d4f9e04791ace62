#include "platform/rtl/rtl.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_folder.hpp"

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::write_bytes;

namespace {

// A key map file as stored: four CR LF lines, 22 bytes, 'x' at byte 11.
const std::string stored_lines = "head\r\n[s]\r\nx=1\r\ny=22\r\n";
// What a text mode read of stored_lines delivers: 18 characters for the 22 bytes, one fewer for
// each of the four pairs.
const std::string read_lines = "head\n[s]\nx=1\ny=22\n";

// Each test runs in a fresh folder of its own, which is also the current folder, so that bare
// names are looked up the way the program looks them up.
class RtlTest : public ::testing::Test {
  protected:
    // Rewrites f.kmf on each call, so a test can go through many contents in turn. The default
    // flags name no mode, and the tests that use them expect text mode.
    static int open_stored(const std::string& bytes, int flags = O_RDONLY) {
        write_bytes("f.kmf", bytes);
        return rtl::open("f.kmf", flags);
    }

    test_support::scratch_folder folder_{test_support::scratch_folder::current::enter};
};

// Stops at 0 and at -1 alike, so a failed read looks like the end of the file and shows up only as
// missing text. The handle is left where the last read ended, which callers check or must undo
// with a seek.
std::string read_all(int handle, unsigned chunk) {
    std::string text;
    std::vector<char> buf(chunk);
    for (int n; (n = rtl::read(handle, buf.data(), chunk)) > 0;) text.append(buf.data(), n);
    return text;
}

TEST_F(RtlTest, TextModeReadCountsStoredBytes) {
    const int h = open_stored(stored_lines);
    ASSERT_GE(h, 0);
    EXPECT_EQ(rtl::filelength(h), 22);

    // Positions are offsets in the stored bytes, not in the delivered text. "head" fills 0 to 3,
    // its CR is at 4 and its LF at 5, so one character read at 4 moves the position by two, to 6.
    // The last CR is at 20, and reading there ends at 22, the length of the file.
    struct {
        long at;
        char delivered;
        long after;
    } const cases[] = {
        // at, delivered, position after
        {0, 'h', 1},    {4, '\n', 6}, // a one-byte read on the CR takes the whole pair
        {11, 'x', 12},  {5, '\n', 6}, // the LF of a pair on its own
        {20, '\n', 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        ASSERT_EQ(rtl::lseek(h, c.at, SEEK_SET), c.at);
        char ch = 0;
        ASSERT_EQ(rtl::read(h, &ch, 1), 1);
        EXPECT_EQ(ch, c.delivered);
        EXPECT_EQ(rtl::tell(h), c.after);
    }

    // The 18 characters delivered still leave the position at 22, since the dropped CRs count as
    // consumed.
    ASSERT_EQ(rtl::lseek(h, 0, SEEK_SET), 0);
    EXPECT_EQ(read_all(h, 100), read_lines);
    EXPECT_EQ(rtl::tell(h), 22);
    EXPECT_EQ(rtl::eof(h), 1);
    // The end is judged by the present position, not remembered from the last read: going back to
    // 22 - 11 = 11 makes eof return 0 again.
    EXPECT_EQ(rtl::lseek(h, -11, SEEK_END), 11);
    EXPECT_EQ(rtl::eof(h), 0);
    EXPECT_EQ(rtl::close(h), 0);
}

TEST_F(RtlTest, TextModeReadTranslatesOnlyWholePairs) {
    // A CR is dropped only when an LF follows directly. In CR CR LF the first CR is followed by
    // another CR and is delivered, and the remaining two bytes become one line feed.
    struct {
        const char* name;
        std::string stored;
        std::string delivered;
    } const cases[] = {
        // name, stored, delivered
        {"lone CR", "a\rb", "a\rb"},
        {"CR at the end", "a\r", "a\r"},
        {"CR CR LF", "\r\r\n", "\r\n"},
        {"LF alone", "a\nb", "a\nb"},
        {"pairs back to back", "\r\n\r\n", "\n\n"},
    };
    for (const auto& c : cases) {
        // Reads of 1 and 2 let a request end beside or inside a pair, where the next stored byte
        // decides what a CR means; 64 takes each case in one read. The text delivered must not
        // depend on the size.
        for (unsigned chunk : {1u, 2u, 64u}) {
            SCOPED_TRACE(std::string(c.name) + " in reads of " + std::to_string(chunk));
            const int h = open_stored(c.stored);
            ASSERT_GE(h, 0);
            EXPECT_EQ(read_all(h, chunk), c.delivered);
            EXPECT_EQ(rtl::tell(h), static_cast<long>(c.stored.size()));
            rtl::close(h);
        }
    }
}

// Large reads go by blocks; whatever the read sizes, every CR LF pair, also one that straddles
// a block, comes out as one line feed and the position stays on the stored bytes consumed.
TEST_F(RtlTest, TextModeLargeReadsKeepPositionOnStoredBytes) {
    // Words of 1 to 7 letters make the line length change all the time, so the pairs fall at
    // shifting offsets relative to any block size. Seven lines take 42 stored bytes and deliver
    // 35, so 600000 stored bytes give about 500000 characters.
    std::string stored;
    std::string expected;
    for (int i = 0; stored.size() < 600000; ++i) {
        const std::string word(i % 7 + 1, static_cast<char>('a' + i % 26));
        stored += word + "\r\n";
        expected += word + "\n";
    }
    const int h = open_stored(stored);
    ASSERT_GE(h, 0);
    std::string got;
    std::vector<char> buf(140000);
    // Sizes just below, at and above 65536, after small reads that shift the start. Together they
    // ask for 476612 characters, fewer than the file delivers, so each read must come back full.
    for (unsigned chunk : {1u, 3u, 65535u, 65536u, 65537u, 140000u, 140000u}) {
        SCOPED_TRACE(chunk);
        const int n = rtl::read(h, buf.data(), chunk);
        ASSERT_EQ(n, static_cast<int>(chunk));
        got.append(buf.data(), n);
        const auto line_feeds = std::count(got.begin(), got.end(), '\n');
        // Each line feed delivered so far stood for two stored bytes, so the stored position is
        // the delivered count plus the number of line feeds. A CR consumed ahead of its LF would
        // break this sum.
        EXPECT_EQ(rtl::tell(h), static_cast<long>(got.size() + line_feeds));
    }
    got += read_all(h, 65536);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rtl::eof(h), 1);
    rtl::close(h);
}

TEST_F(RtlTest, WriteStoresLineFeedAsPairInTextModeOnly) {
    const int h = rtl::open("w.kmf", O_WRONLY | O_CREAT | O_TRUNC | rtl::O_TEXT);
    ASSERT_GE(h, 0);
    // The result counts the characters handed in, 8, while the position moves by the 10 bytes
    // stored. A caller can therefore compare the result with the length it passed.
    EXPECT_EQ(rtl::write(h, "x=1\ny=2\n", 8), 8);
    EXPECT_EQ(rtl::tell(h), 10);
    // Returns the mode that was in force before, and the new one applies from the next write on
    // without touching what is stored. The length adds up as 10 + 2 in binary + 2 for the last
    // line feed = 14.
    EXPECT_EQ(rtl::setmode(h, rtl::O_BINARY), rtl::O_TEXT);
    EXPECT_EQ(rtl::write(h, "z\n", 2), 2);
    EXPECT_EQ(rtl::setmode(h, rtl::O_TEXT), rtl::O_BINARY);
    EXPECT_EQ(rtl::write(h, "\n", 1), 1);
    EXPECT_EQ(rtl::filelength(h), 14);
    EXPECT_EQ(rtl::setmode(h, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    rtl::close(h);
    EXPECT_EQ(bytes_of("w.kmf"), "x=1\r\ny=2\r\nz\n\r\n");
}

TEST_F(RtlTest, BinaryHandleMovesStoredBytesUnchanged) {
    const int h = open_stored(stored_lines, O_RDWR | rtl::O_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_all(h, 5), stored_lines);
    ASSERT_EQ(rtl::lseek(h, 0, SEEK_SET), 0);
    // Overwrites just the first two bytes, "he", and leaves the rest. The seek before it is needed
    // because read_all left the position at the end, where the write would append instead.
    EXPECT_EQ(rtl::write(h, "H\r", 2), 2);
    rtl::close(h);
    EXPECT_EQ(bytes_of("f.kmf"), "H\rad\r\n[s]\r\nx=1\r\ny=22\r\n");
}

TEST_F(RtlTest, ChsizeShortensAndZeroExtends) {
    const int h = open_stored(stored_lines, O_RDWR);
    ASSERT_GE(h, 0);
    // 11 cuts right after the second pair, counted in stored bytes although the handle is in text
    // mode. Growing to 14 then adds three zero bytes and does not bring back the "x=1" that was
    // cut off.
    EXPECT_EQ(rtl::chsize(h, 11), 0);
    EXPECT_EQ(rtl::filelength(h), 11);
    EXPECT_EQ(bytes_of("f.kmf"), "head\r\n[s]\r\n");
    EXPECT_EQ(rtl::chsize(h, 14), 0);
    EXPECT_EQ(rtl::filelength(h), 14);
    // The length is passed because a string made from the literal alone would stop at its first
    // zero byte.
    EXPECT_EQ(bytes_of("f.kmf"), std::string("head\r\n[s]\r\n\0\0\0", 14));
    EXPECT_EQ(rtl::chsize(h, -1), -1);
    rtl::close(h);
}

TEST_F(RtlTest, BadHandlesFailWithEbadf) {
    // Keeps the number of a handle that is no longer open. No file may be opened after the close
    // in this test, since a freed number is handed out again and would then be valid.
    const int closed = open_stored("x");
    ASSERT_GE(closed, 0);
    ASSERT_EQ(rtl::close(closed), 0);
    using call = long (*)(int);
    // The lambdas capture nothing, so they convert to one plain function type and can be tried in
    // a loop. Each gets otherwise acceptable arguments, which leaves the handle as the reason for
    // the failure.
    const call calls[] = {
        [](int h) -> long {
            char buf[4];
            return rtl::read(h, buf, 4);
        },
        [](int h) -> long { return rtl::write(h, "ab", 2); },
        [](int h) -> long { return rtl::close(h); },
        [](int h) { return rtl::lseek(h, 0, SEEK_SET); },
        [](int h) { return rtl::tell(h); },
        [](int h) -> long { return rtl::eof(h); },
        [](int h) { return rtl::filelength(h); },
        [](int h) -> long { return rtl::chsize(h, 0); },
        [](int h) -> long { return rtl::setmode(h, rtl::O_BINARY); },
    };
    for (int h : {-1, closed, 1000, INT_MAX}) {
        for (std::size_t i = 0; i < std::size(calls); ++i) {
            SCOPED_TRACE("handle " + std::to_string(h) + ", call " + std::to_string(i));
            // Cleared before each call, since a successful call need not reset errno and an EBADF
            // left from the previous one would hide a missing report.
            errno = 0;
            EXPECT_EQ(calls[i](h), -1);
            EXPECT_EQ(errno, EBADF);
        }
    }
}

TEST_F(RtlTest, HandlesAreSmallNumbersAndFreedOnesComeBack) {
    write_bytes("a", "a");
    const int first = rtl::open("a", O_RDONLY);
    const int second = rtl::open("a", O_RDONLY);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_LT(second, 100);
    rtl::close(first);
    // The second handle is still open here, so the number that comes back can be told from one
    // merely counted upwards.
    EXPECT_EQ(rtl::open("a", O_RDONLY), first);
    rtl::close(first);
    rtl::close(second);
}

TEST_F(RtlTest, OpenFailuresSetErrno) {
    fs::create_directory("dir");
    // A POSIX open for reading succeeds on a folder, so EISDIR shows that rtl::open turns folders
    // away itself. O_TRUNC without O_CREAT must not make the missing file, which the check after
    // the loop confirms.
    struct {
        const char* name;
        int flags;
        int error;
    } const cases[] = {
        // name, flags, errno
        {"missing.kmf", O_RDONLY, ENOENT},
        {"missing.kmf", O_WRONLY | O_TRUNC, ENOENT},
        {"nodir/a.kmf", O_WRONLY | O_CREAT, ENOENT},
        {"dir", O_RDONLY, EISDIR},
        {"", O_RDONLY, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(rtl::open(c.name, c.flags), -1);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_FALSE(fs::exists("missing.kmf"));
}

// A FIFO without a writer would keep a plain open() waiting for ever, and a device may act on
// being opened: every routine that opens a file refuses them at once, and leaves them as they
// are. SIGALRM ends the test program, should a call wait after all.
TEST_F(RtlTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo("fifo.kmf", 0600), 0);
    fs::create_symlink("/dev/null", "device.kmf");
    const struct {
        const char* what;
        int (*call)(const char* name);
    } calls[] = {
        {"open for reading", [](const char* n) { return rtl::open(n, O_RDONLY); }},
        {"open for writing", [](const char* n) { return rtl::open(n, O_WRONLY | O_TRUNC); }},
        {"open to make", [](const char* n) { return rtl::open(n, O_RDWR | O_CREAT, S_IWRITE); }},
        {"read_start",
         [](const char* n) {
             std::string bytes;
             return rtl::read_start(n, 100, bytes);
         }},
        {"replace_file", [](const char* n) { return rtl::replace_file(n, "new", rtl::O_TEXT); }},
    };
    ::alarm(10);
    for (const char* name : {"fifo.kmf", "device.kmf", "FIFO.KMF"}) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            errno = 0;
            EXPECT_EQ(c.call(name), -1);
            EXPECT_EQ(errno, ESPIPE);
        }
    }
    ::alarm(0);
    EXPECT_TRUE(fs::is_fifo("fifo.kmf"));
    EXPECT_TRUE(fs::is_character_file("device.kmf"));
    EXPECT_EQ(rtl::error_text(ESPIPE), "not a regular file");
    EXPECT_EQ(rtl::error_text(ENOENT), std::strerror(ENOENT));
}

TEST_F(RtlTest, ReadStartGivesAtMostTheFirstBytes) {
    write_bytes("six.kmf", "ab\r\ncd");
    fs::create_directory("dir");
    const struct {
        const char* name;
        std::size_t most;
        int result;
        const char* bytes;
        int error;
    } cases[] = {
        // name, most, result, bytes, errno of a failure
        {"six.kmf", 4, 0, "ab\r\n", 0},
        {"SIX.KMF", 100, 0, "ab\r\ncd", 0},
        {"missing", 100, -1, "", ENOENT},
        {"dir", 100, -1, "", EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "before";
        errno = 0;
        EXPECT_EQ(rtl::read_start(c.name, c.most, bytes), c.result);
        if (c.result == 0)
            EXPECT_EQ(bytes, c.bytes);
        else
            EXPECT_EQ(errno, c.error);
    }
}

// Which file a name reaches, with the files that exist in the folder.
TEST_F(RtlTest, NamesAreLookedUpIgnoringCase) {
    // An exact match wins over one that differs in case. Between two inexact ones "Default.kmf" is
    // expected, which comes first in byte order because 'D' is below 'd'. The last name is given
    // in Windows-1252, where A3 is the pound sign, and reaches the file whose name holds it in
    // UTF-8.
    struct {
        std::vector<std::string> files;
        const char* name;
        const char* reached;
    } const cases[] = {
        // files present, name opened, file reached
        {{"default.kmf"}, "DEFAULT.KMF", "default.kmf"},
        {{"default.kmf", "DEFAULT.KMF"}, "DEFAULT.KMF", "DEFAULT.KMF"},
        {{"default.kmf", "Default.kmf"}, "DEFAULT.KMF", "Default.kmf"},
        {{"sub/Keys.Kmf"}, "sub/KEYS.KMF", "sub/Keys.Kmf"},
        {{"\xC2\xA3.kmf"}, "\xA3.KMF", "\xC2\xA3.kmf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("sub");
        // Each file holds its own name, so the bytes read back tell which of the candidates was
        // opened.
        for (const auto& file : c.files) write_bytes(file, file);
        const int h = rtl::open(c.name, O_RDONLY | rtl::O_BINARY);
        ASSERT_GE(h, 0);
        EXPECT_EQ(read_all(h, 64), c.reached);
        rtl::close(h);
        // Removes what this case made; a leftover file could match the name opened by the next
        // one.
        fs::remove_all("sub");
        for (const auto& file : c.files) fs::remove(file);
    }
}

// A name the file system spells in any script, or with bytes that are no UTF-8 at all, is reached
// by its own bytes; read as Windows-1252 text, the same bytes name another file.
TEST_F(RtlTest, HostNamesAreUsedAsTheyAre) {
    const std::string names[] = {
        "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B/"
        "A.KMF",                        // Документы
        "\xE6\x97\xA5\xE6\x9C\xAC.KMF", // 日本
        "caf\xE9.kmf",                  // a Latin-1 byte, which is no UTF-8
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (const fs::path folder = fs::path(name).parent_path(); !folder.empty())
            fs::create_directories(folder);
        write_bytes(name, "old\r\n");
        // With the host name flag an existing name comes back byte for byte, with no conversion.
        EXPECT_EQ(rtl::host_path(name, rtl::O_HOST_NAME), name);
        const int h = rtl::open(name, O_RDONLY | rtl::O_TEXT | rtl::O_HOST_NAME);
        ASSERT_GE(h, 0);
        EXPECT_EQ(read_all(h, 64), "old\n");
        rtl::close(h);
        EXPECT_EQ(rtl::replace_file(name, "new\n", rtl::O_TEXT | rtl::O_HOST_NAME), 0);
        EXPECT_EQ(bytes_of(name), "new\r\n");
        // Without the flag the bytes are taken as Windows-1252 and converted: the E9 of the last
        // name becomes C3 A9, a name no file here has. Opening and replacing must both fail then,
        // and the file must keep the contents just saved.
        errno = 0;
        EXPECT_EQ(rtl::open(name, O_RDONLY), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(rtl::replace_file(name, "x", rtl::O_TEXT), -1);
        EXPECT_EQ(bytes_of(name), "new\r\n");
    }
    // The lookup ignoring case still serves such names.
    EXPECT_EQ(rtl::host_path("CAF\xE9.KMF", rtl::O_HOST_NAME), "caf\xE9.kmf");
}

TEST_F(RtlTest, SameFileTellsHandlesOnOneFileApart) {
    // Both files hold the same byte, so an answer based on contents would wrongly call them one
    // file. The first pair differs in the spelling of the name and in the open flags, neither of
    // which may matter.
    write_bytes("keys.kmf", "a");
    write_bytes("other.kmf", "a");
    const int h = rtl::open("keys.kmf", O_RDONLY);
    const int under_other_case = rtl::open("KEYS.KMF", O_RDWR);
    const int other = rtl::open("other.kmf", O_RDONLY);
    EXPECT_EQ(rtl::same_file(h, under_other_case), 1);
    EXPECT_EQ(rtl::same_file(h, other), 0);
    errno = 0;
    EXPECT_EQ(rtl::same_file(h, 99), -1);
    EXPECT_EQ(errno, EBADF);
    for (int handle : {h, under_other_case, other}) rtl::close(handle);
}

TEST_F(RtlTest, CreatingUsesAnExistingMatchElseTheNameAsGiven) {
    write_bytes("default.kmf", "old");
    // The match in other letters is the file that gets emptied; making a second file under the
    // capital name would show up in the listing at the end.
    int h = rtl::open("DEFAULT.KMF", O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(h, 0);
    rtl::close(h);
    EXPECT_EQ(bytes_of("default.kmf"), "");

    h = rtl::open("New.KMF", O_WRONLY | O_CREAT);
    ASSERT_GE(h, 0);
    rtl::close(h);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"New.KMF", "default.kmf"}));
}

TEST_F(RtlTest, ChmodAddsOrRemovesWritePermission) {
    write_bytes("keys.kmf", "");
    // Set explicitly, because the permissions of a new file depend on the umask of whoever runs
    // the test.
    fs::permissions("keys.kmf", fs::perms(0664));
    const auto mode = [] { return fs::status("keys.kmf").permissions(); };
    EXPECT_EQ(rtl::chmod("KEYS.KMF", S_IREAD), 0);
    // Write permission goes for owner, group and others alike, but comes back for the owner alone:
    // 0664 becomes 0444 and then 0644, so the group does not regain it.
    EXPECT_EQ(mode(), fs::perms(0444));
    EXPECT_EQ(rtl::chmod("keys.kmf", S_IREAD | S_IWRITE), 0);
    EXPECT_EQ(mode(), fs::perms(0644));
    errno = 0;
    EXPECT_EQ(rtl::chmod("missing.kmf", S_IWRITE), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(RtlTest, AccessFindsEveryEntryAsOpenFindsNames) {
    write_bytes("keys.kmf", "");
    fs::create_directory("Folder.KMF");
    // The link points at nothing, yet access must report it as present: it asks about the entry
    // itself, not about what the entry leads to.
    fs::create_symlink("nowhere", "link.kmf");
    for (const char* name : {"KEYS.KMF", "keys.kmf", "folder.kmf", "LINK.KMF"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rtl::access(name, 0), 0);
    }
    errno = 0;
    EXPECT_EQ(rtl::access("missing.kmf", 0), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // The file exists and could be written, so the failure is about the argument: mode 2 is
    // refused as invalid, not answered as a question of permission.
    EXPECT_EQ(rtl::access("keys.kmf", 2), -1);
    EXPECT_EQ(errno, EINVAL);
}

std::vector<std::string> search(const std::string& pattern, int attrib = rtl::FA_NORMAL) {
    // Collects names until the first nonzero result, so a search that fails at once and one that
    // finds nothing both give an empty list. The block carries the state of the search from call
    // to call.
    std::vector<std::string> names;
    rtl::ffblk block;
    for (int r = rtl::findfirst(pattern, &block, attrib); r == 0; r = rtl::findnext(&block))
        names.push_back(block.ff_name);
    return names;
}

// The order is that of the names as the program sees them, whatever the folder's own order.
TEST_F(RtlTest, FindfirstListsMatchingOrdinaryFilesInByteOrder) {
    fs::create_directory("sub");
    for (const char* file :
         {"c.KmF", "x22.kmf", "b.kmf", "A.KMF", "notes.txt", ".hidden.kmf", "x1.kmf",
          "sub/Inner.kmf", "\xC2\xA3.kmf", "\xC3\xA9.kmf", "\xE2\x82\xAC.kmf"})
        write_bytes(file, "");
    // Matches "*.KMF" by name, but must stay out of the results unless folders are asked for. The
    // same goes for the dot file and the hidden attribute.
    fs::create_directory("dir.kmf");
    using names = std::vector<std::string>;
    // Matching and sorting work on the Windows-1252 form of the names. The euro sign is byte 80
    // there and comes before the pound sign at A3, although its UTF-8 bytes, E2 82 AC, would sort
    // last. One '?' also covers such a character, which takes two or three bytes on disk. Names
    // found in a subfolder come back without the folder.
    struct {
        const char* pattern;
        int attrib;
        names found;
    } const cases[] = {
        // pattern, attributes, names yielded
        {"*.KMF",
         0,
         {"A.KMF", "b.kmf", "c.KmF", "x1.kmf", "x22.kmf", "\x80.kmf", "\xA3.kmf", "\xE9.kmf"}},
        {"?.kmf", 0, {"A.KMF", "b.kmf", "c.KmF", "\x80.kmf", "\xA3.kmf", "\xE9.kmf"}},
        {"X?.KMF", 0, {"x1.kmf"}},
        {"x*2*", 0, {"x22.kmf"}},
        {"*",
         0,
         {"A.KMF", "b.kmf", "c.KmF", "notes.txt", "x1.kmf", "x22.kmf", "\x80.kmf", "\xA3.kmf",
          "\xE9.kmf"}},
        {"sub/*.KMF", 0, {"Inner.kmf"}},
        {"*.kmf?", 0, {}},
        {"nothing*", 0, {}},
        {"missing/*", 0, {}},
        {".*", rtl::FA_HIDDEN, {".hidden.kmf"}},
        {"d*", rtl::FA_DIREC, {"dir.kmf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(search(c.pattern, c.attrib), c.found);
    }
}

TEST_F(RtlTest, FindSearchIsASnapshotAndEndsKeepingTheLastName) {
    write_bytes("a.kmf", "1234");
    write_bytes("b.kmf", "");
    rtl::ffblk block;
    errno = 0;
    EXPECT_EQ(rtl::findfirst("*.kmf", &block, 0), 0);
    EXPECT_EQ(block.ff_name, "a.kmf");
    EXPECT_EQ(block.ff_fsize, 4);
    // "aa.kmf" sorts between the two names, because '.' is below 'a', so a search that looked at
    // the folder again would return it next. Going on to b.kmf shows that the list was settled by
    // findfirst.
    write_bytes("aa.kmf", "");
    EXPECT_EQ(rtl::findnext(&block), 0);
    EXPECT_EQ(block.ff_name, "b.kmf");
    EXPECT_EQ(rtl::findnext(&block), -1);
    EXPECT_EQ(block.ff_name, "b.kmf");
    // Asking again after the end keeps failing; the search does not start over.
    EXPECT_EQ(rtl::findnext(&block), -1);

    errno = 0;
    EXPECT_EQ(rtl::findfirst("*.txt", &block, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

// The entries of `folder`, sorted, hidden ones too.
std::vector<std::string> entries(const fs::path& folder = ".") {
    std::vector<std::string> names;
    // The iterator promises no order and leaves out "." and "..", so the result has to be sorted
    // before it can be compared with a fixed list.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RtlTest, ReplaceFileStoresTheWholeContentsInTheFileTheNameFinds) {
    fs::create_directory("real");
    // Longer than any of the new contents, so that overwriting in place without shortening would
    // leave a visible tail.
    write_bytes("real/keys.kmf", "old contents, longer than the new ones");
    // An unusual mode, so that a replacement made with default permissions would be noticed.
    fs::permissions("real/keys.kmf", fs::perms(0640));
    fs::create_symlink("real/keys.kmf", "link.kmf");
    struct {
        const char* name;
        const char* data;
        int mode;
        const char* stored;
    } const cases[] = {
        // name as given, data, mode, bytes then in real/keys.kmf
        {"real/keys.kmf", "a\nb\n", rtl::O_TEXT, "a\r\nb\r\n"},
        {"real/KEYS.KMF", "a\nb", rtl::O_BINARY, "a\nb"},
        {"LINK.KMF", "\n", rtl::O_TEXT, "\r\n"},
        {"link.kmf", "", rtl::O_BINARY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtl::replace_file(c.name, c.data, c.mode), 0);
        EXPECT_EQ(bytes_of("real/keys.kmf"), c.stored);
        EXPECT_EQ(fs::status("real/keys.kmf").permissions(), fs::perms(0640));
        EXPECT_TRUE(fs::is_symlink("link.kmf"));
        // Both folders are listed, so a temporary file left beside the link or beside its target
        // would be found. The link must also still be a link, with the new bytes in the file it
        // points to.
        EXPECT_EQ(entries(), (std::vector<std::string>{"link.kmf", "real"}));
        EXPECT_EQ(entries("real"), std::vector<std::string>{"keys.kmf"});
    }
}

// Refused replacements change nothing and leave nothing behind; the owner's missing write
// permission refuses also a user the system would let write.
TEST_F(RtlTest, ReplaceFileRefusesWhatItMayNotReplace) {
    write_bytes("ro.kmf", "kept");
    fs::permissions("ro.kmf", fs::perms(0444));
    fs::create_directory("dir.kmf");
    fs::create_symlink("gone.kmf", "dangling.kmf");
    write_bytes("ok.kmf", "kept");
    // The first seven cases fail because of what the name leads to, the last because 0 is no mode,
    // although ok.kmf itself could be replaced. A trailing slash changes the answer for the folder
    // from EISDIR to ENOENT.
    struct {
        const char* name;
        int mode;
        int error;
    } const cases[] = {
        // name, mode, errno
        {"missing.kmf", rtl::O_TEXT, ENOENT},
        {"ro.kmf", rtl::O_TEXT, EACCES},
        {"dir.kmf", rtl::O_TEXT, EISDIR},
        {"dangling.kmf", rtl::O_TEXT, ENOENT},
        {"", rtl::O_TEXT, ENOENT},
        {"dir.kmf/", rtl::O_TEXT, ENOENT},
        {"nofolder/x.kmf", rtl::O_TEXT, ENOENT},
        {"ok.kmf", 0, EINVAL},
    };
    // Taken once, after the setup. As each refusal must leave the folder as it was, the same list
    // serves for all cases, and it also shows that the target of the dangling link was not made.
    const std::vector<std::string> before = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(rtl::replace_file(c.name, "new", c.mode), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(bytes_of("ro.kmf"), "kept");
        EXPECT_EQ(bytes_of("ok.kmf"), "kept");
        EXPECT_FALSE(fs::exists("missing.kmf"));
    }
}

// A new file is made only where no entry of its name is, not through a link, not beside a
// name in other letters; what it holds is stored as its mode stores it.
TEST_F(RtlTest, CreateFileMakesOnlyNewFiles) {
    ASSERT_EQ(rtl::create_file("new.kmf", read_lines, rtl::O_TEXT), 0);
    EXPECT_EQ(bytes_of("new.kmf"), stored_lines);
    ASSERT_EQ(rtl::create_file("raw.kmf", read_lines, rtl::O_BINARY), 0);
    EXPECT_EQ(bytes_of("raw.kmf"), read_lines);

    write_bytes("outside", "kept");
    fs::create_symlink("outside", "link.kmf");
    fs::create_symlink("gone", "dangling.kmf");
    fs::create_directory("dir.kmf");
    // Unlike replace_file, which follows a link to its target, create_file treats a link as a name
    // already taken, even when it points nowhere. A name differing only in case counts as taken
    // too.
    struct {
        const char* name;
        int mode;
        int error;
    } const cases[] = {
        // name, mode, errno
        {"new.kmf", rtl::O_TEXT, EEXIST},  {"NEW.KMF", rtl::O_TEXT, EEXIST},
        {"link.kmf", rtl::O_TEXT, EEXIST}, {"dangling.kmf", rtl::O_TEXT, EEXIST},
        {"dir.kmf", rtl::O_TEXT, EEXIST},  {"nofolder/x.kmf", rtl::O_TEXT, ENOENT},
        {"other.kmf", 0, EINVAL},
    };
    const std::vector<std::string> before = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(rtl::create_file(c.name, "new", c.mode), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(bytes_of("new.kmf"), stored_lines);
        EXPECT_EQ(bytes_of("outside"), "kept");
        EXPECT_FALSE(fs::exists("gone"));
    }
}

// Returns true when any user may pass through every folder on the way to `folder`.
bool reachable_by_everyone(const fs::path& folder) {
    std::error_code error;
    const fs::path whole = fs::canonical(folder, error);
    if (error) return false;
    for (fs::path way = whole;; way = way.parent_path()) {
        struct stat st = {};
        if (::stat(way.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (way == way.root_path()) return true;
    }
}

// Returns the first of the usual temporary folders that other users can reach (a TMPDIR made by
// mktemp -d is the user's alone), or an empty path.
fs::path temporary_folder_for_everyone() {
    std::error_code error;
    const fs::path candidates[] = {fs::temp_directory_path(error), "/tmp", "/var/tmp"};
    for (const fs::path& candidate : candidates)
        if (!candidate.empty() && reachable_by_everyone(candidate)) return candidate;
    return {};
}

// A member of a file's group who saves it keeps the group, so that its owner may still write it;
// only a privileged user also keeps the owner.
TEST_F(RtlTest, ReplaceFileByAGroupMemberKeepsTheGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two other users needs root";
    const fs::path base = temporary_folder_for_everyone();
    if (base.empty())
        GTEST_SKIP() << "no temporary folder that other users can reach (TMPDIR, /tmp, /var/tmp)";
    const test_support::scratch_folder shared(test_support::scratch_folder::current::enter, base);
    constexpr uid_t owner = 64101, member = 64102;
    constexpr gid_t group = 64150, members_own_group = 64160;
    write_bytes("shared.kmf", "old");
    ASSERT_EQ(::chown("shared.kmf", owner, group), 0);
    ASSERT_EQ(::chmod("shared.kmf", 0664), 0);
    ASSERT_EQ(::chmod(".", 0777), 0); // the new contents are made beside the file
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 ||
            ::setresgid(members_own_group, members_own_group, members_own_group) != 0 ||
            ::setresuid(member, member, member) != 0)
            ::_exit(255);
        ::_exit(rtl::replace_file("shared.kmf", "new", rtl::O_BINARY) == 0 ? 0 : errno);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << std::strerror(WEXITSTATUS(status));
    struct stat st = {};
    ASSERT_EQ(::stat("shared.kmf", &st), 0);
    EXPECT_EQ(bytes_of("shared.kmf"), "new");
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_uid, member);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The pid of a process that has just ended.
pid_t ended_process() {
    // The child must be waited for before its number is used: until then it stays in the process
    // table and its pid still counts as existing.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// What a save stopped between naming its new contents and the rename leaves, and what only looks
// like it: the next save in the folder removes the files of processes that are gone.
TEST_F(RtlTest, ReplaceFileRemovesTemporaryFilesOfEndedProcessesOnly) {
    const std::string ended = std::to_string(ended_process());
    // The parent serves as a process that is surely alive but is not the one doing the save.
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    write_bytes("keys.kmf", "old");
    write_bytes("other.kmf", "other");
    // A temporary name is ".~", the target's name, the pid and an attempt number, joined by dots.
    // The second one belongs to another file than the one saved below, so the cleaning has to
    // cover the whole folder.
    const std::vector<std::string> stale = {".~keys.kmf." + ended + ".0",
                                            ".~other.kmf." + ended + ".12"};
    // Each of these fails one condition for removal: the process is alive, the attempt number is
    // missing or no number, the target's name is empty, the prefix is absent, or the pid is too
    // large to be one.
    const std::vector<std::string> kept = {
        ".~keys.kmf." + running + ".0", // a save of a running program, under way
        ".~keys.kmf." + own + ".0",     // this process's own
        ".~keys.kmf." + ended,          // not the pattern: no attempt number
        ".~keys.kmf." + ended + ".x",   ".~." + ended + ".0",
        "keys.kmf." + ended + ".0",     ".~keys.kmf.99999999999999999999.0",
    };
    for (const auto& name : stale) write_bytes(name, "stale");
    for (const auto& name : kept) write_bytes(name, "kept");
    // Its name fits the pattern and its process is gone, but it is a folder, and it has to stay.
    fs::create_directory(".~dir.kmf." + ended + ".0");

    ASSERT_EQ(rtl::replace_file("keys.kmf", "new", rtl::O_BINARY), 0);
    EXPECT_EQ(bytes_of("keys.kmf"), "new");
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"keys.kmf", "other.kmf", ".~dir.kmf." + ended + ".0"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

// A process saving over and over is killed at random moments: the file always holds one whole
// version, and the next save leaves no temporary file.
TEST_F(RtlTest, ReplaceFileKilledAtAnyMomentLeavesAWholeFileAndNoLeftover) {
    const std::string initial = "initial\r\n";
    // The two versions differ in letter and length, and both differ from the initial text, so a
    // cut or mixed file equals none of the three.
    const std::string versions[] = {std::string(200 * 1024, 'a'), std::string(300 * 1024, 'b')};
    write_bytes("keys.kmf", initial);
    // The fixed seed repeats the same delays on each run; where in a save the kill lands still
    // depends on scheduling.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    int rounds = 0, saves = 0, left_after_kill = 0, torn = 0, left_after_save = 0;
    const auto start = std::chrono::steady_clock::now();
    // A few seconds at most, also in a slow sanitizer build on a busy machine.
    while (rounds < 500 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        // Carries one byte from the child for each save it completes, so the count survives the
        // kill.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            // Has no end of its own: the child saves until it is killed, and exits with 1 only if
            // a save or the report of it fails.
            for (int i = 0;; ++i) {
                if (rtl::replace_file("keys.kmf", versions[i % 2], rtl::O_BINARY) != 0) ::_exit(1);
                if (::write(done[1], "s", 1) != 1) ::_exit(1);
            }
        }
        ::close(done[1]);
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An exit instead of a death by signal means that a save failed, and the round would then
        // say nothing about being interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own";
        char buf[4096];
        // Ends when read returns 0, which needs every write end closed: the parent has closed its
        // copy and the child is dead. Otherwise this would wait forever.
        for (ssize_t n; (n = ::read(done[0], buf, sizeof buf)) > 0;) saves += static_cast<int>(n);
        ::close(done[0]);
        ++rounds;

        const std::string now = bytes_of("keys.kmf");
        if (now != initial && now != versions[0] && now != versions[1]) ++torn;
        // Leftovers are allowed at this point and merely counted for the printed line. The save
        // that follows must clear them, and it can, as the child has been waited for and its pid
        // is gone.
        if (entries().size() != 1) ++left_after_kill;
        ASSERT_EQ(rtl::replace_file("keys.kmf", initial, rtl::O_BINARY), 0);
        if (entries() != std::vector<std::string>{"keys.kmf"}) ++left_after_save;
    }
    std::printf("%d kills, %d saves completed, %d temporary files seen after a kill\n", rounds,
                saves, left_after_kill);
    // Guards against a run so slow that the time limit left too few kills for the other counts to
    // mean anything.
    EXPECT_GE(rounds, 20);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(left_after_save, 0);
}

TEST(Itoa, WritesDecimal) {
    // INT_MIN is the edge case: its positive counterpart does not fit an int, so the digits cannot
    // be had by simply negating the value.
    struct {
        int value;
        const char* text;
    } const cases[] = {
        {0, "0"}, {7, "7"}, {-40, "-40"}, {32767, "32767"}, {INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::itoa(c.value), c.text);
}

// Only ASCII letters match in either case: the signs 32 apart from each other as the letters are
// do not, nor Windows-1252's accented letters, nor a text and its beginning.
TEST(SameIgnoringCase, FoldsAsciiLettersOnly) {
    struct {
        std::string_view a, b;
        bool same;
    } const cases[] = {
        // one text, the other, whether they are the same
        {"", "", true},          {"Default.Kmf", "dEFAULT.kMF", true},
        {"on", "ON", true},      {"on", "o", false},
        {"o", "on", false},      {"@[\\]^", "`{|}~", false},
        {"\xE9", "\xC9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
        EXPECT_EQ(rtl::same_ignoring_case(c.a, c.b), c.same);
    }
}

} // namespace
