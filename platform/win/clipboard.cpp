#include <algorithm>
#include <cstring>

#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

using detail::memory_block;
using detail::sys;

// Larger requests than this are refused, as a 16-bit system would have.
constexpr DWORD largest_block = 16u << 20;

memory_block* block_of(HGLOBAL block) {
    auto it = sys().blocks.find(block.value);
    return it == sys().blocks.end() ? nullptr : &it->second;
}

void release(HGLOBAL block) {
    sys().blocks.erase(block.value);
}

void drop_clipboard_data() {
    for (auto& [format, block] : sys().clipboard.data) release(block);
    sys().clipboard.data.clear();
}

// The text ends at its NUL, or at the end of the block when the writer left none.
std::string text_in(HGLOBAL block) {
    memory_block* b = block_of(block);
    if (!b) return {};
    auto end = std::find(b->bytes.begin(), b->bytes.end(), '\0');
    return std::string(b->bytes.begin(), end);
}

} // namespace

// The owner only names who holds the clipboard open; nothing is sent to it, so a window that is
// gone does not keep the text from the clipboard.
BOOL OpenClipboard(HWND) {
    detail::clipboard_state& clipboard = sys().clipboard;
    if (clipboard.open) return FALSE;
    clipboard.open = true;
    clipboard.changed = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!sys().clipboard.open) return FALSE;
    drop_clipboard_data();
    sys().clipboard.changed = true;
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block) {
    detail::clipboard_state& clipboard = sys().clipboard;
    memory_block* b = block_of(block);
    if (!clipboard.open || !b) return HGLOBAL{};
    HGLOBAL& slot = clipboard.data[format];
    if (slot && slot != block) release(slot);
    slot = block;
    b->clipboard_owned = true;
    clipboard.changed = true;
    return block;
}

BOOL CloseClipboard() {
    detail::clipboard_state& clipboard = sys().clipboard;
    if (!clipboard.open) return FALSE;
    clipboard.open = false;
    if (clipboard.changed) {
        auto text = clipboard.data.find(CF_TEXT);
        std::string shown = text == clipboard.data.end() ? std::string() : text_in(text->second);
        detail::notify(&driver::clipboard_text, shown);
    }
    return TRUE;
}

HGLOBAL GlobalAlloc(UINT, DWORD bytes) {
    if (bytes > largest_block) return HGLOBAL{};
    HGLOBAL block{detail::next_handle()};
    sys().blocks[block.value].bytes.assign(bytes, '\0');
    return block;
}

void* GlobalLock(HGLOBAL block) {
    memory_block* b = block_of(block);
    if (!b || b->bytes.empty()) return nullptr;
    ++b->locks;
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
    memory_block* b = block_of(block);
    if (!b || b->locks == 0) return FALSE;
    --b->locks;
    return b->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    memory_block* b = block_of(block);
    if (!block) return HGLOBAL{};
    if (!b || b->clipboard_owned) return block;
    release(block);
    return HGLOBAL{};
}

char* lstrcpyn(char* dest, std::string_view source, int capacity) {
    if (!dest || capacity < 1) return dest;
    std::size_t length = std::min(source.find('\0'), source.size());
    length = std::min(length, static_cast<std::size_t>(capacity - 1));
    std::memcpy(dest, source.data(), length);
    dest[length] = '\0';
    return dest;
}

} // namespace win
