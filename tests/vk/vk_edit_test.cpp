// The keyboard window as the key map file lays it out, and the edit mode that moves and resizes
// its controls.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

// The help test compares this with the message box character for character, spelling included, so
// it must stay as the program shows it.
constexpr const char* long_help =
    "To edit a button first click on it, then use the edit controls to change its size & "
    "possition. To edit a different button click on 'edit' again.";
// Expected at the second click on "Edit"; the third click brings up no help.
constexpr const char* short_help = "Click on a new button to edit it";

// The shipped layout with one line changed.
std::string default_with(std::string_view from, std::string_view to) {
    // Works on a copy of the file's bytes, so the shipped layout itself is not touched.
    std::string text = bytes_of(default_layout());
    // Replaces the first match. If `from` is not in the layout, find() gives npos and replace()
    // throws std::out_of_range, so a test cannot go on with an unchanged layout by mistake.
    text.replace(text.find(from), from.size(), to);
    return text;
}

win::RECT shifted(win::RECT r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The left edge stays put and the right edge moves, which is how the program applies a new width.
win::RECT widened(win::RECT r, int dw) {
    return {r.left, r.top, r.right + dw, r.bottom};
}

// The edit-control group of the shipped layout, as placed on screen.
struct group_member {
    int id;
    // Edges in the order left, top, right, bottom, not the x, y, width, height that the layout
    // file holds.
    win::RECT rect;
};
// These follow from british_layout() in vk_keymap_test.cpp: the column starts at 636 + 92 + 20 =
// 748, and the 88 pixel wide group is centred in its 130 pixels, 748 + 21 = 769. The top is that
// of the first key row, 88. A change of the shipped layout must be repeated here.
constexpr int ex = 769, ey = 88; // the shipped group origin
// size_changes_the_target picks "Size" and "Edit" by index, 5 and 6, so keep the order. The
// members together span 88 x 160 pixels from the origin.
const group_member shipped_group[] = {
    {vk::id_up, {ex + 34, ey, ex + 34 + 20, ey + 33}},
    {vk::id_down, {ex + 34, ey + 55, ex + 34 + 20, ey + 55 + 33}},
    {vk::id_left, {ex, ey + 34, ex + 33, ey + 34 + 20}},
    {vk::id_right, {ex + 55, ey + 34, ex + 55 + 33, ey + 34 + 20}},
    {vk::id_position, {ex, ey + 100, ex + 75, ey + 115}},
    {vk::id_size, {ex, ey + 120, ex + 75, ey + 135}},
    {vk::id_edit, {ex, ey + 140, ex + 75, ey + 160}},
};

class Edit : public session {
  protected:
    void SetUp() override {
        session::SetUp();
        // The shipped layout starts with the group hidden; this copy shows it from the start, so
        // the tests can click its buttons straight away.
        write_bytes(folder() / "SHOWN.KMF",
                    default_with("initial_state=HIDE", "initial_state=SHOW"));
    }
};

TEST_F(Edit, window_is_laid_out_from_the_file) {
    open("DEFAULT.KMF").then([](win::memory::screen& s) {
        // The file gives a place and a size: 40 + 898 and 40 + 348 are the right and bottom edges.
        EXPECT_EQ(s.rect(vk::dialog_keyboard, 0), (win::RECT{40, 40, 40 + 898, 40 + 348}));
        // Key 76 is the eighth of its row, so its left edge is 12 + 7 * 48 = 348 and its right
        // edge 348 + 44 = 392. Its caption doubles the ampersand because Windows takes a single
        // one as the mark of a shortcut letter. The byte A3 is the pound sign in Windows-1252.
        const struct {
            int id;
            const char* text;
            win::RECT rect;
        } controls[] = {
            {38, "A", {96, 176, 140, 216}},
            {76, "7  &&", {348, 88, 392, 128}},
            {59, "3  \xA3", {156, 88, 200, 128}},
            {vk::id_textarea, "Click on 'Copy Text' to send text to clipboard.", {12, 12, 632, 76}},
            {vk::id_copy, "Copy Text", {636, 12, 728, 42}},
            {vk::id_hide, "Show Edit Controls", {748, 264, 878, 304}},
        };
        for (const auto& c : controls) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(s.text(vk::dialog_keyboard, c.id), c.text);
            EXPECT_EQ(s.rect(vk::dialog_keyboard, c.id), c.rect);
            EXPECT_TRUE(s.visible(vk::dialog_keyboard, c.id));
        }
        for (const auto& m : shipped_group) {
            SCOPED_TRACE(m.id);
            // The members get their places even while they are hidden.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, m.id), m.rect);
            EXPECT_FALSE(s.visible(vk::dialog_keyboard, m.id)) << "the file says HIDE";
        }
        EXPECT_EQ(s.control(vk::dialog_keyboard, vk::id_up)->bitmap_id, 1033);
        EXPECT_EQ(s.control(vk::dialog_keyboard, vk::id_textarea)->class_name, "BorStatic");
    });
    close_keyboard(win::IDNO);
    run();
}

