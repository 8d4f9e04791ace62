// A folder of its own for each file test, under the system's temporary folder, removed with
// everything in it when the test ends; and whole-file reading and writing for setting up and
// checking the files in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mox_test {

class scratch_folder {
  public:
    scratch_folder() {
        std::string name = (std::filesystem::temp_directory_path() / "mox_test_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = name;
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // Returns the path of `name` in the folder.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Returns the path of `name` after writing `bytes` to it exactly as given.
    std::string file(std::string_view name, std::string_view bytes) const {
        const std::string path = *this / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        return path;
    }

  private:
    std::filesystem::path path_;
};

// Returns the bytes of the file at `path` as stored, or an empty text when it cannot be read.
inline std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace mox_test
