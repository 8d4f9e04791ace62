#include "platform/qt/sound.hpp"

#include <canberra.h>

#include <functional>

namespace win::qt {

sound_player::sound_player() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    // Only the sound server: the ALSA fallback would grab the device and talk on stderr.
    ca_context_set_driver(context_, "pulse");
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Quillomar Virtual Keyboard",
                            CA_PROP_APPLICATION_ID, "quillomar-vk", nullptr);
}

sound_player::~sound_player() {
    if (context_) ca_context_destroy(context_);
}

// A server that was missing at the last click may have been started since, so a failed
// connection is tried again on the next sound; refusing a local socket costs microseconds.
bool sound_player::open() {
    if (!opened_ && context_) opened_ = ca_context_open(context_) == CA_SUCCESS;
    return opened_;
}

bool sound_player::play(const std::string& path) {
    if (path.empty() || !open()) return false;
    // The server's sample cache is keyed by the event id, so each file gets its own.
    const std::string event = "quillomar-vk-" + std::to_string(std::hash<std::string>{}(path));
    return ca_context_play(context_, 0, CA_PROP_EVENT_ID, event.c_str(), CA_PROP_MEDIA_FILENAME,
                           path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent",
                           nullptr) == CA_SUCCESS;
}

} // namespace win::qt
