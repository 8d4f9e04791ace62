// The key map file: the shipped layout, files read and saved unchanged, and what the reader makes
// of files the writer never produced.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include "mox/mox.hpp"
#include "platform/rtl/rtl.hpp"
#include "tests/support/keyboard_window.hpp"
#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

// ---- The layouts the tests build: the shipped one, and one at the limits of the numbers --------

struct rect16 {
    std::int16_t x, y, w, l;
};

struct layout {
    rect16 window;
    std::int16_t editx, edity, direction_jump, size_change;
    bool show_edit;
    std::array<rect16, vk::table_size> keys{};
};

constexpr std::int16_t key_w = 44, key_h = 40, pitch = 48, row_pitch = 44;

// A row of equal keys starting at `x`.
void key_row(layout& out, int x, int y, std::initializer_list<std::int16_t> ids) {
    for (std::int16_t id : ids) {
        out.keys[id] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), key_w, key_h};
        x += pitch;
    }
}

// A British keyboard in four rows and a space bar, the text area across the top with "Copy Text"
// and "Clear String" beside it, and the edit controls in a column of their own to the right.
layout british_layout() {
    layout out{};
    constexpr int left = 12, text_top = 12, wide = 92, tab_w = 80;
    constexpr int row1 = 88, row2 = row1 + row_pitch, row3 = row2 + row_pitch,
                  row4 = row3 + row_pitch, row5 = row4 + row_pitch;
    constexpr int column = left + 13 * pitch; // Back Space, Shift, "Copy Text", "Clear String"
    key_row(out, left, row1, {56, 57, 58, 59, 60, 61, 62, 76, 63, 77, 64, 65, 66});
    out.keys[67] = {column, row1, wide, key_h};
    out.keys[52] = {left, row2, tab_w, key_h};
    key_row(out, left + tab_w + 4, row2, {16, 22, 42, 17, 19, 24, 20, 46, 14, 15, 50, 51});
    out.keys[49] = {left + tab_w + 4 + 12 * pitch, row2, 56, key_h + row_pitch};
    out.keys[53] = {left, row3, tab_w, key_h};
    key_row(out, left + tab_w + 4, row3, {38, 18, 41, 43, 44, 45, 47, 10, 11, 55, 54, 73});
    out.keys[68] = {left, row4, wide, key_h};
    key_row(out, left + wide + 4, row4, {69, 25, 23, 40, 21, 39, 13, 12, 70, 71, 72});
    out.keys[26] = {column, row4, wide, key_h};
    out.keys[75] = {left, row5, wide, key_h};
    out.keys[74] = {left + wide + 4, row5, column - 4 - (left + wide + 4), key_h};
    out.keys[48] = {left, text_top, column - 4 - left, row1 - text_top - 12};
    out.keys[28] = {column, text_top, wide, 30};
    out.keys[78] = {column, text_top + 34, wide, 30};
    constexpr int edit_column = column + wide + 20, edit_column_w = 130;
    out.keys[35] = {edit_column, row5, edit_column_w, key_h};
    out.editx = edit_column + (edit_column_w - 88) / 2; // the group is 88 pixels wide
    out.edity = row1;
    out.direction_jump = 4;
    out.size_change = 4;
    out.show_edit = false;
    // The frame: the client area plus a title bar and borders.
    constexpr int client_w = edit_column + edit_column_w + 12, client_h = row5 + key_h + 12;
    out.window = {40, 40, client_w + 8, client_h + 32};
    return out;
}

// Every value six characters long ("-" and five digits) or at the ends of the 16-bit range, so
// the file passes 3000 bytes and its last sections lie beyond them.
layout extreme_layout() {
    layout out{};
    for (int id = 10; id < vk::table_size; ++id)
        out.keys[id] = {
            static_cast<std::int16_t>(-32768 + id), static_cast<std::int16_t>(32767 - id),
            static_cast<std::int16_t>(-10000 - id), static_cast<std::int16_t>(-20000 - id)};
    out.window = {-32768, -12345, 32767, 10000};
    out.editx = -32768;
    out.edity = 32767; // the "Edit" button's place wraps around at +140 and back when written
    out.direction_jump = -12345;
    out.size_change = 32767;
    out.show_edit = true;
    return out;
}

