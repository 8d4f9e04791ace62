// What every fuzz target shares: a check that stops the run on a broken promise, and a folder of
// the run's own for the targets that work on files. The current folder stays where the fuzzer
// was started, which keeps its corpus and the inputs it saves.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

// Stops the run, so that the fuzzer keeps the input, when `holds` is false.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// A fresh folder under the system's temporary folder, removed when the run ends.
class scratch_folder {
  public:
    scratch_folder() {
        std::string name = (std::filesystem::temp_directory_path() / "vk_fuzz_XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr, "a scratch folder can be made");
        path_ = name;
    }
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    // Returns the path of `name` in the folder.
    std::string operator/(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

} // namespace fuzz
