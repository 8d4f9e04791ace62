// What the program learns and keeps for the user between runs (a layout's zoom factor, a
// desktop's consent token): text values under text keys, in one file of the user's own. Unlike
// the settings, the user never needs to write it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The start of the keys that hold a layout's zoom factor ("zoom./home/u/MY.KMF"): what the
// program can learn again, and so the only values the file forgets, the least recently set
// first, where keeping them would take it beyond 1 MiB.
inline constexpr std::string_view zoom_key_start = "zoom.";

// The values kept, as read at start, with this run's changes on top. Two copies of the program
// running at once each keep what they changed: save() reads the file afresh and changes only
// the keys this copy set or erased.
class state_file {
  public:
    // Reads the file at `path`; one that is missing or cannot be read holds nothing, and one
    // that cannot be read (such as one that is not a regular file, which is not waited for)
    // adds a line saying so to `problems`.
    state_file(std::string path, std::vector<std::string>& problems);

    // Returns the value under `key`, or nothing when there is none.
    std::optional<std::string> get(std::string_view key) const;

    void set(const std::string& key, std::string value);
    void erase(const std::string& key);

    // Returns 0 once the file holds this run's changes (nothing to do when there are none), made
    // only for the user (mode 0600) together with its folder where they are missing, or -1 with
    // errno set and the file as it was (also one that cannot be read, or is no regular file).
    int save() const;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, std::optional<std::string>> changes_; // nothing: erased
};

// Returns where the state file lies: $XDG_STATE_HOME/quillomar-vk/state.
std::string state_path();

} // namespace app
