/*
 * Holds the program's dialogs as constant tables and hands them out as one span. Each dialog's
 * controls stand in an array of their own, and the dialog's entry in the list of templates refers
 * to that array, so the item arrays must come first and last as long as the list. A dialog is told
 * apart by the number that begins its entry.
 */
#include <array>

#include "resources/resources.hpp"

namespace resources {
namespace {

using namespace win;

constexpr std::string_view font = "MS Sans Serif";
constexpr std::string_view grey = "BorDlg_Gray";

// A modeless dialog appears only through its own visible style: the runner never shows one.
constexpr DWORD chooser_style =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

constexpr DWORD push_button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD label = WS_CHILD | WS_VISIBLE | SS_LEFT;

// The -1 is the usual id of a static control that nothing looks up by number.
constexpr std::array loading_items = {
    dialog_item_template{"STATIC", "Loading Key Config...", -1, label, 9, 6, 66, 9},
};

constexpr std::array file_choice_items = {
    dialog_item_template{"BUTTON", "Open", 101, push_button, 4, 121, 36, 25},
    dialog_item_template{"BUTTON", "New", 103, push_button, 43, 121, 36, 25},
};

// Ids need to be unique within one dialog only: 101 is the edit field here and the Open button in
// the file chooser.
constexpr std::array new_file_items = {
    dialog_item_template{"STATIC", "Enter the name of the file:", -1, label, 6, 9, 91, 11},
    dialog_item_template{"EDIT", ".KMF", 101,
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                         7, 24, 85, 13},
    dialog_item_template{"BUTTON", "Save", 102, push_button, 6, 40, 87, 14},
};

// Picture and button share id 11, so a press of either reports the same command.
constexpr std::array splash_items = {
    dialog_item_template{"BorBtn", "Button", 11,
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | BBS_BITMAP, 0, 0, 286,
                         99},
    dialog_item_template{"BUTTON", "OK", 11, push_button, 0, 101, 287, 22},
};

// The keyboard's place and size come from its key map file; the template's are placeholders.
constexpr std::array templates = {
    dialog_template{1, grey, "", WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT, font, 24, 38, 45,
                    81, 20, loading_items},
    dialog_template{2,
                    grey,
                    "Quillomar Virtual Keyboard - Tarnwick Edition",
                    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                        WS_MINIMIZEBOX | DS_SETFONT,
                    font,
                    8,
                    0,
                    0,
                    200,
                    100,
                    {}},
    dialog_template{3, grey, "Select Keyboard to Open..", chooser_style, font, 8, 153, 83, 83, 153,
                    file_choice_items},
    dialog_template{4, grey, "Save File", chooser_style, font, 8, 162, 102, 98, 59, new_file_items},
    dialog_template{987, grey, "", WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                    font, 8, 86, 82, 287, 122, splash_items},
};

} // namespace

// The span points into a constant with static storage, so it stays valid for the whole run.
std::span<const dialog_template> dialog_templates() {
    return templates;
}

} // namespace resources
