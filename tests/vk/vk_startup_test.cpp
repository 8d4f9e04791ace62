// Start-up and shutdown: choosing or creating a key map file, the messages when it cannot be
// opened or saved, and the save question on closing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

using Startup = session;

// Lists one level of the folder, so a subfolder counts as a single name and links are listed too.
// The iterator gives entries in no defined order; without the sort the comparisons with literal
// lists below would pass or fail by chance.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The folder holds a name in small letters, a text file and a folder whose name ends in .KMF. The
// expected list shows the rule: the extension matches in either case, and folders are left out
// whatever they are called.
TEST_F(Startup, list_shows_the_key_map_files_and_open_needs_a_choice) {
    write_bytes(folder() / "b.kmf", bytes_of(default_layout()));
    write_bytes(folder() / "A.KMF", bytes_of(default_layout()));
    write_bytes(folder() / "notes.txt", "");
    fs::create_directory(folder() / "folder.KMF");
    // These steps are written down before run() starts the program, so checks on a dialog belong
    // in a then() callback, which sees the screen at its own place in the sequence. A check placed
    // directly in the test body before run() would find no dialog yet.
    user()
        .then([](win::memory::screen& s) {
            const win::window_record* list = s.control(vk::dialog_file_choice, vk::id_file_list);
            ASSERT_NE(list, nullptr);
            // The order is by byte value, where capitals come before small letters: "D" is 0x44
            // and "b" is 0x62, so DEFAULT.KMF precedes b.kmf. A sort that ignored case would swap
            // the two.
            EXPECT_EQ(list->items, (std::vector<std::string>{"A.KMF", "DEFAULT.KMF", "b.kmf"}));
            // A RECT holds edges and not sizes, hence the sums: the list is 105 wide and 180 high,
            // with its right edge at 128 and its bottom at 190.
            EXPECT_EQ(list->rect, (win::RECT{23, 10, 23 + 105, 10 + 180}));
        })
        .click(vk::dialog_file_choice, vk::id_open)
        .answer(win::IDOK)
        .then([](win::memory::screen& s) {
            // An ASSERT here guards the index on the next line. On failure it leaves this callback
            // alone, not the whole test.
            ASSERT_EQ(s.message_boxes.size(), 1u);
            const auto& warning = s.message_boxes[0];
            EXPECT_EQ(warning.text, "Please select a file");
            EXPECT_EQ(warning.caption, "Error");
            EXPECT_EQ(warning.style, win::MB_OK | win::MB_ICONEXCLAMATION);
            EXPECT_EQ(warning.owner, s.dialog(vk::dialog_file_choice));
            EXPECT_TRUE(s.visible(vk::dialog_file_choice, 0));
        });
    // Chosen in the same run as the refused "Open", which shows that the warning leaves the list
    // usable.
    open("b.kmf").then([](win::memory::screen& s) {
        EXPECT_FALSE(s.dialog(vk::dialog_file_choice));
        EXPECT_TRUE(s.visible(vk::dialog_keyboard, 0));
    });
    close_keyboard(win::IDNO);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(vk::app().ini_file, "b.kmf");
}

// A failed "Open" takes no name, so closing the list afterwards still opens the default layout.
TEST_F(Startup, close_box_opens_the_default_layout) {
    user()
        .click(vk::dialog_file_choice, vk::id_open)
        .answer(win::IDOK)
        .close(vk::dialog_file_choice)
        .then([](win::memory::screen& s) {
            // The size follows from the shipped layout. Across, the edit column starts at 12 + 13
            // * 48 + 92 + 20 = 748; with its width of 130, a margin of 12 and 8 for the frame that
            // makes 898. Down, the last row starts at 88 + 4 * 44 = 264; with 40 for the key, 12
            // of margin and 32 for title bar and frame that makes 348. A change to the shipped
            // layout has to be followed here.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, 0), (win::RECT{40, 40, 40 + 898, 40 + 348}));
        });
    close_keyboard(win::IDNO);
    run();
    EXPECT_EQ(vk::app().ini_file, "DEFAULT.KMF");
    // The flag must stay 0 because a 1 makes the reader ignore the file's own edit settings and
    // show the edit controls, as for a new file.
    EXPECT_EQ(vk::app().new_file, 0);
}

