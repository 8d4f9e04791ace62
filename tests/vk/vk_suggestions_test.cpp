// The row of word suggestions above the layout: what it offers as keys are clicked, what choosing
// one types, the words it learns and keeps in the layouts folder, and that without it nothing
// changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/predict/words_model.hpp"
#include "tests/vk/session.hpp"

namespace {

using namespace vk_test;

constexpr std::int16_t id_t = 19, id_h = 45, id_e = 42, id_q = 16, id_z = 25, id_x = 23;
constexpr std::int16_t id_space = 74;
constexpr std::int16_t first = vk::id_first_suggestion;

// Clicks, answers and checks are queued as a script, and nothing happens until run() plays them in
// order. Each test therefore queues its steps, ends with close_keyboard, calls run(), and only
// then looks at files or sent keys.
class Suggestions : public session {
  protected:
    // Each run starts with a row of `words` suggestions from a small model.
    void start(int words = 3) {
        // fresh_run() comes first because the row's settings are put on the new state. It leaves
        // the layouts folder alone, so a words file written by an earlier run is there for the
        // next.
        fresh_run();
        vk::app().row.words = static_cast<std::int16_t>(words);
        vk::app().row.model =
            test_support::words_model({{"the", 50}, {"that", 20}, {"this", 10}, {"cat", 5}});
    }

    // The words the row shows, left to right.
    std::vector<std::string> row() {
        std::vector<std::string> shown;
        // The buttons have consecutive ids from `first`. Hidden ones are skipped, so an empty
        // result means that no suggestion is showing.
        for (int k = 0; k < vk::most_suggestions; ++k)
            if (screen().visible(vk::dialog_keyboard, first + k))
                shown.push_back(screen().text(vk::dialog_keyboard, first + k));
        return shown;
    }

    void click_keys(std::initializer_list<std::int16_t> ids) {
        for (std::int16_t id : ids) user().click(vk::dialog_keyboard, id);
    }

    // `f` is copied into the queued step, as check() returns before the step runs. What a lambda
    // captures by reference must live until run().
    void check(std::function<void()> f) {
        user().then([f](win::memory::screen&) { f(); });
    }

