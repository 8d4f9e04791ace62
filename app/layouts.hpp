// What the layouts folder is given from the program's own files: the default layout and the
// click sound whenever they are missing, and the whole PC keyboard once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/state.hpp"

namespace app {

// Returns the path of the program's own file `name`, empty when it has none.
using program_files = std::function<std::string(std::string_view name)>;

// Copies into the current folder, the layouts folder, DEFAULT.KMF and KEYHIT.WAV where it lacks
// them, and FULL.KMF with FULL.KMX unless `state` remembers that this folder was given them (or a
// FULL.KMF or FULL.KMX of its own is there, which is never touched); returns nothing. A failed
// copy leaves the folder to do without.
void seed_layouts_folder(state_file& state, const program_files& find);

} // namespace app