TEST_F(Startup, new_file_is_a_copy_of_the_default_that_opens_editable) {
    user()
        .click(vk::dialog_file_choice, vk::id_new)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_new_file, vk::id_new_name), ".KMF");
        })
        .type(vk::dialog_new_file, vk::id_new_name, "MYKEYS.KMF")
        .click(vk::dialog_new_file, vk::id_save)
        .then([this](win::memory::screen& s) {
            // The copy is complete as soon as the name is accepted, before anything is saved, and
            // still says initial_state=HIDE. The edit controls checked next are visible all the
            // same, because a new file overrides that setting for its first run.
            EXPECT_EQ(bytes_of(folder() / "MYKEYS.KMF"), bytes_of(default_layout()));
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, vk::id_down));
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, vk::id_hide));
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_hide), "Hide Edit Controls");
        });
    close_keyboard(win::IDYES);
    run();
    const auto& question = screen().message_boxes.back();
    EXPECT_EQ(question.text, "Save new button configuration?");
    EXPECT_EQ(question.caption, "Save");
    EXPECT_EQ(question.style, win::MB_YESNO | win::MB_ICONQUESTION);
    EXPECT_EQ(question.owner, screen().dialog(vk::dialog_keyboard));
    // Builds the expected file from the shipped one by changing a single setting;
    // "initial_state=HIDE" is 18 characters long. The controls were showing at the close, so the
    // save records SHOW, and all other bytes must be unchanged.
    std::string expected = bytes_of(default_layout());
    expected.replace(expected.find("initial_state=HIDE"), 18, "initial_state=SHOW");
    EXPECT_EQ(bytes_of(folder() / "MYKEYS.KMF"), expected);
    EXPECT_EQ(bytes_of(folder() / "DEFAULT.KMF"), bytes_of(default_layout()));
}

// The way back from the save question (the access methods' band offers it) leaves the keyboard
// running as it was; the question comes again on the next close.
TEST_F(Startup, going_back_from_the_save_question_keeps_the_keyboard) {
    user()
        .click(vk::dialog_file_choice, vk::id_new)
        .type(vk::dialog_new_file, vk::id_new_name, "MYKEYS.KMF")
        .click(vk::dialog_new_file, vk::id_save)
        .close(vk::dialog_keyboard)
        .answer(win::IDCANCEL)
        .then([this](win::memory::screen& s) {
            // Cancelling must neither close the window nor write: the file is still the plain
            // copy, although saving would have changed its initial_state.
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, 0));
            EXPECT_EQ(bytes_of(folder() / "MYKEYS.KMF"), bytes_of(default_layout()))
                << "nothing saved";
        })
        .click(vk::dialog_keyboard, 38) // "A"
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea), "a");
        });
    close_keyboard(win::IDYES);
    EXPECT_EQ(run(), 0);
    std::vector<std::string> asked;
    for (const auto& box : screen().message_boxes) asked.push_back(box.text);
    // Two identical questions are expected, one cancelled and one answered with yes. The
    // parentheses matter: they select the constructor that takes a count and a value.
    EXPECT_EQ(asked, std::vector<std::string>(2, std::string(vk::save_question)));
    // No key was moved, yet the bytes differ, since a new file opens with its edit controls shown
    // and the save turns HIDE into SHOW.
    EXPECT_NE(bytes_of(folder() / "MYKEYS.KMF"), bytes_of(default_layout())) << "saved at last";
}

