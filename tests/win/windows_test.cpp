/*
 * Exercises the window layer's calls directly: creating, showing, placing and destroying windows,
 * finding items, texts, list boxes, and reading bitmap sizes and module tables. The fixture
 * registers a small test module and creates its all_kinds dialog, which gives nine windows, the
 * dialog and its eight controls, before each test begins. Tests act through handles and check
 * three things: the return value, the record find_record gives, and the log and counters of
 * memory::screen. The last two tests need no window and so do without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "tests/win/test_module.hpp"

using namespace win;

namespace {

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        // Running out of input is an expected outcome here, so the handler does nothing and the
        // test can look at what GetMessage returns.
        screen.on_script_exhausted = [](const std::string&) {};
        instance = module.instance();
        dialog = CreateDialog(instance, test::all_kinds, HWND{}, nullptr);
    }

    // Looks the control up anew at each call, so the answer reflects the windows that exist at
    // that moment.
    HWND item(int id) const { return GetDlgItem(dialog, id); }

    memory::screen screen;
    // Has to stay alive while `instance` is in use, because the registered table refers to the
    // arrays and picture bytes held in this object.
    test::test_module module;
    HINSTANCE instance;
    HWND dialog;
};

TEST_F(Windows, CallsOnANullOrDestroyedHandleDoNothing) {
    // A second dialog is made and destroyed, while the fixture's own stays alive, so a call that
    // hit the wrong window would show up in the checks at the end.
    HWND gone_dialog = CreateDialog(instance, test::all_kinds, HWND{}, nullptr);
    HWND gone_list = GetDlgItem(gone_dialog, test::list);
    HWND gone_button = GetDlgItem(gone_dialog, test::go);
    ASSERT_EQ(DestroyWindow(gone_dialog), TRUE);
    // Taken after the destruction, whose own events are in the log by now; from here on the log
    // must not grow.
    std::size_t events = screen.log.size();

    struct row {
        const char* call;
        std::function<long long(HWND dialog, HWND control)> run;
        long long expected;
    };
    // These three hold recognisable values, so a failing call that writes to its output is
    // noticed. The rectangle and the buffer must come through unchanged, whereas DlgDirSelect must
    // empty the selection.
    RECT rect{1, 2, 3, 4};
    std::string selection = "stale";
    char buffer[16] = "unchanged";
    const row rows[] = {
        // call                 run                                                   expected
        {"DestroyWindow", [](HWND d, HWND) { return DestroyWindow(d); }, FALSE},
        {"ShowWindow", [](HWND d, HWND) { return ShowWindow(d, SW_SHOW); }, FALSE},
        {"IsWindowVisible", [](HWND d, HWND) { return IsWindowVisible(d); }, FALSE},
        {"SetWindowPos", [](HWND d, HWND) { return SetWindowPos(d, HWND{}, 1, 1, 1, 1, 0); },
         FALSE},
        {"GetWindowRect", [&](HWND d, HWND) { return GetWindowRect(d, &rect); }, FALSE},
        {"UpdateWindow", [](HWND d, HWND) { return UpdateWindow(d); }, FALSE},
        {"GetDlgItem", [](HWND d, HWND) { return GetDlgItem(d, test::go).value; }, 0},
        {"GetDlgItemText", [](HWND d, HWND) { return GetDlgItemText(d, test::edit, 50).size(); },
         0},
        {"SetDlgItemText", [](HWND d, HWND) { return SetDlgItemText(d, test::edit, "x"); }, FALSE},
        {"BM_SETCHECK", [](HWND, HWND c) { return SendMessage(c, BM_SETCHECK, 1, 0); }, 0},
        {"BM_GETCHECK", [](HWND, HWND c) { return SendMessage(c, BM_GETCHECK, 0, 0); }, 0},
        {"LB_ADDSTRING",
         [](HWND, HWND c) { return SendMessage(c, LB_ADDSTRING, 0, LPARAM("entry")); }, LB_ERR},
        {"LB_GETCOUNT", [](HWND, HWND c) { return SendMessage(c, LB_GETCOUNT, 0, 0); }, LB_ERR},
        {"LB_GETTEXT", [&](HWND, HWND c) { return SendMessage(c, LB_GETTEXT, 0, LPARAM(buffer)); },
         LB_ERR},
        {"GetWindowLong", [](HWND d, HWND) { return GetWindowLong(d, GWL_STYLE); }, 0},
        {"PostMessage", [](HWND d, HWND) { return PostMessage(d, WM_USER, 0, 0); }, FALSE},
        {"IsDialogMessage",
         [](HWND d, HWND c) {
             MSG msg{c, WM_LBUTTONUP, 0, 0};
             return IsDialogMessage(d, &msg);
         },
         FALSE},
        {"DlgDirList", [](HWND d, HWND) { return DlgDirList(d, "*", test::list, 0, 0); }, FALSE},
        {"DlgDirSelect",
         [&](HWND d, HWND) {
             DlgDirSelect(d, selection, test::list);
             return static_cast<long long>(selection.size());
         },
         0},
        {"find_record", [](HWND d, HWND) { return find_record(d) != nullptr; }, 0},
    };
    for (HWND d : {HWND{}, gone_dialog}) {
        // The list box messages are sent to a former button too, and the button messages to a
        // former list box. The failure value thus depends on the message alone: LB_ERR for the LB_
        // ones and 0 for the BM_ ones.
        for (HWND c : {HWND{}, gone_list, gone_button}) {
            for (const row& r : rows) {
                SCOPED_TRACE(std::string(r.call) + " dialog " + std::to_string(d.value) +
                             " control " + std::to_string(c.value));
                // Refilled before every call, because DlgDirSelect empties it and the next pass
                // would otherwise start with an empty string and prove nothing.
                selection = "stale";
                EXPECT_EQ(r.run(d, c), r.expected);
            }
        }
    }
    // Input for windows that are gone, and the user's changes to them, are ignored.
    for (HWND c : {HWND{}, gone_dialog, gone_list, gone_button}) {
        post_click(c);
        post_close(c);
        post_key(c, VK_RETURN);
        user_set_text(c, "x");
        user_select(c, 0);
        user_moved(c, RECT{0, 0, 5, 5});
    }
    // A destroyed parent is refused for controls and dialogs alike, unlike the null parent with
    // which the fixture creates its dialog.
    EXPECT_FALSE(CreateWindow("BUTTON", "x", WS_CHILD, 0, 0, 1, 1, gone_dialog, 1, instance));
    EXPECT_FALSE(CreateDialog(instance, test::all_kinds, gone_dialog, nullptr));
    EXPECT_EQ(all_windows().size(), 9u) << "only the fixture's dialog and its controls";
    EXPECT_EQ(RedrawWindow(gone_dialog, nullptr, nullptr, RDW_UPDATENOW), FALSE);
    EXPECT_EQ(screen.repaints, 0);
    EXPECT_EQ(rect, (RECT{1, 2, 3, 4}));
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(screen.log.size(), events) << "nothing reached the screen";
    MSG msg;
    // This comes last because it looks at the queue: any click, close or key accepted above would
    // be delivered here instead of -1.
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), -1) << "no input was queued";
}

TEST_F(Windows, DestroyingRemovesChildrenFirstAndHandlesAreNeverReused) {
    // Copied before the destruction, both to know how many events to expect and to compare with
    // the handles given out later.
    std::vector<HWND> before = all_windows();
    ASSERT_EQ(before.size(), 9u);
    ASSERT_EQ(DestroyWindow(dialog), TRUE);
    EXPECT_TRUE(all_windows().empty());
    std::vector<HWND> destroyed;
    for (const memory::window_event& e : screen.log)
        if (e.what == memory::window_event::destroyed) destroyed.push_back(e.hwnd);
    ASSERT_EQ(destroyed.size(), before.size());
    EXPECT_EQ(destroyed.back(), dialog) << "the dialog goes after its controls";

    // Even a reset must not start the handles over. The module is registered again, and each new
    // handle is looked for among the old ones, so a stale handle kept by a caller can never name a
    // new window.
    reset();
    HWND again = CreateDialog(module.instance(), test::all_kinds, HWND{}, nullptr);
    for (HWND fresh : all_windows()) {
        EXPECT_EQ(std::count(before.begin(), before.end(), fresh), 0);
    }
    EXPECT_TRUE(again);
}

TEST_F(Windows, VisibilityFollowsTheWindowAndItsParents) {
    HWND hidden = CreateDialog(instance, test::hidden, HWND{}, nullptr);
    HWND child =
        CreateWindow("BUTTON", "x", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, hidden, 1, instance);
    EXPECT_FALSE(IsWindowVisible(hidden)) << "a template without the visible style stays hidden";
    EXPECT_FALSE(IsWindowVisible(child));
    // The record holds the window's own flag, which is set, while IsWindowVisible also asks the
    // parents. The child is therefore unseen without being hidden itself.
    EXPECT_TRUE(find_record(child)->visible);

    // ShowWindow returns whether the window was visible before the call, not whether it worked:
    // FALSE here, then TRUE and FALSE for the two times the child is hidden.
    EXPECT_EQ(ShowWindow(hidden, SW_SHOWNORMAL), FALSE);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(ShowWindow(child, SW_HIDE), TRUE);
    EXPECT_EQ(ShowWindow(child, SW_HIDE), FALSE);
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_TRUE(IsWindowVisible(hidden));
    // With SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored, so this call only shows the
    // window.
    EXPECT_EQ(SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW),
              TRUE);
    EXPECT_TRUE(IsWindowVisible(child));
}

// Kept outside the test because init_proc is passed as a plain function pointer and cannot capture
// anything.
std::vector<UINT> seen;
// Starts as true, so the check for false can pass only if init_proc ran and found the dialog still
// hidden.
bool visible_at_init = true;

BOOL init_proc(HWND dialog, UINT message, WPARAM, LPARAM) {
    seen.push_back(message);
    if (message == WM_INITDIALOG) visible_at_init = IsWindowVisible(dialog);
    return TRUE;
}

TEST_F(Windows, ADialogGetsItsInitialisationBeforeItShows) {
    HWND shown = CreateDialog(instance, test::all_kinds, HWND{}, init_proc);
    // The message list also shows that creating and showing the dialog sends its procedure nothing
    // else.
    EXPECT_EQ(seen, std::vector<UINT>{WM_INITDIALOG});
    EXPECT_FALSE(visible_at_init);
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_FALSE(CreateDialog(instance, 12345, HWND{}, init_proc)) << "no such template";
    EXPECT_FALSE(CreateDialog(HINSTANCE{}, test::all_kinds, HWND{}, init_proc)) << "no module";
    // Still one message: both refused creations failed without calling the procedure.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Windows, PlacingAndMeasuring) {
    SetWindowPos(dialog, HWND_TOP, 100, 50, 300, 200, 0);
    HWND button =
        CreateWindow("BUTTON", "b", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, dialog, 7, instance);
    struct row {
        const char* what;
        HWND hwnd;
        int x, y, width, height;
        UINT flags;
        RECT expected; // GetWindowRect afterwards, in screen coordinates
    };
    // Each row starts from the place and size the one before it left. The ignored pair of values
    // is set to 1 so that using it by mistake would show: "move only" keeps 400 x 300 and ends at
    // 30 + 400 = 430 and 40 + 300 = 340.
    const row rows[] = {
        // what              window  x   y   w    h    flags        expected
        {"move and size", dialog, 10, 20, 400, 300, 0, {10, 20, 410, 320}},
        {"move only", dialog, 30, 40, 1, 1, SWP_NOSIZE, {30, 40, 430, 340}},
        {"size only", dialog, 1, 1, 200, 100, SWP_NOMOVE | SWP_NOZORDER, {30, 40, 230, 140}},
        {"neither", dialog, 1, 1, 1, 1, SWP_NOMOVE | SWP_NOSIZE, {30, 40, 230, 140}},
        {"child, in parent", button, 5, 6, 1, 1, SWP_NOSIZE, {35, 46, 65, 86}},
        {"child, negative place", button, -5, -6, 7, 8, 0, {25, 34, 32, 42}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(SetWindowPos(r.hwnd, HWND_TOP, r.x, r.y, r.width, r.height, r.flags), TRUE);
        RECT rect;
        EXPECT_EQ(GetWindowRect(r.hwnd, &rect), TRUE);
        EXPECT_EQ(rect, r.expected);
    }
    // GetWindowRect gave 25, 34 for the same button; only the answer is converted to screen
    // coordinates, not the record.
    EXPECT_EQ(find_record(button)->rect, (RECT{-5, -6, 2, 2})) << "kept in the parent's frame";
    EXPECT_EQ(GetWindowRect(dialog, nullptr), FALSE);
}

// The frame is the screen's: none without a window manager, the one it reports otherwise.
TEST_F(Windows, AClientAreaGrowsByTheScreensFrame) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE));
    EXPECT_EQ(style, find_record(dialog)->style);
    // An index other than GWL_STYLE gives 0 here.
    EXPECT_EQ(GetWindowLong(dialog, 0), 0);
    RECT rect{10, 20, 110, 70};
    EXPECT_EQ(AdjustWindowRect(&rect, style, FALSE), TRUE);
    EXPECT_EQ(rect, (RECT{10, 20, 110, 70}));
    // The order is left, top, right, bottom. Left and top are subtracted, 10 - 4 = 6 and 20 - 24 =
    // -4, and the other two added, 110 + 5 = 115 and 70 + 6 = 76. The call changes `rect` in
    // place, and it still has its first values because the frameless call left it alone.
    screen.frame = {4, 24, 5, 6};
    EXPECT_EQ(AdjustWindowRect(&rect, style, FALSE), TRUE);
    EXPECT_EQ(rect, (RECT{6, -4, 115, 76}));
    EXPECT_EQ(AdjustWindowRect(nullptr, style, FALSE), FALSE);
}

TEST_F(Windows, ControlsAreMadeOfTheKnownClassesOnly) {
    struct row {
        const char* asked;
        const char* kept; // null: refused
    };
    // Class names are matched without regard to case, but the record keeps the layer's own
    // spelling, so code that reads records can compare names exactly.
    const row rows[] = {
        {"BUTTON", "BUTTON"},       {"button", "BUTTON"},   {"STATIC", "STATIC"},
        {"Edit", "EDIT"},           {"LISTBOX", "LISTBOX"}, {"borbtn", "BorBtn"},
        {"BorStatic", "BorStatic"}, {"COMBOBOX", nullptr},  {"", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.asked);
        // All rows use the id 99 in one dialog, which is allowed; the checks therefore go by the
        // returned handle and not by the id.
        HWND made = CreateWindow(r.asked, "t", WS_CHILD, 1, 2, 3, 4, dialog, 99, instance);
        if (!r.kept) {
            EXPECT_FALSE(made);
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(find_record(made)->class_name, r.kept);
        EXPECT_EQ(find_record(made)->parent, dialog);
    }
}

TEST_F(Windows, ABitmapButtonShowsItsPictureAtThePicturesSize) {
    // A width and height of 0 ask for the picture's own size. The test picture is 33 x 20, so the
    // edges are 40 + 33 = 73 and 50 + 20 = 70, and WS_BORDER adds nothing.
    HWND arrow = CreateWindow("BorBtn", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 40, 50, 0, 0, dialog,
                              test::picture, instance);
    HWND bare = CreateWindow("BorBtn", "", WS_CHILD, 40, 50, 12, 13, dialog, 31, instance);
    EXPECT_EQ(find_record(arrow)->bitmap_id, 1000 + test::picture);
    EXPECT_EQ(find_record(arrow)->rect, (RECT{40, 50, 73, 70}));
    EXPECT_EQ(find_record(bare)->bitmap_id, 0) << "no picture 1031 in the module";
    EXPECT_EQ(find_record(bare)->rect, (RECT{40, 50, 52, 63}));
    const window_record* in_template = find_record(item(test::picture));
    EXPECT_EQ(in_template->bitmap_id, 1000 + test::picture);
    // The template's 4, 56, 40, 16 in dialog units become 6, 91, 60, 26 in pixels (56 * 13 / 8 =
    // 91), so the right and bottom edges are 66 and 117, well beyond the 33 x 20 picture.
    EXPECT_EQ(in_template->rect, (RECT{6, 91, 66, 117})) << "a template's size is kept";
}

// Template 987 gives two controls one id; the dialog's item is the first one still there.
TEST_F(Windows, ControlsSharingAnIdAreFoundInTheOrderTheyWereMade) {
    auto make = [&](HWND parent) {
        return CreateWindow("BUTTON", "", WS_CHILD, 0, 0, 1, 1, parent, 77, instance);
    };
    // Declarators in one statement are initialised from left to right, so the order of creation is
    // certain.
    HWND first = make(dialog), second = make(dialog), third = make(dialog);
    HWND grandchild = CreateWindow("BUTTON", "", WS_CHILD, 0, 0, 1, 1, first, 78, instance);
    HWND elsewhere = CreateDialog(instance, test::all_kinds, HWND{}, nullptr);
    HWND elsewhere_77 = make(elsewhere);
    EXPECT_EQ(GetDlgItem(dialog, 77), first);
    EXPECT_EQ(GetDlgItem(first, 78), grandchild);
    EXPECT_FALSE(GetDlgItem(dialog, 78)) << "only the dialog's own children are its items";
    EXPECT_EQ(GetDlgItem(elsewhere, 77), elsewhere_77);

    // Removing the middle one first leaves `first` as the answer. Once that goes too, the lookup
    // must skip to `third` and not return the handle already destroyed.
    DestroyWindow(second);
    EXPECT_EQ(GetDlgItem(dialog, 77), first);
    DestroyWindow(first);
    EXPECT_EQ(GetDlgItem(dialog, 77), third);
    DestroyWindow(third);
    EXPECT_FALSE(GetDlgItem(dialog, 77));
    HWND again = make(dialog);
    EXPECT_EQ(GetDlgItem(dialog, 77), again);
    // The other dialog has an item 77 of its own; destroying it must not disturb the lookup in
    // this one.
    DestroyWindow(elsewhere);
    EXPECT_EQ(GetDlgItem(dialog, 77), again);
    EXPECT_NE(find_record(item(test::go)), nullptr) << "the dialog's other items are untouched";
}

TEST_F(Windows, ItemTextIsCutToTheCapacity) {
    SetDlgItemText(dialog, test::edit, "abc\xA3");
    struct row {
        int capacity;
        const char* expected;
    };
    // The capacity counts the terminating NUL, as for a C buffer: 3 leaves room for "ab", and 5 is
    // just enough for the four characters. Zero and negative capacities give an empty text. The
    // byte above 0x7F counts as one character and comes back unchanged.
    const row rows[] = {{-1, ""}, {0, ""}, {1, ""}, {3, "ab"}, {5, "abc\xA3"}, {500, "abc\xA3"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.capacity);
        EXPECT_EQ(GetDlgItemText(dialog, test::edit, r.capacity), r.expected);
    }
    // Text entered by the user replaces the text set by the program, and is read back the same
    // way.
    user_set_text(item(test::edit), "typed by the user");
    EXPECT_EQ(GetDlgItemText(dialog, test::edit, 500), "typed by the user");
    EXPECT_EQ(SetDlgItemText(dialog, 4242, "x"), FALSE);
    EXPECT_EQ(GetDlgItemText(dialog, 4242, 500), "");
}

TEST_F(Windows, ListBoxMessages) {
    HWND list = item(test::list);
    // LB_ADDSTRING returns the index of the new entry. "zeta" stays at 0 when "alpha" is added, so
    // this list keeps the order of insertion and does not sort.
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, LPARAM("zeta")), 0);
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, LPARAM("alpha")), 1);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    // Both the length and the result of LB_GETTEXT leave out the terminating NUL, so a buffer for
    // "alpha" needs 6 bytes.
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 1, 0), 5);
    char text[8] = {};
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, 1, LPARAM(text)), 5);
    EXPECT_STREQ(text, "alpha");
    struct row {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Two entries make 0 and 1 the valid indexes, so 2 is the first one refused. Entry 1 is still
    // selected when the rows start, which lets the check after the loop see the effect of the
    // refused selection.
    const row refused[] = {
        {"select past the end", LB_SETCURSEL, 2, 0},
        {"length past the end", LB_GETTEXTLEN, 2, 0},
        {"text past the end", LB_GETTEXT, 5, LPARAM(text)},
        {"text without a buffer", LB_GETTEXT, 0, 0},
        {"add nothing", LB_ADDSTRING, 0, 0},
    };
    for (const row& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(SendMessage(list, r.message, r.wParam, r.lParam), LB_ERR);
    }
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR) << "a refused selection clears it";
    EXPECT_EQ(SendMessage(item(test::go), LB_GETCOUNT, 0, 0), LB_ERR) << "not a list box";
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

TEST(BitmapSize, ReadsTheHeadersOfBothForms) {
    std::vector<std::uint8_t> info = test::make_bmp(500, 161);
    std::vector<std::uint8_t> top_down = test::make_bmp(20, 33);
    // The height is a 32-bit little-endian value at offset 22. Its low byte is set here and the
    // three above it are filled with 0xFF to extend the sign; the expected height is the positive
    // 33.
    top_down[22] = static_cast<std::uint8_t>(-33); // height -33: rows stored from the top
    top_down[23] = top_down[24] = top_down[25] = 0xFF;
    // The older form is a 14-byte file header and a 12-byte info header, 26 bytes in all, with
    // width and height as 16-bit values at offsets 18 and 20.
    std::vector<std::uint8_t> core(26, 0);
    core[0] = 'B';
    core[1] = 'M';
    core[14] = 12;
    core[18] = 33;
    core[20] = 20;
    std::vector<std::uint8_t> not_bmp = info;
    not_bmp[0] = 'X';
    // Thirty bytes still include the width and height, which end at offset 26, but not the whole
    // 40-byte header. The size must be 0 x 0 all the same.
    std::vector<std::uint8_t> cut(info.begin(), info.begin() + 30);
    // This height has no positive counterpart in 32 bits, so it cannot be turned round like -33
    // and is reported as 0 x 0.
    std::vector<std::uint8_t> huge = info;
    huge[22] = 0x00;
    huge[23] = huge[24] = 0x00;
    huge[25] = 0x80; // height -2^31
    struct row {
        const char* what;
        // A reference, so the vectors above must outlive the rows.
        const std::vector<std::uint8_t>& bytes;
        int width, height;
    };
    const row rows[] = {
        {"40-byte header", info, 500, 161}, {"top row first", top_down, 20, 33},
        {"12-byte header", core, 33, 20},   {"not a BMP file", not_bmp, 0, 0},
        {"cut short", cut, 0, 0},           {"absurd height", huge, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bitmap_size size = BitmapSize(bitmap_resource{1, r.bytes});
        EXPECT_EQ(size.width, r.width);
        EXPECT_EQ(size.height, r.height);
    }
}

TEST(RegisterModule, TheSameTableGivesTheSameHandle) {
    reset();
    // The two modules have equal contents, so the different handles show that a table is
    // recognised by its identity and not by what it holds.
    test::test_module one, two;
    EXPECT_EQ(one.instance(), one.instance());
    EXPECT_NE(one.instance(), two.instance());
    EXPECT_NE(FindDialogTemplate(one.instance(), test::all_kinds), nullptr);
    EXPECT_EQ(FindDialogTemplate(one.instance(), 4242), nullptr);
    // Comparing the data pointers shows that the registered bitmap refers to the module's own
    // bytes and is not a copy of them.
    EXPECT_EQ(FindBitmap(one.instance(), 1000 + test::picture)->bmp.data(), one.arrow.data());
    EXPECT_EQ(FindBitmap(HINSTANCE{}, 1000 + test::picture), nullptr);
}

} // namespace
