#include "app/estimate.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/rtl/rtl.hpp"
#include "tests/predict/words_model.hpp"
#include "tests/support/scratch_folder.hpp"
#include "vk/vk.hpp"

namespace {

// ROWS.KMF has three rows of keys: t h e / c a / Shift, Space, Back Space and the full stop.
void open_rows_layout() {
    vk::app() = vk::state{};
    vk::getdata();
    vk::app().handle = rtl::open(VK_TEST_DATA "/ROWS.KMF", O_RDONLY | rtl::O_TEXT);
    ASSERT_GE(vk::app().handle, 0);
    ASSERT_EQ(vk::init(), 0);
    rtl::close(vk::app().handle);
}

class Estimate : public ::testing::Test {
  protected:
    void SetUp() override { open_rows_layout(); }

    // With one suggestion, "the" is offered after a space and wherever it fits.
    predict::model model_ = test_support::words_model({{"the", 100}, {"teach", 20}, {"cat", 10}});
    predict::learnt none_;
};

TEST_F(Estimate, CountsKeyPressesAsAUserWhoChoosesTheWordOnceShown) {
    struct {
        const char* text;
        std::uint64_t characters, left_out, presses, suggested;
    } const cases[] = {
        // text            chars out without with: the presses, counted by hand
        {"the cat", 7, 0, 7, 3},     // "the"; c, "cat"
        {"The cat", 7, 0, 8, 4},     // Shift, "The"; c, "cat"
        {"cat.", 4, 0, 4, 4},        // c, "cat", Back Space for the space it brought, "."
        {"teach the", 9, 0, 9, 4},   // t, e, "teach"; "the"
        {"ca\xE9t\r\n", 3, 2, 3, 2}, // neither "\xE9" nor a line break is on the layout
        {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const app::estimate_figures f = app::estimate(c.text, model_, none_, {1, 0, false});
        EXPECT_EQ(f.characters, c.characters);
        EXPECT_EQ(f.left_out, c.left_out);
        EXPECT_EQ(f.presses, c.presses);
        EXPECT_EQ(f.presses_suggested, c.suggested);
        EXPECT_EQ(f.switch_presses, 0u);
    }
}

TEST_F(Estimate, TimesScanningByRowsWithTheSuggestionsScannedFirst) {
    // "the" by keys: t, h and e in the first row of three, 2 presses each, held 1.5 + 1.5,
    // 1.5 + 2.5 and 1.5 + 3.5 steps. Chosen: the one suggestion, a row of one, 1.5 steps.
    app::estimate_figures f = app::estimate("the", model_, none_, {1, 100, false});
    EXPECT_EQ(f.switch_presses, 6u);
    EXPECT_DOUBLE_EQ(f.scan_ms, 1200);
    EXPECT_EQ(f.switch_presses_suggested, 1u);
    EXPECT_DOUBLE_EQ(f.scan_ms_suggested, 150);
    EXPECT_EQ(app::estimate_report(f, {1, 100, false}),
              "characters: 3\n"
              "key presses without suggestions: 3\n"
              "key presses with suggestions: 1\n"
              "key stroke savings: 66.7 %\n"
              "switch presses without suggestions: 6\n"
              "switch presses with suggestions: 1\n"
              "words per minute by scanning without suggestions: 30.0\n"
              "words per minute by scanning with suggestions: 240.0\n");

    // "cat": c lies a row lower while the row shows "the" (1.5 + 2, then 1.5 steps), then
    // "cat" is chosen (1.5 steps). Without: c (1.5 + 1 + 1.5), a (1.5 + 1 + 2.5), t (3).
    f = app::estimate("cat", model_, none_, {1, 100, false});
    EXPECT_EQ(f.switch_presses, 6u);
    EXPECT_DOUBLE_EQ(f.scan_ms, 1200);
    EXPECT_EQ(f.switch_presses_suggested, 3u);
    EXPECT_DOUBLE_EQ(f.scan_ms_suggested, 650);

    // A step switch is pressed for every step as well: t 2, h 2 + 1, e 2 + 2.
    f = app::estimate("the", model_, none_, {1, 100, true});
    EXPECT_EQ(f.switch_presses, 9u);
}

TEST_F(Estimate, ReportLeavesScanningOutWithoutItAndNamesWhatWasLeftOut) {
    const app::estimate_figures f = app::estimate("tea\xE9", model_, none_, {5, 0, false});
    EXPECT_EQ(app::estimate_report(f, {5, 0, false}),
              "characters: 3\n"
              "characters the layout cannot type, left out: 1\n"
              "key presses without suggestions: 3\n"
              "key presses with suggestions: 3\n"
              "key stroke savings: 0.0 %\n");
}

TEST(EstimateCommand, FailsWithOneLineForATextThatCannotBeRead) {
    const test_support::scratch_folder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string file;
        std::string said;
    } const cases[] = {
        {"/nonexistent/text.txt",
         "/nonexistent/text.txt: cannot be read (No such file or directory)"},
        // Opening a FIFO for reading would wait for a writer for ever.
        {fifo, fifo + ": cannot be read (Illegal seek)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(app::estimate_command(c.file, "", "", {}), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "quillomar-vk: " + c.said + "\n");
    }
}

} // namespace
