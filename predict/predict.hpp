// Word prediction: a model of words in context (single words, pairs and triples, with counts),
// the user's own words learnt on top of it, and the suggestions both give for the end of a
// composed text. It knows no window and no key; the caller says which characters it can type.
// Texts are Windows-1252 bytes, as the keyboard's composed text is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace predict {

// ---- Words in a text ------------------------------------------------------------------------

// Returns whether `c` may stand inside a word: an ASCII letter, an apostrophe or a hyphen.
bool word_char(char c);

// Returns whether `c` ends a sentence, so that no word before it is context for the next:
// . ! ? ; : a line break, brackets and double quotes.
bool ends_sentence(char c);

// Returns `word` in lower case (ASCII letters only change).
std::string key_of(std::string_view word);

// What the end of a composed text says about the word being typed.
struct context {
    std::string prefix;  // the letters of the word being typed, as typed; empty after a space
    std::string before;  // the word before it in the same sentence, as typed; empty at its start
    std::string before2; // the one before that
};

// Returns the context at the end of `text`.
context context_of(std::string_view text);

// Returns the word that the last character of `text` completed (the text ending in a space,
// line break or punctuation right after a word), with the word before it in `before`; empty
// when that character completed none.
std::string completed_word(std::string_view text, std::string& before);

// ---- Files ----------------------------------------------------------------------------------

// Returns 0 with the contents of the file `name` (opened through the run-time with its naming
// `flags`, such as rtl::O_HOST_NAME) in `data`, 1 when it holds more than `most` bytes (`data`
// then holds the first `most`), or -1 with errno set when it cannot be read.
int read_whole(std::string_view name, std::size_t most, std::string& data, int flags = 0);

// ---- The shipped model ----------------------------------------------------------------------

// Counts of words, pairs and triples of words, as a model file holds them. Words are kept in
// the order of their lower-case forms, so that the words beginning with some letters are one
// run of identifiers.
struct model {
    std::vector<std::string> words; // as they are usually written ("I", "the", "London")
    std::vector<std::string> keys;  // the same in lower case
    std::vector<std::uint32_t> counts;
    std::uint64_t total = 0;             // all counts added
    std::vector<std::uint32_t> by_count; // the identifiers, the most frequent word first

    // Pairs: the words after word `w` (or after a sentence's start, `w` = words.size()) are
    // pair_word[pair_start[w] .. pair_start[w + 1]), in identifier order, with their counts.
    std::vector<std::uint32_t> pair_start, pair_word, pair_count;
    std::vector<std::uint32_t> pair_total; // per word: the counts of its pairs added
    // Triples: the words after pair `p` are triple_word[triple_start[p] .. triple_start[p + 1]).
    std::vector<std::uint32_t> triple_start, triple_word, triple_count;
    std::vector<std::uint32_t> triple_total; // per pair

    std::uint32_t sentence_start() const { return static_cast<std::uint32_t>(words.size()); }
    bool empty() const { return words.empty(); }
};

// Returns 0 after filling `into` from the model file `data` (its whole contents), or -1 with an
// empty model when it is not a whole model file.
int read_model(std::string_view data, model& into);

// Returns the contents of a model file holding `from` (read_model's inverse; for tests and
// for the script that makes the English model).
std::string model_file(const model& from);

// Returns 0 after reading the model file `name` through the run-time, or -1 with an empty model
// when it cannot be read or is no model file.
int load_model(std::string_view name, model& into);

// ---- The user's words -----------------------------------------------------------------------

// Words and pairs of words the user completed, counted, as many as `most_entries` together: the
// least recently used goes first when a new one would pass that.
struct learnt {
    static constexpr std::size_t most_entries = 50000;

    struct entry {
        std::string form; // as last written (the word, or the pair's second word)
        std::uint32_t count = 0;
        std::uint64_t used = 0; // when last learnt, on the `clock`
    };
    std::map<std::string, entry, std::less<>> words; // by lower-case word
    std::map<std::string, entry, std::less<>> pairs; // by "before word", both lower case
    std::map<std::uint64_t, std::string> by_use;     // 'w' or 'p', then the key; oldest first
    std::uint64_t clock = 0;
    std::uint64_t total = 0; // words learnt, counted again for each time
    bool changed = false;    // since last read or written

    std::size_t size() const { return words.size() + pairs.size(); }
};

// Learns `word` (typed after `before`, empty at a sentence's start); returns nothing.
void learn(learnt& user, std::string_view before, std::string_view word);

// Learns every word of `text` as if typed; returns nothing.
void learn_text(learnt& user, std::string_view text);

// Returns the contents of a learnt words file holding `from`, oldest entry first.
std::string learnt_file(const learnt& from);

// Returns 0 after filling `into` from the contents `data` of a learnt words file, or -1 with
// `into` empty when it is damaged (`why` then says where).
int read_learnt(std::string_view data, learnt& into, std::string& why);

// Returns 0 after reading the learnt words file `name` through the run-time into `into` (a
// missing file reads as empty); 1 when the file was damaged, after setting it aside as
// `name`.damaged; -1 when it cannot be read, or is damaged and cannot be set aside (it must then
// not be written). After 1 and -1, `into` is empty and `why` names the file and what is wrong.
int load_learnt(std::string_view name, learnt& into, std::string& why);

// Returns 0 after writing `from` to the file `name` through the run-time, made readable and
// writable by its owner alone and replaced whole, or -1 with errno set and the file unchanged.
int save_learnt(std::string_view name, const learnt& from);

// ---- Suggestions ----------------------------------------------------------------------------

// How the user types now: Shift armed for the next key, Caps Lock on.
struct modifiers {
    bool shift = false;
    bool caps = false;
};

// Whether the keyboard can type a character (Windows-1252).
using can_type = std::function<bool(char)>;

// Returns at most `most` words to offer at the end of `text`, likeliest first, each written as
// it would stand once chosen (the letters typed so far as typed, the rest in the case the user
// types in). Words whose letters `typeable` refuses, and the word exactly as typed, are left out.
std::vector<std::string> suggest(const model& shipped, const learnt& user, std::string_view text,
                                 modifiers now, std::size_t most, const can_type& typeable);

} // namespace predict
