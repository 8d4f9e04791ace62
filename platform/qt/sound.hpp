// Event sounds through the desktop's sound server (libcanberra on PulseAudio or PipeWire).
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace win::qt {

class first_drawing;
struct sound_connection;

// One connection to the sound server for the run. The sound library and its codecs are not
// needed to show a window, so they are loaded only once the first window is on screen, on a
// worker thread, which also connects and uploads the file named to preload(); a click before
// that waits for the worker. Each other file is uploaded to the server's sample cache the first
// time it is played, so later clicks start at once. Without a server (or without the library)
// every call is silent; nothing is reported and nothing waits for one to appear (a server
// started later is found within seconds).
class sound_player {
  public:
    // Needs a QCoreApplication for its whole life.
    sound_player();
    ~sound_player();
    sound_player(const sound_player&) = delete;
    sound_player& operator=(const sound_player&) = delete;

    // Has `path` uploaded while the connection is made, so that its first play starts at once.
    // Takes effect when called before the first window shows.
    void preload(std::string path);

    // Returns true when the wave file at `path` was handed to the server to play; false when
    // there is no server or the file could not be played.
    bool play(const std::string& path);

  private:
    void start_connecting();
    sound_connection* ready();

    std::unique_ptr<sound_connection> connection_;
    std::unique_ptr<first_drawing> watch_; // starts the connection
    std::thread worker_;
    std::string preload_;
    bool started_ = false;
};

} // namespace win::qt
