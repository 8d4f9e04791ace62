/*
 * Checks the in-memory screen that stands in for a user and a display. A test queues steps in the
 * screen's script, and they are carried out while the program waits in GetMessage or in a message
 * box. Commands caused by the steps are gathered in one shared list, and complaints about a script
 * that ran out or could not go on arrive through a callback. Further tests compare the screen's
 * log of window events and check what remains once the screen is destroyed.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "tests/win/test_module.hpp"

using namespace win;
using memory::window_event;

namespace {

std::vector<int> commands; // WM_COMMAND ids, 3000 for WM_CLOSE

// The mask drops the notification code from the high word and leaves the control's id. Closing is
// stored in the same list, so its order relative to the commands can be checked.
BOOL recording_proc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) commands.push_back(static_cast<int>(wParam & 0xFFFF));
    if (message == WM_CLOSE) commands.push_back(3000);
    return TRUE;
}

class Screen : public ::testing::Test {
  protected:
    // The callback is installed before the dialog exists, and from then on an exhausted or failed
    // script ends up in `reports`.
    void SetUp() override {
        commands.clear();
        screen.on_script_exhausted = [this](const std::string& m) { reports.push_back(m); };
        dialog = CreateDialog(module.instance(), test::all_kinds, HWND{}, recording_proc);
    }

    // The program's side: a loop for the dialog until no input can come.
    void run() {
        // Ends on the -1 that GetMessage gives when the script has no more input; testing for
        // nonzero would not stop there.
        MSG msg;
        while (GetMessage(&msg, HWND{}, 0, 0) == TRUE) IsDialogMessage(dialog, &msg);
    }

    memory::screen screen;
    test::test_module module;
    HWND dialog;
    std::vector<std::string> reports;
};

TEST_F(Screen, TheUsersStepsArePerformedWhileTheProgramWaits) {
    SendMessage(GetDlgItem(dialog, test::list), LB_ADDSTRING, 0, LPARAM("a"));
    SendMessage(GetDlgItem(dialog, test::list), LB_ADDSTRING, 0, LPARAM("b"));
    std::vector<std::string> seen;
    // This only queues the steps; they start when run() first waits for a message.
    screen.user.type(test::all_kinds, test::edit, "hello")
        .pick(test::all_kinds, test::list, "b")
        .click(test::all_kinds, test::go)
        .then([&](memory::screen& s) {
            // By now the text is typed and entry "b", index 1, is selected. Typing and picking
            // sent no command, so the count of 1 is the click alone.
            seen.push_back(GetDlgItemText(s.dialog(test::all_kinds), test::edit, 100));
            seen.push_back(std::to_string(s.control(test::all_kinds, test::list)->selection));
            seen.push_back(std::to_string(commands.size()));
        })
        .move_window(test::all_kinds, RECT{5, 6, 305, 206})
        .press_enter(test::all_kinds, test::fallback)
        .press_enter(test::all_kinds)
        .press_escape(test::all_kinds)
        .pick_none(test::all_kinds, test::list)
        .close(test::all_kinds);
    run();
    // In script order: the click, Enter on the button `fallback`, Enter on the dialog as IDOK, Esc
    // as IDCANCEL, and the close as 3000. Moving the window and clearing the selection add
    // nothing.
    EXPECT_EQ(commands, (std::vector<int>{test::go, test::fallback, IDOK, IDCANCEL, 3000}));
    EXPECT_EQ(seen, (std::vector<std::string>{"hello", "1", "1"}))
        << "a check runs when the program next waits, after the click was handled";
    EXPECT_EQ(screen.control(test::all_kinds, test::list)->selection, -1);
    RECT frame;
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame, (RECT{5, 6, 305, 206}));
    ASSERT_EQ(reports.size(), 1u) << "the script ran out at the last wait";
    EXPECT_NE(reports[0].find("dialog 10 \"All kinds\""), std::string::npos) << reports[0];
    EXPECT_TRUE(screen.user.empty());
}

TEST_F(Screen, AStepThatCannotBeDoneIsReportedAndEndsTheInput) {
    // Hiding this button and creating a disabled one sets up the first two rows. Both are real
    // controls, so those steps fail because of their state and not for want of a target.
    ShowWindow(GetDlgItem(dialog, test::go), SW_HIDE);
    HWND disabled = CreateWindow("BUTTON", "off", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 9, 9,
                                 dialog, 55, HINSTANCE{});
    ASSERT_TRUE(disabled);
    struct row {
        const char* what;
        std::function<void(memory::script&)> steps;
        const char* reported;
    };
    const row rows[] = {
        // what                 steps                                              reported
        {"hidden button", [](memory::script& s) { s.click(test::all_kinds, test::go); },
         "cannot click control 101 of dialog 10"},
        {"disabled button", [](memory::script& s) { s.click(test::all_kinds, 55); },
         "cannot click control 55 of dialog 10"},
        {"no such dialog", [](memory::script& s) { s.close(77); }, "cannot close dialog 77"},
        {"no such control", [](memory::script& s) { s.type(test::all_kinds, 999, "x"); },
         "cannot type \"x\" into control 999"},
        {"no such entry", [](memory::script& s) { s.pick(test::all_kinds, test::list, "zz"); },
         "no such entry"},
        {"answer without a box", [](memory::script& s) { s.answer(IDOK); },
         "answers a message box that was not shown"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reports.clear();
        commands.clear();
        // A failed row leaves steps behind, so each row starts with a new script.
        screen.user = memory::script{};
        r.steps(screen.user);
        r.steps(screen.user); // a second step is never reached
        run();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(r.reported), std::string::npos) << reports[0];
        // The failed step must not reach the dialog procedure, and the script must still hold
        // input, which shows that it stopped at the failure.
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(screen.user.empty());
    }
}

TEST_F(Screen, AMessageBoxTakesTheNextAnswerAfterThePendingChecks) {
    std::size_t boxes_seen_by_check = 0;
    // The check is queued before the answer and runs inside MessageBox. It sees a count of 1
    // because the box is recorded before it is answered.
    screen.user.then([&](memory::screen& s) { boxes_seen_by_check = s.message_boxes.size(); })
        .answer(IDYES);
    EXPECT_EQ(
        MessageBox(dialog, "Save new button configuration?", "Save", MB_YESNO | MB_ICONQUESTION),
        IDYES);
    EXPECT_EQ(boxes_seen_by_check, 1u) << "the check ran while the box was up";

    struct row {
        UINT style;
        int answer;
    };
    // The script is empty by now, so each box reports that, quoting its text, and falls back on an
    // answer of its own: IDNO for yes/no, IDOK for a lone OK.
    for (const row& r : {row{MB_YESNO | MB_ICONQUESTION, IDNO}, row{MB_OK, IDOK}}) {
        SCOPED_TRACE(r.style);
        reports.clear();
        EXPECT_EQ(MessageBox(HWND{}, "Please select a file", "Error", r.style), r.answer);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("\"Please select a file\""), std::string::npos) << reports[0];
    }
    // One answered box and two unanswered ones: boxes without a scripted answer are recorded too,
    // with the answer they fell back on.
    ASSERT_EQ(screen.message_boxes.size(), 3u);
    const memory::message_box_record& first = screen.message_boxes[0];
    EXPECT_EQ(first.owner, dialog);
    EXPECT_EQ(first.text, "Save new button configuration?");
    EXPECT_EQ(first.caption, "Save");
    EXPECT_EQ(first.style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(first.answer, IDYES);
    EXPECT_EQ(screen.message_boxes[1].answer, IDNO);
}

TEST(ScreenLog, RecordsWhatWasOnScreenAndWhen) {
    memory::screen screen;
    test::test_module module;
    HWND dialog = CreateDialog(module.instance(), test::hidden, HWND{}, nullptr);
    // Position 1, 2 and size 3 by 4 become the rect {1, 2, 4, 6} in the log, which stores edges
    // and not sizes.
    HWND button =
        CreateWindow("BUTTON", "b", WS_CHILD | WS_VISIBLE, 1, 2, 3, 4, dialog, 9, HINSTANCE{});
    ShowWindow(dialog, SW_SHOW);
    // SWP_NOSIZE makes the zero sizes ignored, so the 3 by 4 button ends at {10, 20, 13, 24}.
    SetWindowPos(button, HWND_TOP, 10, 20, 0, 0, SWP_NOSIZE);
    SetWindowPos(button, HWND_TOP, 10, 20, 0, 0, SWP_NOSIZE); // no change, no event
    SetDlgItemText(dialog, 9, "new");
    // With no window given, the repaint is logged with a null handle and empty fields, unlike the
    // one for the dialog that follows.
    RedrawWindow(HWND{}, nullptr, nullptr, RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
    UpdateWindow(dialog);
    ShowWindow(dialog, SW_HIDE);
    DestroyWindow(dialog);

    // A dialog has its template's number in both id fields; a control has its own id and the
    // template id of its dialog.
    struct row {
        window_event::kind what;
        HWND hwnd;
        int id, template_id;
        bool visible;
        RECT rect;
        const char* text;
    };
    // Each entry holds the state at its moment: the button reads "b" when moved and "new" after
    // the text change. Destroying the dialog logs the child first, and the button still counts as
    // visible there although its parent was hidden, since the flag is its own.
    const row expected[] = {
        // what                  window  id  template      visible rect              text
        {window_event::created,
         dialog,
         test::hidden,
         test::hidden,
         false,
         {0, 0, 60, 65},
         "Hidden"},
        {window_event::created, button, 9, test::hidden, true, {1, 2, 4, 6}, "b"},
        {window_event::shown, dialog, test::hidden, test::hidden, true, {0, 0, 60, 65}, "Hidden"},
        {window_event::moved, button, 9, test::hidden, true, {10, 20, 13, 24}, "b"},
        {window_event::text_changed, button, 9, test::hidden, true, {10, 20, 13, 24}, "new"},
        {window_event::repainted, HWND{}, 0, 0, false, {}, ""},
        {window_event::repainted,
         dialog,
         test::hidden,
         test::hidden,
         true,
         {0, 0, 60, 65},
         "Hidden"},
        {window_event::hidden, dialog, test::hidden, test::hidden, false, {0, 0, 60, 65}, "Hidden"},
        {window_event::destroyed, button, 9, test::hidden, true, {10, 20, 13, 24}, "new"},
        {window_event::destroyed,
         dialog,
         test::hidden,
         test::hidden,
         false,
         {0, 0, 60, 65},
         "Hidden"},
    };
    // Stops the test on a different count, as the loop below indexes `expected` by the log's size.
    ASSERT_EQ(screen.log.size(), std::size(expected));
    for (std::size_t i = 0; i < screen.log.size(); ++i) {
        SCOPED_TRACE(i);
        const window_event& e = screen.log[i];
        EXPECT_EQ(e.what, expected[i].what);
        EXPECT_EQ(e.hwnd, expected[i].hwnd);
        EXPECT_EQ(e.id, expected[i].id);
        EXPECT_EQ(e.template_id, expected[i].template_id);
        EXPECT_EQ(e.visible, expected[i].visible);
        EXPECT_EQ(e.rect, expected[i].rect);
        EXPECT_EQ(e.text, expected[i].text);
    }
    EXPECT_EQ(screen.repaints, 2);
}

TEST(ScreenLifetime, AGoneScreenLeavesNoDriverAndNoWindows) {
    // Declared outside the block so that the module outlives the screen, leaving the screen's end
    // as the only change.
    test::test_module module;
    {
        memory::screen screen;
        CreateDialog(module.instance(), test::all_kinds, HWND{}, nullptr);
        // Without a window here, the empty list after the block would prove nothing.
        ASSERT_FALSE(all_windows().empty());
    }
    EXPECT_TRUE(all_windows().empty());
    MSG msg;
    // With the screen gone, both calls behave as they do with no driver installed: no input can
    // come, and a yes/no box answers IDNO.
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), -1);
    EXPECT_EQ(MessageBox(HWND{}, "t", "c", MB_YESNO), IDNO);
}

} // namespace
