// What the keyboard takes from outside stays within limits: the name typed for a new key map
// file, the places and sizes a layout gives, and files that are no layout at all.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

using Limits = session;

// Every file under `root` (links as their target's name) with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            files[name] = "/";
        else
            files[name] = bytes_of(entry.path());
    }
    return files;
}

// The layouts folder sits inside the test's folder, so that anything written outside it shows.
class Names : public Limits {
  protected:
    void SetUp() override {
        Limits::SetUp();
        fs::create_directory(folder() / "layouts");
        fs::rename(folder() / "DEFAULT.KMF", layouts() / "DEFAULT.KMF");
        write_bytes(folder() / "OUTSIDE.KMF", "outside");
        write_bytes(layouts() / "OLD.KMF", "old layout");
        fs::create_directory(layouts() / "SUB.KMF");
        fs::create_symlink("nowhere", layouts() / "LINK.KMF");
        fs::current_path(layouts());
    }
    void TearDown() override {
        fs::current_path(folder());
        Limits::TearDown();
    }
    fs::path layouts() const { return folder() / "layouts"; }
};

TEST_F(Names, a_name_that_is_no_plain_new_file_name_is_refused_and_another_can_be_typed) {
    const std::string separator =
        "The name may not hold \"/\" or \"\\\": the file goes into the layouts folder.";
    const std::string control = "The name may not hold control characters.";
    const std::string length = "The name must have 1 to 8 characters before \".KMF\".";
    const std::string extension = "The name must end in \".KMF\".";
    const std::string folders = "\".\" and \"..\" name folders, not files.";
    const std::string blank = "The name must have a character other than a blank before \".KMF\".";
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        // typed name, why it is refused
        {"", extension},
        {".KMF", length},
        {"../UP.KMF", separator},
        {"..\\UP.KMF", separator},
        {(fs::current_path() / "ABS.KMF").string(), separator},
        {"/etc/passwd", separator},
        {".", folders},
        {"..", folders},
        {"KEYHIT.WAV", extension},
        {"NOEXT", extension},
        {"A.KMF.TXT", extension},
        {"A\nB.KMF", control},
        {std::string("A\0B.KMF", 7), control},
        {"A\tB.KMF", control},
        {"A\x7F.KMF", control},
        {"A\x81.KMF", control}, // bytes Windows-1252 leaves to the C1 control characters
        {"\x9D.KMF", control},
        {" .KMF", blank},
        {"\xA0\xA0.KMF", blank}, // no-break spaces
        {" \xA0      .KMF", blank},
        {"A\x1A.KMF", "The name may only hold characters of the Windows-1252 character set."},
        {"NINECHARS.KMF", length},
        {"ABCDEFGHIJKL.KMF", length},
        {std::string(300, 'A') + ".KMF", length}, // longer than the field is read
        {"A.B.KMF", "The name may only hold the one dot before \"KMF\"."},
        {"..KMF", "The name may only hold the one dot before \"KMF\"."},
        {"OLD.KMF", "The file OLD.KMF exists already: choose another name."},
        {"old.kmf", "The file old.kmf exists already: choose another name."},
        {"DEFAULT.KMF", "The file DEFAULT.KMF exists already: choose another name."},
        {"SUB.KMF", "The file SUB.KMF exists already: choose another name."},
        {"LINK.KMF", "The file LINK.KMF exists already: choose another name."},
    };
    const auto before = tree_of(folder());
    user().click(vk::dialog_file_choice, vk::id_new);
    for (const auto& c : cases) {
        user()
            .type(vk::dialog_new_file, vk::id_new_name, c.name)
            .click(vk::dialog_new_file, vk::id_save)
            .answer(win::IDOK)
            .then([&c](win::memory::screen& s) {
                SCOPED_TRACE(c.name.substr(0, 40));
                ASSERT_FALSE(s.message_boxes.empty());
                const auto& box = s.message_boxes.back();
                EXPECT_EQ(box.text, c.message);
                EXPECT_EQ(box.caption, "Error");
                EXPECT_EQ(box.style, win::MB_OK | win::MB_ICONEXCLAMATION);
                EXPECT_EQ(box.owner, s.dialog(vk::dialog_new_file));
                EXPECT_TRUE(s.visible(vk::dialog_new_file, 0)) << "the user may try again";
                EXPECT_FALSE(s.dialog(vk::dialog_keyboard));
            });
    }
    user()
        .type(vk::dialog_new_file, vk::id_new_name, "NEW.KMF")
        .click(vk::dialog_new_file, vk::id_save);
    close_keyboard(win::IDNO);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(screen().message_boxes.size(), std::size(cases) + 1); // and the save question
    EXPECT_EQ(vk::app().ini_file, "NEW.KMF");
    auto expected = before;
    expected["layouts/NEW.KMF"] = bytes_of(default_layout());
    EXPECT_EQ(tree_of(folder()), expected);
}

