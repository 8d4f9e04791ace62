/*
 * Follows messages from the queue through the dialog manager to a dialog procedure. A recording
 * procedure appends what it receives to a shared list, which the tests compare with the exact
 * calls expected. Input is posted first and has no effect on that list until GetMessage takes it
 * out and IsDialogMessage handles it. Most of this runs without a driver, so an empty queue ends
 * the wait instead of blocking.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "tests/win/test_module.hpp"

using namespace win;

namespace {

// One call of the dialog procedure. The defaulted comparison covers all four fields, so comparing
// two vectors also checks order and count.
struct call {
    HWND dialog;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    friend bool operator==(const call&, const call&) = default;
};

// Shared by every dialog that uses recording_proc, hence cleared again whenever a test creates
// another one.
std::vector<call> calls;

// Returning TRUE marks the message as handled by the procedure.
BOOL recording_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    calls.push_back({dialog, message, wParam, lParam});
    return TRUE;
}

// Packs a command's wParam: id in the low word, notification code in the high word. BN_CLICKED is
// 0, so for id 101 the result is simply 101.
WPARAM clicked(int id) {
    return static_cast<WPARAM>(id) | static_cast<WPARAM>(BN_CLICKED) << 16;
}

class Messages : public ::testing::Test {
  public:
    // The list is cleared a second time because creating the dialog may already call the
    // procedure, and those calls are not part of a test.
    void SetUp() override {
        install_driver(nullptr);
        reset();
        calls.clear();
        dialog = CreateDialog(module.instance(), test::all_kinds, HWND{}, recording_proc);
        calls.clear();
    }
    void TearDown() override { reset(); }

    HWND item(int id) const { return GetDlgItem(dialog, id); }

    // Takes every queued message and gives it to the dialog manager for `dialog`; without a
    // driver GetMessage says so once the queue is empty.
    void pump() {
        // The comparison with TRUE matters: GetMessage gives -1 when no input can come, and a
        // plain truth test would take that as a message and loop forever.
        MSG msg;
        while (GetMessage(&msg, HWND{}, 0, 0) == TRUE) IsDialogMessage(dialog, &msg);
    }

    test::test_module module;
    HWND dialog;
};

TEST_F(Messages, UserInputReachesTheDialogProcedureAsCommands) {
    enum input { click, close, key };
    struct row {
        const char* what;
        int target; // control id, 0 for the dialog
        input given;
        WPARAM virtual_key;
        UINT message;     // what the procedure gets; 0 for nothing
        int command;      // the command's id
        bool from_button; // lParam names the pressed button (else 0)
    };
    // Enter on a push button presses that button and names it in lParam; on an edit field, a radio
    // button or the dialog itself it becomes IDOK with lParam 0. Esc gives IDCANCEL even when a
    // push button has the focus. Rows with message 0 expect no call at all.
    const row rows[] = {
        // what                     target         given  key         message     command  button
        {"click on a push button", test::go, click, 0, WM_COMMAND, test::go, true},
        {"click on a bitmap button", test::picture, click, 0, WM_COMMAND, test::picture, true},
        {"click on a radio button", test::radio_b, click, 0, WM_COMMAND, test::radio_b, true},
        {"click on a static text", test::label, click, 0, 0, 0, false},
        {"click on an edit field", test::edit, click, 0, 0, 0, false},
        {"close box", 0, close, 0, WM_CLOSE, 0, false},
        {"Enter on the dialog", 0, key, VK_RETURN, WM_COMMAND, IDOK, false},
        {"Enter on a push button", test::go, key, VK_RETURN, WM_COMMAND, test::go, true},
        {"Enter on the default button", test::fallback, key, VK_RETURN, WM_COMMAND, test::fallback,
         true},
        {"Enter on an edit field", test::edit, key, VK_RETURN, WM_COMMAND, IDOK, false},
        {"Enter on a radio button", test::radio_a, key, VK_RETURN, WM_COMMAND, IDOK, false},
        {"Esc on a push button", test::go, key, VK_ESCAPE, WM_COMMAND, IDCANCEL, false},
        {"Esc on the dialog", 0, key, VK_ESCAPE, WM_COMMAND, IDCANCEL, false},
        {"Space on a push button", test::fallback, key, VK_SPACE, WM_COMMAND, test::fallback, true},
        {"Space on the dialog", 0, key, VK_SPACE, 0, 0, false},
        {"Tab on a push button", test::go, key, VK_TAB, 0, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        calls.clear();
        HWND target = r.target ? item(r.target) : dialog;
        if (r.given == click) post_click(target);
        if (r.given == close) post_close(target);
        if (r.given == key) post_key(target, r.virtual_key);
        pump();
        // Stays empty for message 0. "Enter on an edit field" yields one WM_COMMAND with IDOK and
        // lParam 0, while "Enter on a push button" carries the button's handle there.
        std::vector<call> expected;
        if (r.message == WM_CLOSE) expected.push_back({dialog, WM_CLOSE, 0, 0});
        if (r.message == WM_COMMAND)
            expected.push_back(
                {dialog, WM_COMMAND, clicked(r.command), r.from_button ? LPARAM(target.value) : 0});
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(Messages, TheProgramsOwnMessagesReachTheProcedureUnchanged) {
    PostMessage(dialog, WM_USER + 1, 5, 6);
    PostMessage(item(test::go), WM_USER + 2, 7, 8); // a control has no procedure of its own
    pump();
    EXPECT_EQ(calls, (std::vector<call>{{dialog, WM_USER + 1, 5, 6}}));
}

TEST_F(Messages, AMessageOfAnotherWindowIsNotTaken) {
    HWND other = CreateDialog(module.instance(), test::all_kinds, HWND{}, recording_proc);
    calls.clear();
    // The message is taken from the queue once and offered twice. The wrong dialog must refuse it
    // without calling the procedure, so that the right one can still handle it.
    post_click(GetDlgItem(other, test::go));
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), TRUE);
    EXPECT_EQ(IsDialogMessage(dialog, &msg), FALSE);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(IsDialogMessage(other, &msg), TRUE);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Messages, PressingARadioButtonClearsTheOthersOfItsDialogOnly) {
    HWND other = CreateDialog(module.instance(), test::all_kinds, HWND{}, recording_proc);
    // The same id exists in both dialogs, so only the parent tells the two radio buttons apart.
    // This one is checked by message, without a click, and must stay checked.
    SendMessage(GetDlgItem(other, test::radio_a), BM_SETCHECK, BST_CHECKED, 0);
    post_click(item(test::radio_a));
    pump();
    post_click(item(test::radio_b));
    pump();
    EXPECT_EQ(SendMessage(item(test::radio_a), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(item(test::radio_b), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(GetDlgItem(other, test::radio_a), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Messages, QueueKeepsOrderAcrossWindows) {
    HWND other = CreateDialog(module.instance(), test::all_kinds, HWND{}, recording_proc);
    PostMessage(dialog, WM_USER + 1, 1, 0);
    PostMessage(other, WM_USER + 1, 2, 0);
    PostMessage(dialog, WM_USER + 1, 3, 0);
    // wParam numbers the posts. One queue serves both dialogs, giving 1, 2, 3; a queue sorted by
    // window would give 1, 3, 2.
    std::vector<std::pair<HWND, WPARAM>> order;
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), TRUE);
        order.emplace_back(msg.hwnd, msg.wParam);
    }
    EXPECT_EQ(order, (std::vector<std::pair<HWND, WPARAM>>{{dialog, 1}, {other, 2}, {dialog, 3}}));
}

TEST(GetMessage, WithoutADriverReportsThatNoInputCanCome) {
    install_driver(nullptr);
    reset();
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), -1);
}

TEST(GetMessage, AnExhaustedScriptEndsTheWaitNamingTheDialog) {
    memory::screen screen;
    std::vector<std::string> reports;
    // Collects the report, so the test can check that one exhausted wait produces exactly one,
    // naming the dialog by template id and caption.
    screen.on_script_exhausted = [&](const std::string& message) { reports.push_back(message); };
    test::test_module module;
    CreateDialog(module.instance(), test::all_kinds, HWND{}, nullptr);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), -1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("dialog 10 \"All kinds\""), std::string::npos) << reports[0];
}

TEST(PostMessage, ToADeadWindowIsRefused) {
    reset();
    test::test_module module;
    HWND dialog = CreateDialog(module.instance(), test::all_kinds, HWND{}, nullptr);
    // The variable keeps its non-null value after this, so the dead handle and the null handle
    // below are two separate cases.
    DestroyWindow(dialog);
    EXPECT_EQ(PostMessage(dialog, WM_USER, 0, 0), FALSE);
    EXPECT_EQ(PostMessage(HWND{}, WM_USER, 0, 0), FALSE);
    // Nothing is returned to the test here; the -1 from GetMessage shows that the click was
    // dropped.
    post_click(dialog);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), -1) << "nothing was queued";
}

} // namespace
