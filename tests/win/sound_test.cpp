/*
 * Checks how sndPlaySound turns a name into a file, by comparing its return value with what
 * memory::screen recorded. Each test works in a scratch folder that is made the current one, so
 * the relative names it writes, renames and removes stay inside it. A play leaves one record
 * whether or not a file was found: the name as asked for, and a path that is empty on a miss.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "tests/support/scratch_folder.hpp"

using namespace win;
namespace fs = std::filesystem;

namespace {

class Sound : public ::testing::Test {
  protected:
    // Declared before `folder`, which is a reference into it: members are initialised in this
    // order.
    test_support::scratch_folder scratch{test_support::scratch_folder::current::enter};
    const fs::path& folder = scratch.path();
    memory::screen screen;
};

TEST_F(Sound, TheNameIsFoundInTheCurrentFolderWhateverItsCase) {
    std::ofstream("keyhit.wav") << "RIFF";
    EXPECT_EQ(sndPlaySound("KEYHIT.WAV", SND_ASYNC), TRUE);
    ASSERT_EQ(screen.sounds.size(), 1u);
    // The record keeps the caller's spelling in `name` and the file's real spelling in `path`.
    EXPECT_EQ(screen.sounds[0].name, "KEYHIT.WAV");
    EXPECT_EQ(fs::path(screen.sounds[0].path), folder / "keyhit.wav");
    EXPECT_EQ(screen.sounds[0].flags, SND_ASYNC);
}

TEST_F(Sound, AMissingFileIsStillToldButPlaysNothing) {
    fs::create_directory("KEYHIT.WAV"); // a folder of that name is no sound
    struct row {
        const char* name;
    };
    const row rows[] = {{"KEYHIT.WAV"}, {""}, {"../KEYHIT.WAV"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Emptied for each row, so a size of one shows that this very call was recorded although
        // it returned FALSE.
        screen.sounds.clear();
        EXPECT_EQ(sndPlaySound(r.name, SND_SYNC), FALSE);
        ASSERT_EQ(screen.sounds.size(), 1u);
        EXPECT_EQ(screen.sounds[0].name, r.name);
        EXPECT_EQ(screen.sounds[0].path, "");
    }
}

// Each play finds what the folder holds at that moment, however the file came or went.
TEST_F(Sound, AFileThatComesOrGoesDuringTheRunIsFoundOrMissedAtTheNextPlay) {
    struct row {
        const char* what;
        void (*change)();
        bool found;
    };
    // The rows depend on their order: each change starts from the files the row before it left
    // behind.
    const row rows[] = {
        // what happened before the play, whether the play finds the file
        {"nothing there yet", [] {}, false},
        {"file written", [] { std::ofstream("keyhit.wav") << "RIFF"; }, true},
        {"file removed", [] { fs::remove("keyhit.wav"); }, false},
        {"file renamed in",
         [] {
             std::ofstream("other.tmp") << "RIFF";
             fs::rename("other.tmp", "KEYHIT.WAV");
         },
         true},
        {"file renamed away", [] { fs::rename("KEYHIT.WAV", "gone.tmp"); }, false},
        {"folder of that name", [] { fs::create_directory("KEYHIT.WAV"); }, false},
        {"folder replaced by a file",
         [] {
             fs::remove("KEYHIT.WAV");
             std::ofstream("KEYHIT.WAV") << "RIFF";
         },
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        r.change();
        screen.sounds.clear();
        // The second play has no change before it and must give the same answer, so neither a hit
        // nor a miss may alter the next lookup.
        for (int play = 0; play < 2; ++play) {
            EXPECT_EQ(sndPlaySound("KEYHIT.WAV", SND_ASYNC), r.found ? TRUE : FALSE);
            ASSERT_EQ(screen.sounds.size(), play + 1u);
            EXPECT_EQ(screen.sounds[play].path.empty(), !r.found);
        }
    }
}

TEST_F(Sound, AFileBesideTheProgramIsFoundWhenTheFolderHasNone) {
    // The link gives the full path of the running test, which lies outside the scratch folder.
    fs::path program = fs::read_symlink("/proc/self/exe");
    std::string beside = program.filename().string(); // the test program itself is a file there
    EXPECT_EQ(sndPlaySound(beside, SND_ASYNC), TRUE);
    ASSERT_EQ(screen.sounds.size(), 1u);
    EXPECT_EQ(fs::path(screen.sounds[0].path), program);
}

} // namespace
