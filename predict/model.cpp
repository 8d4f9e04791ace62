#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

#include "predict/predict.hpp"

// A model file is a line naming the format, then unsigned numbers of 7 bits a byte (the low
// bits first, the high bit set on every byte but a number's last): the number of words; each
// word as its length, its bytes and its count, in the order of their lower-case forms; then for
// each word and last for a sentence's start, the number of words seen after it and, for each of
// them in identifier order, the step from the identifier before (from 0 for the first) and the
// count of the pair; then for each pair in that order the same for the words seen after it.

namespace predict {
namespace {

constexpr std::string_view magic = "quillomar-vk words 1\n";

// No model is nearly this large; a file that says so is damaged.
constexpr std::uint64_t most_words = 1u << 22;
constexpr std::uint64_t longest_word = 64;
constexpr std::size_t most_file_bytes = std::size_t(1) << 28;

class reader {
  public:
    explicit reader(std::string_view data) : data_(data) {}

    bool number(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= data_.size()) return false;
            const auto byte = static_cast<unsigned char>(data_[at_++]);
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }

    bool number32(std::uint32_t& value, std::uint64_t below) {
        std::uint64_t read = 0;
        if (!number(read) || read >= below) return false;
        value = static_cast<std::uint32_t>(read);
        return true;
    }

    bool bytes(std::size_t size, std::string& into) {
        if (data_.size() - at_ < size) return false;
        into.assign(data_.substr(at_, size));
        at_ += size;
        return true;
    }

    bool done() const { return at_ == data_.size(); }

  private:
    std::string_view data_;
    std::size_t at_ = 0;
};

void put_number(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Reads one list of following words per context into `start`, `word` and `count`, adding each
// context's counts into `total`.
bool read_lists(reader& in, std::size_t contexts, std::uint64_t words,
                std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& word,
                std::vector<std::uint32_t>& count, std::vector<std::uint32_t>& total) {
    start.assign(1, 0);
    total.assign(contexts, 0);
    for (std::size_t c = 0; c < contexts; ++c) {
        std::uint64_t n = 0;
        if (!in.number(n) || n > words) return false;
        std::uint64_t id = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t step = 0;
            std::uint32_t seen = 0;
            if (!in.number(step) || !in.number32(seen, 1ull << 32) || seen == 0) return false;
            id += step;
            // Identifiers rise strictly within a list.
            if (id >= words || (i > 0 && step == 0)) return false;
            word.push_back(static_cast<std::uint32_t>(id));
            count.push_back(seen);
            const std::uint64_t sum = std::uint64_t(total[c]) + seen;
            if (sum >> 32) return false;
            total[c] = static_cast<std::uint32_t>(sum);
        }
        start.push_back(static_cast<std::uint32_t>(word.size()));
    }
    return true;
}

void put_lists(std::string& out, std::size_t contexts, const std::vector<std::uint32_t>& start,
               const std::vector<std::uint32_t>& word, const std::vector<std::uint32_t>& count) {
    for (std::size_t c = 0; c < contexts; ++c) {
        put_number(out, start[c + 1] - start[c]);
        std::uint32_t before = 0;
        for (std::uint32_t i = start[c]; i < start[c + 1]; ++i) {
            put_number(out, word[i] - before);
            put_number(out, count[i]);
            before = word[i];
        }
    }
}

bool read_words(reader& in, model& into) {
    std::uint64_t n = 0;
    if (!in.number(n) || n == 0 || n > most_words) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t size = 0;
        std::uint32_t count = 0;
        std::string word;
        if (!in.number(size) || size == 0 || size > longest_word || !in.bytes(size, word) ||
            !in.number32(count, 1ull << 32) || count == 0)
            return false;
        for (char c : word)
            if (!word_char(c)) return false;
        std::string key = key_of(word);
        if (!into.keys.empty() && key <= into.keys.back()) return false;
        into.total += count;
        into.words.push_back(std::move(word));
        into.keys.push_back(std::move(key));
        into.counts.push_back(count);
    }
    return true;
}

} // namespace

int read_model(std::string_view data, model& into) {
    into = model{};
    if (!data.starts_with(magic)) return -1;
    reader in(data.substr(magic.size()));
    const bool whole = read_words(in, into) &&
                       read_lists(in, into.words.size() + 1, into.words.size(), into.pair_start,
                                  into.pair_word, into.pair_count, into.pair_total) &&
                       read_lists(in, into.pair_word.size(), into.words.size(), into.triple_start,
                                  into.triple_word, into.triple_count, into.triple_total) &&
                       in.done();
    if (!whole) {
        into = model{};
        return -1;
    }
    into.by_count.resize(into.words.size());
    std::iota(into.by_count.begin(), into.by_count.end(), 0u);
    std::ranges::stable_sort(into.by_count, std::ranges::greater{},
                             [&into](std::uint32_t w) { return into.counts[w]; });
    return 0;
}

std::string model_file(const model& from) {
    std::string out(magic);
    put_number(out, from.words.size());
    for (std::size_t i = 0; i < from.words.size(); ++i) {
        put_number(out, from.words[i].size());
        out += from.words[i];
        put_number(out, from.counts[i]);
    }
    put_lists(out, from.words.size() + 1, from.pair_start, from.pair_word, from.pair_count);
    put_lists(out, from.pair_word.size(), from.triple_start, from.triple_word, from.triple_count);
    return out;
}

int load_model(std::string_view name, model& into) {
    into = model{};
    std::string data;
    return read_whole(name, most_file_bytes, data) == 0 ? read_model(data, into) : -1;
}

} // namespace predict
