/*
 * Creates the program's own dialogs from its resource tables and compares the resulting window
 * records with fixed expectations for classes, texts, pixel rectangles, styles and fonts. The
 * module is registered before each test, and the handle this gives is what CreateDialog uses to
 * find a template by its number. Results are read back through memory::screen by dialog and
 * control id, or through find_record where a handle is at hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"

using namespace win;

namespace {

class Templates : public ::testing::Test {
  protected:
    // Must run before any CreateDialog call in a test, since `instance` has no value until then.
    void SetUp() override { instance = RegisterModule(resources::program_resources()); }
    memory::screen screen;
    HINSTANCE instance;
};

// Places and sizes in pixels as the dialogs show them, each converted on its own from dialog
// units: x * 6 / 4 and y * 13 / 8, rounded down.
TEST_F(Templates, FileChoiceAndNewFileDialogsInPixels) {
    struct row {
        int dialog;
        int control; // 0: the dialog itself
        const char* class_name;
        const char* text;
        RECT rect;
    };
    const row rows[] = {
        // dialog control class            text                            rect
        {3, 0, "BorDlg_Gray", "Select Keyboard to Open..", {229, 134, 353, 382}},
        {3, 101, "BUTTON", "Open", {6, 196, 60, 236}},
        {3, 103, "BUTTON", "New", {64, 196, 118, 236}},
        {4, 0, "BorDlg_Gray", "Save File", {243, 165, 390, 260}},
        {4, -1, "STATIC", "Enter the name of the file:", {9, 14, 145, 31}},
        {4, 101, "EDIT", ".KMF", {10, 39, 137, 60}},
        {4, 102, "BUTTON", "Save", {9, 65, 139, 87}},
    };
    // Both dialogs exist before the first row is checked, so the window count after the loop
    // covers the two together: three windows for dialog 3 and four for dialog 4.
    for (int id : {3, 4}) ASSERT_TRUE(CreateDialog(instance, id, HWND{}, nullptr));
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dialog) + "/" + std::to_string(r.control));
        const window_record* w = screen.control(r.dialog, r.control);
        // A missing control ends the test here, before the lines below read through the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->class_name, r.class_name);
        EXPECT_EQ(w->text, r.text);
        EXPECT_EQ(w->rect, r.rect);
        EXPECT_TRUE(screen.visible(r.dialog, r.control)) << "a modeless dialog shows by itself";
    }
    EXPECT_EQ(all_windows().size(), 7u) << "the list box of 3 is made at run time";
    const window_record* save = screen.control(4, 0);
    EXPECT_EQ(save->font_name, "MS Sans Serif");
    EXPECT_EQ(save->font_points, 8);
    // Masking first means that all four styles must be set, while other bits of the template's
    // style are left open.
    EXPECT_EQ(save->style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    EXPECT_EQ(screen.control(4, 101)->style & WS_BORDER, WS_BORDER);
}

// A template gives the client area; this screen draws no frame, so the record holds it as
// it is. A control made later that reaches past it widens a dialog still laid out from its
// template (the file list of 3 is 128 pixels wide there, the dialog 124); one the program
// placed by its frame keeps its size.
TEST_F(Templates, ControlsMadeLaterFitTheirTemplateDialog) {
    HWND choice = CreateDialog(instance, 3, HWND{}, nullptr);
    HWND keyboard = CreateDialog(instance, 2, HWND{}, nullptr);
    ASSERT_TRUE(choice && keyboard);
    EXPECT_TRUE(find_record(choice)->rect_is_client);
    // Placing the window explicitly is what turns `rect_is_client` off; the same list box is then
    // added to both dialogs to show the difference.
    SetWindowPos(keyboard, HWND_TOP, 40, 40, 100, 80, 0);
    EXPECT_FALSE(find_record(keyboard)->rect_is_client) << "placed by its frame";
    for (HWND dialog : {choice, keyboard})
        ASSERT_TRUE(CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 23, 10, 105,
                                 180, dialog, 102, instance));
    // The list ends at 23 + 105 = 128, past the width of 124, so the right edge moves from 353 to
    // 357. Its lower end, 10 + 180 = 190, is within the height of 248, so the bottom stays at 382.
    EXPECT_EQ(find_record(choice)->rect, (RECT{229, 134, 229 + 128, 382}));
    // The same list reaches past this 100 x 80 window both ways, yet neither edge moves.
    EXPECT_EQ(find_record(keyboard)->rect, (RECT{40, 40, 140, 120}));
}

TEST_F(Templates, KeyboardLoadingAndSplashWindows) {
    for (int id : {1, 2, 987}) ASSERT_TRUE(CreateDialog(instance, id, HWND{}, nullptr));
    const window_record* keyboard = screen.control(2, 0);
    EXPECT_EQ(keyboard->text, "Quillomar Virtual Keyboard - Tarnwick Edition");
    const DWORD sizing =
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    EXPECT_EQ(keyboard->style & sizing, sizing);

    const window_record* loading = screen.control(1, 0);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing the masked value with
    // WS_BORDER therefore also demands that the second bit is off.
    EXPECT_EQ(loading->style & WS_CAPTION, WS_BORDER) << "a border without a caption bar";
    EXPECT_EQ(loading->font_points, 24);
    EXPECT_EQ(loading->rect, (RECT{57, 73, 178, 105}));
    EXPECT_EQ(screen.text(1, -1), "Loading Key Config...");

    const window_record* splash = screen.control(987, 0);
    EXPECT_EQ(splash->text, "");
    EXPECT_EQ(splash->style & WS_CAPTION, 0u);
    EXPECT_EQ(splash->rect, (RECT{129, 133, 559, 331}));
    std::vector<const window_record*> elevens;
    // Both controls of this dialog have the id 11, so a lookup by id cannot tell them apart. They
    // are collected by parent instead, and the checks below rely on all_windows giving them in a
    // fixed order, the bitmap button first.
    for (HWND hwnd : all_windows()) {
        const window_record* r = find_record(hwnd);
        if (r->parent == splash->hwnd) elevens.push_back(r);
    }
    ASSERT_EQ(elevens.size(), 2u);
    EXPECT_EQ(elevens[0]->class_name, "BorBtn");
    EXPECT_EQ(elevens[0]->id, 11);
    EXPECT_EQ(elevens[0]->text, "Button");
    EXPECT_EQ(elevens[0]->style & BBS_BITMAP, BBS_BITMAP);
    // A bitmap button's picture number is its control id plus 1000, here 1000 + 11.
    EXPECT_EQ(elevens[0]->bitmap_id, 1011) << "the logo";
    EXPECT_EQ(elevens[0]->rect, (RECT{0, 0, 429, 160}));
    EXPECT_EQ(elevens[1]->class_name, "BUTTON");
    EXPECT_EQ(elevens[1]->id, 11);
    EXPECT_EQ(elevens[1]->text, "OK");
    EXPECT_EQ(elevens[1]->rect, (RECT{0, 164, 430, 199}));
}

} // namespace
