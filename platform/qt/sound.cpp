#include "platform/qt/sound.hpp"

#include <canberra.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <utility>

#include "platform/qt/first_drawing.hpp"

namespace win::qt {

// The library's calls, found when it is loaded. It stays loaded until the process ends: the
// sound server's client library it brings in keeps state of its own.
struct sound_connection {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_set_driver) set_driver = nullptr;
    decltype(&ca_context_change_props) change_props = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_cache) cache = nullptr;
    decltype(&ca_context_play) play = nullptr;
    ca_context* context = nullptr;
    bool opened = false;
    std::chrono::steady_clock::time_point next_try{}; // after a failed connection
};

namespace {

template <typename Call>
bool find(void* library, Call& call, const char* name) {
    call = reinterpret_cast<Call>(::dlsym(library, name));
    return call != nullptr;
}

bool load(sound_connection& c) {
    void* library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    return library && find(library, c.create, "ca_context_create") &&
           find(library, c.destroy, "ca_context_destroy") &&
           find(library, c.set_driver, "ca_context_set_driver") &&
           find(library, c.change_props, "ca_context_change_props") &&
           find(library, c.open, "ca_context_open") && find(library, c.cache, "ca_context_cache") &&
           find(library, c.play, "ca_context_play");
}

// The server's sample cache is keyed by the event id, so each file gets its own; a file
// changed or replaced since is a new one. Empty when there is no such file.
std::string event_id(const std::string& path) {
    struct stat st = {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return "quillomar-vk-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
           std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// A server that is missing now may be started later, so a failed connection is tried again,
// though not at every click: each try loads the library's backend anew, which costs as much
// processor time as the rest of a click's handling.
constexpr std::chrono::seconds retry_after{5};

bool open(sound_connection& c) {
    if (c.opened || !c.context) return c.opened;
    const auto now = std::chrono::steady_clock::now();
    if (now < c.next_try) return false;
    c.opened = c.open(c.context) == CA_SUCCESS;
    if (!c.opened) c.next_try = now + retry_after;
    return c.opened;
}

void connect_and_preload(sound_connection& c, const std::string& preload) {
    if (!load(c) || c.create(&c.context) != CA_SUCCESS) {
        c.context = nullptr;
        return;
    }
    // Only the sound server: the ALSA fallback would grab the device and talk on stderr.
    c.set_driver(c.context, "pulse");
    c.change_props(c.context, CA_PROP_APPLICATION_NAME, "Quillomar Virtual Keyboard",
                   CA_PROP_APPLICATION_ID, "quillomar-vk", nullptr);
    const std::string event = event_id(preload);
    if (open(c) && !event.empty())
        c.cache(c.context, CA_PROP_EVENT_ID, event.c_str(), CA_PROP_MEDIA_FILENAME, preload.c_str(),
                CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
}

} // namespace

sound_player::sound_player()
    : connection_(std::make_unique<sound_connection>()),
      watch_(std::make_unique<first_drawing>([this] { start_connecting(); })) {}

sound_player::~sound_player() {
    if (worker_.joinable()) worker_.join();
    if (connection_->context) connection_->destroy(connection_->context);
}

void sound_player::preload(std::string path) {
    preload_ = std::move(path);
}

void sound_player::start_connecting() {
    if (started_) return;
    started_ = true;
    worker_ = std::thread(connect_and_preload, std::ref(*connection_), preload_);
}

sound_connection* sound_player::ready() {
    start_connecting();
    if (worker_.joinable()) worker_.join();
    return open(*connection_) ? connection_.get() : nullptr;
}

bool sound_player::play(const std::string& path) {
    const std::string event = event_id(path);
    sound_connection* c = event.empty() ? nullptr : ready();
    return c && c->play(c->context, 0, CA_PROP_EVENT_ID, event.c_str(), CA_PROP_MEDIA_FILENAME,
                        path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent",
                        nullptr) == CA_SUCCESS;
}

} // namespace win::qt
