#include "mox/mox.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/rtl/rtl.hpp"

namespace mox {

namespace {

std::string_view up_to_nul(std::string_view text) {
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

bool same_letters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The run-time opens a name that has no exact match through the one entry of its folder that
// matches ignoring case; this finds that same entry, or gives the name back as it is.
std::filesystem::path as_opened(std::string_view name) {
    const std::filesystem::path path(name);
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string wanted = path.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (same_letters(entry.path().filename().string(), wanted)) return entry.path();
    }
    return path;
}

bool same_file(std::string_view name1, std::string_view name2) {
    std::error_code error;
    return std::filesystem::equivalent(as_opened(name1), as_opened(name2), error);
}

} // namespace

std::int16_t char_to_int(std::string_view charint) {
    const std::string_view text = up_to_nul(charint);
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    // Unsigned 16-bit arithmetic wraps by definition, however many digits follow.
    std::uint16_t sum = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        sum = static_cast<std::uint16_t>(sum * 10u + static_cast<unsigned>(text[i] - '0'));
    }
    if (negative) sum = static_cast<std::uint16_t>(0u - sum);
    return static_cast<std::int16_t>(sum);
}

std::string int_to_char(std::int32_t num2, std::int16_t /*len*/) {
    return std::to_string(static_cast<std::int16_t>(num2));
}

int compare_strings(std::string_view string1, std::string_view string2) {
    return up_to_nul(string1).compare(up_to_nul(string2));
}

int swrite(int handle, std::string_view text) {
    const std::string_view bytes = up_to_nul(text);
    return rtl::write(handle, bytes.data(), static_cast<unsigned>(bytes.size()));
}

int copy(std::string_view filename1, std::string_view filename2) {
    const int source = rtl::open(filename1, O_RDONLY | rtl::O_BINARY);
    if (source < 0) return -1;
    // Emptying the target would destroy the source when both name one file.
    if (same_file(filename1, filename2)) {
        rtl::close(source);
        return 0;
    }
    const int target = rtl::open(filename2, O_RDWR | rtl::O_BINARY | O_CREAT | O_TRUNC);
    if (target < 0) {
        rtl::close(source);
        return -1;
    }
    rtl::chmod(filename2, S_IREAD | S_IWRITE);
    std::array<char, 100> piece{};
    int result = 0;
    for (int got; (got = rtl::read(source, piece.data(), piece.size())) > 0;) {
        if (rtl::write(target, piece.data(), static_cast<unsigned>(got)) != got) {
            result = -1;
            break;
        }
    }
    rtl::close(source);
    rtl::close(target);
    return result;
}

} // namespace mox
