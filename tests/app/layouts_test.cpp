/*
 * Checks two things: how the layouts folder is seeded with the shipped files, and which keysym a
 * written key name yields. The fixture builds a small program folder and makes its layouts
 * subfolder the current one, and seeding and the checks both work on that current folder. What was
 * already given is remembered through a state file on disk, so the steps of the seeding test
 * depend on their order.
 */
#include "app/layouts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/keysyms.hpp"
#include "tests/support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

// The program's own files, in a folder of their own.
class LayoutsFolder : public ::testing::Test {
  protected:
    LayoutsFolder() {
        fs::create_directories(program_.path() / "files");
        // Each file holds its own name after "shipped", so a copy can be told both from a user's
        // file and from a copy of the wrong file.
        for (const char* name : {"DEFAULT.KMF", "KEYHIT.WAV", "FULL.KMF", "FULL.KMX"})
            test_support::write_bytes(program_.path() / "files" / name,
                                      std::string("shipped ") + name);
        fs::create_directories(program_.path() / "layouts");
        // Seeding is given no folder, only the state and a way to find shipped files, so the
        // current folder decides where copies land.
        fs::current_path(program_.path() / "layouts");
    }

    void seed(app::state_file& state) {
        const fs::path files = program_.path() / "files";
        app::seed_layouts_folder(
            state, [files](std::string_view name) { return (files / name).string(); });
    }

    test_support::scratch_folder program_{test_support::scratch_folder::current::enter};
    std::string state_path_ = program_ / "state";
    std::vector<std::string> problems_;
};

TEST_F(LayoutsFolder, IsGivenTheWholeKeyboardOnceAndNeverOverAUsersOwn) {
    {
        app::state_file state(state_path_, problems_);
        seed(state);
        // Without this save the next state_file on the same path would not know that FULL.KMF had
        // been given, and the deleted files would return.
        EXPECT_EQ(state.save(), 0);
    }
    for (const char* name : {"DEFAULT.KMF", "KEYHIT.WAV", "FULL.KMF", "FULL.KMX"})
        EXPECT_EQ(test_support::bytes_of(name), std::string("shipped ") + name);

    // Deleted by the user, it stays deleted; the default layout comes back as ever.
    fs::remove("FULL.KMF");
    fs::remove("FULL.KMX");
    fs::remove("DEFAULT.KMF");
    {
        app::state_file state(state_path_, problems_);
        seed(state);
    }
    EXPECT_FALSE(fs::exists("FULL.KMF"));
    EXPECT_FALSE(fs::exists("FULL.KMX"));
    EXPECT_TRUE(fs::exists("DEFAULT.KMF"));

    // A folder made before, holding a FULL.KMF of the user's own: it is left alone, and gets no
    // companion it was not made for.
    fs::create_directories(program_.path() / "older");
    fs::current_path(program_.path() / "older");
    test_support::write_bytes("full.kmf", "mine");
    app::state_file state(state_path_, problems_);
    seed(state);
    EXPECT_EQ(test_support::bytes_of("full.kmf"), "mine");
    EXPECT_FALSE(fs::exists("FULL.KMX"));
    // On a file system that tells case apart this would be a second file, so the check shows that
    // "full.kmf" counts as FULL.KMF already being there.
    EXPECT_FALSE(fs::exists("FULL.KMF"));
}

TEST(KeysymNames, AreTheWindowSystemsOwn) {
    const struct {
        const char* name;
        // 0 stands for no such key. A code point above Latin-1 is added to 0x01000000, so U+20AC
        // gives 0x010020AC, while U+e9 is its own keysym, 0xE9.
        std::uint32_t keysym;
    } cases[] = {
        {"Escape", 0xFF1B},  {"F5", 0xFFC2},        {"Left", 0xFF51},
        {"Page_Up", 0xFF55}, {"Prior", 0xFF55},     {"U+20AC", 0x010020AC},
        {"0xff51", 0xFF51},  {"Control_L", 0xFFE3}, {"U+e9", 0xE9},
        {"U+", 0},           {"Nokey", 0},          {"", 0},
        {"NoSymbol", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(app::keysym_named(c.name), c.keysym) << c.name;
}

} // namespace
