// How long the keyboard's own work takes: reading a key map file, saving one, and one typed key
// on the in-memory screen.
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "mox/moxdialg.hpp"
#include "platform/memory/memory.hpp"
#include "platform/rtl/rtl.hpp"
#include "tests/support/keyboard_window.hpp"
#include "tests/support/scratch_folder.hpp"
#include "vk/check.hpp"
#include "vk/vk.hpp"

namespace {

namespace fs = std::filesystem;

fs::path default_layout() {
    return fs::path(VK_RESOURCES) / "DEFAULT.KMF";
}

using test_support::scratch_folder;

// Reads the open file `handle` from its start, over and over.
void read_repeatedly(benchmark::State& state, const fs::path& file) {
    vk::app() = vk::state{};
    vk::getdata();
    vk::app().handle = rtl::open(file.string(), O_RDONLY | rtl::O_TEXT);
    if (vk::app().handle < 0) {
        state.SkipWithError("cannot open the key map file");
        return;
    }
    for (auto _ : state) {
        rtl::lseek(vk::app().handle, 0, SEEK_SET);
        benchmark::DoNotOptimize(vk::init());
    }
    rtl::close(vk::app().handle);
}

void init_default_layout(benchmark::State& state) {
    read_repeatedly(state, default_layout());
}
BENCHMARK(init_default_layout)->Unit(benchmark::kMicrosecond);

// Writes 64 KiB of random bytes without a NUL (which would end the text) to `file`.
void write_random_bytes(const fs::path& file) {
    std::mt19937 random(42);
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(1 + random() % 255);
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void init_64k_of_random_bytes(benchmark::State& state) {
    scratch_folder folder;
    const fs::path file = folder.path() / "RANDOM.KMF";
    write_random_bytes(file);
    read_repeatedly(state, file);
}
BENCHMARK(init_64k_of_random_bytes)->Unit(benchmark::kMillisecond);

// --check on a 64 KiB file: the shipped layout, every section found, after which comment lines
// fill the rest; and random bytes, where every search runs to the end in vain.
void check_64k_file(benchmark::State& state, bool random) {
    scratch_folder folder;
    const fs::path file = folder.path() / "CHECKED.KMF";
    if (random) {
        write_random_bytes(file);
    } else {
        std::ifstream in(default_layout(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        while (bytes.size() < 64 * 1024) bytes += "\r\n// a comment line of the layout's author";
        bytes.resize(64 * 1024);
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        std::string report;
        benchmark::DoNotOptimize(vk::check_file(file.string(), "CHECKED.KMF", report, {}));
    }
}
BENCHMARK_CAPTURE(check_64k_file, layout, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(check_64k_file, random_bytes, true)->Unit(benchmark::kMillisecond);

// The keyboard window of the shipped layout on the in-memory screen, without its dialog loop.
struct open_keyboard {
    win::memory::screen screen;
    open_keyboard() {
        vk::app() = vk::state{};
        mox::runner() = mox::runner_state{};
        vk::getdata();
        vk::app().handle = rtl::open(default_layout().string(), O_RDONLY | rtl::O_TEXT);
        vk::init();
        rtl::close(vk::app().handle);
        test_support::make_keyboard_window();
    }
};

void write_default_layout(benchmark::State& state) {
    scratch_folder folder;
    open_keyboard keyboard;
    const fs::path file = folder.path() / "DEFAULT.KMF";
    fs::copy_file(default_layout(), file);
    vk::app().ini_file = file.string();
    for (auto _ : state)
        if (vk::write_data() != 0) state.SkipWithError("the save failed");
}
BENCHMARK(write_default_layout)->Unit(benchmark::kMicrosecond);

// One letter typed into a text already at its longest, the slowest case of a key, in a folder
// holding the click sound as the program's own folder does.
void type_one_key(benchmark::State& state) {
    const scratch_folder folder(scratch_folder::current::enter);
    fs::copy_file(fs::path(VK_RESOURCES) / "KEYHIT.WAV", folder.path() / "KEYHIT.WAV");
    open_keyboard keyboard;
    for (int i = 0; i < 510; ++i) vk::key_set_one(38);
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vk::key_set_one(38));
        // What the in-memory screen keeps of each key would otherwise grow without end.
        if (++n % 4096 == 0) {
            keyboard.screen.sounds.clear();
            keyboard.screen.log.clear();
        }
    }
}
BENCHMARK(type_one_key);

} // namespace

BENCHMARK_MAIN();
