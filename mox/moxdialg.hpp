// The dialog runner: shows one dialog at a time from its template, runs a message loop of its
// own and hands every command to the application's hooks. It knows nothing of keyboards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/win/types.hpp"

namespace mox {

// The private message that carries a command code (wParam) out of the dialog procedure.
inline constexpr win::UINT WM_MOX_COMMAND = win::WM_USER + 100;

// The command code that asks a dialog to close; no control bears it.
inline constexpr std::int16_t close_code = 3;

// The runner's globals, and the three hooks the application provides. A hook left empty does
// nothing and returns 0.
struct runner_state {
    win::HINSTANCE hInst2;
    win::HWND hWnd_mox_dialog;
    std::array<win::HWND, 1000> hWnd_mox_dialog_id{};

    // Called once after dialog `winid` was created, before its loop starts.
    std::function<int(std::int16_t winid)> constructor;
    // Called for every command code but 3; 0 ends the dialog's loop.
    std::function<int(std::int16_t winid, std::int16_t code)> window_keycode_modules;
    // Called after the loop ended; removes the dialog when the application wants it gone, or
    // returns dialog_goes_on to take the close back, and the loop runs on.
    std::function<int(std::int16_t mbid)> destructor;
};

// What a destructor returns when the user chose to go on with the dialog after all.
inline constexpr int dialog_goes_on = 1;

// Returns the run's one instance.
runner_state& runner();

// Returns what mox_dialog returns.
int MoxDialog(std::int16_t mbid);

// Returns -1 when dialog `mbid` could not be created (after telling the user), else what
// `destructor` returns.
int mox_dialog(std::int16_t mbid);

// The dialog procedure of every dialog the runner creates: turns commands and the close box into
// WM_MOX_COMMAND messages. Returns TRUE for what it handled.
win::BOOL DLGPROC(win::HWND hDlg, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// Returns 0 after the clipboard holds `string` alone (at most 1023 characters); 0 also when the
// clipboard or the memory could not be had, which leaves the clipboard as it was.
int copy_string_to_clipboard(std::string_view string);

} // namespace mox
