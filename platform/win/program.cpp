#include <filesystem>
#include <system_error>

#include "platform/win/win.hpp"

namespace win {

std::string program_file(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || name.empty()) return {};
    // In the build folder the files lie beside the program; an installed program finds them in
    // its data folder, reached from its own place so that the whole install can be moved.
    for (const fs::path& folder :
         {program.parent_path(),
          (program.parent_path() / VK_DATA_FROM_PROGRAM).lexically_normal()}) {
        const fs::path path = folder / name;
        if (fs::is_regular_file(path, error)) return path.string();
    }
    return {};
}

} // namespace win
