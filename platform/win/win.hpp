// The window system the program is written against: windows and dialogs made from templates,
// one message queue, message boxes, the clipboard over global memory blocks, and sound.
// The records and the queue live here; a driver (driver.hpp) makes them visible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/resource.hpp"
#include "platform/win/types.hpp"

namespace win {

// ---- Windows and dialogs --------------------------------------------------------------------

// Returns the new dialog made from template `template_id` of `instance`, shown at once when the
// template has WS_VISIBLE, after `proc` (may be null) got WM_INITDIALOG; null when the template
// does not exist.
HWND CreateDialog(HINSTANCE instance, int template_id, HWND owner, DialogProc proc);

// Returns the new window of `class_name` ("BUTTON", "STATIC", "EDIT", "LISTBOX", "BorBtn",
// "BorStatic"), placed in pixels in its parent's client area; null on an unknown class or a dead
// parent. A "BorBtn" shows bitmap 1000 + `id` of `instance` and takes that picture's size.
HWND CreateWindow(std::string_view class_name, std::string_view text, DWORD style, int x, int y,
                  int width, int height, HWND parent, int id, HINSTANCE instance);

// Returns TRUE after removing the window and all its children; FALSE for a dead handle.
BOOL DestroyWindow(HWND hwnd);

// Returns TRUE when the window was visible before the call (SW_HIDE, SW_SHOW, SW_SHOWNORMAL).
BOOL ShowWindow(HWND hwnd, int command);

// Returns TRUE when the window and all its parents are visible.
BOOL IsWindowVisible(HWND hwnd);

// Returns TRUE after marking the window on screen (`mark` TRUE) or taking the mark away, so the
// user sees which window an action will change; FALSE for a dead handle. The mark is only shown:
// it changes nothing else about the window.
BOOL HighlightWindow(HWND hwnd, BOOL mark);

// Returns TRUE after giving the top-level window `pixels` of client area above its place, where
// controls placed above its top (at negative places) show; FALSE for a dead handle or a child.
// Its rectangle, as set and as read, stays that of the window without that space, which lies
// outside it: what is placed below the top stays where it was on the screen.
BOOL SetSpaceAbove(HWND hwnd, int pixels);

// Returns TRUE after giving the window the name assistive technology calls it by, where its text
// does not say what it is (two keys of one caption, a text area showing what was typed); an
// empty name gives it back its text's. FALSE for a dead handle. Nothing on screen changes.
BOOL SetAccessibleName(HWND hwnd, std::string_view name);

// Returns TRUE after giving the window the description assistive technology reads out after its
// name (why a key cannot be used, say); FALSE for a dead handle. Nothing on screen changes.
BOOL SetAccessibleDescription(HWND hwnd, std::string_view description);

// Returns TRUE after placing the control, for assistive technology, in the group of that name
// that its window holds (with every control of the window given the same name), or in none for
// an empty name; FALSE for a dead handle or a top-level window. Nothing on screen changes.
BOOL SetAccessibleGroup(HWND hwnd, std::string_view group);

// Returns whether the window took input before the call, after letting it take the user's input
// (`enable` TRUE) or not (FALSE: shown greyed out, its clicks never reach the program). FALSE
// for a dead handle as well.
BOOL EnableWindow(HWND hwnd, BOOL enable);

// Returns TRUE when the window takes the user's input (not WS_DISABLED).
BOOL IsWindowEnabled(HWND hwnd);

// Returns TRUE after moving and/or sizing the window (SWP_NOMOVE, SWP_NOSIZE, ...). A top-level
// window is placed by its frame rectangle in screen coordinates, a child in its parent's client
// area.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags);

// Returns TRUE with the window's rectangle in screen coordinates (the frame of a top-level window;
// a child's parent is taken to have its client area at its frame's corner).
BOOL GetWindowRect(HWND hwnd, RECT* rect);

// Returns the window's style bits for GWL_STYLE; 0 for a dead handle or another index.
LONG GetWindowLong(HWND hwnd, int index);

// Returns TRUE after growing `rect`, a client area, by the frame the screen puts around a
// top-level window of `style`, as far as the screen knows that frame yet (none without a
// screen or a window manager). No window has a menu: `menu` is not used.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// Returns TRUE after the driver painted what is pending for the window.
BOOL UpdateWindow(HWND hwnd);

// Returns TRUE after the driver repainted the window, or every window for a null handle.
BOOL RedrawWindow(HWND hwnd, const RECT* update, const void* region, UINT flags);

// Returns the child of `dialog` with control id `id`, or null.
HWND GetDlgItem(HWND dialog, int id);

// Returns the control's text cut to `capacity` - 1 characters (empty for a capacity below 1).
std::string GetDlgItemText(HWND dialog, int id, int capacity);

// Returns TRUE after setting the control's text (a button's caption, a static's text, ...).
BOOL SetDlgItemText(HWND dialog, int id, std::string_view text);

// BM_GETCHECK / BM_SETCHECK, LB_ADDSTRING (lParam: const char*), LB_RESETCONTENT, LB_GETCOUNT,
// LB_GETCURSEL, LB_SETCURSEL, LB_GETTEXTLEN, LB_GETTEXT (lParam: char* large enough).
// Returns what the message gives back; 0 (LB_ERR for list messages) on a dead handle.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Messages -------------------------------------------------------------------------------

// Returns TRUE with the next message of the queue, waiting for input while it is empty; -1 when
// no further input can come (the driver has none), so a caller's loop can end instead of hang.
// Only hwnd == null with a 0..0 range is supported, as the program uses it.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);

// Returns TRUE after appending the message to the queue; FALSE for a dead window.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Returns TRUE when `msg` belongs to `dialog` or one of its controls and was dispatched to the
// dialog's procedure (a click as WM_COMMAND with the control id, the close box as WM_CLOSE, Enter
// as the focused push button's id or IDOK, Esc as IDCANCEL); FALSE for any other window's message.
BOOL IsDialogMessage(HWND dialog, MSG* msg);

// ---- Message boxes, directory lists ---------------------------------------------------------

// Returns the button the user chose (IDOK, IDYES, IDNO, ...); without a driver IDNO for a Yes/No
// box, else IDOK. A box whose owner is gone appears without an owner.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style);

// Returns TRUE after filling list box `list_id` of `dialog` with the ordinary files matching
// `path_spec` (attribute DDL_READWRITE), in the directory search's order; FALSE when the list box
// does not exist. `static_id` 0 means no path display, else that control shows the current folder.
BOOL DlgDirList(HWND dialog, std::string_view path_spec, int list_id, int static_id, UINT type);

// Returns FALSE (files only are listed) with the selected entry of list box `list_id` in
// `selection`, or an empty `selection` when nothing is selected.
BOOL DlgDirSelect(HWND dialog, std::string& selection, int list_id);

// ---- Clipboard and global memory ------------------------------------------------------------

// Returns TRUE when the clipboard was free and is now open for `owner` (any handle or none).
BOOL OpenClipboard(HWND owner);

// Returns TRUE after dropping everything the clipboard held; FALSE when it is not open.
BOOL EmptyClipboard();

// Returns `block` after giving it to the clipboard in `format` (CF_TEXT: NUL-terminated
// Windows-1252 text); the block then belongs to the clipboard. Null when the clipboard is not
// open or the block is dead.
HGLOBAL SetClipboardData(UINT format, HGLOBAL block);

// Returns TRUE after closing the clipboard and handing its text to the driver.
BOOL CloseClipboard();

// Returns a new zero-filled block of `bytes` bytes, or null.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);

// Returns the block's memory (valid until the block is freed), or null for a dead block.
void* GlobalLock(HGLOBAL block);

// Returns FALSE once the block is no longer locked.
BOOL GlobalUnlock(HGLOBAL block);

// Returns null after freeing a block the clipboard does not own; else `block`.
HGLOBAL GlobalFree(HGLOBAL block);

// Returns `dest` after copying `source` into it: at most `capacity` - 1 characters and a NUL.
char* lstrcpyn(char* dest, std::string_view source, int capacity);

// ---- Sound ----------------------------------------------------------------------------------

// Returns TRUE when the wave file `name` was found (current folder first, then among the
// program's own files, see program_file) and handed to the driver to play (SND_ASYNC: without
// waiting); FALSE when it was found nowhere (the driver is still told, and plays nothing).
BOOL sndPlaySound(std::string_view name, UINT flags);

// ---- The program's own files ----------------------------------------------------------------

// Returns the path of the program's file `name` (a host name): beside the program, else in the
// data folder of its installed place; empty when neither holds it.
std::string program_file(std::string_view name);

// ---- Input to other programs ----------------------------------------------------------------

// Returns how many of the `count` events of `inputs` (INPUT_KEYBOARD; a key by its virtual key,
// or with KEYEVENTF_UNICODE a character) went in order to the program that has the input focus;
// 0 when `size` is not sizeof(INPUT) or the screen cannot send input.
UINT SendInput(UINT count, const INPUT* inputs, int size);

} // namespace win
