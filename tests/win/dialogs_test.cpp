/*
 * Checks directory lists in dialogs and the answers of message boxes. The folder tests create
 * files in a scratch folder made current, fill a list box from a search pattern, and read it back
 * through the screen's window record or the selection call. The message box tests run either
 * without a driver, where the buttons decide the answer, or with a screen whose script supplies
 * the answers and which records each box.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "tests/support/scratch_folder.hpp"
#include "tests/win/test_module.hpp"

using namespace win;
namespace fs = std::filesystem;

namespace {

// A fresh folder made current for the test, removed afterwards.
class InFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.on_script_exhausted = [](const std::string&) {};
        dialog = CreateDialog(module.instance(), test::all_kinds, HWND{}, nullptr);
    }
    static void touch(const fs::path& name) { std::ofstream(name) << "x"; }

    // Reads the entries from the screen's own record, not through list messages. An absent control
    // also gives an empty vector.
    std::vector<std::string> listed() const {
        const window_record* list = screen.control(test::all_kinds, test::list);
        return list ? list->items : std::vector<std::string>{};
    }

    // Members are destroyed in reverse order, so the folder outlasts the screen and the module.
    test_support::scratch_folder folder{test_support::scratch_folder::current::enter};
    memory::screen screen;
    test::test_module module;
    HWND dialog;
};

TEST_F(InFolder, DirectoryListHoldsTheMatchingFilesInSearchOrder) {
    // Created out of order, so that the sorted result must come from the search. "KMF" has no dot
    // and fails the pattern; the directory below matches it but must still be left out.
    for (const char* name : {"ZED.KMF", "ALPHA.KMF", "notes.txt", "BETA.KMF", "KMF"}) touch(name);
    fs::create_directory("FOLDER.KMF");
    SendMessage(GetDlgItem(dialog, test::list), LB_ADDSTRING, 0, LPARAM("left over"));
    EXPECT_EQ(DlgDirList(dialog, "*.KMF", test::list, 0, DDL_READWRITE), TRUE);
    EXPECT_EQ(listed(), (std::vector<std::string>{"ALPHA.KMF", "BETA.KMF", "ZED.KMF"}));
    EXPECT_EQ(screen.text(test::all_kinds, test::label), "label") << "no path display asked";

    // No match is still a success that clears the list; FALSE is for an id that is not a list or
    // does not exist.
    EXPECT_EQ(DlgDirList(dialog, "*.NONE", test::list, 0, DDL_READWRITE), TRUE);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(DlgDirList(dialog, "*.KMF", test::go, 0, DDL_READWRITE), FALSE) << "not a list";
    EXPECT_EQ(DlgDirList(dialog, "*.KMF", 4242, 0, DDL_READWRITE), FALSE);
}

TEST_F(InFolder, DirectorySelectionGivesTheChosenEntryOrNothing) {
    for (const char* name : {"ONE.KMF", "TWO.KMF"}) touch(name);
    DlgDirList(dialog, "*.KMF", test::list, 0, DDL_READWRITE);
    std::string chosen = "stale";
    // The result is FALSE with or without a selection, so only the string tells them apart.
    // Starting from "stale" shows that it gets overwritten.
    EXPECT_EQ(DlgDirSelect(dialog, chosen, test::list), FALSE);
    EXPECT_EQ(chosen, "") << "nothing selected";
    user_select(GetDlgItem(dialog, test::list), 1);
    EXPECT_EQ(DlgDirSelect(dialog, chosen, test::list), FALSE);
    EXPECT_EQ(chosen, "TWO.KMF");
    user_select(GetDlgItem(dialog, test::list), 7);
    DlgDirSelect(dialog, chosen, test::list);
    EXPECT_EQ(chosen, "") << "a selection past the end selects nothing";
}

TEST(MessageBox, WithoutAScreenTheCautiousAnswerIsTaken) {
    install_driver(nullptr);
    reset();
    EXPECT_EQ(MessageBox(HWND{}, "Saved.", "Save", MB_OK), IDOK);
    EXPECT_EQ(MessageBox(HWND{}, "Save?", "Save", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(HWND{}, "Go?", "Go", MB_OKCANCEL), IDOK);
}

TEST(MessageBox, ABoxWhoseOwnerIsGoneStillAppearsWithoutOwner) {
    memory::screen screen;
    test::test_module module;
    HWND owner = CreateDialog(module.instance(), test::all_kinds, HWND{}, nullptr);
    // Answers are used in order: IDYES for the first box, IDOK for the second.
    screen.user.answer(IDYES).answer(IDOK);
    EXPECT_EQ(MessageBox(owner, "Save?", "Save", MB_YESNO | MB_ICONQUESTION), IDYES);
    DestroyWindow(owner);
    EXPECT_EQ(MessageBox(owner, "Unable to open file X", "Error", MB_OK), IDOK);
    ASSERT_EQ(screen.message_boxes.size(), 2u);
    EXPECT_EQ(screen.message_boxes[0].owner, owner);
    EXPECT_EQ(screen.message_boxes[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(screen.message_boxes[0].answer, IDYES);
    EXPECT_FALSE(screen.message_boxes[1].owner);
    EXPECT_EQ(screen.message_boxes[1].text, "Unable to open file X");
}

} // namespace
