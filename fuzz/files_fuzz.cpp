// The label routines on a file: a set routine whose label is missing leaves the file as it was,
// one whose label is there makes the value read back as set; remove_from_file cuts or opens
// exactly the bytes asked for; and the line-based lookups read nothing from a missing section.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fuzz_support.hpp"
#include "mox/fileropp.hpp"
#include "mox/mox.hpp"
#include "platform/rtl/rtl.hpp"
#include "tests/support/scratch_folder.hpp"

namespace {

// The one file every input is written to, in a folder of the run's own.
const test_support::scratch_folder folder;
const std::string file = folder / "F.KMF";

void store(const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string stored() {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text made only of characters that mean nothing to the routines or to text mode.
std::string plain(FuzzedDataProvider& input, std::size_t longest) {
    std::string text = input.ConsumeRandomLengthString(longest);
    for (char& c : text) c = static_cast<char>('!' + static_cast<unsigned char>(c) % 94);
    return text;
}

// Runs `act` on the file holding `bytes`, open in text mode; returns what the file then holds.
template <class Act>
std::string after(const std::string& bytes, Act act) {
    store(bytes);
    const int handle = rtl::open(file, O_RDWR | rtl::O_TEXT);
    fuzz::check(handle >= 0, "the scratch file opens");
    act(handle);
    rtl::close(handle);
    return stored();
}

// A set routine finds its label as the get routines do. Without an end character the value then
// reads back as set; with one the old value may keep its last character (at the end of the file),
// so only a missing label is checked there: the file stays as it was.
void set_routines(const std::string& bytes, const std::string& section, const std::string& label,
                  const std::string& value, char end) {
    const std::string end_text(1, end);
    bool found = false, in_section = false;
    after(bytes, [&](int h) {
        found = mox::get_label_end_pos(h, 0, label) >= 0;
        const std::int32_t section_end = mox::get_label_end_pos(h, 0, section);
        in_section = section_end >= 0 && mox::get_label_end_pos(h, section_end, label) >= 0;
    });
    const auto expect = [&](bool present, const std::string& now, auto read_back,
                            const char* what) {
        if (!present) return fuzz::check(now == bytes, what);
        if (!read_back) return;
        store(now);
        const int h = rtl::open(file, O_RDONLY | rtl::O_TEXT);
        fuzz::check(read_back(h) == value, what);
        rtl::close(h);
    };
    using reader = std::function<std::string(int)>;
    expect(found, after(bytes, [&](int h) { mox::set_variable_of_label(h, label, value); }),
           reader([&](int h) { return mox::get_variable_of_label(h, label); }),
           "set_variable_of_label");
    expect(
        found,
        after(bytes,
              [&](int h) { mox::set_variable_of_label_with_end_char(h, label, value, end_text); }),
        reader(), "set_variable_of_label_with_end_char");
    expect(in_section,
           after(bytes,
                 [&](int h) { mox::set_variable_of_label_in_section(h, section, label, value); }),
           reader([&](int h) { return mox::get_variable_of_label_in_section(h, section, label); }),
           "set_variable_of_label_in_section");
    expect(in_section,
           after(bytes,
                 [&](int h) {
                     mox::set_variable_of_label_in_section_with_end_char(h, section, label, value,
                                                                         end_text);
                 }),
           reader(), "set_variable_of_label_in_section_with_end_char");
}

void removal(const std::string& bytes, std::int32_t at, std::int32_t count) {
    std::string expected = bytes;
    const auto length = static_cast<std::int32_t>(bytes.size());
    if (count != 0 && at >= 0 && at <= length) {
        const auto pos = static_cast<std::size_t>(at);
        if (count > 0) {
            expected.erase(pos, static_cast<std::size_t>(count));
        } else {
            std::string gap = bytes.substr(pos, static_cast<std::size_t>(-count));
            gap.resize(static_cast<std::size_t>(-count), '\0');
            expected.insert(pos, gap);
        }
    }
    fuzz::check(after(bytes, [&](int h) { mox::remove_from_file(h, at, count); }) == expected,
                "remove_from_file moves exactly the bytes asked for");
}

void line_lookups(const std::string& bytes, const std::string& section, const std::string& label) {
    after(bytes, [&](int h) {
        const std::int32_t pos = mox::get_section_pos(h, section);
        mox::label_exists(h, label);
        const std::string value = mox::get_variable_in_section(h, pos, label);
        if (pos < 0) fuzz::check(value.empty(), "a missing section holds no value");
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(12);
    std::string label = plain(input, 8);
    const std::string value = plain(input, 12);
    char end = input.ConsumeIntegral<char>();
    const auto at = input.ConsumeIntegralInRange<std::int32_t>(-2, 4100);
    const auto count = input.ConsumeIntegralInRange<std::int32_t>(-4096, 4096);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    if (end == '\0' || end == '\r' || end == '\n') end = ';';
    if (!label.empty()) set_routines(bytes, section, label, value, end);
    removal(bytes, at, count);
    line_lookups(bytes, section, label);
    return 0;
}
