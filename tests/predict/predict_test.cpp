#include "predict/predict.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/predict/words_model.hpp"
#include "tests/support/scratch_folder.hpp"

namespace fs = std::filesystem;
using test_support::words_model;

namespace {

using words = std::vector<std::string>;

const predict::can_type every_character = [](char) { return true; };

words suggested(const predict::model& m, const predict::learnt& user, std::string_view text,
                predict::modifiers now = {}, std::size_t most = 5,
                const predict::can_type& typeable = every_character) {
    return predict::suggest(m, user, text, now, most, typeable);
}

TEST(ContextOf, TakesTheWordTypedAndTheTwoBeforeItInItsSentence) {
    struct {
        const char* text;
        const char* prefix;
        const char* before;
        const char* before2;
    } const cases[] = {
        // text                 prefix  before   before2
        {"", "", "", ""},
        {"I went to the ", "", "the", "to"},
        {"I went to th", "th", "to", "went"},
        {"Yes, an", "an", "Yes", ""},
        {"He left. Wh", "Wh", "", ""},
        {"one\ntw", "tw", "", ""},
        {"said 'th", "th", "said", ""},
        {"don'", "don'", "", ""},
        {"room 12 wa", "wa", "", ""},
        {"tired,  and ", "", "and", "tired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const predict::context at = predict::context_of(c.text);
        EXPECT_EQ(at.prefix, c.prefix);
        EXPECT_EQ(at.before, c.before);
        EXPECT_EQ(at.before2, c.before2);
    }
}

TEST(CompletedWord, IsTheWordTheLastCharacterEnded) {
    struct {
        const char* text;
        const char* word;
        const char* before;
    } const cases[] = {
        // text             word     before
        {"the cat ", "cat", "the"},
        {"the cat.", "cat", "the"},
        {"Hello, world!", "world", "Hello"},
        {"end.\n", "", ""},
        {"cat", "", ""},
        {"cat7", "", ""},
        {"x. Dogs' ", "Dogs", ""},
        {" ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string before = "stale";
        EXPECT_EQ(predict::completed_word(c.text, before), c.word);
        EXPECT_EQ(before, c.before);
    }
}

TEST(ModelFile, ReadsBackWhatItHoldsAndRefusesADamagedOne) {
    const predict::model m =
        words_model({{"the", 9}, {"cat", 3}, {"London", 2}}, {{"", "the", 4}, {"the", "cat", 2}});
    ASSERT_EQ(m.words, (words{"cat", "London", "the"}));
    EXPECT_EQ(m.keys, (words{"cat", "london", "the"}));
    EXPECT_EQ(m.total, 14u);
    EXPECT_EQ(m.pair_total[2], 2u); // after "the"
    EXPECT_EQ(m.pair_total[m.sentence_start()], 4u);
    EXPECT_EQ(m.by_count, (std::vector<std::uint32_t>{2, 0, 1}));

    const std::string file = predict::model_file(m);
    predict::model read;
    ASSERT_EQ(predict::read_model(file, read), 0);
    EXPECT_EQ(predict::model_file(read), file);

    struct {
        const char* what;
        std::string data;
    } const damaged[] = {
        {"cut short", file.substr(0, file.size() - 1)},
        {"a byte more", file + '\0'},
        {"another format", "quillomar-vk words 2\n" + file.substr(21)},
        {"empty", ""},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(predict::read_model(d.data, read), -1);
        EXPECT_TRUE(read.empty());
    }
    // Words out of order would break the search by letters typed.
    predict::model unsorted = m;
    std::swap(unsorted.words[0], unsorted.words[2]);
    EXPECT_EQ(predict::read_model(predict::model_file(unsorted), read), -1);
}

TEST(Suggest, CompletesTheWordTypedLikeliestFirstGivenTheWordBefore) {
    const predict::model m = words_model(
        {{"the", 50}, {"then", 20}, {"there", 30}, {"they", 10}, {"cat", 5}, {"sat", 4}},
        {{"the", "cat", 3}, {"cat", "sat", 3}, {"", "they", 6}});
    const predict::learnt none;
    // At a sentence's start "they" was seen most.
    EXPECT_EQ(suggested(m, none, "th"), (words{"they", "the", "there", "then"}));
    EXPECT_EQ(suggested(m, none, "th", {}, 2), (words{"they", "the"}));
    // The word exactly as typed gains nothing, so the row has room for others.
    EXPECT_EQ(suggested(m, none, "a cat the"), (words{"there", "then", "they"}));
    // After a space: the next word, by what followed the word before.
    EXPECT_EQ(suggested(m, none, "a cat ", {}, 1), (words{"sat"}));
    EXPECT_EQ(suggested(m, none, "So. ", {}, 1), (words{"they"}));
    EXPECT_TRUE(suggested(m, none, "zz").empty());
}

TEST(Suggest, WritesTheWordAsTheUserTypesIt) {
    const predict::model m = words_model({{"the", 50}, {"I", 40}, {"London", 5}});
    const predict::learnt none;
    struct {
        const char* text;
        predict::modifiers now;
        words shown;
    } const cases[] = {
        // text     shift, caps  row
        {"Th", {}, {"The"}},
        {"TH", {}, {"THE"}},
        {"", {true, false}, {"The", "I", "London"}},
        {"", {false, true}, {"THE", "I", "LONDON"}},
        {"l", {}, {"london"}},
        {"Lo", {false, true}, {"LoNDON"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(suggested(m, none, c.text, c.now), c.shown);
    }
}

TEST(Suggest, OffersOnlyWordsTheKeyboardCanType) {
    const predict::model m = words_model({{"quite", 50}, {"quit", 40}, {"quiet", 30}});
    const predict::can_type no_t = [](char c) { return c != 't'; };
    EXPECT_TRUE(suggested(m, {}, "qu", {}, 5, no_t).empty());
    const predict::can_type no_capitals = [](char c) { return c < 'A' || c > 'Z'; };
    EXPECT_TRUE(suggested(m, {}, "", {true, false}, 5, no_capitals).empty());
}

TEST(Suggest, PutsTheUsersOwnWordsFirstOnceWrittenEnough) {
    const predict::model m = words_model({{"the", 50}, {"there", 30}, {"thistle", 1}});
    predict::learnt user;
    predict::learn(user, "", "thorvald");
    EXPECT_EQ(suggested(m, user, "th"), (words{"the", "there", "thistle"}))
        << "a word the model does not know, written once, may be a slip";
    predict::learn(user, "", "Thorvald");
    EXPECT_EQ(suggested(m, user, "th", {}, 4), (words{"the", "there", "thistle", "thorvald"}))
        << "the letters typed stay as typed";
    for (int i = 0; i < 6000; ++i) predict::learn(user, "a", "thistle");
    EXPECT_EQ(suggested(m, user, "th", {}, 1), (words{"thistle"}));
    EXPECT_EQ(suggested(m, user, "a ", {}, 1), (words{"thistle"}));
    predict::learn(user, "a", "Thistle");
    EXPECT_EQ(suggested(m, user, "a ", {}, 1), (words{"Thistle"})) << "as the user wrote it last";
}

TEST(Learnt, KeepsTheMostRecentlyUsedWithinItsBound) {
    predict::learnt user;
    predict::learn(user, "", "first");
    predict::learn(user, "first", "second");
    for (std::size_t i = 0; user.size() < predict::learnt::most_entries; ++i) {
        std::string word = "w";
        for (std::size_t n = i; n > 0; n /= 26) word += char('a' + n % 26);
        predict::learn(user, "", word);
    }
    // "first" is the oldest entry now; using it again makes the pair the oldest.
    predict::learn(user, "", "first");
    predict::learn(user, "", "newcomer");
    EXPECT_EQ(user.size(), predict::learnt::most_entries);
    EXPECT_TRUE(user.words.contains("first"));
    EXPECT_TRUE(user.words.contains("newcomer"));
    EXPECT_FALSE(user.pairs.contains("first second"));
    EXPECT_EQ(user.words.at("first").count, 2u);
}

TEST(Learnt, FileReadsBackAsWrittenAndADamagedOneSaysWhere) {
    predict::learnt user;
    predict::learn_text(user, "The cat sat. The cat ran");
    EXPECT_EQ(user.words.at("the").count, 2u);
    EXPECT_EQ(user.words.at("the").form, "the") << "a sentence's capital says nothing of it";
    EXPECT_EQ(user.pairs.at("the cat").count, 2u);
    EXPECT_FALSE(user.pairs.contains("sat the")) << "a sentence's end parts the words";
    EXPECT_TRUE(user.words.contains("ran")) << "the text's end completes its last word";

    predict::learnt names;
    predict::learn_text(names, "Emma saw me. I saw Emma. Emma left. USA. Oh");
    EXPECT_EQ(names.words.at("emma").form, "Emma") << "as written inside a sentence";
    EXPECT_EQ(names.words.at("i").form, "I");
    EXPECT_EQ(names.words.at("usa").form, "USA");
    EXPECT_EQ(names.words.at("oh").form, "oh");

    const std::string file = predict::learnt_file(user);
    EXPECT_EQ(file,
              "quillomar-vk learnt words 1\np 1 cat sat\nw 1 sat\nw 2 the\np 2 the cat\nw 2 cat\n"
              "p 1 cat ran\nw 1 ran\n");
    predict::learnt read;
    std::string why;
    ASSERT_EQ(predict::read_learnt(file, read, why), 0) << why;
    EXPECT_EQ(predict::learnt_file(read), file);
    EXPECT_FALSE(read.changed);

    struct {
        const char* data;
        const char* why;
    } const damaged[] = {
        {"", "line 1: not a learnt words file"},
        {"quillomar-vk learnt words 1\nw 1 cat\nw x dog\n", "line 3: not a word with its count"},
        {"quillomar-vk learnt words 1\nw 0 cat\n", "line 2: not a word with its count"},
        {"quillomar-vk learnt words 1\nw 1 c4t\n", "line 2: not a word with its count"},
        {"quillomar-vk learnt words 1\np 1 Cat sat\n", "line 2: not a word with its count"},
        {"quillomar-vk learnt words 1\nw 1 cat\nw 2 Cat\n", "line 3: not a word with its count"},
        {"quillomar-vk learnt words 1\nw 1 cat", "line 2: cut short"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.data);
        EXPECT_EQ(predict::read_learnt(d.data, read, why), -1);
        EXPECT_EQ(why, d.why);
        EXPECT_EQ(read.size(), 0u);
    }
}

unsigned mode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(LearntFile, IsTheOwnersAloneAndADamagedOneIsSetAside) {
    test_support::scratch_folder folder(test_support::scratch_folder::current::enter);
    predict::learnt user, read;
    std::string why;
    EXPECT_EQ(predict::load_learnt("words", read, why), 0) << "none yet";
    EXPECT_EQ(read.size(), 0u);

    predict::learn(user, "", "hello");
    ASSERT_EQ(predict::save_learnt("words", user), 0);
    EXPECT_EQ(mode_of(folder / "words"), 0600u);
    predict::learn(user, "hello", "there");
    ASSERT_EQ(predict::save_learnt("words", user), 0);
    EXPECT_EQ(mode_of(folder / "words"), 0600u);
    ASSERT_EQ(predict::load_learnt("words", read, why), 0) << why;
    EXPECT_EQ(predict::learnt_file(read), predict::learnt_file(user));

    test_support::write_bytes(folder / "words", "quillomar-vk learnt words 1\nw one cat\n");
    EXPECT_EQ(predict::load_learnt("words", read, why), 1);
    EXPECT_EQ(read.size(), 0u);
    EXPECT_NE(why.find("line 2: not a word with its count; set aside as "), std::string::npos)
        << why;
    EXPECT_FALSE(fs::exists(folder / "words"));
    EXPECT_EQ(test_support::bytes_of(folder / "words.damaged"),
              "quillomar-vk learnt words 1\nw one cat\n");
}

} // namespace