TEST_F(Edit, missing_section_gives_an_invisible_key_and_no_edit_rights) {
    std::string text = default_with("allow_edit=TRUE", "allow_edit=FALSE");
    // Section labels are matched by case, so "[Q]" does not serve key 16, and its place and size
    // stay 0.
    text.replace(text.find("[q]"), 3, "[Q]");
    write_bytes(folder() / "LOCKED.KMF", text);
    open("LOCKED.KMF").then([](win::memory::screen& s) {
        EXPECT_EQ(s.rect(vk::dialog_keyboard, 16), (win::RECT{0, 0, 0, 0}));
        // Without edit rights the button that shows and hides the group is hidden too.
        EXPECT_FALSE(s.visible(vk::dialog_keyboard, vk::id_hide));
        for (const auto& m : shipped_group) EXPECT_FALSE(s.visible(vk::dialog_keyboard, m.id));
        EXPECT_TRUE(s.visible(vk::dialog_keyboard, 38));
        EXPECT_TRUE(s.visible(vk::dialog_keyboard, vk::id_copy));
    });
    // Closed directly, since close_keyboard() also answers a save question, and none comes up
    // here.
    user().close(vk::dialog_keyboard);
    run();
    EXPECT_TRUE(screen().message_boxes.empty()) << "no save question";
    EXPECT_FALSE(screen().dialog(vk::dialog_keyboard));
    EXPECT_EQ(bytes_of(folder() / "LOCKED.KMF"), text);
}

// Right after start the arrows act on the text area; a place left of the window is saved with
// a minus sign.
TEST_F(Edit, arrows_move_the_text_area_by_default) {
    // The queued steps hold this by reference, so it must live until run() has played them.
    const win::RECT area{12, 12, 632, 76};
    open("SHOWN.KMF").click(vk::dialog_keyboard, vk::id_right).then([&](win::memory::screen& s) {
        EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_textarea), shifted(area, 4, 0));
    });
    // One step right and five left make 4 - 20 = -16 pixels, at 4 pixels a click as direction_jump
    // in the file says.
    for (int i = 0; i < 5; ++i) user().click(vk::dialog_keyboard, vk::id_left);
    user().click(vk::dialog_keyboard, vk::id_up).then([&](win::memory::screen& s) {
        EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_textarea), shifted(area, -16, -4));
    });
    close_keyboard(win::IDYES);
    run();
    // The saved place is the moved one: 12 - 16 = -4 and 12 - 4 = 8.
    EXPECT_NE(bytes_of(folder() / "SHOWN.KMF").find("[textarea]\r\n\r\nx=-4\r\ny=8\r\n"),
              std::string::npos);
}

TEST_F(Edit, chosen_key_moves_and_stays_there) {
    // The first click on "Edit" brings up the help box, which must be answered before the next
    // click can choose the target.
    open("SHOWN.KMF")
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, 38);
    // Three steps of 4 pixels take the top from 176 to 188 and the bottom from 216 to 228.
    for (int i = 0; i < 3; ++i) user().click(vk::dialog_keyboard, vk::id_down);
    user().then([](win::memory::screen& s) {
        EXPECT_EQ(s.rect(vk::dialog_keyboard, 38), (win::RECT{96, 188, 140, 228}));
        EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea),
                  "Click on 'Copy Text' to send text to clipboard.")
            << "choosing the key typed nothing";
    });
    close_keyboard(win::IDYES);
    run();
    // Starts again, so the place checked next can come only from the saved file.
    fresh_run();
    open("SHOWN.KMF").then([](win::memory::screen& s) {
        EXPECT_EQ(s.rect(vk::dialog_keyboard, 38), (win::RECT{96, 188, 140, 228}));
    });
    close_keyboard(win::IDNO);
    run();
}

