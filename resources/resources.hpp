// The program's own resources: dialog templates 1, 2, 3, 4 and 987, the arrow bitmaps
// 1030-1033 and the logo 1011.
#pragma once

#include <span>

#include "platform/win/resource.hpp"

namespace resources {

// Returns the dialog templates, as data.
std::span<const win::dialog_template> dialog_templates();

// Returns the bitmaps, embedded from the BMP files beside this header at build time.
std::span<const win::bitmap_resource> bitmaps();

// Returns the whole table, for win::RegisterModule.
const win::module_resources& program_resources();

} // namespace resources
