// Extra keys from a layout's companion file: reading and writing it, the keys it makes, what
// they send to the program with the input focus (modifiers latched, locked and tapped, never
// left held), and edit mode moving them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/vk/keysyms.hpp"
#include "tests/vk/session.hpp"
#include "vk/check.hpp"

namespace {

using namespace vk_test;

// ---- Reading and writing the companion file ----------------------------------------------------

// The keys read, one word each: section, keysym in hex or the modifier, R when it repeats, and
// x,y,w,h; then the fixed keys that repeat.
std::string keys_of(const vk::extra_keys& extra) {
    // Words are parted by single spaces, so an expected string lists the keys in the order they
    // were read, which is also the order of extra.keys.
    std::string words;
    for (const vk::extra_key& k : extra.keys) {
        if (!words.empty()) words += ' ';
        char keysym[16];
        // The hex digits carry no 0x and no padding, so Escape prints as ff1b and U+20AC as
        // 10020ac, which is 0x01000000 plus the code point.
        std::snprintf(keysym, sizeof keysym, "%x", k.keysym);
        // A modifier is printed by its name instead of its keysym, so the expected strings for
        // modifier keys say nothing about which keysym was stored.
        words += k.section + (k.mod == vk::modifier::control ? "=Control"
                              : k.mod == vk::modifier::alt   ? "=Alt"
                              : k.mod == vk::modifier::super ? "=Super"
                                                             : "=" + std::string(keysym));
        if (k.repeat) words += "R";
        words += ":" + std::to_string(k.x) + "," + std::to_string(k.y) + "," + std::to_string(k.w) +
                 "," + std::to_string(k.l);
        // The caption is the one stored after reading, not the one in the text: with no caption=
        // line the reader fills in the key's or modifier's name, which is why a bare key=F5 is
        // expected to end in 'F5'.
        if (!k.caption.empty()) words += "'" + k.caption + "'";
    }
    // The fixed keys are flags indexed by control id, so they come out in id order whatever order
    // the file gave them. The space is added without looking at words, so a file with no extra
    // keys yields a string that starts with a space, as in " repeats 67 repeats 74".
    for (int id = 0; id < vk::table_size; ++id)
        if (extra.repeats[static_cast<std::size_t>(id)]) words += " repeats " + std::to_string(id);
    return words;
}

// The problems are joined in the order the reader reported them, so a case fails on a changed
// order as well as on changed wording. A fault in one line carries that line's number; a fault of
// a whole section, such as saying both key= and modifier=, carries the number of its label.
std::string problems_of(const vk::extra_keys& extra) {
    std::string lines;
    for (const vk::extra_problem& p : extra.problems)
        lines += std::to_string(p.line) + ": " + p.message + "\n";
    return lines;
}

// Each case pins both what survives a text and what is reported about it. In the case of places
// beyond a screen, x=-32768 and y=20000 are silently brought to -16384 and 16384 and w=-5 to 0,
// while h=99999 is refused as a number, reads as 0 and is the one line reported.
TEST(Companion, reading_small_files) {
    const struct {
        const char* what;
        std::string text;
        std::string keys;     // see keys_of
        std::string problems; // each "LINE: message\n"
    } cases[] = {
        {"a key with everything",
         "[esc]\nkey=Escape\ncaption=Esc\nname=Escape\nx=1\ny=2\nw=30\nh=20\n",
         "[esc]=ff1b:1,2,30,20'Esc'", ""},
        {"CR LF line ends, comments and blank lines",
         "// mine\r\n\r\n[left]\r\nkey=Left\r\nrepeat=TRUE\r\nx=5\r\ny=6\r\nw=7\r\nh=8",
         "[left]=ff51R:5,6,7,8'Left'", ""},
        {"modifiers take their left keys' keysyms",
         "[ctl]\nmodifier=Control\n[a2]\nmodifier=Alt\n[sup]\nmodifier=Super\n",
         "[ctl]=Control:0,0,0,0'Control' [a2]=Alt:0,0,0,0'Alt' [sup]=Super:0,0,0,0'Super'", ""},
        {"a character keysym and a caption beyond ASCII",
         "[euro]\nkey=U+20AC\ncaption=\xE2\x82\xAC\n", "[euro]=10020ac:0,0,0,0'\x80'", ""},
        {"keys of the fixed set may only repeat",
         "[bckspc]\nrepeat=TRUE\n[space]\nrepeat=TRUE\nx=4\n", " repeats 67 repeats 74",
         "5: \"x=\" in [space]: a key of the key map file takes only repeat= here, its place and "
         "caption come from the key map file\n"},
        {"an unknown key is left out, the others stay", "[bad]\nkey=Nokey\n[f5]\nkey=F5\n",
         "[f5]=ffc2:0,0,0,0'F5'", "2: unknown key \"Nokey\" in [bad]: the key is left out\n"},
        {"damaged lines are reported and passed over",
         "x=1\n[esc]\nkey=Escape\nrubbish\nw=wide\nsize=3\n", "[esc]=ff1b:0,0,0,0'Escape'",
         "1: \"x=1\" comes before any section: it is ignored\n"
         "4: \"rubbish\" is neither a section, a label=value line nor a comment: it is ignored\n"
         "5: \"w=\" in [esc] is \"wide\", not a number: it reads as 0\n"
         "6: unknown label \"size=\" in [esc]: it is ignored\n"},
        {"a section without a key, one with both, one given twice",
         "[one]\ncaption=A\n[two]\nkey=Escape\nmodifier=Alt\n[dup]\nkey=Home\n[dup]\nkey=End\n",
         "[dup]=ff50:0,0,0,0'Home'",
         "1: section [one] says neither key= nor modifier=: the key is left out\n"
         "3: section [two] says both key= and modifier=: the key is left out\n"
         "8: section [dup] is given again: the first one is read: this one is left out\n"},
        {"a control of the key map file, a broken label, an unknown modifier",
         "[copy]\nx=1\n[open\nkey=Home\n[hyp]\nmodifier=Hyper\n[rc]\nmodifier=Control\nrepeat="
         "TRUE\n",
         "[rc]=Control:0,0,0,0'Control'",
         "1: section [copy] is a control of the key map file, not a key: it is left out\n"
         "3: \"[open\" is no section label of its own line: the section is left out\n"
         "6: unknown modifier \"Hyper\" in [hyp]: Control, Alt or Super; the key is left out\n"
         "9: section [rc]: a modifier never repeats\n"},
        {"places beyond a screen are kept within it",
         "[far]\nkey=End\nx=-32768\ny=20000\nw=-5\nh=99999\n", "[far]=ff57:-16384,16384,0,0'End'",
         "6: \"h=\" in [far] is \"99999\", not a number: it reads as 0\n"},
        {"an empty file", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Key names are looked up through the table of the tests, so the results do not hang on
        // what the machine running them knows.
        const vk::extra_keys extra = vk::read_extra_keys(c.text, test_keysyms());
        // Both comparisons are EXPECTs, so one run shows the wrong keys and the wrong reports of a
        // case together, and the remaining cases still run.
        EXPECT_EQ(keys_of(extra), c.keys);
        EXPECT_EQ(problems_of(extra), c.problems);
    }
}

// Each case reads a text, shifts at most one key in memory and writes it back. Expected is the
// same text with only the changed numbers replaced: x=4 moved by 10 becomes x=14, y=5 moved by -9
// becomes y=-4, while comments, CR LF ends and even bogus lines stay.
TEST(Companion, writing_changes_only_the_moved_values) {
    const std::string shipped = bytes_of(std::string(VK_RESOURCES) + "/FULL.KMX");
    const struct {
        const char* what;
        // The text is kept as a whole because the unchanged cases compare the output with it byte
        // by byte.
        std::string text;
        // This indexes extra.keys, not the sections of the text, so a section that is left out or
        // that names a fixed key does not count.
        int key;         // the key moved, -1 for none
        int dx, dy, dw;  // by how much
        std::string out; // empty: the text as it was
    } cases[] = {
        {"the shipped file unchanged", shipped, -1, 0, 0, 0, ""},
        {"a hand-made file unchanged, its oddities kept",
         "  // notes\r\n[esc]\r\nkey=Escape\r\nx= 4\nbogus line\n[esc]\nkey=Home", -1, 0, 0, 0, ""},
        {"a moved key", "[esc]\r\nkey=Escape\r\nx=4\r\ny=5\r\nw=6\r\nh=7\r\n", 0, 10, -9, 0,
         "[esc]\r\nkey=Escape\r\nx=14\r\ny=-4\r\nw=6\r\nh=7\r\n"},
        {"a value the file lacks goes after the section's label", "// keys\n[esc]\nkey=Escape\nw=6",
         0, 3, 0, 2, "// keys\n[esc]\nx=3\nkey=Escape\nw=8"},
        {"at the file's end without a line end", "[esc]\nkey=Escape", 0, 0, 0, 5,
         "[esc]\nw=5\nkey=Escape"},
        {"a value beyond a screen, left alone, stays as written",
         "[end]\nkey=End\nx=30000\ny=1\nw=2\nh=3\n", 0, 0, 4, 0,
         "[end]\nkey=End\nx=30000\ny=5\nw=2\nh=3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vk::extra_keys extra = vk::read_extra_keys(c.text, test_keysyms());
        // The at() throws if the reader dropped the key a case means to move, instead of touching
        // memory past the end.
        if (c.key >= 0) {
            vk::extra_key& k = extra.keys.at(static_cast<std::size_t>(c.key));
            // A coordinate the file lacks was read as 0, so moving such a key by 3 gives x=3,
            // written right below the section's label. The sum is an int and needs the cast back
            // to 16 bits.
            k.x = static_cast<std::int16_t>(k.x + c.dx);
            k.y = static_cast<std::int16_t>(k.y + c.dy);
            k.w = static_cast<std::int16_t>(k.w + c.dw);
        }
        // In the last case x=30000 was read as 16384 but not moved, and the written text must
        // still say 30000. The writer therefore has to tell a moved value from one that merely
        // differs from its text.
        EXPECT_EQ(vk::extra_keys_text(extra), c.out.empty() ? c.text : c.out);
    }
}

// Only the last letter of the extension changes and it keeps its case, so .KmF gives .KmX. A name
// without that extension gives an empty string, and so does a bare KMF, which has no dot.
TEST(Companion, is_named_after_its_key_map_file) {
    EXPECT_EQ(vk::companion_of("FULL.KMF"), "FULL.KMX");
    EXPECT_EQ(vk::companion_of("dir/mine.kmf"), "dir/mine.kmx");
    EXPECT_EQ(vk::companion_of("Mixed.KmF"), "Mixed.KmX");
    EXPECT_EQ(vk::companion_of("notes.txt"), "");
    EXPECT_EQ(vk::companion_of("KMF"), "");
}

// ---- The keys on the keyboard --------------------------------------------------------------

// A small layout: the shipped one with a companion of a few extra keys below its keys.
constexpr const char* small_companion =
    "[esc]\nkey=Escape\nname=Escape\nx=12\ny=310\nw=40\nh=30\n"
    "[ctrl]\nmodifier=Control\ncaption=Ctrl\nname=Left Control\nx=56\ny=310\nw=40\nh=30\n"
    "[alt]\nmodifier=Alt\nx=100\ny=310\nw=40\nh=30\n"
    "[super]\nmodifier=Super\nx=144\ny=310\nw=40\nh=30\n"
    "[left]\nkey=Left\nrepeat=TRUE\nx=188\ny=310\nw=40\nh=30\n"
    "[f5]\nkey=F5\nx=232\ny=310\nw=40\nh=30\n"
    "[euro]\nkey=U+20AC\ncaption=\xE2\x82\xAC\nx=276\ny=310\nw=40\nh=30\n"
    "[bckspc]\nrepeat=TRUE\n";
// Extra keys get their ids in the order of the sections in small_companion, starting at 100, so
// adding or reordering sections there means renumbering here. The [bckspc] section takes no id,
// since it only sets repeat on a key the layout already has.
constexpr int esc = 100, ctrl = 101, alt = 102, super = 103, left = 104, f5 = 105, euro = 106;

// The keyboard's own keys used below.
constexpr int key_c = 40, key_t = 19, key_a = 38, shift = vk::id_lshift, bckspc = vk::id_bckspc;

// Puts the shipped layout and small_companion side by side under one stem, SMALL, so that opening
// the layout finds the companion. Tests start out typing into the focused program; those that need
// the other mode call start(false) before they open the layout.
class Extra : public session {
  protected:
    void SetUp() override {
        session::SetUp();
        fs::copy_file(default_layout(), folder() / "SMALL.KMF");
        write_bytes(folder() / "SMALL.KMX", small_companion);
        start(true);
    }

    // Makes the next run type into the focused program (`typing`) or not.
    void start(bool typing) {
        // A test that runs the keyboard several times calls this before each run. The recorded
        // events are emptied here, so that events() later sees those of the coming run alone and
        // not the ones of the case before.
        fresh_run();
        screen().typed.clear();
        vk::app().type_into_focus = typing;
        vk::app().keysym_named = test_keysyms();
    }
};

// What went to the focused program, one word per event: the key's name, "+" down, "-" up.
std::string events(const std::vector<win::KEYBDINPUT>& typed) {
    // The spelling tells how an event was sent: a bare name is a keysym event, a quoted letter a
    // Unicode one, and vk with a number a virtual key. So "c+" and "'c'+" are different events:
    // the first is the key c under Control, the second the typed letter.
    std::string words;
    for (const win::KEYBDINPUT& k : typed) {
        std::string name;
        if (k.dwFlags & win::KEYEVENTF_KEYSYM) {
            switch (k.keysym) {
            case 0xFFE3:
                name = "Ctrl";
                break;
            case 0xFFE9:
                name = "Alt";
                break;
            case 0xFFEB:
                name = "Super";
                break;
            case 0xFFE1:
                name = "Shift";
                break;
            case 0xFF1B:
                name = "Esc";
                break;
            case 0xFF51:
                name = "Left";
                break;
            case 0xFFC2:
                name = "F5";
                break;
            case 0xFF08:
                name = "BackSpace";
                break;
            case 0x010020AC:
                name = "Euro";
                break;
            default:
                // Keysyms below 0x80 equal their ASCII characters and print as such. One that is
                // not listed above prints as "?", so a key added to small_companion needs its own
                // case here to be told apart.
                name = k.keysym < 0x80 ? std::string(1, char(k.keysym)) : "?";
            }
        } else {
            name = k.dwFlags & win::KEYEVENTF_UNICODE ? "'" + std::string(1, char(k.wScan)) + "'"
                                                      : "vk" + std::to_string(k.wVk);
        }
        if (!words.empty()) words += ' ';
        words += name + (k.dwFlags & win::KEYEVENTF_KEYUP ? "-" : "+");
    }
    return words;
}

// How each modifier key is drawn: . idle, L latched, K locked.
std::string stands(const win::memory::screen& s) {
    std::string marks;
    for (int id : {ctrl, alt, super}) {
        // The layout must hold all three modifier keys, as SMALL does, because the control is used
        // without a null check. The marks stand in the order Ctrl, Alt, Super, so "K.." means that
        // Control alone is locked.
        const int check = s.control(vk::dialog_keyboard, id)->check;
        marks += check == win::BST_LATCHED ? 'L' : check == win::BST_LOCKED ? 'K' : '.';
    }
    return marks;
}

// Modifiers are pressed around each key and let go after it, even when locked. Clicking Ctrl,
// Ctrl, a, Ctrl, a latches, locks, sends "Ctrl+ a+ a- Ctrl-", releases, then types a plain 'a'.
// Three clicks on Super with no key between send "Super+ Super-" on release, since a lone tap of
// that key has a meaning of its own. That last release sends nothing if a key has used the
// modifier.
TEST_F(Extra, what_clicks_send_to_the_focused_program) {
    const struct {
        const char* what;
        // Control ids in click order, of extra keys and of the layout's own keys alike.
        std::vector<int> clicks;
        std::string sent;   // see events
        std::string text;   // composed
        std::string stands; // Ctrl, Alt, Super after the clicks: see stands
    } cases[] = {
        {"keys that type no text", {esc, f5, left}, "Esc+ Esc- F5+ F5- Left+ Left-", "", "..."},
        {"a latched Control goes with the next key only",
         {ctrl, key_c, key_c},
         "Ctrl+ c+ c- Ctrl- 'c'+ 'c'-",
         "c",
         "..."},
        {"latched shows until the key", {ctrl}, "", "", "L.."},
        {"a second click locks it for every key",
         {ctrl, ctrl, key_c, esc},
         "Ctrl+ c+ c- Ctrl- Ctrl+ Esc+ Esc- Ctrl-",
         "",
         "K.."},
        {"a third click releases it, with no tap after keys",
         {ctrl, ctrl, key_a, ctrl, key_a},
         "Ctrl+ a+ a- Ctrl- 'a'+ 'a'-",
         "a",
         "..."},
        {"released with nothing sent it taps", {super, super, super}, "Super+ Super-", "", "..."},
        {"latched then released by a key sends no tap",
         {super, esc},
         "Super+ Esc+ Esc- Super-",
         "",
         "..."},
        {"modifiers go down in a fixed order and up in reverse",
         {super, alt, shift, ctrl, key_t},
         "Ctrl+ Alt+ Super+ Shift+ t+ t- Shift- Super- Alt- Ctrl-",
         "",
         "..."},
        {"Control does not use up an armed Shift",
         {shift, ctrl, key_t, key_t},
         "Ctrl+ Shift+ t+ t- Shift- Ctrl- 't'+ 't'-",
         "t",
         "..."},
        {"Shift goes with a key that types no text",
         {shift, left},
         "Shift+ Left+ Left- Shift-",
         "",
         "..."},
        {"Ctrl+Back Space leaves the composed text alone",
         {key_a, key_a, ctrl, bckspc},
         "'a'+ 'a'- 'a'+ 'a'- Ctrl+ BackSpace+ BackSpace- Ctrl-",
         "aa",
         "..."},
        {"a character key composes it and sends its keysym", {euro}, "Euro+ Euro-", "\x80", "..."},
        {"a character key under Control composes nothing",
         {ctrl, euro},
         "Ctrl+ Euro+ Euro- Ctrl-",
         "",
         "..."},
        {"Alt and Control locked together",
         {alt, alt, ctrl, ctrl, esc, esc, alt},
         "Ctrl+ Alt+ Esc+ Esc- Alt- Ctrl- Ctrl+ Alt+ Esc+ Esc- Alt- Ctrl-",
         "",
         "K.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a new run, so a modifier left locked by one case, as in "K..", cannot
        // change what the next one sends.
        start(true);
        open("SMALL.KMF");
        for (int id : c.clicks) user().click(vk::dialog_keyboard, id);
        // The checks are only lined up here and carried out inside run(), after the clicks.
        // Capturing c by reference works because run() ends within the same turn of the loop.
        user().then([&](win::memory::screen& s) {
            EXPECT_EQ(events(s.typed), c.sent);
            // While nothing has been composed the text area shows its hint, so an empty expected
            // text stands for the hint. That is how a case shows that Ctrl+c or Esc added nothing
            // to the text.
            EXPECT_EQ(s.text(vk::dialog_keyboard, vk::id_textarea),
                      c.text.empty() ? "Click on 'Copy Text' to send text to clipboard." : c.text);
            EXPECT_EQ(stands(s), c.stands);
        });
        close_keyboard(win::IDNO);
        run();
    }
}

// Follows the companion's values into the controls made from them, and sets keys with repeat=TRUE
// against keys without it, among the extra keys and the layout's own.
TEST_F(Extra, keys_are_made_with_their_names_and_repeat) {
    open("SMALL.KMF").then([](win::memory::screen& s) {
        const win::window_record* e = s.control(vk::dialog_keyboard, esc);
        // An ASSERT, because the next lines read through the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text, "Escape"); // no caption: the key's name
        EXPECT_EQ(e->name, "Escape");
        // The file gives place and size while the control has edges: x=12, y=310, w=40, h=30
        // become left 12, top 310, right 12+40=52 and bottom 310+30=340.
        EXPECT_EQ(e->rect, (win::RECT{12, 310, 52, 340}));
        EXPECT_EQ(s.control(vk::dialog_keyboard, ctrl)->text, "Ctrl");
        EXPECT_EQ(s.control(vk::dialog_keyboard, ctrl)->name, "Left Control");
        // The file holds the euro sign as three UTF-8 bytes, and the control holds it as the
        // single byte 0x80, its place in Windows-1252.
        EXPECT_EQ(s.control(vk::dialog_keyboard, euro)->text, "\x80");
        const auto style = [&s](int id) { return s.control(vk::dialog_keyboard, id)->style; };
        // Back Space is a key of the layout itself and repeats only through its [bckspc] section.
        // Enter, which has no such section, is the counterpart that must not repeat.
        EXPECT_TRUE(style(left) & win::BS_AUTOREPEAT);
        EXPECT_TRUE(style(bckspc) & win::BS_AUTOREPEAT);
        EXPECT_FALSE(style(esc) & win::BS_AUTOREPEAT);
        EXPECT_FALSE(style(vk::id_enter) & win::BS_AUTOREPEAT);
        // A modifier has to ask for no repeat explicitly, beyond lacking the repeat style: a
        // repeated click would step it from latched to locked to released.
        EXPECT_TRUE(style(ctrl) & win::BS_NOREPEAT);
        EXPECT_FALSE(style(left) & win::BS_NOREPEAT);
    });
    close_keyboard(win::IDNO);
    run();
}

// The line is drawn by whether a key types text: the euro key composes a character and so stays
// usable without typing, while Escape, F5, the arrow and the modifiers have nothing left to do.
TEST_F(Extra, without_typing_keys_that_type_no_text_are_disabled_and_say_why) {
    start(false);
    open("SMALL.KMF")
        .then([](win::memory::screen& s) {
            // The id is added to the message because all six keys share these two checks.
            for (int id : {esc, ctrl, alt, super, left, f5}) {
                const win::window_record* r = s.control(vk::dialog_keyboard, id);
                EXPECT_TRUE(r->style & win::WS_DISABLED) << id;
                EXPECT_EQ(r->description, "types into other programs with --type") << id;
            }
            const win::window_record* e = s.control(vk::dialog_keyboard, euro);
            EXPECT_FALSE(e->style & win::WS_DISABLED);
            EXPECT_EQ(e->description, "");
        })
        .click(vk::dialog_keyboard, euro)
        .click(vk::dialog_keyboard, key_a);
    close_keyboard(win::IDNO);
    run();
    // The expected text is two literals because a hex escape takes in every hex digit that
    // follows, and "\x80a" would be read as one character, not two.
    EXPECT_EQ(screen().text(vk::dialog_keyboard, vk::id_textarea), "\x80"
                                                                   "a");
    // Both keys were clicked and composed their characters, yet no event may have reached the
    // focused program.
    EXPECT_TRUE(screen().typed.empty());
}

// A disabled key could not be clicked, so edit mode has to enable it while it waits for a key to
// be chosen and disable it again afterwards. The test follows that change, then a move, a resize
// and the saving of both files.
TEST_F(Extra, edit_mode_moves_a_disabled_key_and_saves_both_files) {
    start(false);
    // Saving writes whether the edit controls are shown, and this test shows them. Setting SHOW
    // beforehand lets the saved layout be compared whole with kmf_before. Both spellings are 18
    // characters long, and replace() throws if the shipped layout no longer contains the HIDE
    // line.
    write_bytes(folder() / "SMALL.KMF",
                std::string(bytes_of(default_layout()))
                    .replace(bytes_of(default_layout()).find("initial_state=HIDE"), 18,
                             "initial_state=SHOW"));
    const std::string kmf_before = bytes_of(folder() / "SMALL.KMF");
    open("SMALL.KMF")
        .click(vk::dialog_keyboard, vk::id_edit)
        .answer(win::IDOK)
        .then([](win::memory::screen& s) {
            // While the next click chooses, every key can be chosen.
            EXPECT_FALSE(s.control(vk::dialog_keyboard, esc)->style & win::WS_DISABLED);
        })
        .click(vk::dialog_keyboard, esc)
        .then([](win::memory::screen& s) {
            // Choosing the key ends the wait, so it is disabled again, though the arrow clicks
            // below still act on it.
            EXPECT_TRUE(s.control(vk::dialog_keyboard, esc)->style & win::WS_DISABLED);
        })
        .click(vk::dialog_keyboard, vk::id_down)
        .click(vk::dialog_keyboard, vk::id_size)
        .click(vk::dialog_keyboard, vk::id_right)
        .then([](win::memory::screen& s) {
            // One click moves or sizes by 4. Down takes the top from 310 to 314; after the size
            // button, the right arrow widens the key from 40 to 44 instead of moving it. The edges
            // become 12, 314, 12+44=56 and 314+30=344.
            EXPECT_EQ(s.rect(vk::dialog_keyboard, esc), (win::RECT{12, 314, 56, 344}));
        });
    close_keyboard(win::IDYES);
    run();
    // Each find() stops at the first match, which belongs to [esc] because it is the first
    // section. The second offset is taken from the unedited text and still fits, since "y=314" is
    // as long as "y=310".
    EXPECT_EQ(bytes_of(folder() / "SMALL.KMX"),
              std::string(small_companion)
                  .replace(std::string(small_companion).find("y=310"), 5, "y=314")
                  .replace(std::string(small_companion).find("w=40"), 4, "w=44"));
    // The key map file is written as ever, only its edit controls' state as shown.
    EXPECT_EQ(bytes_of(folder() / "SMALL.KMF"), kmf_before);
}

TEST_F(Extra, a_damaged_companion_is_told_once_and_the_keyboard_opens_with_what_it_can) {
    write_bytes(folder() / "SMALL.KMX",
                "[esc]\nkey=Escape\nx=1\ny=1\nw=9\nh=9\n[bad]\nkey=Bogus\n");
    open("SMALL.KMF");
    user().answer(win::IDOK);
    user().then([](win::memory::screen& s) {
        // An ASSERT, since the next lines index the first box. The count also shows that the
        // damage is told in a single box.
        ASSERT_EQ(s.message_boxes.size(), 1u);
        EXPECT_EQ(s.message_boxes[0].text,
                  "SMALL.KMX:8: unknown key \"Bogus\" in [bad]: the key is left out\n");
        EXPECT_EQ(s.message_boxes[0].caption, "Extra keys");
        EXPECT_NE(s.control(vk::dialog_keyboard, esc), nullptr);
        // The dropped section uses up no id and makes no control, so the id after Escape is free.
        EXPECT_EQ(s.control(vk::dialog_keyboard, esc + 1), nullptr);
    });
    close_keyboard(win::IDNO);
    run();
}

// ---- The shipped whole keyboard -----------------------------------------------------------

class Full : public session {
  protected:
    // Works on copies, because the test closes with IDYES and the keyboard writes to the files it
    // opened. Both files are needed: the layout alone would open without its extra keys.
    void SetUp() override {
        session::SetUp();
        for (const char* name : {"FULL.KMF", "FULL.KMX"})
            fs::copy_file(fs::path(VK_RESOURCES) / name, folder() / name);
        vk::app().keysym_named = test_keysyms();
        vk::app().type_into_focus = true;
    }
};

// Opening and saving with no edit must give back both files unchanged, so any rewriting of
// spacing, order or numbers shows up here. The window is also held to 1280 by 1024.
TEST_F(Full, is_written_back_byte_for_byte_and_fits_the_screen) {
    open("FULL.KMF").then([](win::memory::screen& s) {
        // Id 0 asks for the keyboard window itself, not for one of its controls.
        const win::RECT window = s.rect(vk::dialog_keyboard, 0);
        EXPECT_LE(window.right - window.left, 1280);
        EXPECT_LE(window.bottom - window.top, 1024);
        EXPECT_EQ(vk::app().extra.problems.size(), 0u);
        // Every extra key by the name a screen reader calls it.
        std::string names;
        // Extra ids run without gaps, so the first id with no control ends the loop. The names
        // come in id order, and so the expected list also pins the order of the sections in
        // FULL.KMX.
        for (int id = vk::first_extra_id; s.control(vk::dialog_keyboard, id); ++id)
            names += s.control(vk::dialog_keyboard, id)->name + ",";
        EXPECT_EQ(names,
                  "Escape,F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12,Left Control,Left Super,Left Alt,"
                  "Menu,Insert,Home,Page Up,Delete,End,Page Down,Up Arrow,Left Arrow,Down Arrow,"
                  "Right Arrow,");
    });
    close_keyboard(win::IDYES);
    run();
    EXPECT_EQ(bytes_of(folder() / "FULL.KMF"), bytes_of(fs::path(VK_RESOURCES) / "FULL.KMF"));
    EXPECT_EQ(bytes_of(folder() / "FULL.KMX"), bytes_of(fs::path(VK_RESOURCES) / "FULL.KMX"));
}

// Runs the checker on one layout with different companions. Unlike the reader alone, it also
// measures the keys: [over] spans x 20 to 60 and y 300 to 330 and so meets [esc] at 12 to 52 and
// 310 to 340, and [out] ends at 890+40=930, past the window's 898. An overlap of two extra keys is
// told once, at the later one.
TEST(CheckExtra, the_companion_is_checked_beside_its_layout) {
    // The scratch folder becomes the current one, which is why the bare names below are enough.
    test_support::scratch_folder folder{test_support::scratch_folder::current::enter};
    fs::copy_file(default_layout(), "MINE.KMF");
    const struct {
        const char* what;
        const char* companion; // null: none
        int outcome;
        std::string report;
    } cases[] = {
        {"no companion", nullptr, vk::check_clean, ""},
        {"a clean one", "[esc]\nkey=Escape\nx=12\ny=310\nw=40\nh=30\n", vk::check_clean, ""},
        {"what cannot be read, an unknown key, an overlap, sizes out of bounds",
         "[esc]\nkey=Escape\nx=12\ny=310\nw=40\nh=30\n"
         "oops\n"
         "[bad]\nkey=Nokey\n"
         "[over]\nkey=Home\nx=20\ny=300\nw=40\nh=30\n"
         "[huge]\nkey=End\nx=700\ny=300\nw=20000\nh=0\n"
         "[out]\nkey=Up\nx=890\ny=10\nw=40\nh=30\n",
         vk::check_problems,
         "shown/MINE.KMX:7: \"oops\" is neither a section, a label=value line nor a comment: it "
         "is ignored\n"
         "shown/MINE.KMX:9: unknown key \"Nokey\" in [bad]: the key is left out\n"
         "shown/MINE.KMX:10: [over] overlaps [about] (shown/MINE.KMF line 433)\n"
         "shown/MINE.KMX:10: [over] overlaps [esc] (line 1)\n"
         "shown/MINE.KMX:20: \"w=\" in [huge] is 20000, beyond what a screen can show: the "
         "keyboard uses 16384\n"
         "shown/MINE.KMX:21: \"h=\" in [huge] is 0: the key is not shown\n"
         "shown/MINE.KMX:22: [out] lies outside the 898 x 348 window\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the companion of the case before, so that a case with none really has none.
        // Removing a file that is not there is no error.
        fs::remove("MINE.KMX");
        if (c.companion) write_bytes("MINE.KMX", c.companion);
        std::string report;
        // The file is read under the first name and reported under the second. The companion
        // follows the same pattern: MINE.KMX is read, and the report calls it shown/MINE.KMX.
        EXPECT_EQ(vk::check_file("MINE.KMF", "shown/MINE.KMF", report, test_keysyms()), c.outcome);
        EXPECT_EQ(report, c.report);
    }
    std::string report;
    // The shipped whole keyboard has to pass the same checks with an empty report, so an edit to
    // its files that makes keys overlap or leave the window fails here.
    EXPECT_EQ(
        vk::check_file(std::string(VK_RESOURCES) + "/FULL.KMF", "FULL.KMF", report, test_keysyms()),
        vk::check_clean);
    EXPECT_EQ(report, "");
}

} // namespace
