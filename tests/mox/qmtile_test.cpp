#include "mox/qmtile.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"

using namespace win;
using namespace std::chrono_literals;

namespace {

constexpr int splash = 987;

// A module whose resources hold nothing at all.
const module_resources no_resources{};

// Stands between the window layer and the in-memory screen. The splash never waits for input,
// so its repaint requests are the only moments at which a test can look at the screen or act as
// the user; everything is passed on to the screen unchanged.
class repaint_watcher final : public driver {
  public:
    explicit repaint_watcher(memory::screen& screen) : screen_(screen) { install_driver(this); }
    ~repaint_watcher() override { install_driver(&screen_); }
    repaint_watcher(const repaint_watcher&) = delete;
    repaint_watcher& operator=(const repaint_watcher&) = delete;

    // Whole-screen repaint requests seen, and whether the splash and its "OK" were on screen
    // at each of them.
    int screen_repaints = 0;
    std::vector<bool> splash_visible;
    // Runs at the first whole-screen repaint request.
    std::function<void(memory::screen&)> at_first_repaint;

    void repaint(HWND hwnd) override {
        screen_.repaint(hwnd);
        if (hwnd) return;
        splash_visible.push_back(screen_.visible(splash, 0) && ok_button() &&
                                 IsWindowVisible(ok_button()));
        if (++screen_repaints == 1 && at_first_repaint) at_first_repaint(screen_);
    }

    void created(const window_record& r) override { screen_.created(r); }
    void destroyed(HWND h) override { screen_.destroyed(h); }
    void shown(const window_record& r) override { screen_.shown(r); }
    void moved(const window_record& r) override { screen_.moved(r); }
    void text_changed(const window_record& r) override { screen_.text_changed(r); }
    int message_box(HWND owner, std::string_view text, std::string_view caption,
                    UINT style) override {
        return screen_.message_box(owner, text, caption, style);
    }
    void clipboard_text(std::string_view text) override { screen_.clipboard_text(text); }
    void play_sound(std::string_view name, const std::string& path, UINT flags) override {
        screen_.play_sound(name, path, flags);
    }
    bool wait_for_input() override { return screen_.wait_for_input(); }

    // Returns the splash's push button: it shares its id with the picture above it.
    HWND ok_button() const {
        for (HWND hwnd : all_windows()) {
            const window_record* r = find_record(hwnd);
            if (r->parent == screen_.dialog(splash) && r->class_name == "BUTTON") return hwnd;
        }
        return HWND{};
    }

  private:
    memory::screen& screen_;
};

class Splash : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.on_script_exhausted = [](const std::string& message) { ADD_FAILURE() << message; };
    }

    // Returns the seconds the call took, with its result in `result`.
    double timed(HINSTANCE instance, std::int16_t pause, std::int16_t& result) {
        const auto start = std::chrono::steady_clock::now();
        result = mox::qmtileproc(instance, pause);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    bool splash_was_created() const {
        for (const memory::window_event& e : screen.log)
            if (e.what == memory::window_event::created && e.id == splash) return true;
        return false;
    }

    memory::screen screen;
    repaint_watcher watcher{screen};
    HINSTANCE program = RegisterModule(resources::program_resources());
};

// The clock counts whole seconds and the start falls anywhere within one, so a pause of n keeps
// the window for more than n and at most n + 1 seconds (plus one short nap).
TEST_F(Splash, ShowsTheLogoForThePauseThenRemovesIt) {
    for (std::int16_t pause : {0, 1}) {
        SCOPED_TRACE(pause);
        watcher.splash_visible.clear();
        std::int16_t result = -1;
        const double seconds = timed(program, pause, result);
        EXPECT_EQ(result, 0);
        EXPECT_GE(seconds, pause);
        EXPECT_LE(seconds, pause + 1 + 0.25);
        ASSERT_FALSE(watcher.splash_visible.empty());
        EXPECT_EQ(watcher.splash_visible, std::vector<bool>(watcher.splash_visible.size(), true));
        EXPECT_FALSE(screen.dialog(splash));
        EXPECT_TRUE(all_windows().empty());
    }
    // Napping between repaints, not spinning: a second holds a few dozen requests at most.
    EXPECT_LT(watcher.screen_repaints, 300);
}

TEST_F(Splash, NegativePauseEndsAfterOnePass) {
    std::int16_t result = -1;
    const double seconds = timed(program, -1, result);
    EXPECT_EQ(result, 0);
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(watcher.screen_repaints, 1);
    EXPECT_EQ(watcher.splash_visible, std::vector<bool>{true});
    EXPECT_TRUE(splash_was_created());
    EXPECT_FALSE(screen.dialog(splash));
}

TEST_F(Splash, ClickOnOkDoesNotEndItEarly) {
    HWND clicked{};
    watcher.at_first_repaint = [&](memory::screen&) {
        clicked = watcher.ok_button();
        post_click(clicked);
    };
    std::int16_t result = -1;
    const double seconds = timed(program, 1, result);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(result, 0);
    EXPECT_GE(seconds, 1);
    EXPECT_EQ(watcher.splash_visible, std::vector<bool>(watcher.splash_visible.size(), true));
    // Nobody read the click: it still waits in the queue for the caller's own loop.
    MSG msg{};
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, clicked);
}

TEST_F(Splash, WithoutTheTemplateStillWaitsTheFullTime) {
    std::int16_t result = -1;
    const double seconds = timed(RegisterModule(no_resources), 1, result);
    EXPECT_EQ(result, 0);
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 2.25);
    EXPECT_FALSE(splash_was_created());
    EXPECT_GT(watcher.screen_repaints, 0);
}

} // namespace
