/*
 * Exercises the clipboard, global memory and string-copy calls of the win layer. The clipboard
 * tests put text into a movable block, hand it over between opening and closing the clipboard,
 * then read the in-memory screen's text and its count of writes. Ownership of the block passes to
 * the clipboard on the way, so later lock and free calls on the same handle show who holds it. The
 * other tests work on blocks and buffers directly, without a screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"

using namespace win;

namespace {

class Clipboard : public ::testing::Test {
  protected:
    // Returns a block holding `text` and its NUL.
    static HGLOBAL block_with(const std::string& text) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, DWORD(text.size() + 1));
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        return block;
    }
    memory::screen screen;
};

TEST_F(Clipboard, TheTextReachesTheScreenWhenTheClipboardCloses) {
    ASSERT_EQ(OpenClipboard(HWND{}), TRUE);
    EXPECT_EQ(OpenClipboard(HWND{}), FALSE) << "already open";
    EXPECT_EQ(EmptyClipboard(), TRUE);
    HGLOBAL block = block_with("first\nline");
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_EQ(screen.clipboard_writes, 0) << "not before it closes";
    EXPECT_EQ(CloseClipboard(), TRUE);
    EXPECT_EQ(screen.clipboard, "first\nline");
    EXPECT_EQ(screen.clipboard_writes, 1);
    EXPECT_EQ(CloseClipboard(), FALSE) << "not open";

    // Neither emptied nor filled, this round keeps the count at 1. The next one empties without
    // setting anything, which counts as a write of empty text and makes it 2.
    ASSERT_EQ(OpenClipboard(HWND{}), TRUE);
    CloseClipboard();
    EXPECT_EQ(screen.clipboard_writes, 1) << "opening and closing alone changes nothing";

    ASSERT_EQ(OpenClipboard(HWND{}), TRUE);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(screen.clipboard, "") << "emptied";
    EXPECT_EQ(screen.clipboard_writes, 2);
}

TEST_F(Clipboard, BlocksGivenToTheClipboardAreItsToFree) {
    HGLOBAL older = block_with("older");
    HGLOBAL newer = block_with("newer");
    // A refused block stays with the program, which is why the same handle can be offered again
    // once the clipboard is open.
    EXPECT_FALSE(SetClipboardData(CF_TEXT, older)) << "the clipboard is not open";
    OpenClipboard(HWND{});
    SetClipboardData(CF_TEXT, older);
    SetClipboardData(CF_TEXT, newer);
    CloseClipboard();
    EXPECT_EQ(screen.clipboard, "newer");
    EXPECT_EQ(GlobalLock(older), nullptr) << "the replaced block was freed";
    // GlobalFree hands back the handle when it fails and a null one when it succeeds, so getting
    // `newer` back means that the block still exists.
    EXPECT_EQ(GlobalFree(newer), newer) << "the clipboard's block cannot be freed by the program";
    EXPECT_NE(GlobalLock(newer), nullptr);

    OpenClipboard(HWND{});
    EXPECT_EQ(EmptyClipboard(), TRUE);
    CloseClipboard();
    EXPECT_EQ(GlobalLock(newer), nullptr) << "emptying frees what the clipboard held";
    EXPECT_EQ(EmptyClipboard(), FALSE) << "not open";
}

TEST_F(Clipboard, ATextWithoutItsNulEndsWithItsBlock) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(block), "abc", 3);
    GlobalUnlock(block);
    OpenClipboard(HWND{});
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    EXPECT_EQ(screen.clipboard, "abc");
}

TEST(GlobalMemory, BlocksAreZeroedLockedAndFreed) {
    reset();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ASSERT_TRUE(block);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
    // This second lock raises the count to 2. The unlocks below then give TRUE (2 to 1), FALSE (1
    // to 0) and FALSE again at zero.
    EXPECT_EQ(GlobalLock(block), bytes) << "a block does not move";
    EXPECT_EQ(GlobalUnlock(block), TRUE) << "still locked once";
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GlobalUnlock(block), FALSE) << "not locked at all";
    EXPECT_FALSE(GlobalFree(block));
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block) << "freed twice";
    EXPECT_FALSE(GlobalFree(HGLOBAL{}));
    EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFFu)) << "more than a block may hold";
    EXPECT_EQ(GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 0)), nullptr) << "nothing to lock";
}

TEST(Lstrcpyn, CopiesAtMostCapacityLessOneAndANul) {
    struct row {
        const char* what;
        std::string source;
        int capacity;
        const char* expected;
    };
    // Capacity counts the NUL: 4 leaves room for "abc" of "abcdef". The last source is built with
    // an explicit length of 5, because a bare literal would already stop at "ab".
    const row rows[] = {
        // what                source            capacity  expected
        {"fits", "abc", 8, "abc"},
        {"cut", "abcdef", 4, "abc"},
        {"room for the NUL only", "abc", 1, ""},
        {"a NUL inside ends it", std::string("ab\0cd", 5), 8, "ab"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        char dest[8];
        // The filler makes a missing NUL visible, as fresh stack memory might happen to hold a
        // zero.
        std::memset(dest, '#', sizeof dest);
        EXPECT_EQ(lstrcpyn(dest, r.source, r.capacity), dest);
        EXPECT_STREQ(dest, r.expected);
    }
    char untouched[4] = "xyz";
    lstrcpyn(untouched, "abc", 0);
    EXPECT_STREQ(untouched, "xyz") << "no room at all: nothing is written";
    EXPECT_EQ(lstrcpyn(nullptr, "abc", 4), nullptr);
}

} // namespace
