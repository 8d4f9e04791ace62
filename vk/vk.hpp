// The keyboard application: the key table, typing into the composed text, the key map file, the
// keyboard window and its layout edit mode, and the start-up that ties the dialogs together.
// It talks to the screen only through the window system and the dialog runner, and to files only
// through the run-time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.hpp"
#include "predict/predict.hpp"

namespace vk {

// Control identifiers 10 to 78 index every table; slots 0 to 9 are never used.
inline constexpr int table_size = 79;

// Identifiers of the controls and dialogs the application treats specially.
inline constexpr std::int16_t id_rshift = 26;
inline constexpr std::int16_t id_main = 27;
inline constexpr std::int16_t id_copy = 28;
inline constexpr std::int16_t id_right = 30;
inline constexpr std::int16_t id_down = 31;
inline constexpr std::int16_t id_left = 32;
inline constexpr std::int16_t id_up = 33;
inline constexpr std::int16_t id_edit = 34;
inline constexpr std::int16_t id_hide = 35;
inline constexpr std::int16_t id_position = 36;
inline constexpr std::int16_t id_size = 37;
inline constexpr std::int16_t id_textarea = 48;
inline constexpr std::int16_t id_enter = 49;
inline constexpr std::int16_t id_tab = 52;
inline constexpr std::int16_t id_capsl = 53;
inline constexpr std::int16_t id_bckspc = 67;
inline constexpr std::int16_t id_lshift = 68;
inline constexpr std::int16_t id_about = 75;
inline constexpr std::int16_t id_clear = 78;

inline constexpr std::int16_t dialog_loading = 1;
inline constexpr std::int16_t dialog_keyboard = 2;
inline constexpr std::int16_t dialog_file_choice = 3;
inline constexpr std::int16_t dialog_new_file = 4;

// The question the keyboard window asks as it closes, when its layout may have been edited.
inline constexpr std::string_view save_question = "Save new button configuration?";

// Controls of the file choice (3) and new file (4) dialogs.
inline constexpr std::int16_t id_open = 101;
inline constexpr std::int16_t id_file_list = 102;
inline constexpr std::int16_t id_new = 103;
inline constexpr std::int16_t id_new_name = 101;
inline constexpr std::int16_t id_save = 102;

// ---- Extra keys -----------------------------------------------------------------------------

// A layout's extra keys come from a companion file beside its key map file (NAME.KMX beside
// NAME.KMF): keys a PC keyboard has beyond the fixed set, each sending an X keysym, and modifiers.
// Their identifiers follow the fixed ones, in the order of the file.
inline constexpr std::int16_t first_extra_id = 100;
// A companion file holds at most this many keys; those after them are left out.
inline constexpr int extra_key_limit = 900;

// The modifiers an extra key can be, in the order they go down around a key (Shift follows them).
enum class modifier : std::uint8_t { none, control, alt, super };

// How a modifier stands: latched acts on the next key only, locked on every key until released.
enum class latch : std::uint8_t { idle, latched, locked };

// The place of a value in the companion file's text, which a save replaces and nothing else.
struct value_place {
    std::size_t at = std::string::npos; // where the value starts; npos: the label is missing
    std::size_t length = 0;
};

// One extra key as its section of the companion file describes it.
struct extra_key {
    std::string section;      // its label, brackets included, as the file spells it
    int line = 0;             // the line of that label, 1 for the first
    std::uint32_t keysym = 0; // what it sends (a modifier: its left key, Control_L, ...)
    modifier mod = modifier::none;
    bool repeat = false;                     // sends itself again while held
    std::string caption;                     // Windows-1252
    std::string name;                        // what a screen reader calls it, Windows-1252
    std::int16_t x = 0, y = 0, w = 0, l = 0; // as shown (kept within a screen's reach)
    std::int16_t read_x = 0, read_y = 0, read_w = 0, read_l = 0; // as the file holds them
    value_place places[4]{}; // of x, y, w and h in the file's text
    int lines[4]{};          // the lines of x, y, w and h (0: missing)
};

// Something in a companion file that the keyboard reads otherwise than it seems to say, or
// leaves out.
struct extra_problem {
    int line = 0;
    std::string message;
};

// Everything the keyboard read of a layout's companion file.
struct extra_keys {
    std::string file;            // its name; empty when the layout has none
    std::string text;            // its bytes as read, which a save changes only where moved
    std::vector<extra_key> keys; // identifier first_extra_id + index
    std::array<bool, table_size> repeats{}; // keys of the fixed set that repeat while held
    std::vector<extra_problem> problems;
};

// Returns the keysym an X keysym name stands for ("Escape", "F5", "U+20AC", "0xff51"), 0 when it
// names none; set by the program (the window system's names), or a test.
using keysym_lookup = std::function<std::uint32_t(std::string_view)>;

// Everything the keyboard keeps for the run. Texts are Windows-1252 bytes.
struct state {
    // The key table: section label, key caption and geometry of every identifier.
    std::array<std::string, table_size> section{};
    std::array<std::string, table_size> button_meaning{};
    std::array<std::int16_t, table_size> x{};
    std::array<std::int16_t, table_size> y{};
    std::array<std::int16_t, table_size> w{};
    std::array<std::int16_t, table_size> l{};

