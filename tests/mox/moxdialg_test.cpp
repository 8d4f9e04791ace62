/*
 * Runs dialogs against a simulated screen with scripted user input and checks which hooks are
 * called, in what order and with what codes; a smaller group checks copying text to the clipboard.
 * A run creates the dialog from its template, calls the constructor hook, hands each command to
 * window_keycode_modules until that returns 0 or the close box is used, and returns the destructor
 * hook's result. Hooks and window handles sit in one global runner state, which both fixtures
 * reset before each test. The input has to be scripted before the run starts, because the call
 * returns only when the dialog has ended.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "mox/moxdialg.hpp"
#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"

using namespace win;

namespace {

// file_choice and new_file are template numbers, while the button constants are control ids within
// those templates.
constexpr int file_choice = 3, open_button = 101, new_button = 103;
constexpr int new_file = 4, save_button = 102;

// One recorded call of a hook. Comparing whole lists of these checks order, number and arguments
// at once; code stays 0 for the constructor and destructor hooks, which are not given one.
struct hook_call {
    std::string hook;
    int winid = 0;
    int code = 0;
    friend bool operator==(const hook_call&, const hook_call&) = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows readable calls and
// not raw bytes.
std::ostream& operator<<(std::ostream& out, const hook_call& c) {
    return out << c.hook << "(" << c.winid << ", " << c.code << ")";
}

// Global because recording_proc is a plain function and cannot capture a fixture.
std::vector<UINT> other_dialog_got;

BOOL recording_proc(HWND, UINT message, WPARAM, LPARAM) {
    other_dialog_got.push_back(message);
    return TRUE;
}

class Runner : public ::testing::Test {
  protected:
    void SetUp() override {
        // Collects the message given when a dialog still waits after the script has run out. Tests
        // that expect the dialog to end by itself check that reports stays empty.
        screen.on_script_exhausted = [this](const std::string& message) {
            reports.push_back(message);
        };
        // The state outlives a test, so it is replaced first; setting hInst2 or a hook before this
        // line would be undone by it.
        mox::runner() = mox::runner_state{};
        mox::runner_state& r = mox::runner();
        r.hInst2 = RegisterModule(resources::program_resources());
        // The hooks capture this fixture and are valid for the running test only; the next SetUp
        // replaces them.
        r.constructor = [this](std::int16_t winid) {
            calls.push_back({"constructor", winid, 0});
            return 1;
        };
        r.window_keycode_modules = [this](std::int16_t winid, std::int16_t code) {
            calls.push_back({"keycode", winid, code});
            return code == end_on ? 0 : 1;
        };
        r.destructor = [this](std::int16_t mbid) {
            calls.push_back({"destructor", mbid, 0});
            // 7 differs from the -1 of a failed creation and from the 0 of an empty hook, so a 7
            // returned by the runner must have come from here.
            return 7;
        };
    }

    memory::screen screen;
    std::vector<std::string> reports;
    std::vector<hook_call> calls;
    // The default matches no command used in these tests, so a dialog runs on until its close box
    // unless a test sets this.
    int end_on = -1; // the command for which window_keycode_modules returns 0
};

TEST_F(Runner, ButtonPressesReachTheHookAsTheirIdsUntilTheCloseBox) {
    bool shown_while_waiting = false;
    // Visibility is sampled from within the script, while the runner waits for input; a check
    // after the run would not show that the dialog was visible by then.
    screen.user.then([&](memory::screen& s) { shown_while_waiting = s.visible(file_choice, 0); })
        .click(file_choice, open_button)
        .click(file_choice, new_button)
        .close(file_choice);
    EXPECT_EQ(mox::MoxDialog(file_choice), 7);
    EXPECT_TRUE(shown_while_waiting);
    EXPECT_EQ(calls, (std::vector<hook_call>{{"constructor", file_choice, 0},
                                             {"keycode", file_choice, open_button},
                                             {"keycode", file_choice, new_button},
                                             {"destructor", file_choice, 0}}));
    EXPECT_TRUE(reports.empty());
    // The handle is kept twice, as the current dialog and in the slot of its template number, and
    // both must be this window.
    EXPECT_EQ(mox::runner().hWnd_mox_dialog, screen.dialog(file_choice));
    EXPECT_EQ(mox::runner().hWnd_mox_dialog_id[file_choice], screen.dialog(file_choice));
}

// Unlike Escape, which reaches the hook as IDCANCEL, the close box ends the run without calling
// the hook.
TEST_F(Runner, TheCloseBoxEndsTheLoopWithoutACommand) {
    screen.user.close(file_choice);
    EXPECT_EQ(mox::mox_dialog(file_choice), 7);
    EXPECT_EQ(calls, (std::vector<hook_call>{{"constructor", file_choice, 0},
                                             {"destructor", file_choice, 0}}));
}

TEST_F(Runner, AHookReturningZeroEndsTheLoopAndTheDialogStaysUntilRemoved) {
    end_on = open_button;
    screen.user.click(file_choice, open_button).click(file_choice, new_button);
    mox::mox_dialog(file_choice);
    EXPECT_EQ(calls.back(), (hook_call{"destructor", file_choice, 0}));
    EXPECT_EQ(calls.size(), 3u) << "the second click was not taken";
    EXPECT_FALSE(screen.user.empty());
    EXPECT_TRUE(screen.visible(file_choice, 0)) << "the runner itself never removes the dialog";

    // Removing the window is left to the destructor hook, so this one does it, using the slot that
    // the runner filled for the template number.
    mox::runner().destructor = [](std::int16_t mbid) {
        DestroyWindow(mox::runner().hWnd_mox_dialog_id[mbid]);
        return 0;
    };
    // Drops the click left over from the first run, which would otherwise be the first input of
    // the second.
    screen.user = memory::script{};
    screen.user.click(file_choice, open_button);
    EXPECT_EQ(mox::mox_dialog(file_choice), 0);
    // The stored handle is not cleared when the window is destroyed, but it no longer leads to a
    // window record.
    EXPECT_EQ(find_record(mox::runner().hWnd_mox_dialog), nullptr);
}

TEST_F(Runner, KeysAndNotificationsGiveCommandCodes) {
    // Enter without a control gives IDOK, and Enter on a button gives that button's id.
    screen.user.press_enter(file_choice)
        .press_escape(file_choice)
        .press_enter(file_choice, new_button)
        .then([](memory::screen& s) {
            // A notification other than a click still counts as one press of its control.
            WPARAM selection_changed = save_button | (1u << 16);
            // WM_COMMAND carries the control id in the low 16 bits and the notification code above
            // them. The value here is 65536 + 102 = 65638, and the hook must receive just 102.
            mox::DLGPROC(s.dialog(file_choice), WM_COMMAND, selection_changed, 0);
        })
        .close(file_choice);
    mox::mox_dialog(file_choice);
    EXPECT_EQ(calls, (std::vector<hook_call>{{"constructor", file_choice, 0},
                                             {"keycode", file_choice, IDOK},
                                             {"keycode", file_choice, IDCANCEL},
                                             {"keycode", file_choice, new_button},
                                             {"keycode", file_choice, save_button},
                                             {"destructor", file_choice, 0}}));
}

TEST_F(Runner, AMessageForAnotherWindowIsDropped) {
    HWND other = CreateDialog(mox::runner().hInst2, new_file, HWND{}, recording_proc);
    // Forgets whatever arrived while the dialog was being created, so that the later check covers
    // the run alone.
    other_dialog_got.clear();
    // The click goes to the other dialog while the runner waits on file_choice. It must be
    // consumed without reaching either the hook or the other window's procedure.
    screen.user.click(new_file, save_button).close(file_choice);
    mox::mox_dialog(file_choice);
    EXPECT_EQ(calls, (std::vector<hook_call>{{"constructor", file_choice, 0},
                                             {"destructor", file_choice, 0}}));
    EXPECT_TRUE(other_dialog_got.empty());
    EXPECT_TRUE(IsWindowVisible(other));
}

TEST_F(Runner, AMissingTemplateIsReportedAndGivesMinusOne) {
    // None of these numbers has a template. 55 and 999 lie inside the handle table and 1000 and -5
    // outside it, and the outcome must be the same for both kinds.
    for (int mbid : {55, 999, 1000, -5}) {
        SCOPED_TRACE(mbid);
        screen.message_boxes.clear();
        calls.clear();
        // The error box waits for an answer, so one is scripted for each round.
        screen.user.answer(IDOK);
        EXPECT_EQ(mox::mox_dialog(static_cast<std::int16_t>(mbid)), -1);
        ASSERT_EQ(screen.message_boxes.size(), 1u);
        const memory::message_box_record& box = screen.message_boxes[0];
        EXPECT_EQ(box.text, "Could Not Create Dialog Box");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.style, MB_OK);
        EXPECT_FALSE(box.owner);
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_TRUE(reports.empty());
}

// Two presses of the close box that came in together: the first ends the file choice, the
// second is still queued when the next dialog starts and must not end it.
TEST_F(Runner, ACommandLeftByAnEndedDialogDoesNotActOnTheNext) {
    mox::runner_state& r = mox::runner();
    r.constructor = [this](std::int16_t winid) {
        calls.push_back({"constructor", winid, 0});
        if (winid == file_choice) {
            // Both presses are posted before the loop starts, so the second is sure to be waiting
            // when the first ends the dialog.
            post_close(mox::runner().hWnd_mox_dialog);
            post_close(mox::runner().hWnd_mox_dialog);
        }
        return 1;
    };
    r.destructor = [this](std::int16_t mbid) {
        calls.push_back({"destructor", mbid, 0});
        DestroyWindow(mox::runner().hWnd_mox_dialog_id[mbid]);
        return 0;
    };
    // The second dialog is to end through its own button. Had the old close reached it, the
    // keycode call would be missing from the list.
    end_on = save_button;
    screen.user.click(new_file, save_button);
    mox::mox_dialog(file_choice);
    mox::mox_dialog(new_file);
    EXPECT_EQ(calls, (std::vector<hook_call>{{"constructor", file_choice, 0},
                                             {"destructor", file_choice, 0},
                                             {"constructor", new_file, 0},
                                             {"keycode", new_file, save_button},
                                             {"destructor", new_file, 0}}));
    EXPECT_TRUE(reports.empty());
}

// Numbers the handle table has no slot for still run; writing their slot would overwrite the
// runner's other globals and hooks.
TEST_F(Runner, TemplateNumbersOutsideTheTableRunWithoutASlot) {
    constexpr DWORD shown = WS_POPUP | WS_VISIBLE | WS_CAPTION;
    // 999 is the last number with a slot, while 1000 and -2 lie just past the table and before it.
    static constexpr std::array odd_numbers = {
        dialog_template{999, "", "last slot", shown, "MS Sans Serif", 8, 0, 0, 40, 40, {}},
        dialog_template{1000, "", "past the table", shown, "MS Sans Serif", 8, 0, 0, 40, 40, {}},
        dialog_template{-2, "", "before the table", shown, "MS Sans Serif", 8, 0, 0, 40, 40, {}},
    };
    static const module_resources odd_module{odd_numbers, {}};
    mox::runner_state& r = mox::runner();
    const HINSTANCE instance = RegisterModule(odd_module);
    for (const dialog_template& t : odd_numbers) {
        const auto mbid = static_cast<std::int16_t>(t.id);
        SCOPED_TRACE(mbid);
        r.hInst2 = instance;
        // Emptied for each round, so that a handle found in a slot was written by this run.
        r.hWnd_mox_dialog_id = {};
        calls.clear();
        screen.user.close(mbid);
        EXPECT_EQ(mox::mox_dialog(mbid), 7);
        EXPECT_EQ(calls,
                  (std::vector<hook_call>{{"constructor", mbid, 0}, {"destructor", mbid, 0}}));
        // A write outside the table could land on a neighbouring member such as this one.
        EXPECT_EQ(r.hInst2, instance);
        EXPECT_EQ(r.hWnd_mox_dialog, screen.dialog(mbid));
        for (std::size_t slot = 0; slot < r.hWnd_mox_dialog_id.size(); ++slot) {
            // Only the dialog numbered 999 may fill a slot, namely its own; after the other two
            // runs the whole table must still be empty.
            const HWND expected = mbid == 999 && slot == 999 ? r.hWnd_mox_dialog : HWND{};
            ASSERT_EQ(r.hWnd_mox_dialog_id[slot], expected) << "slot " << slot;
        }
    }
    EXPECT_TRUE(reports.empty());
}

// Running out of input still goes through the destructor hook and returns its result, but leaves
// one report naming the dialog that was waiting.
TEST_F(Runner, NoMoreInputEndsTheLoopAsTheCloseBoxWould) {
    screen.user.click(file_choice, open_button);
    EXPECT_EQ(mox::mox_dialog(file_choice), 7);
    EXPECT_EQ(calls, (std::vector<hook_call>{{"constructor", file_choice, 0},
                                             {"keycode", file_choice, open_button},
                                             {"destructor", file_choice, 0}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("dialog 3 \"Select Keyboard to Open..\""), std::string::npos)
        << reports[0];
}

// A missing window_keycode_modules counts as one that returns 0, so the first click ends the run
// and the second stays in the script. A missing destructor makes the result 0.
TEST_F(Runner, EmptyHooksEndTheDialogAtItsFirstCommand) {
    mox::runner_state& r = mox::runner();
    r.constructor = nullptr;
    r.window_keycode_modules = nullptr;
    r.destructor = nullptr;
    screen.user.click(file_choice, open_button).click(file_choice, new_button);
    EXPECT_EQ(mox::mox_dialog(file_choice), 0);
    EXPECT_FALSE(screen.user.empty());
}

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override { mox::runner() = mox::runner_state{}; }
    memory::screen screen;
};

TEST_F(Clipboard, TextArrivesWholeUpToWhatABlockHolds) {
    struct row {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Well below the limit of 1023 characters, so it must arrive uncut.
    const std::string longest_typed(504, 'k');
    const std::string block_full(1023, 'b');
    // The overflowing row has 1031 characters and must lose its last 8. In the Windows-1252 row
    // the literals are split because "\xA35" would be read as one hexadecimal escape that swallows
    // the 5.
    const row rows[] = {
        // what                   text                         expected
        {"longest typed text", longest_typed, longest_typed},
        {"empty text", "", ""},
        {"as much as a block holds", block_full, block_full},
        {"more than a block holds", block_full + "overflow", block_full},
        {"line feeds stay bare", "one\ntwo\n", "one\ntwo\n"},
        {"Windows-1252 bytes unchanged",
         "\xA3"
         "5 \xAC",
         "\xA3"
         "5 \xAC"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int writes = screen.clipboard_writes;
        EXPECT_EQ(mox::copy_string_to_clipboard(r.text), 0);
        EXPECT_EQ(screen.clipboard, r.expected);
        // Exactly one write per copy, for the empty text as well, which must replace the old
        // contents and not be skipped.
        EXPECT_EQ(screen.clipboard_writes, writes + 1);
    }
}

TEST_F(Clipboard, ACopyReplacesEverythingTheClipboardHeld) {
    HGLOBAL other_format = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_EQ(OpenClipboard(HWND{}), TRUE);
    // Stands for data that another program placed in a different format; CF_TEXT + 1 merely has to
    // differ from CF_TEXT.
    SetClipboardData(CF_TEXT + 1, other_format);
    CloseClipboard();
    mox::copy_string_to_clipboard("older");
    mox::copy_string_to_clipboard("newer");
    EXPECT_EQ(screen.clipboard, "newer");
    // The clipboard owns a block once it has been set, so emptying the clipboard frees it and
    // locking it then fails.
    EXPECT_EQ(GlobalLock(other_format), nullptr) << "the other format's data was dropped";
}

TEST_F(Clipboard, AClipboardHeldOpenByAnotherIsLeftAsItWas) {
    mox::copy_string_to_clipboard("kept");
    ASSERT_EQ(OpenClipboard(HWND{}), TRUE);
    // The result is 0 here too, so it does not tell a caller whether the text was placed.
    EXPECT_EQ(mox::copy_string_to_clipboard("lost"), 0);
    CloseClipboard();
    EXPECT_EQ(screen.clipboard, "kept");
}

} // namespace
