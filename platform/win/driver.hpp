// The seam between the window system's records and a real (or recorded) screen. The window
// layer calls the driver after every change of a record; the driver reports the user's doings
// back through the input and user_* calls below. Without an installed driver nothing is shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/resource.hpp"
#include "platform/win/types.hpp"

namespace win {

// Everything the window system knows about one window. Texts are Windows-1252.
struct window_record {
    HWND hwnd{};
    HWND parent{}; // null for a top-level window
    HINSTANCE instance{};
    std::string class_name{}; // as created: "BorDlg_Gray", "#32770" (plain dialog), "BUTTON", ...
    std::string text{};
    DWORD style = 0;
    int id = 0;  // control id; for a dialog, its template number
    RECT rect{}; // top-level: frame in screen coordinates; child: in parent's client area
    // A dialog laid out from its template holds its client area's place and size in `rect`
    // instead (the frame a window manager adds goes around it), until it is placed by frame.
    bool rect_is_client = false;
    bool visible = false; // its own WS_VISIBLE, whatever its parent's
    int check = 0;        // radio buttons; a push button held down by the program (a latched key)
    bool pushed = false;  // a button the user holds down now (BM_GETSTATE)
    std::vector<std::string> items{}; // list boxes
    int selection = -1;               // list boxes
    DialogProc proc = nullptr;
    int bitmap_id = 0;         // "BorBtn": the bitmap it shows, 0 for none
    bool marked = false;       // HighlightWindow
    std::string name{};        // SetAccessibleName; empty: the text names the window
    std::string description{}; // SetAccessibleDescription
    std::string group{};       // SetAccessibleGroup
    std::string font_name{};   // dialogs: the template's font
    int font_points = 0;
    int space_above = 0; // top-level: client area above `rect` (SetSpaceAbove)
};

// A dialog font's average character width and height in pixels: a dialog unit is a quarter of
// the one across and an eighth of the other down.
struct base_units {
    int x = 6; // 8 point "MS Sans Serif", the font the templates were laid out in
    int y = 13;
};

class driver {
  public:
    virtual ~driver() = default;

    // The base units of the font `dialog` is drawn in, the width in pixels of `text` shown as
    // one of its static texts, and that of `caption` in its title bar (0 for a screen without
    // one to fit). The defaults are those of the templates' own font, which every text fits.
    virtual base_units dialog_base_units(const window_record&) { return {}; }
    virtual int static_text_width(const window_record&, std::string_view) { return 0; }
    virtual int caption_width(const window_record&, std::string_view) { return 0; }
    // The frame around the client area of a top-level window of `style`: each member holds the
    // thickness of its side. None by default, as without a window manager.
    virtual RECT frame_margins(DWORD) { return {}; }

    // A window record was created (parents before children) or destroyed (children first; the
    // record can still be found during the call).
    virtual void created(const window_record&) {}
    virtual void destroyed(HWND) {}
    // The record's visibility, rectangle, text, check state or list changed.
    virtual void shown(const window_record&) {}
    virtual void moved(const window_record&) {}
    virtual void text_changed(const window_record&) {}
    virtual void check_changed(const window_record&) {}
    virtual void list_changed(const window_record&) {}
    // The window was marked or unmarked (HighlightWindow), or given another accessible name,
    // description or group.
    virtual void mark_changed(const window_record&) {}
    virtual void name_changed(const window_record&) {}
    // WS_DISABLED of the record's style was set or cleared (EnableWindow).
    virtual void enabled_changed(const window_record&) {}
    // Called before the layer reads what a user may change (edit text, check, selection, a
    // top-level window's frame): a driver that does not push changes updates `record` here.
    virtual void refresh(window_record&) {}
    // Paint what is pending for `hwnd`, or for every window when it is null, before returning.
    virtual void repaint(HWND) {}

    // Shows a modal message box and returns the chosen button (IDOK, IDYES, IDNO, ...).
    virtual int message_box(HWND owner, std::string_view text, std::string_view caption,
                            UINT style) = 0;
    // The desktop clipboard now holds only this Windows-1252 text.
    virtual void clipboard_text(std::string_view text) = 0;
    // Plays the wave file `name`, found at `path` (empty when it was found nowhere: then the
    // driver plays nothing); SND_ASYNC: without waiting.
    virtual void play_sound(std::string_view name, const std::string& path, UINT flags) = 0;
    // Blocks until the queue holds a message; returns false when no input can come any more.
    virtual bool wait_for_input() = 0;
    // Puts one key event into the input of whichever program has the input focus; returns false
    // when this screen cannot.
    virtual bool send_input(const KEYBDINPUT&) { return false; }
};

// Installs the driver for the run (null: none, nothing shown and no input). Not owned.
void install_driver(driver* d);

// Forgets every window, block, module and message: a fresh window system (tests).
void reset();

// Returns the record of a live window, or null.
const window_record* find_record(HWND hwnd);

// Returns every live window, in creation order.
std::vector<HWND> all_windows();

// Input, as the user gives it: queued for GetMessage and dispatched by IsDialogMessage.
void post_click(HWND control); // a button (push, radio, "BorBtn") pressed and released
void post_close(HWND window);  // the close box or the system menu's Close
void post_key(HWND focus, WPARAM virtual_key); // VK_RETURN, VK_ESCAPE, VK_SPACE on `focus`

// What the user changed, told by a driver that pushes changes.
void user_set_text(HWND edit, std::string text);
void user_select(HWND list, int index);
void user_moved(HWND window, RECT rect);

} // namespace win