TEST_F(Edit, group_moves_together_and_keeps_its_new_origin) {
    open("SHOWN.KMF")
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, vk::id_edit) // the group is the target
        .click(vk::dialog_keyboard, vk::id_right)
        .click(vk::dialog_keyboard, vk::id_right)
        .click(vk::dialog_keyboard, vk::id_up)
        .then([](win::memory::screen& s) {
            for (const auto& m : shipped_group) {
                SCOPED_TRACE(m.id);
                EXPECT_EQ(s.rect(vk::dialog_keyboard, m.id), shifted(m.rect, 8, -4));
            }
            // The text area is the target until another is chosen; once the group is, the arrows
            // leave it alone.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_textarea), (win::RECT{12, 12, 632, 76}));
        });
    close_keyboard(win::IDYES);
    run();
    // The file keeps one origin for the whole group: 769 + 8 = 777 and 88 - 4 = 84.
    EXPECT_NE(bytes_of(folder() / "SHOWN.KMF").find("x=777\r\ny=84\r\n"), std::string::npos);
    fresh_run();
    open("SHOWN.KMF").then([](win::memory::screen& s) {
        for (const auto& m : shipped_group) {
            SCOPED_TRACE(m.id);
            EXPECT_EQ(s.rect(vk::dialog_keyboard, m.id), shifted(m.rect, 8, -4));
        }
    });
    close_keyboard(win::IDNO);
    run();
}

// With "Size" selected the arrows resize the target; a group member only changes in the table.
TEST_F(Edit, size_changes_the_target) {
    // No target is chosen first, so the arrows resize the text area. Each click changes the right
    // or bottom edge by the file's size_change of 4: 632 to 636 and 76 to 80, then back to 632
    // and, after two clicks up, to 72.
    open("SHOWN.KMF")
        .click(vk::dialog_keyboard, vk::id_size)
        .click(vk::dialog_keyboard, vk::id_right)
        .click(vk::dialog_keyboard, vk::id_down)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_textarea), (win::RECT{12, 12, 636, 80}));
        })
        .click(vk::dialog_keyboard, vk::id_left)
        .click(vk::dialog_keyboard, vk::id_up)
        .click(vk::dialog_keyboard, vk::id_up)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_textarea), (win::RECT{12, 12, 632, 72}));
        })
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, vk::id_edit) // the "Edit" button is the target
        .click(vk::dialog_keyboard, vk::id_right)
        .then([](win::memory::screen& s) {
            for (const auto& m : shipped_group)
                EXPECT_EQ(s.rect(vk::dialog_keyboard, m.id), m.rect);
            // The table already holds 75 + 4 = 79 while the button on screen is still 75 wide.
            EXPECT_EQ(vk::app().w[vk::id_edit], 79);
        })
        .click(vk::dialog_keyboard, vk::id_position) // arrows move again
        .click(vk::dialog_keyboard, vk::id_left)
        .then([](win::memory::screen& s) {
            // The left edge goes from 769 to 765 and the width from 75 to 79, so the right edge
            // stays at 844.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_edit),
                      widened(shifted(shipped_group[6].rect, -4, 0), 4))
                << "a resized member takes its size at the next move";
            // The other members move along but keep their own size.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_size),
                      shifted(shipped_group[5].rect, -4, 0));
        });
    close_keyboard(win::IDNO);
    run();
}

