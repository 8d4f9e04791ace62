#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mox/moxdialg.hpp"
#include "platform/win/win.hpp"
#include "predict/predict.hpp"
#include "vk/vk.hpp"

// The row is made of the keyboard window's own buttons, and a chosen word is typed by its keys:
// the composed text, typing into other programs, dwell and scanning all take it as typed.

using namespace win;

namespace vk {
namespace {

using clock = std::chrono::steady_clock;

// Learnt words are written at close, and on the way at most this often.
constexpr auto save_every = std::chrono::minutes(1);
constexpr int row_gap = 4;

bool typeable(char c) {
    return !keys_typing(c, app().cap != 0).empty();
}

void show_row() {
    state& s = app();
    s.row.shown.clear();
    if (s.row.loaded && !s.row.private_text)
        s.row.shown = predict::suggest(s.row.model, s.row.user, s.text, {s.shift > 1, s.cap != 0},
                                       static_cast<std::size_t>(s.row.words), typeable);
    for (int k = 0; k < s.row.words; ++k) {
        const HWND button = GetDlgItem(keyboard(), id_first_suggestion + k);
        const bool holds = static_cast<std::size_t>(k) < s.row.shown.size();
        const std::string word = holds ? s.row.shown[k] : std::string();
        SetDlgItemText(keyboard(), id_first_suggestion + k, word);
        SetAccessibleName(button, word);
        ShowWindow(button, holds ? SW_SHOW : SW_HIDE);
    }
}

void load_words() {
    state& s = app();
    // What is painted before the model is read is the window as it would be without the row.
    UpdateWindow(keyboard());
    // A model given before (tests) is kept.
    const std::string model = s.row.model.empty() ? program_file(english_model_file) : "";
    if (s.row.model.empty() && (model.empty() || predict::load_model(model, s.row.model) != 0))
        std::fprintf(stderr,
                     "quillomar-vk: %s: the English words cannot be read; no words are "
                     "suggested but those learnt\n",
                     model.empty() ? std::string(english_model_file).c_str() : model.c_str());
    std::string why;
    const int learnt = predict::load_learnt(learnt_words_file, s.row.user, why);
    if (!why.empty()) std::fprintf(stderr, "quillomar-vk: %s\n", why.c_str());
    s.row.may_save = learnt >= 0;
    s.row.saved = clock::now();
    s.row.loaded = true;
}

// Learns the word that the last character of `text` completed, if any.
void learn_completed(std::string_view text) {
    state& s = app();
    if (!s.row.learn || s.row.private_text || !s.row.loaded) return;
    std::string word_before;
    const std::string word = predict::completed_word(text, word_before);
    if (word.empty()) return;
    predict::learn(s.row.user, word_before, word);
    if (clock::now() - s.row.saved >= save_every) save_learnt_words();
}

// Types the rest of the chosen word and a space with the keys that compose them, with one click.
void choose(std::int16_t id) {
    state& s = app();
    const std::size_t k = static_cast<std::size_t>(id - id_first_suggestion);
    if (k >= s.row.shown.size()) return;
    const std::string word = s.row.shown[k];
    const std::string rest = word.substr(predict::context_of(s.text).prefix.size()) + ' ';
    click();
    s.row.quiet = true;
    for (char c : rest) {
        std::vector<std::int16_t> keys = keys_typing(c, s.cap != 0);
        // A Shift armed already serves the first capital, and is taken back before anything
        // else.
        if (s.shift > 1) {
            if (keys.size() > 1)
                keys.erase(keys.begin());
            else
                key_set_one(id_lshift);
        }
        for (std::int16_t key : keys) key_set_one(key);
    }
    s.row.quiet = false;
}

} // namespace

bool is_suggestion(std::int16_t id) {
    return id >= id_first_suggestion && id < id_first_suggestion + most_suggestions;
}

void create_suggestion_row() {
    state& s = app();
    if (s.row.words <= 0) return;
    const HWND kbd = keyboard();
    RECT frame{};
    AdjustWindowRect(&frame, static_cast<DWORD>(GetWindowLong(kbd, GWL_STYLE)), FALSE);
    const int width = s.w[id_main] - (frame.right - frame.left);
    const int n = s.row.words;
    const int each = (width - row_gap * (n + 1)) / n;
    SetSpaceAbove(kbd, suggestion_row_height + row_gap);
    for (int k = 0; k < n; ++k) {
        const HWND button =
            CreateWindow("BUTTON", "", WS_CHILD | BS_PUSHBUTTON, row_gap + k * (each + row_gap),
                         -suggestion_row_height - row_gap / 2, each, suggestion_row_height, kbd,
                         id_first_suggestion + k, mox::runner().hInst2);
        SetAccessibleGroup(button, "Suggestions");
    }
    PostMessage(kbd, mox::WM_MOX_COMMAND, static_cast<WPARAM>(id_load_words), 0);
}

int keyboard_command(std::int16_t code) {
    state& s = app();
    if (code == id_load_words) {
        load_words();
    } else if (is_suggestion(code)) {
        // Suggestions are no edit targets: the next key still chooses one.
        if (s.get_next_key_id) return 1;
        choose(code);
        learn_completed(s.text);
    } else {
        const std::string before = s.first_time ? std::string() : s.text;
        key_set_one(code);
        // The first character a key added is the one that may complete a word (Tab adds five).
        if (s.text.size() > before.size() && s.text.starts_with(before))
            learn_completed(std::string_view(s.text).substr(0, before.size() + 1));
    }
    if (s.row.words > 0) show_row();
    return 1;
}

void save_learnt_words() {
    state& s = app();
    if (!s.row.loaded || !s.row.may_save || !s.row.user.changed) return;
    if (predict::save_learnt(learnt_words_file, s.row.user) == 0) {
        s.row.user.changed = false;
    } else {
        std::fprintf(stderr, "quillomar-vk: %s: cannot be written (%s)\n",
                     std::string(learnt_words_file).c_str(), std::strerror(errno));
    }
    s.row.saved = clock::now();
}

} // namespace vk
