#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "predict/predict.hpp"

// A word's likelihood after the words before it mixes the shipped model's and the user's. The
// model's is the count of the triple, less a discount, over its context's count, plus what the
// discounts set free shared out as the pair's likelihood; the pair's likewise from the single
// word's (interpolated absolute discounting). The user's mixes in with a weight that grows with
// the words learnt, so a new user's suggestions are the model's, and a user's own words and
// phrases come first once they have written enough.

namespace predict {
namespace {

constexpr double discount = 0.75;
// The user's words weigh as much as the model's once this many have been learnt.
constexpr double user_weight_half = 2000;
constexpr double most_user_weight = 0.6;
// A word that the model does not know is offered once the user has written it this often,
// so that a slip of the finger is not.
constexpr std::uint32_t unknown_word_uses = 2;
// Of the words beginning with the letters typed, the likeliest on their own are looked at
// besides those seen after the words before: this many times as many as are asked for.
constexpr std::size_t single_candidates = 4;

using id = std::uint32_t;
constexpr id none = UINT32_MAX;

// The identifiers of the words whose lower-case forms begin with `prefix`.
struct id_range {
    id low = 0, high = 0;
};

id_range words_beginning(const model& m, std::string_view prefix) {
    const auto low = std::ranges::lower_bound(m.keys, prefix);
    const auto high = std::find_if(
        low, m.keys.end(), [prefix](const std::string& key) { return !key.starts_with(prefix); });
    return {static_cast<id>(low - m.keys.begin()), static_cast<id>(high - m.keys.begin())};
}

id word_id(const model& m, std::string_view key) {
    if (key.empty()) return none;
    const auto at = std::ranges::lower_bound(m.keys, key);
    return at != m.keys.end() && *at == key ? static_cast<id>(at - m.keys.begin()) : none;
}

// Returns the place of `word` in the list start[c] .. start[c + 1] of `words`, or none.
id find_in(const std::vector<std::uint32_t>& start, const std::vector<std::uint32_t>& words, id c,
           id word) {
    const auto first = words.begin() + start[c], last = words.begin() + start[c + 1];
    const auto at = std::lower_bound(first, last, word);
    return at != last && *at == word ? static_cast<id>(at - words.begin()) : none;
}

// The model's contexts for the word being typed: the pair of the two words before, the word
// before (a sentence's start when there is none).
struct model_context {
    id before = none; // none: a word the model does not know
    id pair = none;   // the pair (before2, before), when the model holds it
};

model_context context_in(const model& m, const context& at) {
    model_context found;
    found.before = at.before.empty() ? m.sentence_start() : word_id(m, key_of(at.before));
    if (found.before == none) return found;
    const id before2 = at.before2.empty() ? m.sentence_start() : word_id(m, key_of(at.before2));
    if (before2 != none) found.pair = find_in(m.pair_start, m.pair_word, before2, found.before);
    return found;
}

double single_likelihood(const model& m, id word) {
    return m.total ? double(m.counts[word]) / double(m.total) : 0;
}

double pair_likelihood(const model& m, id before, id word) {
    const double single = single_likelihood(m, word);
    if (before == none || m.pair_total[before] == 0) return single;
    const double total = m.pair_total[before];
    const double n = m.pair_start[before + 1] - m.pair_start[before];
    const id at = find_in(m.pair_start, m.pair_word, before, word);
    const double seen = at == none ? 0 : std::max(0.0, m.pair_count[at] - discount);
    return seen / total + discount * n / total * single;
}

double model_likelihood(const model& m, const model_context& c, id word) {
    const double pair = pair_likelihood(m, c.before, word);
    if (c.pair == none || m.triple_total[c.pair] == 0) return pair;
    const double total = m.triple_total[c.pair];
    const double n = m.triple_start[c.pair + 1] - m.triple_start[c.pair];
    const id at = find_in(m.triple_start, m.triple_word, c.pair, word);
    const double seen = at == none ? 0 : std::max(0.0, m.triple_count[at] - discount);
    return seen / total + discount * n / total * pair;
}

// The user's pairs after `before` (lower case), as a run of the pairs' map.
struct user_pairs {
    learnt::entry const* find(std::string_view word) const {
        const auto at = pairs->find(before + std::string(word));
        return at == pairs->end() ? nullptr : &at->second;
    }
    const std::map<std::string, learnt::entry, std::less<>>* pairs;
    std::string before; // with its space
    double total = 0;
    double kinds = 0; // different words seen after it
};

user_pairs pairs_after(const learnt& user, std::string_view before) {
    user_pairs found{&user.pairs, key_of(before) + ' '};
    if (before.empty()) return found;
    for (auto at = user.pairs.lower_bound(found.before);
         at != user.pairs.end() && at->first.starts_with(found.before); ++at) {
        found.total += at->second.count;
        ++found.kinds;
    }
    return found;
}

double user_likelihood(const learnt& user, const user_pairs& after, std::string_view key) {
    const auto word = user.words.find(key);
    const double single =
        word == user.words.end() || user.total == 0 ? 0 : double(word->second.count) / user.total;
    if (after.total == 0) return single;
    const learnt::entry* pair = after.find(key);
    // The single word weighs as much as the different words seen after the word before: the
    // more kinds of word follow it, the likelier a new one (Witten-Bell).
    return ((pair ? pair->count : 0) + after.kinds * single) / (after.total + after.kinds);
}

struct candidate {
    std::string key;
    std::string form;
    double likelihood = 0;
};

// Adds the model's words worth weighing: those seen after the words before and the likeliest
// alone among those that begin with the letters typed.
void model_candidates(const model& m, const model_context& c, id_range range, std::size_t most,
                      std::vector<id>& into) {
    const std::size_t wanted = most * single_candidates;
    // Of the words seen after the context, those seen most often.
    const auto following = [&](const std::vector<std::uint32_t>& start,
                               const std::vector<std::uint32_t>& words,
                               const std::vector<std::uint32_t>& counts, id context) {
        const auto first = words.begin() + start[context],
                   last = words.begin() + start[context + 1];
        const auto low = std::lower_bound(first, last, range.low);
        const auto high = std::lower_bound(low, last, range.high);
        std::vector<std::uint32_t> places(static_cast<std::size_t>(high - low));
        std::iota(places.begin(), places.end(), static_cast<std::uint32_t>(low - words.begin()));
        const std::size_t kept = std::min(places.size(), wanted);
        std::ranges::partial_sort(places, places.begin() + std::ptrdiff_t(kept),
                                  std::ranges::greater{},
                                  [&counts](std::uint32_t at) { return counts[at]; });
        for (std::size_t i = 0; i < kept; ++i) into.push_back(words[places[i]]);
    };
    if (c.pair != none) following(m.triple_start, m.triple_word, m.triple_count, c.pair);
    if (c.before != none) following(m.pair_start, m.pair_word, m.pair_count, c.before);
    if (range.high - range.low > wanted * 16) {
        // Many words: the likeliest of them come early among all words by count.
        std::size_t found = 0;
        for (auto at = m.by_count.begin(); at != m.by_count.end() && found < wanted; ++at)
            if (*at >= range.low && *at < range.high) {
                into.push_back(*at);
                ++found;
            }
        return;
    }
    std::vector<id> alone(range.high - range.low);
    std::iota(alone.begin(), alone.end(), range.low);
    const std::size_t kept = std::min(alone.size(), wanted);
    std::ranges::partial_sort(alone, alone.begin() + std::ptrdiff_t(kept), std::ranges::greater{},
                              [&m](id w) { return m.counts[w]; });
    into.insert(into.end(), alone.begin(), alone.begin() + std::ptrdiff_t(kept));
}

// Returns `form` as the user would have it once chosen after typing `prefix`.
std::string as_typed(std::string_view form, std::string_view prefix, modifiers now) {
    std::string word = std::string(prefix) + std::string(form.substr(prefix.size()));
    const auto upper = [](char& c) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    const bool all_capitals = prefix.size() > 1 && std::ranges::none_of(prefix, [](char c) {
                                  return std::islower(static_cast<unsigned char>(c));
                              });
    if (now.caps || all_capitals) {
        std::for_each(word.begin() + std::ptrdiff_t(prefix.size()), word.end(), upper);
    } else if (prefix.empty() && now.shift && !word.empty()) {
        upper(word.front());
    }
    return word;
}

// Returns the user's words worth weighing: after a space, those the user wrote after the word
// before; else those beginning with the letters typed.
std::vector<std::pair<std::string_view, const learnt::entry*>>
user_candidates(const learnt& user, const user_pairs& after, std::string_view prefix) {
    std::vector<std::pair<std::string_view, const learnt::entry*>> found;
    const auto add = [&](std::string_view key) {
        const auto word = user.words.find(key);
        if (word != user.words.end()) found.emplace_back(word->first, &word->second);
    };
    if (!prefix.empty()) {
        for (auto w = user.words.lower_bound(prefix);
             w != user.words.end() && w->first.starts_with(prefix); ++w)
            found.emplace_back(w->first, &w->second);
    } else if (after.total > 0) {
        for (auto p = user.pairs.lower_bound(after.before);
             p != user.pairs.end() && p->first.starts_with(after.before); ++p)
            add(std::string_view(p->first).substr(after.before.size()));
    }
    return found;
}

} // namespace

std::vector<std::string> suggest(const model& shipped, const learnt& user, std::string_view text,
                                 modifiers now, std::size_t most, const can_type& typeable) {
    const context at = context_of(text);
    const std::string prefix = key_of(at.prefix);
    const double user_weight =
        most_user_weight * double(user.total) / (double(user.total) + user_weight_half);
    const user_pairs after = pairs_after(user, at.before);

    std::vector<candidate> weighed;
    std::vector<id> ids;
    const model_context c = shipped.empty() ? model_context{} : context_in(shipped, at);
    if (!shipped.empty()) model_candidates(shipped, c, words_beginning(shipped, prefix), most, ids);
    for (const auto& [key, e] : user_candidates(user, after, prefix)) {
        if (const id w = word_id(shipped, key); w != none)
            ids.push_back(w);
        else if (e->count >= unknown_word_uses)
            weighed.push_back(
                {std::string(key), e->form, user_weight * user_likelihood(user, after, key)});
    }
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (id w : ids) {
        // A word the user has written is written as the user wrote it last.
        const auto own = user.words.find(shipped.keys[w]);
        weighed.push_back({shipped.keys[w],
                           own == user.words.end() ? shipped.words[w] : own->second.form,
                           (1 - user_weight) * model_likelihood(shipped, c, w) +
                               user_weight * user_likelihood(user, after, shipped.keys[w])});
    }

    std::ranges::stable_sort(weighed, std::ranges::greater{}, &candidate::likelihood);
    std::vector<std::string> shown;
    for (const candidate& w : weighed) {
        if (shown.size() >= most) break;
        if (w.key == prefix) continue;
        std::string word = as_typed(w.form, at.prefix, now);
        if (std::ranges::all_of(word, typeable) && std::ranges::find(shown, word) == shown.end())
            shown.push_back(std::move(word));
    }
    return shown;
}

} // namespace predict
