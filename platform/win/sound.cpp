#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

namespace fs = std::filesystem;

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The exact name first; else the one file of the folder whose name differs only in letter case.
std::optional<fs::path> find_in(const fs::path& folder, std::string_view name) {
    fs::path exact = folder / name;
    if (is_file(exact)) return exact;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (same_name(it->path().filename().string(), name) && is_file(it->path()))
            return it->path();
    return std::nullopt;
}

std::string locate(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    std::error_code error;
    fs::path here = fs::current_path(error);
    if (!error)
        if (auto found = find_in(here, name)) return found->string();
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        if (auto found = find_in(program.parent_path(), name)) return found->string();
    return {};
}

} // namespace

BOOL sndPlaySound(std::string_view name, UINT flags) {
    std::string path = locate(name);
    detail::notify(&driver::play_sound, name, path, flags);
    return path.empty() ? FALSE : TRUE;
}

} // namespace win