// Makes the keyboard window of `l` without running the dialog loop, and writes it to `file`.
void write_layout(const layout& l, const fs::path& file) {
    vk::state& s = vk::app();
    vk::getdata();
    for (int id = 10; id < vk::table_size; ++id) {
        s.x[id] = l.keys[id].x;
        s.y[id] = l.keys[id].y;
        s.w[id] = l.keys[id].w;
        s.l[id] = l.keys[id].l;
    }
    // The window as shown is the window as read: the writer keeps what the user leaves alone.
    s.x[vk::id_main] = s.read.x[vk::id_main] = l.window.x;
    s.y[vk::id_main] = s.read.y[vk::id_main] = l.window.y;
    s.w[vk::id_main] = s.read.w[vk::id_main] = l.window.w;
    s.l[vk::id_main] = s.read.l[vk::id_main] = l.window.l;
    s.editx = l.editx;
    s.edity = l.edity;
    s.direction_jump = l.direction_jump;
    s.size_change = l.size_change;
    s.hide_edit = l.show_edit ? 0 : 1;
    s.allow_edit = 1;
    test_support::make_keyboard_window();
    write_bytes(file, "");
    s.ini_file = file.string();
    ASSERT_EQ(vk::write_data(), 0);
}

// Reads `bytes` as a key map file into a fresh key table.
void read_layout(const fs::path& file, std::string_view bytes, std::int16_t new_file = 0) {
    write_bytes(file, bytes);
    vk::app() = vk::state{};
    vk::getdata();
    vk::app().new_file = new_file;
    vk::app().handle = rtl::open(file.string(), O_RDONLY | rtl::O_TEXT);
    ASSERT_GE(vk::app().handle, 0);
    EXPECT_EQ(vk::init(), 0);
    rtl::close(vk::app().handle);
}

using Keymap = session;