// Without a name the file chosen before, here the default, is opened as if it were new.
TEST_F(Startup, closing_the_name_dialog_opens_the_default_as_a_new_file) {
    // Unlike closing the file list, closing the name dialog keeps the choice of "New" in force.
    // The default layout therefore opens with its edit controls showing, and a yes at the end
    // writes to DEFAULT.KMF itself.
    user()
        .click(vk::dialog_file_choice, vk::id_new)
        .close(vk::dialog_new_file)
        .then([](win::memory::screen& s) {
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, vk::id_down));
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, vk::id_hide));
        });
    close_keyboard(win::IDYES);
    run();
    EXPECT_EQ(vk::app().ini_file, "DEFAULT.KMF");
    std::string expected = bytes_of(default_layout());
    expected.replace(expected.find("initial_state=HIDE"), 18, "initial_state=SHOW");
    EXPECT_EQ(bytes_of(folder() / "DEFAULT.KMF"), expected);
    // Rules out a stray file made from the ".KMF" that the name field starts with.
    EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"DEFAULT.KMF"});
}

// Both cases end at the same failure. With X.KMF the copy fails first, for want of a default to
// copy; closing the name dialog then falls back to DEFAULT.KMF, which is missing as well, so two
// error boxes appear instead of one.
TEST_F(Startup, a_file_that_cannot_be_opened_ends_the_program) {
    const struct {
        const char* what;
        bool default_present;
        const char* new_name; // null: close the file list
        std::string message;
    } cases[] = {
        {"default layout missing", false, nullptr, "Unable to open file DEFAULT.KMF"},
        // The new file cannot be made, and the user gives up.
        {"new file without the default", false, "X.KMF", "Unable to open file DEFAULT.KMF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        fs::remove(folder() / "DEFAULT.KMF");
        if (c.default_present) write_bytes(folder() / "DEFAULT.KMF", bytes_of(default_layout()));
        if (c.new_name)
            user()
                .click(vk::dialog_file_choice, vk::id_new)
                .type(vk::dialog_new_file, vk::id_new_name, c.new_name)
                .click(vk::dialog_new_file, vk::id_save)
                .answer(win::IDOK)
                .close(vk::dialog_new_file);
        else
            user().close(vk::dialog_file_choice);
        // Dismisses the last box, the one about DEFAULT.KMF. The box about the new file has its
        // own answer in the branch above.
        user().answer(win::IDOK);
        // The result is 0 although no keyboard opened. Only a layout named on the command line
        // turns a failed start into 1, as the tests at the end check.
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(vk::app().not_opened, "") << "the command line named no layout";
        // Must come before the uses of [0] and back() below, which are undefined on an empty
        // vector.
        ASSERT_EQ(screen().message_boxes.size(), c.new_name ? 2u : 1u);
        if (c.new_name) {
            EXPECT_EQ(screen().message_boxes[0].text,
                      "Unable to create file " + std::string(c.new_name));
            EXPECT_EQ(screen().message_boxes[0].caption, "Error");
        }
        const auto& box = screen().message_boxes.back();
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.style, win::MB_OK);
        // No keyboard window exists at this point, so the box has no owner; errors while saving do
        // have one.
        EXPECT_FALSE(box.owner);
        EXPECT_FALSE(screen().dialog(vk::dialog_keyboard));
        EXPECT_EQ(folder_entries(folder()).size(), c.default_present ? 1u : 0u);
    }
}

// Moving the window is enough to change the file on a save, as the next test shows, so equal bytes
// here prove that nothing was written.
TEST_F(Startup, answering_no_leaves_the_file_as_it_was) {
    open("DEFAULT.KMF")
        .move_window(vk::dialog_keyboard, {100, 100, 600, 400})
        .click(vk::dialog_keyboard, vk::id_hide)
        .click(vk::dialog_keyboard, vk::id_right);
    close_keyboard(win::IDNO);
    run();
    EXPECT_EQ(bytes_of(folder() / "DEFAULT.KMF"), bytes_of(default_layout()));
}

