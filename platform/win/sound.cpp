#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

namespace fs = std::filesystem;

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string current_folder() {
    std::array<char, 4096> buffer{};
    return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// The current folder first, where names are found as the run-time finds them (ignoring case);
// then beside the program, where the installed copy lies under its own name.
std::string locate(std::string_view name, const std::string& folder) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    if (!folder.empty()) {
        const std::string here = folder + "/" + rtl::host_path(name);
        if (is_file(here)) return here;
    }
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::string beside = (program.parent_path() / rtl::cp1252_to_utf8(name)).string();
    return is_file(beside) ? beside : std::string();
}

} // namespace

BOOL sndPlaySound(std::string_view name, UINT flags) {
    // A click plays on every key, so where a name was found is kept for as long as the current
    // folder stays the same; the driver keeps the sound itself.
    detail::sound_lookup& known = detail::sys().sounds;
    const std::string folder = current_folder();
    if (folder != known.folder) known = {.folder = folder};
    auto it = known.paths.find(name);
    if (it == known.paths.end()) it = known.paths.emplace(name, locate(name, folder)).first;
    const std::string& path = it->second;
    detail::notify(&driver::play_sound, name, path, flags);
    return path.empty() ? FALSE : TRUE;
}

} // namespace win
