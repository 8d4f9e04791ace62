// A words model made from a few counts, for tests whose suggestions are to be counted by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "predict/predict.hpp"

namespace test_support {

struct word_count {
    std::string_view word;
    std::uint32_t count;
};

// A pair: `word` seen `count` times after `before` (empty: at a sentence's start).
struct pair_count {
    std::string_view before, word;
    std::uint32_t count;
};

// Returns the model of `words` and `pairs` (whose words must be among `words`), read back from
// its file as the program reads the shipped one.
inline predict::model words_model(std::vector<word_count> words,
                                  const std::vector<pair_count>& pairs = {}) {
    std::ranges::sort(words, {}, [](const word_count& w) { return predict::key_of(w.word); });
    predict::model m;
    for (const word_count& w : words) {
        m.words.emplace_back(w.word);
        m.keys.push_back(predict::key_of(w.word));
        m.counts.push_back(w.count);
    }
    const auto id = [&m](std::string_view word) -> std::uint32_t {
        if (word.empty()) return m.sentence_start();
        return std::uint32_t(std::ranges::find(m.keys, predict::key_of(word)) - m.keys.begin());
    };
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> after(m.words.size() + 1);
    for (const pair_count& p : pairs) after[id(p.before)].emplace_back(id(p.word), p.count);
    m.pair_start.push_back(0);
    for (auto& list : after) {
        std::ranges::sort(list);
        for (const auto& [word, count] : list) {
            m.pair_word.push_back(word);
            m.pair_count.push_back(count);
        }
        m.pair_start.push_back(std::uint32_t(m.pair_word.size()));
    }
    m.triple_start.assign(m.pair_word.size() + 1, 0);
    predict::model read;
    predict::read_model(predict::model_file(m), read);
    return read;
}

} // namespace test_support