    // The places and sizes as the key map file held them. The tables above hold them kept within
    // what a screen can show (and a window too small to be seen made large enough); one the user
    // leaves alone is saved as it was read.
    struct stored_geometry {
        std::array<std::int16_t, table_size> x{}, y{}, w{}, l{};
        std::int16_t editx = 0, edity = 0;
    } read{};
    // The key map file's text as this keyboard read it: what it holds until another program
    // saves it.
    std::string ini_text;

    std::string text;                     // the composed text
    std::string ini_file = "DEFAULT.KMF"; // the key map file of this run
    // `ini_file` was named on the command line: the file system's own bytes, not Windows-1252.
    bool ini_file_as_given = false;
    int handle = -1; // the key map file while it is read
    // Why the layout the command line named could not be opened, for the terminal ("cannot be
    // opened (No such file or directory)"); empty while nothing went wrong.
    std::string not_opened;

    std::int16_t cap = 0;        // Caps Lock on
    std::int16_t shift = 0;      // one-shot Shift: 2 when armed, counted down by every command
    std::int16_t first_time = 1; // nothing typed yet: the text area shows its hint

    std::int16_t move_key = 48;       // the edit target, the text area until one is chosen
    std::int16_t move_edit = 0;       // the edit target is the edit-control group
    std::int16_t get_next_key_id = 0; // the next command chooses the edit target
    std::int16_t edit_first_time = 2; // help messages the "Edit" button has still to show
    std::int16_t hide_edit = 1;       // the edit controls start hidden
    std::int16_t allow_edit = 1;      // editing allowed, saving offered on close
    std::int16_t new_file = 0;        // the user asked for a new key map file
    std::int16_t editx = 0;           // origin of the edit-control group
    std::int16_t edity = 0;
    std::int16_t direction_jump = 0; // move step of the arrows, in pixels
    std::int16_t size_change = 0;    // resize step of the arrows, in pixels

    std::int16_t return_code = 0; // the last result of a hook

    // Each key also goes to the program that has the input focus, as the key it is.
    bool type_into_focus = false;

    // The row of word suggestions above the layout: how many (0: no row), what it shows, and
    // the words they come from, loaded once the window is on screen.
    struct suggestion_row {
        std::int16_t words = 0;
        bool learn = true; // completed words are learnt
        // The text is private (a password's): nothing of it is suggested from or learnt.
        bool private_text = false;
        std::vector<std::string> shown;
        predict::model model; // the English model, unless one is given before the row loads
        predict::learnt user;
        bool loaded = false;
        bool may_save = true; // false: the learnt file is not ours to write
        std::chrono::steady_clock::time_point saved{}; // when the learnt words were last written
        bool quiet = false; // a chosen word's keys: its one click has been played
    } row{};

