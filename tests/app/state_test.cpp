/*
 * Checks the file that keeps values under text keys between runs. Each state_file reads the file
 * when it is made, holds changes in memory and writes them on save; the tests therefore write with
 * one object and read back with a new one. The fixture gives each test a scratch folder and a path
 * in it whose parent folders do not exist yet.
 */
#include "app/state.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/environment.hpp"
#include "tests/support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

// The mask keeps the permission bits and drops the file type that st_mode also holds.
unsigned mode_of(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class StateFile : public ::testing::Test {
  protected:
    test_support::scratch_folder folder_;
    std::string path_ = folder_ / "state/quillomar-vk/state";
};

TEST_F(StateFile, KeepsAnyTextUnderAnyKeyForTheUserAlone) {
    // With a umask of 0 the system takes no bits away, so 0600 and 0700 below must come from the
    // code under test.
    const mode_t umask_before = ::umask(0);
    app::state_file first(path_);
    EXPECT_FALSE(first.get("/a/DEFAULT.KMF"));
    EXPECT_EQ(first.save(), 0);
    EXPECT_FALSE(fs::exists(path_)) << "nothing changed, nothing written";

    // Holds what the file format uses itself, such as =, #, backslash and a line break, so the key
    // comes back only if these are escaped.
    const std::string odd_key = "/la youts/=#\\x41\\\n\r\x7F\xC3\xA9.KMF";
    first.set("/a/DEFAULT.KMF", "1.5");
    first.set(odd_key, "line one\nline two=\\");
    first.set("empty", "");
    EXPECT_EQ(first.get("/a/DEFAULT.KMF"), "1.5") << "seen at once by this run";
    EXPECT_EQ(first.save(), 0);
    ::umask(umask_before);

    EXPECT_EQ(mode_of(path_), 0600u);
    EXPECT_EQ(mode_of(folder_ / "state/quillomar-vk"), 0700u);
    const app::state_file again(path_);
    EXPECT_EQ(again.get("/a/DEFAULT.KMF"), "1.5");
    EXPECT_EQ(again.get(odd_key), "line one\nline two=\\");
    EXPECT_EQ(again.get("empty"), "");
    EXPECT_FALSE(again.get("/a"));
}

TEST_F(StateFile, TwoCopiesKeepEachOthersKeys) {
    {
        app::state_file earlier(path_);
        earlier.set("shared", "1");
        earlier.set("both", "earlier");
        ASSERT_EQ(earlier.save(), 0);
    }
    // Both copies read the file before either saves. `other` still holds both=earlier and
    // shared=1, so its save must add only its own change to what `one` has written.
    app::state_file one(path_), other(path_);
    one.set("one", "a");
    one.set("both", "one");
    one.erase("shared");
    other.set("other", "b");
    ASSERT_EQ(one.save(), 0);
    ASSERT_EQ(other.save(), 0);
    EXPECT_FALSE(other.get("one")) << "read once at start; what others saved comes next start";

    const app::state_file after(path_);
    EXPECT_EQ(after.get("one"), "a");
    EXPECT_EQ(after.get("other"), "b");
    EXPECT_EQ(after.get("both"), "one");
    EXPECT_FALSE(after.get("shared")) << "the other copy did not bring back what one erased";
}

TEST_F(StateFile, DropsDamagedLinesAndTakesBackItsPermissions) {
    fs::create_directories(fs::path(path_).parent_path());
    // Three lines are damaged: an escape with one hex digit, one with none, and a line without =.
    test_support::write_bytes(path_, "# heading\ngood=1\nbad\\x4=2\n\\xZZ=3\nno equals\nx=\\x3D\n");
    // Mode 0444 gives the owner no write permission, yet the save must succeed.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    app::state_file read(path_);
    EXPECT_EQ(read.get("good"), "1");
    EXPECT_EQ(read.get("x"), "=");
    EXPECT_FALSE(read.get("bad\\x4"));
    EXPECT_FALSE(read.get("no equals"));

    read.set("new", "2");
    ASSERT_EQ(read.save(), 0);
    EXPECT_EQ(mode_of(path_), 0600u);
    const std::string text = test_support::bytes_of(path_);
    EXPECT_NE(text.find("\ngood=1\nnew=2\nx=\\x3D\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ZZ"), std::string::npos) << text;
}

TEST_F(StateFile, LiesInAFolderOfAnyName) {
    // Cyrillic, which Windows-1252 cannot hold, and a byte that is no UTF-8.
    const std::string path = folder_ / "\xD0\x9A\xD0\xBB\xFF/quillomar-vk/state";
    app::state_file state(path);
    state.set("k", "v");
    ASSERT_EQ(state.save(), 0) << std::strerror(errno);
    EXPECT_EQ(app::state_file(path).get("k"), "v");
}

TEST_F(StateFile, SaveThatCannotBeDoneSaysSo) {
    // A regular file stands where a folder is needed, hence ENOTDIR.
    const std::string blocked = folder_.file("file", "") + "/quillomar-vk/state";
    app::state_file state(blocked);
    state.set("k", "v");
    EXPECT_EQ(state.save(), -1);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(StatePath, FollowsTheBaseFolderOfTheEnvironment) {
    test_support::environment env;
    env.set("HOME", "/home/u");
    env.set("XDG_STATE_HOME", "/x/state");
    EXPECT_EQ(app::state_path(), "/x/state/quillomar-vk/state");
    env.set("XDG_STATE_HOME", std::nullopt);
    EXPECT_EQ(app::state_path(), "/home/u/.local/state/quillomar-vk/state");
}

} // namespace
