#include "app/layouts.hpp"

#include <filesystem>
#include <system_error>

#include "platform/rtl/rtl.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// The layouts folders that were given the whole PC keyboard are kept under this and the folder.
constexpr std::string_view full_layout_key_start = "full-layout.";

// A user who deletes the whole keyboard is not given it again, and a FULL.KMF of the user's own
// is never given extra keys it was not made for.
void give_full_layout(state_file& state, const program_files& find) {
    std::error_code error;
    const std::string key = std::string(full_layout_key_start) + fs::current_path(error).string();
    if (error || state.get(key)) return;
    if (!fs::exists(rtl::host_path("FULL.KMF"), error) &&
        !fs::exists(rtl::host_path("FULL.KMX"), error)) {
        // The companion first: a layout is never there without it.
        for (const std::string name : {"FULL.KMX", "FULL.KMF"}) {
            const std::string source = find(name);
            if (source.empty() || !fs::copy_file(source, name, error)) return;
        }
    }
    state.set(key, "given");
}

} // namespace

void seed_layouts_folder(state_file& state, const program_files& find) {
    std::error_code error;
    for (const std::string name : {"DEFAULT.KMF", "KEYHIT.WAV"}) {
        if (fs::exists(rtl::host_path(name), error)) continue;
        const std::string source = find(name);
        if (!source.empty()) fs::copy_file(source, name, error);
    }
    give_full_layout(state, find);
}

} // namespace app