    // The layout's extra keys, and how each modifier stands (by modifier, none unused) and
    // whether a key went with it since it was latched.
    extra_keys extra;
    std::array<latch, 4> modifiers{};
    std::array<bool, 4> modifier_used{};
    keysym_lookup keysym_named;

    // Called with the name typed into "New" once it has passed its check and before its file is
    // made: where another program could act meanwhile (tests).
    std::function<void(const std::string&)> after_name_check;
};

// Returns the run's one instance; tests assign a fresh `state{}` before each case.
state& app();

// ---- Key table and typing -------------------------------------------------------------------

// One row of the key table: identifier, section label in the key map file, key caption.
struct key_row {
    std::int16_t id;
    std::string_view section;
    std::string_view caption;
};

// Returns the key table's rows (identifiers 10 to 78), in identifier order.
std::span<const key_row> key_table();

// Fills the section labels and key captions of the key table; returns nothing.
void getdata();

// What a typing key appends: the plain and the shifted output, and whether Caps Lock acts on it.
struct key_output {
    std::string_view plain;
    std::string_view shifted;
    bool caps = false;
};

// Returns the output of typing key `id`, or null when `id` does not type anything.
const key_output* output_of(std::int16_t id);

// Returns whether the layout shows key `id`: it has a caption and a size.
bool on_layout(std::int16_t id);

// Returns the keys of this layout that type `c` one after the other (a capital: a Shift, then
// its key), or none when no key does. With Caps Lock on (`caps`) a capital letter needs no Shift,
// and a small letter cannot be typed.
std::vector<std::int16_t> keys_typing(char c, bool caps);

// ---- Word suggestions -----------------------------------------------------------------------

// The suggestion buttons, left to right, and the command that loads the words once the window
// is on screen. None of them is in the key table.
inline constexpr std::int16_t id_first_suggestion = 90;
inline constexpr int most_suggestions = 8;
inline constexpr std::int16_t id_load_words = 89;
// The row's height above the layout, and the file of the learnt words in the layouts folder.
inline constexpr int suggestion_row_height = 36;
inline constexpr std::string_view learnt_words_file = "words";
inline constexpr std::string_view english_model_file = "english.words";

// Returns whether `id` is one of the suggestion buttons.
bool is_suggestion(std::int16_t id);

// Returns nothing after making the row's buttons above the layout, hidden until they hold a word,
// and asking for the words to be loaded once the window is on screen (without a row: nothing).
void create_suggestion_row();

// Returns 1 after handling command `code` of the keyboard window: a key (key_set_one), a
// suggestion chosen, or the loading of the words; the row then shows what fits the text.
int keyboard_command(std::int16_t code);

// Returns nothing after writing the learnt words if they changed (and may be written).
void save_learnt_words();

// Returns 1 (the keyboard stays open) after handling command `id` of the keyboard window.
int key_set_one(std::int16_t id);

// Returns 1 after appending `key_cap` (Shift, or Caps Lock on a `capint` key) or `key` to the
// composed text and showing it.
int print_char(std::string_view key_cap, std::string_view key, std::int16_t capint);

// ---- Key map file ---------------------------------------------------------------------------

// Returns 0 with the text the keyboard reads of the open file `handle` in `text`: its first
// 64 KiB, cut at a NUL; -1 (and an empty text) when it cannot be read at all.
int read_key_map(int handle, std::string& text);

// What a screen can show, which the places and sizes read from a file are kept within before
// any window is made: no place further than 16384 pixels from the screen's origin either way, no
// size above 16384 pixels, so that a place plus a size stays inside the 16-bit coordinates of the
// X11 protocol and a window that big is still drawn scaled down to its screen. A size of 0 is a
// key the layout leaves out, and a negative one shows nothing either.
inline constexpr int place_limit = 16384;
inline constexpr int size_limit = 16384;

// Returns a place read from a file within what a screen can show: -16384 to 16384.
std::int16_t shown_place(std::int16_t stored);

// Returns a size read from a file within what a screen can show: 0 to 16384.
std::int16_t shown_size(std::int16_t stored);

// A keyboard window is never shown smaller than this, whatever size its file gives it: a
// smaller one is lost on the screen.
inline constexpr int smallest_window_width = 60;
inline constexpr int smallest_window_height = 40;

// Returns 0 after filling the layout tables and edit settings from the open file `handle`
// (its first 64 KiB; what is missing reads as 0; places and sizes kept within what a screen can
// show), or -1 when the file cannot be read or has no "[main]" section, which makes it no key
// map file (the tables are then filled all the same).
int init();

// Returns the run-time's naming flag for `ini_file`: rtl::O_HOST_NAME for a name the command line
// gave, else 0.
int ini_file_naming();

// Returns `ini_file` as a message box shows it, in Windows-1252 ("?" for what it cannot hold).
std::string shown_ini_file();

// Returns 0 after the layout replaced the file `ini_file` whole, or -1 after telling the user it
// could not be saved (the old file is then left as it was; a missing file is not created).
int write_data();

// Returns true when `ini_file` holds another text than this keyboard read from it (another
// program, such as another keyboard, saved it since); false also when it cannot be read.
bool changed_since_read();

// ---- Keyboard window and edit mode ----------------------------------------------------------

// Returns 0 after placing the keyboard window and creating all its controls from the layout.
int constr_keyb1();

// Moves the edit target (or the whole edit-control group) by `newx`, `newy` pixels; returns
// nothing.
void move_button(std::int16_t newx, std::int16_t newy);

// Grows the edit target by `neww`, `newl` pixels (negative shrinks); returns nothing.
void size_button(std::int16_t neww, std::int16_t newl);

// ---- Start-up, file choice and shutdown -----------------------------------------------------

// Returns 0 when the keyboard has been closed, or after telling the user the chosen key map file
// cannot be opened. A non-empty `lpCmdLine` names the key map file to open instead of asking for
// one, as if it had been chosen from the list; it is the file system's own bytes, whatever they
// are, and only where it is shown is it made Windows-1252. When that one cannot be opened, the
// result is 1. `hPrevInstance` and `flags` are not used.
int WinMain(win::HINSTANCE hInst, win::HINSTANCE hPrevInstance, const char* lpCmdLine, int flags);

// Returns 1 after building dialog `winid` (1, 2, 3), 0 for a dialog that needs no building.
int constructor(std::int16_t winid);

// Returns 0 to end dialog `winid` after command `code`, else 1 (also kept in `return_code`).
int window_keycode_modules(std::int16_t winid, std::int16_t code);

// Returns 0 after closing dialog `mbid`: the keyboard asks to save its layout, others go away.
int destructor(std::int16_t mbid);

// Returns 0 after filling the file choice dialog's list with the folder's ".KMF" files.
int get_file_constr();

// Returns 0 when the file choice dialog is done after command `id`, else 1.
int get_file_kek(std::int16_t id);

// Returns 0 when the new file dialog is done after command `id` (the new file made as a copy of
// "DEFAULT.KMF"), else 1 after telling the user why the name was refused or the file could not
// be made ("Unable to create file NAME"; no part of it is left).
int get_save_kek(std::int16_t id);

// Returns what `init` returns for the open file `handle`.
int loading();

// ---- Extra keys -----------------------------------------------------------------------------

// Returns the companion file's name of key map file `kmf` ("NAME.KMX" for "NAME.KMF", the case of
// the extension kept), empty for a name that does not end in ".KMF".
std::string companion_of(std::string_view kmf);

// Returns the extra keys of the companion text `text`; what it cannot use is in `problems`,
// never fatal: an unknown key, a line it cannot read, a label it does not know.
extra_keys read_extra_keys(std::string_view text, const keysym_lookup& named);

// Returns `extra.text` with every value of a place or size that the keys no longer hold as read
// replaced by the keys' own, and nothing else changed: a file the keyboard did not change is
// written back byte for byte.
std::string extra_keys_text(const extra_keys& extra);

// Returns 0 with the bytes of the companion file `name` (with the run-time's naming flag
// `naming`) in `bytes`, up to just beyond the most the keyboard reads; -1 with errno set when it
// cannot be opened (ENOENT: there is none) or read.
int read_companion_bytes(std::string_view name, int naming, std::string& bytes);

// Returns 0 after reading the companion of `ini_file` into the run's `extra` (nothing, and 0,
// when there is none); -1 when it exists but cannot be read.
int read_companion();

// Returns 0 after the companion file was replaced whole by the keys' new places (or when the
// layout has none), or -1 after telling the user it could not be saved.
int write_companion();

// Returns the extra key of identifier `id`, or null.
extra_key* extra_of(std::int16_t id);

// Returns the stored place and size of any key, fixed or extra, or null for an identifier that
// has none.
struct key_box {
    std::int16_t *x, *y, *w, *l;
};
std::optional<key_box> box_of(std::int16_t id);

// Creates the extra keys' buttons in the keyboard window; returns nothing. Keys that type into
// other programs only are disabled when the keyboard does not, with the reason for a screen
// reader.
void create_extra_keys();

// Lets every key be clicked (`all`), as when the next click chooses the edit target, or only
// those that can act; returns nothing.
void enable_keys(bool all);

// Returns the Windows-1252 character that keysym `keysym` types, empty for a key that types none
// the composed text can hold (Escape, F5, a modifier, a character beyond Windows-1252).
std::string composed_by(std::uint32_t keysym);

// Returns whether the extra key `key` only types into other programs (it composes no text).
bool types_only_into_programs(const extra_key& key);

// What a modifier does when clicked, or when a key went with it.
enum class latch_event : std::uint8_t { click, key_sent };

// One step of a modifier's rules: from a stand, on an event, to the next stand, and whether the
// modifier sends its own tap (released having gone with no key).
struct latch_step {
    latch next;
    bool tap;
};

// Returns the step of a modifier standing `now` (`used`: a key went with it) on `event`.
latch_step next_latch(latch now, bool used, latch_event event);

// Handles command `id` of an extra key, or of a typing key while Control, Alt or Super stands;
// returns whether it did (the command then composes nothing).
bool modified_key_command(std::int16_t id);

// Returns whether `id` is an extra key that is a modifier.
bool is_modifier_key(std::int16_t id);

// Shows on each modifier key how its modifier stands; returns nothing.
void show_modifiers();

// ---- Shared by the application's own files --------------------------------------------------

// Returns `value` cut to 16 bits, as the original's integer arithmetic wraps.
inline std::int16_t wrap16(int value) {
    return static_cast<std::int16_t>(value);
}

// The "Edit" button sits this far below the edit-control group's origin.
inline constexpr int edit_button_offset = 140;

// The edit controls reach this far right of and below their origin: the right arrow's picture
// ends 55 + 33 pixels to the right, the "Edit" button 140 + 20 pixels down.
inline constexpr int edit_group_width = 88;
inline constexpr int edit_group_height = 160;

// Returns the window of dialog `winid` while it is open, else a null handle.
win::HWND dialog_window(std::int16_t winid);

// Returns the keyboard window while it is open, else a null handle.
win::HWND keyboard();

// Plays the key click; returns nothing.
void click();

// Makes `id` the edit target (or the edit-control group when `id` is one of it); returns nothing.
void choose_target(std::int16_t id);

// Shows the "Edit" button's help while it has some to show and lets the next command choose
// the edit target; returns nothing.
void edit_command();

// Moves or resizes the edit target by one step of arrow `id`; returns nothing.
void arrow_command(std::int16_t id);

// Shows the edit controls when they are hidden and hides them when they are shown; returns
// nothing.
void hide_command();

// Empties the composed text and the text area, as "Clear String" does; returns nothing.
void clear_command();

} // namespace vk
