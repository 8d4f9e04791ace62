// Event sounds through the desktop's sound server (libcanberra on PulseAudio or PipeWire).
#pragma once

#include <string>

struct ca_context;

namespace win::qt {

// One connection to the sound server for the run. Each file is uploaded to the server's sample
// cache the first time it is played, so later clicks start at once. Without a server every
// call is silent; nothing is reported and nothing waits for one to appear.
class sound_player {
  public:
    sound_player();
    ~sound_player();
    sound_player(const sound_player&) = delete;
    sound_player& operator=(const sound_player&) = delete;

    // Returns true when the wave file at `path` was handed to the server to play; false when
    // there is no server or the file could not be played.
    bool play(const std::string& path);

  private:
    bool open();

    ca_context* context_ = nullptr;
    bool opened_ = false;
};

} // namespace win::qt
