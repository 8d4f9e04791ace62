// Typing on the keyboard: what each sequence of clicks composes, the Caps Lock caption as the
// modifier indicator, the clipboard, and the sound of each key.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

constexpr int esc = -1; // Esc in the keyboard window: a command code without a role
constexpr const char* hint = "Click on 'Copy Text' to send text to clipboard.";

using Typing = session;

std::string held_keys(const win::memory::screen& s) {
    std::string held;
    for (const auto& [id, letter] : {std::pair{vk::id_capsl, 'C'}, std::pair{vk::id_lshift, 'L'},
                                     std::pair{vk::id_rshift, 'R'}})
        if (s.control(vk::dialog_keyboard, id)->check == win::BST_CHECKED) held += letter;
    return held;
}

TEST_F(Typing, click_sequences) {
    const struct {
        const char* what;
        std::vector<int> clicks;
        std::string text;      // shown in the text area
        std::string caps;      // the Caps Lock caption
        std::string held;      // the keys held down: C Caps Lock, L and R the Shift keys
        const char* clipboard; // null: never written
        int sounds;
    } cases[] = {
        // what                         clicks                 text        caps   held  clip  snd
        {"a key replaces the hint", {38}, "a", "Caps Lock", "", nullptr, 1},
        {"armed Shift shows in the Caps Lock caption", {68}, hint, "Caps Lock x", "LR", nullptr, 1},
        {"Shift acts on the next key only", {68, 38, 39}, "Ab", "Caps Lock  ", "", nullptr, 3},
        {"Shift twice cancels it", {68, 26, 38}, "a", "Caps Lock  ", "", nullptr, 3},
        {"Caps Lock acts on letters only", {53, 38, 57}, "A1", "Caps Lock x", "C", nullptr, 3},
        {"Shift under Caps Lock ends both", {53, 68, 38, 39}, "Ab", "Caps Lock  ", "", nullptr, 4},
        {"Caps Lock twice", {53, 53, 38}, "a", "Caps Lock  ", "", nullptr, 3},
        {"Caps Lock under Shift stays on", {68, 53}, hint, "Caps Lock x", "C", nullptr, 2},
        {"Copy Text uses up Shift", {38, 68, 28, 38}, "aa", "Caps Lock  ", "", "a", 3},
        {"Tab and Enter", {38, 52, 49, 39}, "a     \nb", "Caps Lock", "", nullptr, 4},
        {"shifted British signs",
         {68, 59, 68, 56, 68, 76, 68, 58, 68, 73, 68, 69, 68, 54},
         "\xA3\xAC&\"~|@",
         "Caps Lock  ",
         "",
         nullptr,
         14},
        {"plain signs",
         {56, 69, 50, 51, 54, 55, 70, 71, 72, 65, 66, 74},
         "`\\[]';,./-= ",
         "Caps Lock",
         "",
         nullptr,
         12},
        {"Back Space on an empty text clears the hint", {67}, "", "Caps Lock", "", nullptr, 1},
        {"Back Space removes the last character", {38, 39, 67}, "a", "Caps Lock", "", nullptr, 3},
        {"Clear String is silent", {38, 78, 39}, "b", "Caps Lock", "", nullptr, 2},
        {"copying nothing", {28}, hint, "Caps Lock", "", "", 0},
        {"copying a line break", {38, 49, 39, 28}, "a\nb", "Caps Lock", "", "a\nb", 3},
        {"a command without a role uses up Shift",
         {38, 68, esc, 38},
         "aa",
         "Caps Lock  ",
         "",
         nullptr,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        open("DEFAULT.KMF");
        for (int id : c.clicks)
            if (id == esc)
                user().press_escape(vk::dialog_keyboard);
            else
                user().click(vk::dialog_keyboard, id);
        user().then([&](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea), c.text);
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_capsl), c.caps);
            EXPECT_EQ(held_keys(s), c.held);
            if (c.clipboard) {
                EXPECT_EQ(s.clipboard_writes, 1);
                EXPECT_EQ(s.clipboard, c.clipboard);
            } else {
                EXPECT_EQ(s.clipboard_writes, 0);
            }
            EXPECT_EQ(clicks(), c.sounds);
        });
        close_keyboard(win::IDNO);
        run();
    }
}