// An entry that appears under the chosen name after its check, as another program could make
// it, is refused as existing; nothing is written through a link, and the user chooses again.
TEST_F(Names, an_entry_made_after_the_check_is_refused_as_existing) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"a link to a file outside the layouts folder",
         [](const fs::path& at) { fs::create_symlink("../OUTSIDE.KMF", at); }},
        {"a link that leads nowhere", [](const fs::path& at) { fs::create_symlink("GONE", at); }},
        {"another program's file", [](const fs::path& at) { write_bytes(at, "theirs"); }},
        {"the name in other letters",
         [](const fs::path& at) { write_bytes(at.parent_path() / "race.kmf", "theirs"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        vk::app().after_name_check = [this, &c](const std::string& name) {
            if (name == "RACE.KMF") c.plant(layouts() / name);
        };
        const auto before = tree_of(folder());
        user()
            .click(vk::dialog_file_choice, vk::id_new)
            .type(vk::dialog_new_file, vk::id_new_name, "RACE.KMF")
            .click(vk::dialog_new_file, vk::id_save)
            .answer(win::IDOK)
            .then([this, &before](win::memory::screen& s) {
                ASSERT_EQ(s.message_boxes.size(), 1u);
                EXPECT_EQ(s.message_boxes[0].text,
                          "The file RACE.KMF exists already: choose another name.");
                EXPECT_EQ(s.message_boxes[0].caption, "Error");
                EXPECT_TRUE(s.visible(vk::dialog_new_file, 0));
                auto others = tree_of(folder());
                others.erase("layouts/RACE.KMF");
                others.erase("layouts/race.kmf");
                EXPECT_EQ(others, before) << "nothing else changed";
                EXPECT_EQ(bytes_of(folder() / "OUTSIDE.KMF"), "outside");
            })
            .type(vk::dialog_new_file, vk::id_new_name, "OTHER.KMF")
            .click(vk::dialog_new_file, vk::id_save);
        close_keyboard(win::IDNO);
        run();
        EXPECT_EQ(vk::app().ini_file, "OTHER.KMF");
        EXPECT_EQ(bytes_of(layouts() / "OTHER.KMF"), bytes_of(default_layout()));
        for (const char* planted : {"RACE.KMF", "race.kmf", "OTHER.KMF"})
            fs::remove(layouts() / planted);
    }
}

// "New" on a full disk: the copy that cannot be written whole is removed, the user is told,
// and may choose again once there is room.
TEST_F(Names, a_new_file_that_cannot_be_written_whole_is_removed) {
    // A file system of its own, private to this test's process, small enough to fill.
    const fs::path full = layouts() / "full";
    fs::create_directory(full);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    fs::current_path(full);
    fs::copy_file(layouts() / "DEFAULT.KMF", full / "DEFAULT.KMF");
    {
        std::ofstream filler(full / "FILLER", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
    user()
        .click(vk::dialog_file_choice, vk::id_new)
        .type(vk::dialog_new_file, vk::id_new_name, "NEW.KMF")
        .click(vk::dialog_new_file, vk::id_save)
        .answer(win::IDOK)
        .then([&full](win::memory::screen& s) {
            ASSERT_EQ(s.message_boxes.size(), 1u);
            EXPECT_EQ(s.message_boxes[0].text, "Unable to create file NEW.KMF");
            EXPECT_EQ(s.message_boxes[0].caption, "Error");
            EXPECT_TRUE(s.visible(vk::dialog_new_file, 0));
            EXPECT_FALSE(fs::exists(full / "NEW.KMF"));
            fs::remove(full / "FILLER");
        })
        .click(vk::dialog_new_file, vk::id_save);
    close_keyboard(win::IDNO);
    run();
    EXPECT_EQ(bytes_of(full / "NEW.KMF"), bytes_of(default_layout()));
    fs::current_path(layouts());
    ::umount(full.c_str());
}

TEST_F(Names, a_plain_new_name_becomes_a_copy_of_the_default_layout) {
    const struct {
        const char* typed;
        const char* stored; // the file's name on disk (UTF-8)
    } cases[] = {
        // typed name (Windows-1252), file made
        {"A.KMF", "A.KMF"},
        {"ABCDEFGH.KMF", "ABCDEFGH.KMF"},
        {"mine.kmf", "mine.kmf"},
        {"My Keys.Kmf", "My Keys.Kmf"},
        {"CAF\xC9\xA3.KMF", "CAF\xC3\x89\xC2\xA3.KMF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fresh_run();
        user()
            .click(vk::dialog_file_choice, vk::id_new)
            .type(vk::dialog_new_file, vk::id_new_name, c.typed)
            .click(vk::dialog_new_file, vk::id_save)
            .then([](win::memory::screen& s) {
                EXPECT_TRUE(s.message_boxes.empty());
                EXPECT_TRUE(s.visible(vk::dialog_keyboard, 0));
            });
        close_keyboard(win::IDNO);
        run();
        EXPECT_EQ(vk::app().ini_file, c.typed);
        EXPECT_EQ(bytes_of(layouts() / c.stored), bytes_of(default_layout()));
    }
}

// The window and its controls are made within what a screen can show, whatever the file says;
// what the user leaves alone is saved as it was read, what the user changes as it is shown.
TEST_F(Limits, places_and_sizes_are_kept_within_what_a_screen_can_show) {
    write_bytes(folder() / "HUGE.KMF", "[main]\r\nw=32767\r\nh=32767");
    open("HUGE.KMF")
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.rect(vk::dialog_keyboard, 0), (win::RECT{0, 0, 16384, 16384}));
        })
        .close(vk::dialog_keyboard); // editing is not allowed: no save question
    run();

    const std::string far_layout =
        "[edit controls]\r\ninitial_state=SHOW\r\nallow_edit=TRUE\r\nx=-30000\r\ny=30000\r\n"
        "direction_jump=4\r\nsize_change=4\r\n"
        "[main]\r\nx=-20000\r\ny=20000\r\nw=-5\r\nh=20000\r\n"
        "[a]\r\nx=-32768\r\ny=32767\r\nw=-100\r\nh=30000\r\n"
        "[b]\r\nx=16384\r\ny=-16384\r\nw=16384\r\nh=0\r\n";
    write_bytes(folder() / "FAR.KMF", far_layout);
    fresh_run();
    open("FAR.KMF")
        .then([](win::memory::screen& s) {
            // Nothing it shows lies inside it, so the window is as narrow as a window gets.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, 0),
                      (win::RECT{-16384, 16384, -16384 + 60, 32768}));
            EXPECT_EQ(s.rect(vk::dialog_keyboard, 38), (win::RECT{-16384, 16384, -16384, 32768}));
            EXPECT_EQ(s.rect(vk::dialog_keyboard, 39), (win::RECT{16384, -16384, 32768, -16384}));
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_edit),
                      (win::RECT{-16384, 16384 + 140, -16384 + 75, 16384 + 140 + 20}));
        })
        // The user moves "B" 4 pixels to the right.
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, 39)
        .click(vk::dialog_keyboard, vk::id_right);
    close_keyboard(win::IDYES);
    run();
    const std::string saved = bytes_of(folder() / "FAR.KMF");
    for (const char* kept : {"[edit controls]\r\n\r\ninitial_state=SHOW\r\nallow_edit=TRUE\r\n"
                             "x=-30000\r\ny=30000\r\n",
                             "[main]\r\n\r\nx=-20000\r\ny=20000\r\nw=-5\r\nh=20000\r\n",
                             "[a]\r\n\r\nx=-32768\r\ny=32767\r\nw=-100\r\nh=30000\r\n",
                             "[b]\r\n\r\nx=16388\r\ny=-16384\r\nw=16384\r\nh=0\r\n"}) {
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\nin\n" << saved;
    }
}

