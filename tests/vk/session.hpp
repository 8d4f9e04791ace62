// A whole run of the keyboard on the in-memory screen, in a folder of its own made for the test,
// with a fresh keyboard state, a fresh dialog runner and the template layout "DEFAULT.KMF".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "mox/moxdialg.hpp"
#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"
#include "tests/support/scratch_folder.hpp"
#include "vk/vk.hpp"

namespace vk_test {

namespace fs = std::filesystem;

using test_support::bytes_of;
using test_support::write_bytes;

// The layout shipped with the program.
inline fs::path default_layout() {
    return fs::path(VK_RESOURCES) / "DEFAULT.KMF";
}

class session : public ::testing::Test {
  protected:
    void SetUp() override {
        if (fs::exists(default_layout())) fs::copy_file(default_layout(), folder() / "DEFAULT.KMF");
        screen_ = std::make_unique<win::memory::screen>();
        screen_->on_script_exhausted = [](const std::string& message) { ADD_FAILURE() << message; };
        fresh_run();
    }

    void TearDown() override { screen_.reset(); }

    // Runs the program from start to end with the script given so far; `layout` is the layout
    // named on the command line.
    int run(const std::string& layout = "") {
        const win::HINSTANCE instance = win::RegisterModule(resources::program_resources());
        return vk::WinMain(instance, win::HINSTANCE{}, layout.c_str(), win::SW_SHOWNORMAL);
    }

    // Makes the next run start as the program does: fresh keyboard and runner state, a fresh
    // window system, and nothing recorded on the screen yet.
    void fresh_run() {
        vk::app() = vk::state{};
        mox::runner() = mox::runner_state{};
        win::reset();
        screen_->message_boxes.clear();
        screen_->sounds.clear();
        screen_->clipboard_writes = 0;
    }

    win::memory::script& user() { return screen_->user; }
    win::memory::screen& screen() { return *screen_; }
    const fs::path& folder() const { return scratch_.path(); }

    // The user picks `file` in the file choice dialog and opens it.
    win::memory::script& open(const std::string& file) {
        return user()
            .pick(vk::dialog_file_choice, vk::id_file_list, file)
            .click(vk::dialog_file_choice, vk::id_open);
    }

    // The user closes the keyboard and answers the save question with `answer`.
    win::memory::script& close_keyboard(int answer) {
        return user().close(vk::dialog_keyboard).answer(answer);
    }

    // How often the click sound was asked for so far.
    int clicks() const {
        int n = 0;
        for (const auto& sound : screen_->sounds) n += sound.name == "KEYHIT.WAV";
        return n;
    }

  private:
    test_support::scratch_folder scratch_{test_support::scratch_folder::current::enter};
    std::unique_ptr<win::memory::screen> screen_;
};

} // namespace vk_test
