#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/rtl.hpp"
#include "predict/predict.hpp"

// A learnt words file is a line naming the format, then one line per entry, the least recently
// used first: "w COUNT WORD" for a word, "p COUNT BEFORE WORD" for a word after another (BEFORE
// in lower case).

namespace predict {
namespace {

constexpr std::string_view header = "quillomar-vk learnt words 1";

// Longer words are no words a person types; at most entries, a file is far below this.
constexpr std::size_t longest_word = 64;
constexpr std::size_t most_file_bytes = 16 << 20;

bool a_word(std::string_view word) {
    if (word.empty() || word.size() > longest_word) return false;
    for (char c : word)
        if (!word_char(c)) return false;
    return true;
}

void forget_oldest(learnt& user) {
    const auto oldest = user.by_use.begin();
    const std::string& name = oldest->second;
    auto& held = name.front() == 'w' ? user.words : user.pairs;
    const auto found = held.find(std::string_view(name).substr(1));
    if (name.front() == 'w') user.total -= found->second.count;
    held.erase(found);
    user.by_use.erase(oldest);
}

// Counts `times` more of the entry `key` of `held` (kind 'w' or 'p'), now its most recent.
void count(learnt& user, char kind, std::string key, std::string_view form, std::uint32_t times) {
    auto& held = kind == 'w' ? user.words : user.pairs;
    auto [at, made] = held.try_emplace(key);
    learnt::entry& e = at->second;
    if (!made) user.by_use.erase(e.used);
    e.form = form;
    e.count = e.count + times < e.count ? UINT32_MAX : e.count + times;
    e.used = ++user.clock;
    user.by_use.emplace(e.used, kind + std::move(key));
    if (kind == 'w') user.total += times;
    while (user.size() > learnt::most_entries) forget_oldest(user);
}

// Returns how to write `word`, learnt at a sentence's start, where a capital says nothing of the
// word: as it was written before, else with a small first letter unless more of it is capital.
std::string form_at_start(const learnt& user, const std::string& key, std::string_view word) {
    if (const auto known = user.words.find(key); known != user.words.end())
        return known->second.form;
    std::string form(word);
    if (form.size() > 1 && key.substr(1) == form.substr(1)) form[0] = key[0];
    return form;
}

void add(learnt& user, std::string_view before, std::string_view word, std::uint32_t times) {
    if (!a_word(word)) return;
    std::string key = key_of(word);
    if (a_word(before)) {
        count(user, 'p', key_of(before) + ' ' + key, word, times);
        count(user, 'w', std::move(key), word, times);
    } else {
        const std::string form = form_at_start(user, key, word);
        count(user, 'w', std::move(key), form, times);
    }
    user.changed = true;
}

bool number(std::string_view text, std::uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end && value > 0;
}

// Returns the next field of `line` (up to a space), taking it off.
std::string_view field(std::string_view& line) {
    const std::size_t space = line.find(' ');
    const std::string_view taken = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return taken;
}

// Returns false when `line` is no entry; else adds it to `into`.
bool read_entry(std::string_view line, learnt& into) {
    const std::string_view kind = field(line);
    std::uint32_t times = 0;
    if (!number(field(line), times)) return false;
    const std::string_view first = field(line);
    if (kind == "w" && a_word(first) && line.empty()) {
        if (into.words.contains(key_of(first))) return false;
        count(into, 'w', key_of(first), first, times);
        return true;
    }
    const std::string_view second = field(line);
    if (kind != "p" || !a_word(first) || first != key_of(first) || !a_word(second) || !line.empty())
        return false;
    std::string key = std::string(first) + ' ' + key_of(second);
    if (into.pairs.contains(key)) return false;
    count(into, 'p', std::move(key), second, times);
    return true;
}

} // namespace

void learn(learnt& user, std::string_view before, std::string_view word) {
    add(user, before, word, 1);
}

void learn_text(learnt& user, std::string_view text) {
    std::string before;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (word_char(text[i]) || !word_char(text[i - 1])) continue;
        const std::string word = completed_word(text.substr(0, i + 1), before);
        if (!word.empty()) learn(user, before, word);
    }
    // The text's last word is completed by its end.
    learn(user, context_of(text).before, context_of(text).prefix);
}

std::string learnt_file(const learnt& from) {
    std::string out(header);
    out += '\n';
    for (const auto& [used, name] : from.by_use) {
        const std::string_view key = std::string_view(name).substr(1);
        const bool word = name.front() == 'w';
        const learnt::entry& e = (word ? from.words : from.pairs).find(key)->second;
        out += word ? "w " : "p ";
        out += std::to_string(e.count);
        out += ' ';
        if (!word) out += std::string(key.substr(0, key.find(' '))) + ' ';
        out += e.form;
        out += '\n';
    }
    return out;
}

int read_learnt(std::string_view data, learnt& into, std::string& why) {
    into = learnt{};
    why.clear();
    std::size_t number_of_line = 1;
    const std::size_t first_end = data.find('\n');
    if (data.substr(0, first_end) != header) {
        why = "line 1: not a learnt words file";
        return -1;
    }
    data.remove_prefix(first_end == std::string_view::npos ? data.size() : first_end + 1);
    while (!data.empty()) {
        ++number_of_line;
        const std::size_t end = data.find('\n');
        if (end == std::string_view::npos) {
            why = "line " + std::to_string(number_of_line) + ": cut short";
            break;
        }
        if (!read_entry(data.substr(0, end), into)) {
            why = "line " + std::to_string(number_of_line) + ": not a word with its count";
            break;
        }
        data.remove_prefix(end + 1);
    }
    if (!why.empty()) {
        into = learnt{};
        return -1;
    }
    into.changed = false;
    return 0;
}

int load_learnt(std::string_view name, learnt& into, std::string& why) {
    into = learnt{};
    why.clear();
    const std::string path = rtl::host_path(name);
    std::string data;
    const int read = read_whole(name, most_file_bytes, data);
    if (read < 0) {
        if (errno == ENOENT) return 0;
        why = path + ": " + std::strerror(errno);
        return -1;
    }
    std::string wrong = "larger than " + std::to_string(most_file_bytes >> 20) + " MiB";
    if (read == 0 && read_learnt(data, into, wrong) == 0) return 0;
    const std::string aside = path + ".damaged";
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        why = path + ": " + wrong + ", and it cannot be set aside: " + std::strerror(errno);
        return -1;
    }
    why = path + ": " + wrong + "; set aside as " + aside;
    return 1;
}

int save_learnt(std::string_view name, const learnt& from) {
    const std::string data = learnt_file(from);
    if (rtl::access(name, 0) != 0)
        return errno == ENOENT ? rtl::create_file(name, data, rtl::O_BINARY | rtl::O_PRIVATE) : -1;
    return rtl::replace_file(name, data, rtl::O_BINARY);
}

} // namespace predict