TEST_F(Typing, copied_until_the_next_command) {
    open("DEFAULT.KMF")
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_copy), "Copy Text");
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea), hint);
        })
        .click(vk::dialog_keyboard, 38)
        .click(vk::dialog_keyboard, vk::id_copy)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_copy), "Copied");
        })
        .press_escape(vk::dialog_keyboard)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_copy), "Copy Text");
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea), "a");
        });
    close_keyboard(win::IDNO);
    run();
}

// The text area is read back with room for 499 characters before each key, so typing on past
// that length keeps cutting the text back before the new output is added.
TEST_F(Typing, text_is_cut_at_499_characters) {
    open("DEFAULT.KMF");
    for (int i = 0; i < 499; ++i) user().click(vk::dialog_keyboard, 38);
    user()
        .click(vk::dialog_keyboard, 52) // Tab: 499 + 5
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea),
                      std::string(499, 'a') + "     ");
        })
        .click(vk::dialog_keyboard, vk::id_copy)
        .then(
            [](win::memory::screen& s) { EXPECT_EQ(s.clipboard, std::string(499, 'a') + "     "); })
        .click(vk::dialog_keyboard, 39)
        .then([](win::memory::screen& s) {
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea), std::string(499, 'a') + "b");
        });
    close_keyboard(win::IDNO);
    run();
}

TEST_F(Typing, about_box) {
    open("DEFAULT.KMF").click(vk::dialog_keyboard, vk::id_about).answer(win::IDOK);
    close_keyboard(win::IDNO);
    run();
    ASSERT_EQ(screen().message_boxes.size(), 2u); // About, then the save question
    const auto& about = screen().message_boxes[0];
    EXPECT_EQ(about.text, "     Quillomar Virtual Keyboard V1.3.\n\n");
    EXPECT_EQ(about.caption, "About...");
    EXPECT_EQ(about.style, win::MB_OK);
    EXPECT_EQ(about.owner, screen().dialog(vk::dialog_keyboard));
    EXPECT_EQ(clicks(), 2); // About, then closing
}

TEST_F(Typing, key_table) {
    vk::getdata();
    const vk::state& s = vk::app();
    for (int id = 27; id <= 37; ++id) EXPECT_EQ(s.button_meaning[id], "") << id;
    EXPECT_EQ(s.button_meaning[48], "");
    for (int id : {29, 30, 31, 32, 33, 34, 36, 37}) EXPECT_EQ(s.section[id], "[]") << id;
    EXPECT_EQ(s.button_meaning[76], "7  &&");
    EXPECT_EQ(s.button_meaning[59], "3  \xA3");
    EXPECT_EQ(s.button_meaning[56], "`  \xAC");
    // Every key with a caption types something, except the keys with a role of their own, and
    // what it types is what its caption shows, so a slip in either table shows up here.
    for (int id = 10; id < vk::table_size; ++id) {
        SCOPED_TRACE(id);
        const bool has_role = id == 26 || id == 53 || id == 67 || id == 68 || id == 75 || id == 78;
        const vk::key_output* out = vk::output_of(static_cast<std::int16_t>(id));
        EXPECT_EQ(out != nullptr, !s.button_meaning[id].empty() && !has_role);
        const bool word_caption = id == 49 || id == 52 || id == 74; // Enter, Tab, Space Bar
        if (out == nullptr || word_caption) continue;
        if (out->caps) {
            EXPECT_EQ(s.button_meaning[id], out->shifted);
            EXPECT_EQ(s.section[id], std::string("[").append(out->plain).append("]"));
            EXPECT_EQ(out->plain[0], out->shifted[0] - 'A' + 'a');
        } else {
            // "&" is doubled in a caption, where a single one would mark a mnemonic.
            const std::string shown = out->shifted == "&" ? "&&" : std::string(out->shifted);
            EXPECT_EQ(s.button_meaning[id], std::string(out->plain) + "  " + shown);
        }
    }
}