// A window that its file makes too small to be seen opens large enough to hold, in its frame, what
// it shows, and never smaller than 60 x 40; the file keeps its own size unless the user resizes.
TEST_F(Limits, a_window_too_small_to_be_seen_opens_holding_its_controls) {
    // The shipped layout's controls reach 878 pixels across (the "Hide Edit Controls" button)
    // and 304 down (the bottom row); its window is 898 x 348.
    const win::RECT frame{3, 22, 3, 3};
    const struct {
        const char* what;
        std::string from, to; // in the shipped layout
        int width, height;
        std::string saved; // `to` as a save without a change of size writes it
    } cases[] = {
        {"no width", "w=898", "w=0", 878 + 6, 348, "w=0"},
        {"no height", "h=348", "h=0", 898, 304 + 25, "h=0"},
        {"a negative width", "w=898", "w=-32768", 878 + 6, 348, "w=-32768"},
        {"a width past 16 bits", "w=898", "w=100000000000000000000", 878 + 6, 348, "w=0"},
        {"a height just too low", "h=348", "h=39", 898, 304 + 25, "h=39"},
        {"a height just high enough", "h=348", "h=40", 898, 40, "h=40"},
        {"only a window section", "", "", 60, 40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        screen().frame = frame;
        std::string layout = "[main]\r\nw=0\r\nh=0";
        if (!c.from.empty()) {
            layout = bytes_of(default_layout());
            layout.replace(layout.find(c.from), c.from.size(), c.to);
        }
        write_bytes(folder() / "SMALL.KMF", layout);
        open("SMALL.KMF").then([&c](win::memory::screen& s) {
            const win::RECT r = s.rect(vk::dialog_keyboard, 0);
            EXPECT_EQ(r.right - r.left, c.width);
            EXPECT_EQ(r.bottom - r.top, c.height);
        });
        user().close(vk::dialog_keyboard);
        if (c.from.empty()) {
            run(); // editing is not allowed: no save question
            continue;
        }
        user().answer(win::IDYES);
        run();
        std::string saved = bytes_of(default_layout());
        saved.replace(saved.find(c.from), c.from.size(), c.saved);
        EXPECT_EQ(bytes_of(folder() / "SMALL.KMF"), saved);
    }

    // What the user makes of the size is saved.
    fresh_run();
    screen().frame = frame;
    std::string layout = bytes_of(default_layout());
    layout.replace(layout.find("w=898"), 5, "w=0");
    write_bytes(folder() / "SMALL.KMF", layout);
    open("SMALL.KMF").move_window(vk::dialog_keyboard, {40, 40, 940, 388});
    close_keyboard(win::IDYES);
    run();
    EXPECT_NE(bytes_of(folder() / "SMALL.KMF").find("[main]\r\n\r\nx=40\r\ny=40\r\nw=900\r\nh=348"),
              std::string::npos);
}

// A file without the window's section is no layout: the user is told which file it is, the
// program ends as when the file cannot be opened, and the file is left as it was.
TEST_F(Limits, a_file_that_is_no_layout_is_refused_and_left_alone) {
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string renamed = bytes_of(default_layout());
    renamed.replace(renamed.find("[main]"), 6, "[mane]");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"random bytes", noise},
        {"NUL bytes", std::string(4096, '\0')},
        {"a text", "Dear diary,\r\ntoday x=5 and w=900.\r\n"},
        {"an empty file", ""},
        {"a layout without its window", renamed},
        {"the window's section after a NUL", std::string("x=1\0[main]\r\nw=10", 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        write_bytes(folder() / "NOT.KMF", c.bytes);
        open("NOT.KMF").answer(win::IDOK);
        EXPECT_EQ(run(), 0);
        ASSERT_EQ(screen().message_boxes.size(), 1u);
        const auto& box = screen().message_boxes[0];
        EXPECT_EQ(box.text, "Not a key map file NOT.KMF");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.style, win::MB_OK);
        EXPECT_FALSE(box.owner);
        EXPECT_FALSE(screen().dialog(vk::dialog_keyboard));
        EXPECT_EQ(bytes_of(folder() / "NOT.KMF"), c.bytes);
    }
    for (const char* layout : {"[main]", "junk[main]junk", "\x01\x02[main]\r\nw=50\r\nh=40"}) {
        SCOPED_TRACE(layout);
        fresh_run();
        write_bytes(folder() / "BARE.KMF", layout);
        open("BARE.KMF").then([](win::memory::screen& s) {
            EXPECT_TRUE(s.message_boxes.empty());
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, 0));
        });
        user().close(vk::dialog_keyboard);
        run();
    }
}

} // namespace
