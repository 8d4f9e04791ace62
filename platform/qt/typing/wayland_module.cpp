// The Wayland route is a module beside the program (wayland.cpp), loaded only where it is used,
// so that the Wayland libraries are not loaded at every start; once loaded it stays for the run.
#include <dlfcn.h>

#include "platform/qt/typing/routes.hpp"
#include "platform/win/win.hpp"

namespace win::qt {

std::unique_ptr<typing_route> wayland_typing_route(const route_place&, std::string& why) {
    const std::string module = program_file("quillomar-vk-wayland.so");
    void* loaded = module.empty() ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using maker = typing_route* (*)(std::string*);
    const auto make =
        loaded ? reinterpret_cast<maker>(dlsym(loaded, "quillomar_vk_wayland_route")) : nullptr;
    if (!make) {
        why = "the program's Wayland module cannot be loaded";
        return nullptr;
    }
    return std::unique_ptr<typing_route>(make(&why));
}

} // namespace win::qt
