// The key map file: whatever bytes it holds, reading it, saving the layout and reading the saved
// file again gives the same tables, both what was read and what is shown.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.hpp"
#include "mox/moxdialg.hpp"
#include "platform/memory/memory.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/win.hpp"
#include "tests/support/keyboard_window.hpp"
#include "tests/support/scratch_folder.hpp"
#include "vk/vk.hpp"

namespace {

// The one file every input is written to, in a folder of the run's own.
const test_support::scratch_folder folder;
const std::string file = folder / "F.KMF";

// What a read of the file leaves in the keyboard's state: everything the writer writes back.
struct tables {
    vk::state::stored_geometry read;
    std::array<std::int16_t, vk::table_size> x, y, w, l;
    std::int16_t editx, edity, direction_jump, size_change, hide_edit, allow_edit;
};

bool operator==(const tables& a, const tables& b) {
    const auto same_geometry = [](const vk::state::stored_geometry& p,
                                  const vk::state::stored_geometry& q) {
        return p.x == q.x && p.y == q.y && p.w == q.w && p.l == q.l && p.editx == q.editx &&
               p.edity == q.edity;
    };
    return same_geometry(a.read, b.read) && a.x == b.x && a.y == b.y && a.w == b.w && a.l == b.l &&
           a.editx == b.editx && a.edity == b.edity && a.direction_jump == b.direction_jump &&
           a.size_change == b.size_change && a.hide_edit == b.hide_edit &&
           a.allow_edit == b.allow_edit;
}

// The sections that are not written (the unnamed "[]" ones) drop out of the comparison.
tables read_file() {
    vk::app() = vk::state{};
    mox::runner() = mox::runner_state{};
    vk::getdata();
    vk::state& s = vk::app();
    s.handle = rtl::open(file, O_RDONLY | rtl::O_TEXT);
    fuzz::check(s.handle >= 0, "the file opens");
    vk::init();
    rtl::close(s.handle);
    s.handle = -1;
    tables t{s.read,           s.x,           s.y,         s.w,         s.l, s.editx, s.edity,
             s.direction_jump, s.size_change, s.hide_edit, s.allow_edit};
    for (int id = 0; id < vk::table_size; ++id) {
        if (id >= 10 && s.section[id] != "[]") continue;
        t.read.x[id] = t.read.y[id] = t.read.w[id] = t.read.l[id] = 0;
        t.x[id] = t.y[id] = t.w[id] = t.l[id] = 0;
    }
    return t;
}

// Makes the keyboard window of what was read, as the program does, and saves it.
void save() {
    test_support::make_keyboard_window();
    vk::app().ini_file = file;
    fuzz::check(vk::write_data() == 0, "the layout is saved");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    win::memory::screen screen;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const tables first = read_file();
    save();
    win::reset();
    const tables second = read_file();
    fuzz::check(first == second, "a saved layout reads back as it was read");
    return 0;
}