    std::string text() { return screen().text(vk::dialog_keyboard, vk::id_textarea); }
};

using words = std::vector<std::string>;

TEST_F(Suggestions, AfterTAndHTheRowHoldsTheAndChoosingItTypesItsRest) {
    start();
    // With nothing typed the words come by count, 50, 20, 10; "cat" with 5 has no fourth button.
    check([&] { EXPECT_EQ(row(), (words{"the", "that", "this"})) << "next words at the start"; });
    click_keys({id_t, id_h});
    check([&] {
        EXPECT_EQ(row(), (words{"the", "that", "this"}));
        EXPECT_EQ(clicks(), 2);
    });
    user().click(vk::dialog_keyboard, first);
    check([&] {
        EXPECT_EQ(text(), "th"
                          "e ");
        EXPECT_EQ(clicks(), 3) << "one click for the word";
        EXPECT_EQ(row(), (words{"the", "that", "this"}));
    });
    // Back Space takes the space back first, as a key would; "the" itself is not offered again.
    user().click(vk::dialog_keyboard, vk::id_bckspc);
    // The text now ends in "the" without a space, so it counts as an unfinished word again, and no
    // other model word begins with it.
    check([&] {
        EXPECT_EQ(text(), "the");
        EXPECT_EQ(row(), (words{}));
    });
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
}

TEST_F(Suggestions, SitAboveTheLayoutWhichKeepsItsPlace) {
    start();
    check([&] {
        const win::RECT frame = screen().rect(vk::dialog_keyboard, 0);
        // Control 0 is the keyboard window itself; its corner must still be the stored position
        // although the row is added above.
        EXPECT_EQ(frame.left, vk::app().x[vk::id_main]);
        EXPECT_EQ(frame.top, vk::app().y[vk::id_main]);
        EXPECT_EQ(screen().control(vk::dialog_keyboard, 0)->space_above,
                  vk::suggestion_row_height + 4);
        for (int k = 0; k < 3; ++k) {
            const win::RECT button = screen().rect(vk::dialog_keyboard, first + k);
            // Button positions count from the layout's top, so the whole button has to lie between
            // -(row height + 4) and 0.
            EXPECT_LT(button.bottom, 0) << "above the layout's top";
            EXPECT_GT(button.top, -vk::suggestion_row_height - 4);
        }
    });
    // "Yes" writes the layout as it was read.
    close_keyboard(win::IDYES);
    // Still the untouched file: the "Yes" queued above is not answered until run().
    const std::string before = bytes_of(folder() / "DEFAULT.KMF");
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
    EXPECT_EQ(bytes_of(folder() / "DEFAULT.KMF"), before);
}

TEST_F(Suggestions, FollowShiftAndCapsLock) {
    start();
    user().click(vk::dialog_keyboard, vk::id_lshift);
    check([&] { EXPECT_EQ(row(), (words{"The", "That", "This"})); });
    user().click(vk::dialog_keyboard, first + 1);
    // Choosing a word uses up Shift, as a typed key would.
    check([&] {
        EXPECT_EQ(text(), "That ");
        EXPECT_EQ(vk::app().shift, 0);
    });
    user().click(vk::dialog_keyboard, vk::id_capsl);
    click_keys({id_t});
    check([&] { EXPECT_EQ(row(), (words{"THE", "THAT", "THIS"})); });
    user().click(vk::dialog_keyboard, first + 2);
    // The T typed under Caps Lock is completed with "HIS " rather than repeated.
    check([&] { EXPECT_EQ(text(), "That THIS "); });
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
}

TEST_F(Suggestions, ChoosingTypesIntoTheFocusedProgramWithTheKeys) {
    start();
    vk::app().type_into_focus = true;
    click_keys({id_t, id_h});
    user().click(vk::dialog_keyboard, first);
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
    std::string typed;
    // Each press also has a release, which is skipped so that a character counts once. The clicks
    // give "th" and the suggestion adds "e ".
    for (const win::KEYBDINPUT& key : screen().typed)
        if (!(key.dwFlags & win::KEYEVENTF_KEYUP)) typed += static_cast<char>(key.wScan);
    EXPECT_EQ(typed, "the ");
}

TEST_F(Suggestions, AreNoEditTargets) {
    start();
    user().click(vk::dialog_keyboard, vk::id_hide);
    user().click(vk::dialog_keyboard, vk::id_edit).answer(win::IDOK);
    user().click(vk::dialog_keyboard, first);
    // Clicking the suggestion neither ends the wait for a key to edit nor types, so the hint is
    // still in the text area.
    check([&] {
        EXPECT_EQ(vk::app().get_next_key_id, 1);
        EXPECT_EQ(text(), "Click on 'Copy Text' to send text to clipboard.");
    });
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
}

// Keeps the permission bits and drops the file type. If stat fails, the test is marked failed and
// the result is 0.
unsigned mode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(Suggestions, AMadeUpWordTypedTwiceIsSuggestedAfterARestart) {
    start();
    // No model word starts with q, so anything offered here could only be a learnt word. The last
    // q begins the second qzx.
    click_keys({id_q, id_z, id_x, id_space, id_q});
    check([&] { EXPECT_EQ(row(), (words{})) << "written once, it may be a slip"; });
    click_keys({id_z, id_x, id_space});
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
    // The w line counts qzx twice; the p line records that qzx followed qzx once.
    EXPECT_EQ(bytes_of(folder() / "words"), "quillomar-vk learnt words 1\np 1 qzx qzx\nw 2 qzx\n");
    EXPECT_EQ(mode_of(folder() / "words"), 0600u);

    // The model is the same as before, so qzx can only come from the words file.
    start();
    click_keys({id_q});
    check([&] { EXPECT_EQ(row(), (words{"qzx"})); });
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
}

TEST_F(Suggestions, LearnFalseLearnsNothing) {
    start();
    vk::app().row.learn = false;
    // With learning on, these same clicks would leave "w 1 the" in the file, as the damaged file
    // test shows.
    click_keys({id_t, id_h, id_e, id_space});
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
    EXPECT_FALSE(fs::exists(folder() / "words"));
}

TEST_F(Suggestions, ADamagedLearntFileIsNamedAndSetAside) {
    write_bytes(folder() / "words", "quillomar-vk learnt words 1\nw many cats\n");
    start();
    // The file is read during run(), so capturing from here on catches the message.
    testing::internal::CaptureStderr();
    click_keys({id_t, id_h, id_e, id_space});
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("words: line 2: not a word with its count; set aside as "),
              std::string::npos)
        << said;
    // The damaged bytes are kept unchanged under the new name, and learning starts again from
    // nothing, with only this run's "the".
    EXPECT_EQ(bytes_of(folder() / "words.damaged"), "quillomar-vk learnt words 1\nw many cats\n");
    EXPECT_EQ(bytes_of(folder() / "words"), "quillomar-vk learnt words 1\nw 1 the\n");
}

TEST_F(Suggestions, WithoutTheRowNothingChanges) {
    // Calls fresh_run() and not start(), so the row keeps its default settings.
    fresh_run();
    click_keys({id_t, id_h, id_e, id_space});
    check([&] {
        // The button must not exist at all, which is stricter than being hidden.
        EXPECT_EQ(screen().control(vk::dialog_keyboard, first), nullptr);
        EXPECT_EQ(screen().control(vk::dialog_keyboard, 0)->space_above, 0);
    });
    close_keyboard(win::IDNO);
    EXPECT_EQ(run("DEFAULT.KMF"), 0);
    EXPECT_FALSE(fs::exists(folder() / "words"));
}

} // namespace
