#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

#include "predict/predict.hpp"

namespace predict {

bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' || c == '-';
}

bool ends_sentence(char c) {
    switch (c) {
    case '.':
    case '!':
    case '?':
    case ';':
    case ':':
    case '\n':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '"':
        return true;
    default:
        return false;
    }
}

std::string key_of(std::string_view word) {
    std::string key(word);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

namespace {

// Apostrophes and hyphens at a word's edges are quotes and dashes, not part of it.
std::string_view trimmed(std::string_view word) {
    while (!word.empty() && !std::isalpha(static_cast<unsigned char>(word.front())))
        word.remove_prefix(1);
    while (!word.empty() && !std::isalpha(static_cast<unsigned char>(word.back())))
        word.remove_suffix(1);
    return word;
}

// Returns where the run of word characters that ends at `end` begins.
std::size_t word_start(std::string_view text, std::size_t end) {
    while (end > 0 && word_char(text[end - 1])) --end;
    return end;
}

// Returns the word that ends before `end` once spaces and commas are passed, with `end` moved
// to its start; empty when a sentence's end, the text's start or anything else comes first.
std::string_view word_before(std::string_view text, std::size_t& end) {
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ',' || text[end - 1] == '\t'))
        --end;
    if (end == 0 || !word_char(text[end - 1])) return {};
    const std::size_t start = word_start(text, end);
    const std::string_view word = trimmed(text.substr(start, end - start));
    end = start;
    return word;
}

} // namespace

context context_of(std::string_view text) {
    context found;
    std::size_t end = text.size();
    const std::size_t start = word_start(text, end);
    std::string_view prefix = text.substr(start, end - start);
    while (!prefix.empty() && !std::isalpha(static_cast<unsigned char>(prefix.front())))
        prefix.remove_prefix(1);
    found.prefix = prefix;
    end = start;
    found.before = word_before(text, end);
    if (!found.before.empty()) found.before2 = word_before(text, end);
    return found;
}

std::string completed_word(std::string_view text, std::string& before) {
    before.clear();
    if (text.size() < 2) return {};
    const char last = text.back();
    const bool ends_word = last == ' ' || last == '\n' || last == '\t' ||
                           (std::ispunct(static_cast<unsigned char>(last)) && !word_char(last));
    if (!ends_word || !word_char(text[text.size() - 2])) return {};
    std::size_t end = text.size() - 1;
    const std::string word(word_before(text, end));
    if (word.empty()) return {};
    before = word_before(text, end);
    return word;
}

} // namespace predict
