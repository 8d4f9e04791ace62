// A folder of its own for each test that touches files, under the system's temporary folder,
// removed with everything in it when the test ends; and whole-file reading and writing for
// setting up and checking the files in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

// Returns the bytes of the file at `path` as stored, or an empty text when it cannot be read.
inline std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the file at `path` hold exactly `bytes`.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class scratch_folder {
  public:
    enum class current { stay, enter };

    // With current::enter the folder is the current one until the test ends, so the routines
    // under test find their files by bare names, as the program does. It lies in `under`, the
    // system's temporary folder unless a test needs another.
    explicit scratch_folder(current where = current::stay,
                            const std::filesystem::path& under = {}) {
        const std::filesystem::path base =
            under.empty() ? std::filesystem::temp_directory_path() : under;
        std::string name = (base / "vk_test_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = name;
        if (where == current::enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder() {
        std::error_code ignored;
        if (previous_) std::filesystem::current_path(*previous_, ignored);
        // A test may have taken its folder's write permission away.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

    // Returns the path of `name` in the folder.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Returns the path of `name` after writing `bytes` to it exactly as given.
    std::string file(std::string_view name, std::string_view bytes) const {
        const std::string path = *this / name;
        write_bytes(path, bytes);
        return path;
    }

  private:
    std::filesystem::path path_;
    std::optional<std::filesystem::path> previous_;
};

} // namespace test_support