TEST_F(Startup, moved_window_is_saved_and_placed_there_next_time) {
    const win::RECT moved{100, 120, 100 + 700, 120 + 300};
    open("DEFAULT.KMF").move_window(vk::dialog_keyboard, moved);
    close_keyboard(win::IDYES);
    run();
    // The search text starts at the section label, so equal numbers in another section cannot
    // satisfy it. The file stores sizes while the RECT stores edges: 800 - 100 gives w=700 and 420
    // - 120 gives h=300.
    EXPECT_NE(
        bytes_of(folder() / "DEFAULT.KMF").find("[main]\r\n\r\nx=100\r\ny=120\r\nw=700\r\nh=300"),
        std::string::npos);
    // Both globals get fresh objects while the folder is left as it is. The second start then has
    // no remembered position, and the place it opens at can have come only from the file.
    vk::app() = vk::state{};
    mox::runner() = mox::runner_state{};
    // The callback refers to a local variable, which is sound because run() plays it before this
    // function returns.
    open("DEFAULT.KMF").then([&](win::memory::screen& s) {
        EXPECT_EQ(s.rect(vk::dialog_keyboard, 0), moved);
    });
    close_keyboard(win::IDNO);
    run();
}

// Two keyboards on one layout: what the other saved meanwhile is not replaced unasked.
TEST_F(Startup, a_layout_another_keyboard_saved_meanwhile_is_replaced_only_when_the_user_says_so) {
    const std::string shipped = bytes_of(default_layout());
    std::string others = shipped;
    others.replace(others.find("[a]\r\n\r\nx=96"), 15, "[a]\r\n\r\nx=97");
    const std::string conflict =
        "DEFAULT.KMF has been saved by another program, perhaps another keyboard, since this "
        "keyboard opened it.\n\nReplace that version with this keyboard's layout? No keeps it.";
    const struct {
        const char* what;
        std::string saved_meanwhile; // empty: nothing
        int answer;                  // to the second question, 0 when there is none
        bool ours_kept;
    } cases[] = {
        // what | the other keyboard saves | the answer to the second question | ours saved
        {"nothing saved meanwhile", "", 0, true},
        {"the same layout saved meanwhile", shipped, 0, true},
        {"another layout, which the user keeps", others, win::IDNO, false},
        {"another layout, which the user replaces", others, win::IDYES, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        write_bytes(folder() / "DEFAULT.KMF", shipped);
        open("DEFAULT.KMF")
            .move_window(vk::dialog_keyboard, {100, 120, 100 + 700, 120 + 300})
            .then([&](win::memory::screen&) {
                // Runs after the keyboard has read the file and before it is closed, the span in
                // which another save counts as a conflict.
                if (c.saved_meanwhile.empty()) return;
                // As a keyboard saves: new contents under another name, then renamed.
                write_bytes(folder() / "other.tmp", c.saved_meanwhile);
                fs::rename(folder() / "other.tmp", folder() / "DEFAULT.KMF");
            });
        close_keyboard(win::IDYES);
        if (c.answer) user().answer(c.answer);
        EXPECT_EQ(run(), 0);
        // The second question depends on contents. Saving the same bytes again replaces the file
        // on disk but raises no question, so a new file under the name is not by itself a
        // conflict.
        ASSERT_EQ(screen().message_boxes.size(), c.answer ? 2u : 1u);
        EXPECT_EQ(screen().message_boxes[0].text, "Save new button configuration?");
        if (c.answer) {
            const auto& asked = screen().message_boxes[1];
            EXPECT_EQ(asked.text, conflict);
            EXPECT_EQ(asked.caption, "Save");
            // MB_DEFBUTTON2 makes "No" the default button, so pressing Enter without reading keeps
            // the other program's version.
            EXPECT_EQ(asked.style, win::MB_YESNO | win::MB_ICONEXCLAMATION | win::MB_DEFBUTTON2);
            EXPECT_EQ(asked.owner, screen().dialog(vk::dialog_keyboard));
        }
        const std::string now = bytes_of(folder() / "DEFAULT.KMF");
        // The window position tells whose version is on disk: this keyboard moved its window to
        // 100, 120, while the shipped layout has it at 40, 40.
        EXPECT_EQ(now.find("[main]\r\n\r\nx=100\r\ny=120") != std::string::npos, c.ours_kept);
        if (!c.ours_kept) {
            EXPECT_EQ(now, c.saved_meanwhile);
        }
    }
}

// Whatever stops the save, the user is told, the old file stays as it was, and no temporary
// file is left behind.
TEST_F(Startup, a_file_that_cannot_be_saved_is_left_intact) {
    const struct {
        const char* what;
        const char* file;
        // A plain function pointer takes only lambdas without captures, so the folder is handed
        // over as an argument.
        void (*spoil)(const fs::path& folder);
        bool file_remains;
    } cases[] = {
        {"read-only file", "RO.KMF",
         [](const fs::path& f) {
             // On POSIX systems, renaming over a file needs write permission on its folder and not
             // on the file. A save that replaces by renaming therefore has to look at the file's
             // own permission to refuse here.
             fs::permissions(f / "RO.KMF", fs::perms::owner_write, fs::perm_options::remove);
         },
         true},
        {"file deleted meanwhile", "GONE.KMF",
         [](const fs::path& f) { fs::remove(f / "GONE.KMF"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        fs::create_directories((folder() / c.file).parent_path());
        user()
            .click(vk::dialog_file_choice, vk::id_new)
            .type(vk::dialog_new_file, vk::id_new_name, c.file)
            .click(vk::dialog_new_file, vk::id_save)
            .click(vk::dialog_keyboard, vk::id_right)
            .then([&](win::memory::screen&) { c.spoil(folder()); });
        // The yes goes to the save question and the OK to the error box that follows it, which
        // gives the two boxes counted below.
        close_keyboard(win::IDYES).answer(win::IDOK);
        run();
        ASSERT_EQ(screen().message_boxes.size(), 2u);
        const auto& error = screen().message_boxes[1];
        EXPECT_EQ(error.text, std::string("Unable to save file ") + c.file);
        EXPECT_EQ(error.caption, "Error");
        EXPECT_EQ(error.style, win::MB_OK);
        EXPECT_EQ(error.owner, screen().dialog(vk::dialog_keyboard));
        EXPECT_EQ(fs::exists(folder() / c.file), c.file_remains);
        if (c.file_remains) {
            // The file was made through "New", so its state before the failed save is an exact
            // copy of the shipped layout.
            EXPECT_EQ(bytes_of(folder() / c.file), bytes_of(default_layout()));
        }
        std::vector<std::string> expected{"DEFAULT.KMF"};
        if (c.file_remains) expected.push_back(c.file);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_entries(folder()), expected);
        // Makes room for the next case, whose expected listing is DEFAULT.KMF alone. Deleting
        // works on a read-only file too, since it depends on the folder's permissions.
        if (c.file_remains) fs::remove(folder() / c.file);
    }
}

// A layout reached through a link into a folder that goes away meanwhile is not saved: nothing
// is made in its place, and the link stays as the user left it.
TEST_F(Startup, a_layout_whose_folder_went_away_is_not_saved) {
    fs::create_directory(folder() / "sub");
    fs::copy_file(default_layout(), folder() / "sub" / "X.KMF");
    // The target is relative and is resolved from the folder that holds the link. Once "sub" is
    // removed the link dangles.
    fs::create_symlink(fs::path("sub") / "X.KMF", folder() / "X.KMF");
    open("X.KMF").click(vk::dialog_keyboard, vk::id_hide).then([this](win::memory::screen&) {
        fs::remove_all(folder() / "sub");
    });
    close_keyboard(win::IDYES).answer(win::IDOK);
    run();
    ASSERT_EQ(screen().message_boxes.size(), 2u);
    EXPECT_EQ(screen().message_boxes[1].text, "Unable to save file X.KMF");
    // is_symlink looks at the link and not at its target, so it holds for a dangling link. Had the
    // save written a regular file under this name, it would fail.
    EXPECT_TRUE(fs::is_symlink(folder() / "X.KMF"));
    EXPECT_EQ(folder_entries(folder()), (std::vector<std::string>{"DEFAULT.KMF", "X.KMF"}));
}

// A save replaces the file whole and keeps its permissions, and its owner where the user saving
// it may give the file away (a privileged one).
TEST_F(Startup, saving_keeps_the_files_permissions) {
    const fs::path file = folder() / "DEFAULT.KMF";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Giving a file to another user takes privileges, so an ordinary run can check only that the
    // file still belongs to the user running the test.
    const bool privileged = ::geteuid() == 0;
    constexpr uid_t other_user = 4321;
    constexpr gid_t other_group = 4322;
    if (privileged) {
        ASSERT_EQ(::chown(file.c_str(), other_user, other_group), 0);
    }
    open("DEFAULT.KMF").click(vk::dialog_keyboard, vk::id_hide);
    close_keyboard(win::IDYES);
    run();
    // A file created afresh gets its mode from the umask and its owner from the process. These
    // checks hold after a replacement only if the save carries the old values over.
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The keyword struct is required, because the function stat hides the type of the same name.
    struct stat info = {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, privileged ? other_user : ::geteuid());
    EXPECT_EQ(info.st_gid, privileged ? other_group : ::getegid());
    // Proves that a save took place; without it the checks above would also pass on a file that
    // was never touched.
    EXPECT_NE(bytes_of(folder() / "DEFAULT.KMF").find("initial_state=SHOW"), std::string::npos);
    EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"DEFAULT.KMF"});
}

// The file a link names is replaced, in its own folder; the link stays a link.
TEST_F(Startup, layout_reached_through_a_link_is_saved_into_the_file_it_names) {
    fs::create_directory(folder() / "real");
    fs::copy_file(default_layout(), folder() / "real" / "MINE.KMF");
    fs::create_symlink(fs::path("real") / "MINE.KMF", folder() / "LINK.KMF");
    open("LINK.KMF").click(vk::dialog_keyboard, vk::id_hide);
    close_keyboard(win::IDYES);
    run();
    // Renaming over the link would leave a regular file here and the old contents in "real". The
    // two listings below also show that no temporary file stays in either folder.
    EXPECT_TRUE(fs::is_symlink(folder() / "LINK.KMF"));
    EXPECT_NE(bytes_of(folder() / "real" / "MINE.KMF").find("initial_state=SHOW"),
              std::string::npos);
    EXPECT_EQ(folder_entries(folder() / "real"), std::vector<std::string>{"MINE.KMF"});
    EXPECT_EQ(folder_entries(folder()),
              (std::vector<std::string>{"DEFAULT.KMF", "LINK.KMF", "real"}));
}

TEST_F(Startup, file_named_in_another_case_is_saved_under_its_own_name) {
    fs::rename(folder() / "DEFAULT.KMF", folder() / "default.kmf");
    // Closing the list asks for DEFAULT.KMF, and the program has to find default.kmf for it. The
    // listing below must hold that one name: saving under the requested spelling would leave a
    // second file where case matters.
    user().close(vk::dialog_file_choice).click(vk::dialog_keyboard, vk::id_hide);
    close_keyboard(win::IDYES);
    run();
    EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"default.kmf"});
    EXPECT_NE(bytes_of(folder() / "default.kmf").find("initial_state=SHOW"), std::string::npos);
}

