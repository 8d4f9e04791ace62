#include "mox/moxdialg.hpp"

#include <cstddef>
#include <tuple>

#include "platform/win/win.hpp"

namespace mox {
namespace {

using namespace win;

runner_state the_runner;

constexpr DWORD clipboard_block_size = 1024;

// Returns the next command code for the running dialog; close_code also when no input can ever
// come, so the loop ends as the close box would end it instead of waiting for ever. A command
// left in the queue by a dialog that has ended (a second press that came in with the one that
// ended it) is dropped like any other window's message: it must not act on the next dialog.
std::int16_t next_command() {
    runner_state& r = runner();
    MSG msg;
    while (GetMessage(&msg, HWND{}, 0, 0) > 0) {
        if (msg.message == WM_MOX_COMMAND && msg.hwnd == r.hWnd_mox_dialog)
            return static_cast<std::int16_t>(msg.wParam & 0xFFFF);
        IsDialogMessage(r.hWnd_mox_dialog, &msg);
    }
    return close_code;
}

// Template numbers outside the table are not recorded: writing them would run past its end.
bool has_slot(std::int16_t mbid) {
    constexpr std::size_t slots = std::tuple_size_v<decltype(runner_state::hWnd_mox_dialog_id)>;
    return mbid >= 0 && static_cast<std::size_t>(mbid) < slots;
}

} // namespace

runner_state& runner() {
    return the_runner;
}

int MoxDialog(std::int16_t mbid) {
    return mox_dialog(mbid);
}

int mox_dialog(std::int16_t mbid) {
    runner_state& r = runner();
    r.hWnd_mox_dialog = CreateDialog(r.hInst2, mbid, HWND{}, DLGPROC);
    if (has_slot(mbid)) r.hWnd_mox_dialog_id[mbid] = r.hWnd_mox_dialog;
    if (!r.hWnd_mox_dialog) {
        MessageBox(HWND{}, "Could Not Create Dialog Box", "Error", MB_OK);
        return -1;
    }
    if (r.constructor) r.constructor(mbid);
    for (;;) {
        for (;;) {
            std::int16_t code = next_command();
            if (code == close_code) break;
            if (!r.window_keycode_modules || r.window_keycode_modules(mbid, code) == 0) break;
        }
        const int result = r.destructor ? r.destructor(mbid) : 0;
        if (result != dialog_goes_on) return result;
    }
}

BOOL DLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        PostMessage(hDlg, WM_MOX_COMMAND, wParam, lParam);
        return TRUE;
    case WM_CLOSE:
        PostMessage(hDlg, WM_MOX_COMMAND, static_cast<WPARAM>(close_code), 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// The block is filled before the clipboard is touched, so a failure leaves the clipboard as it
// was; once open, the clipboard is emptied, so a paste brings back nothing of older data.
int copy_string_to_clipboard(std::string_view string) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, clipboard_block_size);
    char* memory = static_cast<char*>(GlobalLock(block));
    if (!memory) {
        GlobalFree(block);
        return 0;
    }
    lstrcpyn(memory, string, clipboard_block_size);
    GlobalUnlock(block);
    if (!OpenClipboard(runner().hWnd_mox_dialog)) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
    return 0;
}

} // namespace mox