TEST_F(Edit, copy_text_as_target_copies_nothing) {
    // Key 38 is clicked before edit mode starts, so it types, and "Copy Text" would have something
    // to copy if the click were not taken as a choice of target.
    open("SHOWN.KMF")
        .click(vk::dialog_keyboard, 38)
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, vk::id_copy)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.clipboard_writes, 0);
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_copy), "Copy Text");
        })
        .click(vk::dialog_keyboard, vk::id_down)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.rect(vk::dialog_keyboard, vk::id_copy), (win::RECT{636, 16, 728, 46}));
        });
    close_keyboard(win::IDNO);
    run();
}

TEST_F(Edit, help_on_the_first_two_edit_clicks) {
    open("SHOWN.KMF");
    for (int key : {38, 39, 40}) {
        user().click(vk::dialog_keyboard, vk::id_edit);
        // The third click shows no help, so no answer may be queued for it.
        if (key != 40) user().answer(win::IDOK);
        user().click(vk::dialog_keyboard, key);
    }
    close_keyboard(win::IDNO);
    run();
    std::vector<std::string> texts;
    for (const auto& box : screen().message_boxes) {
        // Passes over the save question, which is also among the message boxes.
        if (box.caption != "Edit Mode") continue;
        texts.push_back(box.text);
        EXPECT_EQ(box.style, win::MB_OK);
        EXPECT_EQ(box.owner, screen().dialog(vk::dialog_keyboard));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{long_help, short_help}));
    // The third choice takes effect although no help came with it.
    EXPECT_EQ(vk::app().move_key, 40);
}

TEST_F(Edit, hiding_the_group_is_saved) {
    open("SHOWN.KMF")
        .click(vk::dialog_keyboard, vk::id_hide)
        .then([](win::memory::screen& s) {
            for (const auto& m : shipped_group) EXPECT_FALSE(s.visible(vk::dialog_keyboard, m.id));
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_hide), "Show Edit Controls");
        })
        .click(vk::dialog_keyboard, vk::id_hide)
        .then([](win::memory::screen& s) {
            for (const auto& m : shipped_group) EXPECT_TRUE(s.visible(vk::dialog_keyboard, m.id));
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_hide), "Hide Edit Controls");
        })
        .click(vk::dialog_keyboard, vk::id_hide);
    // The third click has left the group hidden, and that is the state saved.
    close_keyboard(win::IDYES);
    run();
    // SHOWN.KMF differs from the shipped file in that one setting, so equal bytes also show that
    // nothing else was changed by the save.
    EXPECT_EQ(bytes_of(folder() / "SHOWN.KMF"), bytes_of(default_layout()));
}

// The target is marked on screen from its choice until "Edit" is clicked again; the group as a
// whole. The mark is not part of the layout.
TEST_F(Edit, chosen_target_is_marked_until_the_next_choice) {
    // The third click on "Edit" comes while a choice is awaited, so it chooses the group; the
    // fourth ends that choice and asks for a new one. Help is answered after the first two choices
    // begin, not after the fourth click.
    open("SHOWN.KMF")
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, 38)
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .click(vk::dialog_keyboard, vk::id_edit) // the group
        .click(vk::dialog_keyboard, vk::id_edit)
        .click(vk::dialog_keyboard, vk::id_clear);
    close_keyboard(win::IDYES);
    run();
    using event = win::memory::window_event;
    std::vector<std::pair<event::kind, int>> marks;
    // The log keeps the order of events, so the comparison below checks when each mark came as
    // well as which control got it.
    for (const event& e : screen().log)
        if (e.what == event::marked || e.what == event::unmarked) marks.emplace_back(e.what, e.id);
    std::vector<std::pair<event::kind, int>> expected = {{event::marked, 38},
                                                         {event::unmarked, 38}};
    // Seven marks come first, then seven unmarks, with the members in the same order both times.
    // The comparison is exact, so this order matters.
    for (event::kind what : {event::marked, event::unmarked})
        for (int id : {vk::id_down, vk::id_up, vk::id_left, vk::id_right, vk::id_edit,
                       vk::id_position, vk::id_size})
            expected.emplace_back(what, id);
    // No click on "Edit" follows this choice, so closing the window logs no unmark for it.
    expected.emplace_back(event::marked, vk::id_clear);
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(bytes_of(folder() / "SHOWN.KMF"),
              default_with("initial_state=HIDE", "initial_state=SHOW"));
}

} // namespace