// A layout named on the command line opens at once, as if chosen from the list: no file choice,
// and on closing the save question, whose answer writes that layout.
TEST_F(Startup, layout_named_on_the_command_line_opens_without_the_file_choice) {
    fs::copy_file(default_layout(), folder() / "MINE.KMF");
    // The script begins at the keyboard window, with no step for the file list.
    user().move_window(vk::dialog_keyboard, win::RECT{100, 120, 100 + 700, 120 + 300});
    close_keyboard(win::IDYES);
    EXPECT_EQ(run("MINE.KMF"), 0);
    // Goes through the log because a file list that opened and closed again would not show on the
    // final screen.
    for (const auto& event : screen().log) EXPECT_NE(event.template_id, vk::dialog_file_choice);
    EXPECT_NE(
        bytes_of(folder() / "MINE.KMF").find("[main]\r\n\r\nx=100\r\ny=120\r\nw=700\r\nh=300"),
        std::string::npos);
    EXPECT_EQ(bytes_of(folder() / "DEFAULT.KMF"), bytes_of(default_layout()));
}

// A layout named on the command line is opened and saved by the bytes given, in any script and
// also where they are no UTF-8; a message box shows the name with "?" for what it cannot show.
TEST_F(Startup, a_layout_named_on_the_command_line_is_found_by_its_own_bytes) {
    const struct {
        std::string name;
        std::string shown; // in Windows-1252
    } cases[] = {
        {"\xD0\x94\xD0\xBE\xD0\xBA/\xD0\x9C\xD0\xBE\xD0\xB9.KMF", "???"
                                                                  "/???.KMF"}, // Док/Мой
        {"\xE6\x97\xA5\xE6\x9C\xAC.KMF", "??.KMF"},                            // 日本
        {"caf\xE9.KMF", "caf?.KMF"},
        {"CAF\xC3\x89.KMF", "CAF\xC9.KMF"}, // CAFÉ: a name Windows-1252 holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        fresh_run();
        const fs::path file = folder() / c.name;
        fs::create_directories(file.parent_path());
        fs::copy_file(default_layout(), file);
        user().move_window(vk::dialog_keyboard, win::RECT{100, 120, 100 + 700, 120 + 300});
        close_keyboard(win::IDYES);
        EXPECT_EQ(run(c.name), 0);
        // The save question is the only box, so the name was both opened and saved without an
        // error.
        ASSERT_EQ(screen().message_boxes.size(), 1u);
        EXPECT_EQ(screen().message_boxes[0].caption, "Save");
        EXPECT_NE(bytes_of(file).find("[main]\r\n\r\nx=100\r\ny=120\r\nw=700\r\nh=300"),
                  std::string::npos);

        // The second half starts again with the same name and the file gone, to bring up the box
        // that shows the name.
        fresh_run();
        fs::remove(file);
        user().answer(win::IDOK);
        EXPECT_EQ(run(c.name), 1);
        ASSERT_EQ(screen().message_boxes.size(), 1u);
        EXPECT_EQ(screen().message_boxes[0].text, "Unable to open file " + c.shown);
    }
}