// A screen reader tells the two Shift keys apart and names the text area; every other key is
// named by its caption.
TEST_F(Typing, windows_a_caption_does_not_name) {
    open("DEFAULT.KMF").then([](win::memory::screen& s) {
        for (int id = 10; id < vk::table_size; ++id) {
            SCOPED_TRACE(id);
            const win::window_record* key = s.control(vk::dialog_keyboard, id);
            const char* name = id == vk::id_lshift     ? "Left Shift"
                               : id == vk::id_rshift   ? "Right Shift"
                               : id == vk::id_textarea ? "Composed text"
                                                       : "";
            EXPECT_EQ(key ? key->name : name, name);
        }
        EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_lshift), "Shift");
    });
    close_keyboard(win::IDNO);
    run();
}

// What the keys sent to the program with the input focus, one word per press: a character as
// itself in UTF-8, a virtual key by its name. Each press must be followed by its release.
std::string sent_keys(const std::vector<win::KEYBDINPUT>& typed) {
    std::string words;
    for (std::size_t i = 0; i < typed.size(); i += 2) {
        const win::KEYBDINPUT& down = typed[i];
        const bool released = i + 1 < typed.size() && typed[i + 1].wVk == down.wVk &&
                              typed[i + 1].wScan == down.wScan &&
                              typed[i + 1].dwFlags == (down.dwFlags | win::KEYEVENTF_KEYUP);
        if (!released || (down.dwFlags & win::KEYEVENTF_KEYUP)) return words + "<unpaired>";
        if (!words.empty()) words += ' ';
        if (!(down.dwFlags & win::KEYEVENTF_UNICODE)) {
            words += down.wVk == win::VK_BACK     ? "BackSpace"
                     : down.wVk == win::VK_RETURN ? "Return"
                     : down.wVk == win::VK_TAB    ? "Tab"
                                                  : "?";
        } else if (down.wScan < 0x80) {
            words += static_cast<char>(down.wScan);
        } else {
            words += static_cast<char>(0xC0 | down.wScan >> 6);
            words += static_cast<char>(0x80 | (down.wScan & 0x3F));
        }
    }
    return words;
}

TEST_F(Typing, into_the_focused_program_each_key_sends_what_it_composes) {
    const struct {
        const char* what;
        std::vector<int> clicks;
        std::string sent; // see sent_keys
        std::string text; // composed as without typing
    } cases[] = {
        // what                         clicks                      sent              text
        {"plain letters and signs", {10, 11, 57, 74, 65}, "k l 1   -", "kl1 -"},
        {"Shift acts on the next key", {68, 10, 11}, "K l", "Kl"},
        {"Caps Lock on letters only", {53, 10, 57, 53, 11}, "K 1 l", "K1l"},
        {"shifted signs the map may lack", {68, 59, 26, 56, 56}, "£ ¬ `", "\xA3\xAC`"},
        {"Enter, Tab and Back Space as keys",
         {38, 49, 52, 67, 39},
         "a Return Tab BackSpace b",
         "a\n    b"},
        {"Copy, Clear, About and Shift alone send nothing", {38, 28, 78, 68, 53, 75}, "a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        screen().typed.clear();
        vk::app().type_into_focus = true;
        open("DEFAULT.KMF");
        for (int id : c.clicks) {
            user().click(vk::dialog_keyboard, id);
            if (id == vk::id_about) user().answer(win::IDOK);
        }
        user().then([&](win::memory::screen& s) {
            EXPECT_EQ(sent_keys(s.typed), c.sent);
            if (!c.text.empty()) {
                EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea), c.text);
            }
        });
        close_keyboard(win::IDNO);
        run();
    }
}

TEST_F(Typing, without_typing_on_nothing_is_sent) {
    open("DEFAULT.KMF").click(vk::dialog_keyboard, 38).click(vk::dialog_keyboard, 67);
    close_keyboard(win::IDNO);
    run();
    EXPECT_TRUE(screen().typed.empty());
}

} // namespace
