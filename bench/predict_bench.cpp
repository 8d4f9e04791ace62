// How long word prediction takes: loading the English model, and the row's suggestions after
// each key of a held-out text, without learnt words and with the most a user can have learnt.
// The row's times are reported as their median, 99th percentile and largest, over every place of
// the text, as counters (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "predict/predict.hpp"

namespace {

const std::string english = VK_RESOURCES "/../predict/english/english.words";
const std::string held_out = VK_RESOURCES "/../bench/predict/texts/fiction.txt";
const std::string same_writer = VK_RESOURCES "/../bench/predict/texts/learn-same-writer.txt";

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void load_english_model(benchmark::State& state) {
    for (auto _ : state) {
        predict::model m;
        if (predict::load_model(english, m) != 0) state.SkipWithError("no English model");
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(load_english_model)->Unit(benchmark::kMillisecond);

// A user who has learnt as much as is kept: the same writer's text over and over under
// different words, until 50,000 entries.
predict::learnt full_user() {
    predict::learnt user;
    const std::string text = text_of(same_writer);
    for (int round = 0; user.size() < predict::learnt::most_entries; ++round) {
        std::string marked = text;
        // Each round's words are new ones: a letter more at the front of each.
        std::string letter(1, static_cast<char>('a' + round % 26));
        for (std::size_t at = 0; (at = marked.find(' ', at)) != std::string::npos; at += 2)
            marked.insert(at + 1, letter);
        predict::learn_text(user, marked);
    }
    return user;
}

void row_after_each_key(benchmark::State& state, bool full) {
    predict::model m;
    if (predict::load_model(english, m) != 0) {
        state.SkipWithError("no English model");
        return;
    }
    const predict::learnt user = full ? full_user() : predict::learnt{};
    const std::string text = text_of(held_out).substr(0, 6000);
    const auto typeable = [](char) { return true; };
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (std::size_t i = 0; i <= text.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(
                predict::suggest(m, user, std::string_view(text).substr(0, i), {}, 5, typeable));
            times.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::ranges::sort(times);
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["max_us"] = times.back();
}

void row_without_learnt_words(benchmark::State& state) {
    row_after_each_key(state, false);
}
BENCHMARK(row_without_learnt_words)->Unit(benchmark::kMillisecond)->Iterations(1);

void row_with_50000_learnt(benchmark::State& state) {
    row_after_each_key(state, true);
}
BENCHMARK(row_with_50000_learnt)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