// A layout named on the command line that cannot be opened is a keyboard that could not start.
TEST_F(Startup, a_layout_named_on_the_command_line_that_cannot_be_opened_ends_with_1) {
    write_bytes(folder() / "TEXT.KMF", "Dear all,\r\n");
    ASSERT_EQ(::mkfifo((folder() / "FIFO.KMF").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* message;
        // The reason kept in not_opened is more exact than the box: a missing file and a FIFO
        // share the wording "Unable to open file" and differ only here.
        const char* for_the_terminal;
    } cases[] = {
        {"NOPE.KMF", "Unable to open file NOPE.KMF",
         "cannot be opened (No such file or directory)"},
        {"TEXT.KMF", "Not a key map file TEXT.KMF",
         "is not a key map file: it has no [main] section"},
        // A FIFO that nothing writes would keep the start waiting.
        {"FIFO.KMF", "Unable to open file FIFO.KMF", "cannot be opened (not a regular file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        user().answer(win::IDOK);
        EXPECT_EQ(run(c.name), 1);
        ASSERT_EQ(screen().message_boxes.size(), 1u);
        EXPECT_EQ(screen().message_boxes[0].text, c.message);
        EXPECT_EQ(screen().message_boxes[0].caption, "Error");
        EXPECT_FALSE(screen().dialog(vk::dialog_keyboard));
        EXPECT_EQ(vk::app().not_opened, c.for_the_terminal);
    }
}

} // namespace
