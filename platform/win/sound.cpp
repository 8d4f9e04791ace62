#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

bool is_file(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string current_folder() {
    std::array<char, 4096> buffer{};
    return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// The current folder first, where names are found as the run-time finds them (ignoring case);
// then among the program's own files, where the installed copy lies under its own name.
std::string locate(std::string_view name, const std::string& folder) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    if (!folder.empty()) {
        const std::string here = folder + "/" + rtl::host_path(name);
        if (is_file(here)) return here;
    }
    return program_file(rtl::cp1252_to_utf8(name));
}

// What makes a found name wrong or a missing one findable: an entry made, removed or renamed in
// a watched folder, or the folder itself going away.
constexpr std::uint32_t entry_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Returns a non-blocking watch on the current folder, or -1.
int watch_current_folder() {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && ::inotify_add_watch(watch, ".", entry_changes) < 0) {
        ::close(watch);
        return -1;
    }
    return watch;
}

// Returns true when what `known` holds may be out of date: the watch saw a change (it is then
// dropped, to be made anew) or there is none.
bool out_of_date(detail::sound_lookup& known) {
    if (known.watch < 0) return true;
    alignas(inotify_event) std::array<char, 4096> events;
    if (::read(known.watch, events.data(), events.size()) < 0 && errno == EAGAIN) return false;
    ::close(std::exchange(known.watch, -1));
    return true;
}

// Returns where `name` lies now, after adding its folder to the watch so that it cannot go away
// unseen.
std::string look_up(detail::sound_lookup& known, std::string_view name) {
    std::string path = locate(name, current_folder());
    if (!path.empty() && known.watch >= 0 &&
        ::inotify_add_watch(known.watch, std::filesystem::path(path).parent_path().c_str(),
                            entry_changes) < 0) {
        ::close(std::exchange(known.watch, -1));
    }
    return path;
}

} // namespace

namespace detail {

sound_lookup::sound_lookup(sound_lookup&& other) noexcept
    : watch(std::exchange(other.watch, -1)), paths(std::move(other.paths)) {}

sound_lookup& sound_lookup::operator=(sound_lookup&& other) noexcept {
    std::swap(watch, other.watch);
    std::swap(paths, other.paths);
    return *this;
}

sound_lookup::~sound_lookup() {
    if (watch >= 0) ::close(watch);
}

} // namespace detail

BOOL sndPlaySound(std::string_view name, UINT flags) {
    // Every play gets the answer a look-up would give now: a sound put into the folder while
    // the keyboard runs is heard from the next key on, and one taken away is not handed on.
    detail::sound_lookup& known = detail::sys().sounds;
    if (out_of_date(known)) {
        known.paths.clear();
        // Watched before looking, so that a change during the look-up is seen at the next play.
        known.watch = watch_current_folder();
    }
    auto it = known.paths.find(name);
    if (it == known.paths.end()) it = known.paths.emplace(name, look_up(known, name)).first;
    const std::string& path = it->second;
    detail::notify(&driver::play_sound, name, path, flags);
    return path.empty() ? FALSE : TRUE;
}

} // namespace win
