/*
 * Checks that keys and texts put into app::state_file outlive the object, and where
 * app::state_path puts the file. The usual round trip loads a path, changes keys with set or
 * erase, calls save, then loads the same path into a fresh object to see what reached the disk.
 * Changes stay in memory until save, which returns 0, or -1 with the reason in errno. The fixture
 * gives each StateFile test its own scratch folder, so they share no file. Some tests write the
 * file by hand first, to fix exactly what the loader meets.
 */
#include "app/state.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/environment.hpp"
#include "tests/support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

// Gives the permission bits alone: the mask 07777 cuts the file type out of st_mode. If stat fails
// the test is marked failed and the zeroed struct makes the result 0.
unsigned mode_of(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A state file read with no problem to say, as every file the program itself wrote is.
app::state_file read_state(const std::string& path) {
    // Any problem reported marks the calling test as failed but does not stop it. A file that does
    // not exist yet must therefore load without a problem too.
    std::vector<std::string> problems;
    app::state_file state(path, problems);
    EXPECT_EQ(problems, std::vector<std::string>{}) << path;
    return state;
}

class StateFile : public ::testing::Test {
  protected:
    // Must stay declared before path_, whose initializer uses it: members are initialized in order
    // of declaration.
    test_support::scratch_folder folder_;
    std::string path_ = folder_ / "state/quillomar-vk/state";
};

TEST_F(StateFile, KeepsAnyTextUnderAnyKeyForTheUserAlone) {
    // With no umask, the modes 0600 and 0700 checked below can come only from the code that
    // creates the file and its folder.
    const mode_t umask_before = ::umask(0);
    app::state_file first = read_state(path_);
    EXPECT_FALSE(first.get("/a/DEFAULT.KMF"));
    EXPECT_EQ(first.save(), 0);
    EXPECT_FALSE(fs::exists(path_)) << "nothing changed, nothing written";

    // Holds the characters the file's own syntax uses: the separator, the comment sign, a
    // backslash and line ends. The text \x41 in it is a literal backslash and three characters,
    // and would come back as the letter A if save did not escape backslashes.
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
    // A key set to empty text stays distinct from a key that is not there.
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
    // Both copies load before either saves, so the second save meets a file that changed since its
    // copy was read. It must apply only its own change: writing out all it holds would put "both"
    // back to "earlier" and revive "shared".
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
    // The doubled backslashes put single ones into the file. The lines to be dropped have an
    // escape with one hex digit, an escape with no hex digits, and no separator; the good lines
    // around them must survive.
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
    // The match starts with a line end, so something must precede the first entry. The value "="
    // must be written as an escape again.
    EXPECT_NE(text.find("\ngood=1\nx=\\x3D\nnew=2\n"), std::string::npos)
        << "what was set last comes last\n"
        << text;
    EXPECT_EQ(text.find("ZZ"), std::string::npos) << text;
}

TEST_F(StateFile, LiesInAFolderOfAnyName) {
    // Cyrillic, which Windows-1252 cannot hold, and a byte that is no UTF-8.
    const std::string path = folder_ / "\xD0\x9A\xD0\xBB\xFF/quillomar-vk/state";
    // Neither the file nor its folders exist here, so save has to create the whole path.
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
    // The path runs through a regular file, so no folder can be made there. errno is read right
    // after save, before another call can change it.
    EXPECT_EQ(state.save(), -1);
    EXPECT_EQ(errno, ENOTDIR);
}

// The file is read up to 1 MiB, and never written larger: what does not fit is the zoom factors
// set longest ago (never a consent), so that what a run just learnt is always read back.
constexpr std::size_t mebibyte = 1024 * 1024;

// The zero padding makes each key 24 characters long, which keeps all zoom lines the same length.
std::string zoom_key(int n) {
    char key[32];
    std::snprintf(key, sizeof key, "zoom./layouts/%06d.KMF", n);
    return key;
}

// Returns the text of a state file: a consent token set first, then zoom factors 0, 1, ... up
// to `size` bytes.
std::string zoom_factors_after_a_token(std::size_t size) {
    std::string text = "typing.portal-restore-token=token\n";
    // The 6 is the length of "=1.25\n", so a line takes 30 bytes. For a size of 1048566 the 34
    // bytes of the token line leave room for 34951 lines, 1048564 bytes in all.
    for (int n = 0; text.size() + zoom_key(n).size() + 6 <= size; ++n)
        text += zoom_key(n) + "=1.25\n";
    return text;
}

TEST_F(StateFile, StaysWithinOneMebibyteForgettingTheOldestZoomFactorsOnly) {
    // file before | what the file lost at its limit
    const struct {
        std::size_t size;
        const char* what;
    } cases[] = {
        {mebibyte - 10, "a full file, as this program writes them"},
        {mebibyte * 3 / 2, "a larger one: its line cut at 1 MiB is not read, nor what follows"},
    };
    fs::create_directories(fs::path(path_).parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = zoom_factors_after_a_token(c.size);
        test_support::write_bytes(path_, before);
        app::state_file state = read_state(path_);
        // Finds the end of the last whole line within the first MiB. The lines up to there are the
        // token line and zoom lines counted from 0, hence the 2 taken off: 34952 lines make 34950
        // the last number read, in both cases.
        const std::size_t read_up_to = before.rfind('\n', mebibyte - 1) + 1;
        const auto last_read =
            static_cast<int>(std::count(before.begin(), before.begin() + read_up_to, '\n')) - 2;
        EXPECT_EQ(state.get(zoom_key(last_read)), "1.25");
        EXPECT_FALSE(state.get(zoom_key(last_read + 1))) << "cut by the limit, or beyond it";

        // Setting an existing key again must move it to the newest end; left in its old place, it
        // would be among the first to be forgotten.
        state.set(zoom_key(1), "2");
        state.set("zoom./new.KMF", "1.5");
        ASSERT_EQ(state.save(), 0);
        const std::size_t size = fs::file_size(path_);
        EXPECT_LE(size, mebibyte);
        EXPECT_GT(size, mebibyte - 100) << "no more forgotten than needed";
        const app::state_file after = read_state(path_);
        EXPECT_EQ(after.get("zoom./new.KMF"), "1.5");
        EXPECT_EQ(after.get(zoom_key(1)), "2") << "set again, so among the newest";
        EXPECT_EQ(after.get("typing.portal-restore-token"), "token");
        EXPECT_FALSE(after.get(zoom_key(0))) << "the oldest";
        EXPECT_EQ(after.get(zoom_key(last_read)), "1.25");
    }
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
    // The change is accepted in memory; only save finds that the path is no regular file.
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
    // Without the variable, the path falls back to .local/state under HOME.
    env.set("XDG_STATE_HOME", std::nullopt);
    EXPECT_EQ(app::state_path(), "/home/u/.local/state/quillomar-vk/state");
}

} // namespace
