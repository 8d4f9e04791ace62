#include "app/state.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/environment.hpp"
#include "tests/support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

unsigned mode_of(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A state file read with no problem to say, as every file the program itself wrote is.
app::state_file read_state(const std::string& path) {
    std::vector<std::string> problems;
    app::state_file state(path, problems);
    EXPECT_EQ(problems, std::vector<std::string>{}) << path;
    return state;
}

class StateFile : public ::testing::Test {
  protected:
    test_support::scratch_folder folder_;
    std::string path_ = folder_ / "state/quillomar-vk/state";
};

TEST_F(StateFile, KeepsAnyTextUnderAnyKeyForTheUserAlone) {
    const mode_t umask_before = ::umask(0);
    app::state_file first = read_state(path_);
    EXPECT_FALSE(first.get("/a/DEFAULT.KMF"));
    EXPECT_EQ(first.save(), 0);
    EXPECT_FALSE(fs::exists(path_)) << "nothing changed, nothing written";

    const std::string odd_key = "/la youts/=#\\x41\\\n\r\x7F\xC3\xA9.KMF";
    first.set("/a/DEFAULT.KMF", "1.5");
    first.set(odd_key, "line one\nline two=\\");
    first.set("empty", "");
    EXPECT_EQ(first.get("/a/DEFAULT.KMF"), "1.5") << "seen at once by this run";
    EXPECT_EQ(first.save(), 0);
    ::umask(umask_before);

    EXPECT_EQ(mode_of(path_), 0600u);
    EXPECT_EQ(mode_of(folder_ / "state/quillomar-vk"), 0700u);
    const app::state_file again = read_state(path_);
    EXPECT_EQ(again.get("/a/DEFAULT.KMF"), "1.5");
    EXPECT_EQ(again.get(odd_key), "line one\nline two=\\");
    EXPECT_EQ(again.get("empty"), "");
    EXPECT_FALSE(again.get("/a"));
}

TEST_F(StateFile, TwoCopiesKeepEachOthersKeys) {
    {
        app::state_file earlier = read_state(path_);
        earlier.set("shared", "1");
        earlier.set("both", "earlier");
        ASSERT_EQ(earlier.save(), 0);
    }
    app::state_file one = read_state(path_), other = read_state(path_);
    one.set("one", "a");
    one.set("both", "one");
    one.erase("shared");
    other.set("other", "b");
    ASSERT_EQ(one.save(), 0);
    ASSERT_EQ(other.save(), 0);
    EXPECT_FALSE(other.get("one")) << "read once at start; what others saved comes next start";

    const app::state_file after = read_state(path_);
    EXPECT_EQ(after.get("one"), "a");
    EXPECT_EQ(after.get("other"), "b");
    EXPECT_EQ(after.get("both"), "one");
    EXPECT_FALSE(after.get("shared")) << "the other copy did not bring back what one erased";
}

TEST_F(StateFile, DropsDamagedLinesAndTakesBackItsPermissions) {
    fs::create_directories(fs::path(path_).parent_path());
    test_support::write_bytes(path_, "# heading\ngood=1\nbad\\x4=2\n\\xZZ=3\nno equals\nx=\\x3D\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    app::state_file read = read_state(path_);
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
    app::state_file state = read_state(path);
    state.set("k", "v");
    ASSERT_EQ(state.save(), 0) << std::strerror(errno);
    EXPECT_EQ(read_state(path).get("k"), "v");
}

TEST_F(StateFile, SaveThatCannotBeDoneSaysSo) {
    const std::string blocked = folder_.file("file", "") + "/quillomar-vk/state";
    std::vector<std::string> problems;
    app::state_file state(blocked, problems);
    EXPECT_EQ(problems.size(), 1u) << "the folder is a file";
    state.set("k", "v");
    EXPECT_EQ(state.save(), -1);
    EXPECT_EQ(errno, ENOTDIR);
}

// A FIFO would keep the start waiting for a writer and the save for a reader: it is named,
// read as nothing and left as it is. SIGALRM ends the test program, should a call wait.
TEST_F(StateFile, AFifoIsNamedAndLeftAsItIs) {
    fs::create_directories(fs::path(path_).parent_path());
    ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
    ::alarm(10);
    std::vector<std::string> problems;
    app::state_file state(path_, problems);
    EXPECT_EQ(problems, std::vector<std::string>{path_ + ": cannot be read (not a regular file); "
                                                         "the keyboard starts without what it "
                                                         "kept there"});
    EXPECT_FALSE(state.get("k"));
    state.set("k", "v");
    EXPECT_EQ(state.save(), -1);
    EXPECT_EQ(errno, ESPIPE);
    ::alarm(0);
    EXPECT_TRUE(fs::is_fifo(path_));
    EXPECT_EQ(mode_of(path_), 0644u);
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