// The file shipped beside the program is exactly what the writer makes of the British layout,
// so it is in the writer's own format. VK_WRITE_LAYOUTS=1 rewrites it and the golden files.
TEST_F(Keymap, shipped_layout_and_golden_files_are_the_writers_output) {
    const struct {
        const char* name;
        layout source;
        fs::path file;
    } cases[] = {
        {"british", british_layout(), default_layout()},
        {"extremes", extreme_layout(), fs::path(VK_TEST_DATA) / "extremes.KMF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win::reset();
        write_layout(c.source, folder() / "written.KMF");
        const std::string written = bytes_of(folder() / "written.KMF");
        if (const char* regenerate = std::getenv("VK_WRITE_LAYOUTS"); regenerate && *regenerate)
            write_bytes(c.file, written);
        EXPECT_EQ(written, bytes_of(c.file));
        for (std::size_t at = written.find('\n'); at != std::string::npos;
             at = written.find('\n', at + 1))
            ASSERT_EQ(written[at - 1], '\r') << "every line ends in CR LF";
        EXPECT_NE(written.back(), '\n');
    }
}

TEST_F(Keymap, shipped_layout_keeps_keys_apart_and_inside_the_window) {
    const layout l = british_layout();
    std::vector<int> shown;
    for (int id = 10; id < vk::table_size; ++id)
        if (l.keys[id].w > 0) shown.push_back(id);
    ASSERT_EQ(shown.size(), 60u); // every written section has a place
    const rect16 group{l.editx, l.edity, 88, 160};
    const auto overlap = [](const rect16& a, const rect16& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.l && b.y < a.y + a.l;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const rect16& a = l.keys[shown[i]];
        SCOPED_TRACE(shown[i]);
        EXPECT_FALSE(overlap(a, group));
        EXPECT_LE(a.x + a.w, l.window.w - 8);
        EXPECT_LE(a.y + a.l, l.window.l - 32);
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(overlap(a, l.keys[shown[j]])) << "with " << shown[j];
    }
}

fs::path extremes() {
    return fs::path(VK_TEST_DATA) / "extremes.KMF";
}

// `file` with comment lines after its title, as a user might add them: the sections move past
// the first 3000 characters.
std::string padded(const fs::path& file) {
    std::string text = bytes_of(file);
    std::string comments;
    for (int i = 0; i < 40; ++i) comments += "// " + std::string(60, '-') + "\r\n";
    return text.insert(text.find("[edit controls]"), comments);
}

// Opening a file and saving it unmoved writes what the writer made of it: byte for byte the
// same file when the writer made it, with negative and five-digit values, also when the values
// lie past the first 3000 characters.
TEST_F(Keymap, file_read_and_saved_unchanged_keeps_its_layout) {
    const struct {
        const char* name;
        std::string source;
        std::string saved;
    } cases[] = {
        {"SHIPPED.KMF", bytes_of(default_layout()), bytes_of(default_layout())},
        {"EXTREMES.KMF", bytes_of(extremes()), bytes_of(extremes())},
        {"PADDED.KMF", padded(extremes()), bytes_of(extremes())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(folder() / c.name, c.source);
        fresh_run();
        open(c.name);
        close_keyboard(win::IDYES);
        run();
        EXPECT_EQ(bytes_of(folder() / c.name), c.saved);
    }
    EXPECT_GT(padded(extremes()).size(), 4000u);
}

TEST_F(Keymap, values_past_3000_characters_are_read) {
    const layout l = extreme_layout();
    read_layout(folder() / "x.KMF", padded(extremes()));
    const vk::state& s = vk::app();
    for (int id : {38, 10, 48, 78, 75}) { // the first and the last sections written
        SCOPED_TRACE(id);
        EXPECT_EQ(s.read.x[id], l.keys[id].x);
        EXPECT_EQ(s.read.y[id], l.keys[id].y);
        EXPECT_EQ(s.read.w[id], l.keys[id].w);
        EXPECT_EQ(s.read.l[id], l.keys[id].l);
    }
    EXPECT_EQ(s.read.x[vk::id_main], -32768);
    EXPECT_EQ(s.read.editx, -32768);
    EXPECT_EQ(s.read.edity, 32767);
    EXPECT_EQ(s.direction_jump, -12345);
}

TEST_F(Keymap, edit_settings) {
    const struct {
        const char* text;
        std::int16_t new_file;
        std::int16_t hide_edit, allow_edit;
    } cases[] = {
        // text of "[edit controls]"                      new  hide allow
        {"initial_state=HIDE\nallow_edit=TRUE\n", 0, 1, 1},
        {"initial_state=SHOW\nallow_edit=TRUE\n", 0, 0, 1},
        {"initial_state=hide\nallow_edit=TRUE\n", 0, 0, 1},
        {"initial_state=HIDE \nallow_edit=TRUE\n", 0, 0, 1},
        {"initial_state=SHOW\nallow_edit=FALSE\n", 0, 1, 0},
        {"initial_state=HIDE\nallow_edit=true\n", 0, 1, 0},
        {"", 0, 1, 0},
        {"initial_state=HIDE\nallow_edit=FALSE\n", 1, 0, 1},
        {"initial_state=HIDE\r\nallow_edit=TRUE\r\n", 0, 1, 1}, // CR LF is read as a line feed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        read_layout(folder() / "e.KMF", std::string("[edit controls]\n") + c.text, c.new_file);
        EXPECT_EQ(vk::app().hide_edit, c.hide_edit);
        EXPECT_EQ(vk::app().allow_edit, c.allow_edit);
    }
}

TEST_F(Keymap, values_of_hand_written_files) {
    const struct {
        const char* what;
        std::string text;
        int id;
        std::int16_t x, w;
    } cases[] = {
        {"spaces after a value", "[a]\nx=12 \nw=7  \n", 38, 12, 7},
        {"negative value", "[a]\nx=-40\nw=-1\n", 38, -40, -1},
        {"beyond 16 bits wraps", "[a]\nx=70000\nw=-40000\n", 38, 4464, 25536},
        {"sections in any order", "[b]\nx=2\nw=2\n[a]\nx=1\nw=1\n", 38, 1, 1},
        {"missing section", "[b]\nx=2\nw=2\n", 38, 0, 0},
        {"carriage returns only", "[a]\rx=5\rw=6\r", 38, 5, 6},
        {"no line feed at all", "[a]x=5w=6", 38, 5, 6},
        {"a NUL ends the text", std::string("[a]\nx=5\n\0[b]\nx=6\n", 17), 39, 0, 0},
        {"labels past 64 KiB are not seen", "[a]\nx=3\n" + std::string(70000, ' ') + "[z]\nx=9\n",
         25, 0, 0},
        {"labels before 64 KiB are", std::string(60000, ' ') + "[z]\nx=9\nw=8\n", 25, 9, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read_layout(folder() / "v.KMF", c.text);
        EXPECT_EQ(vk::app().read.x[c.id], c.x);
        EXPECT_EQ(vk::app().read.w[c.id], c.w);
    }
}

// Whatever bytes a file holds, reading it ends soon and finds nothing that is not there.
TEST_F(Keymap, garbage_is_read_as_an_empty_layout) {
    std::mt19937 random(1234);
    const auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            do c = static_cast<char>(random());
            while (c == '[' || c == '\0');
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"random bytes", noise(64 * 1024)},
        {"several megabytes", noise(6 * 1024 * 1024)},
        {"NUL bytes", std::string(100000, '\0') + "[a]\nx=1\n"},
        {"labels without sections", "x=1\ny=2\nw=3\nh=4\n" + noise(5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        read_layout(folder() / "g.KMF", c.bytes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        const vk::state& s = vk::app();
        for (int id = 10; id < vk::table_size; ++id)
            ASSERT_TRUE(s.x[id] == 0 && s.y[id] == 0 && s.w[id] == 0 && s.l[id] == 0) << id;
        EXPECT_EQ(s.allow_edit, 0);
        EXPECT_EQ(s.hide_edit, 1);
    }
}

TEST_F(Keymap, a_handle_that_cannot_be_read_gives_an_empty_layout) {
    vk::getdata();
    vk::app().handle = 99;
    EXPECT_EQ(vk::init(), -1);
    EXPECT_EQ(vk::app().x[38], 0);
    EXPECT_EQ(vk::app().allow_edit, 0);
}

} // namespace
