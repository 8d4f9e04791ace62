// When the keyboard belongs on screen, decided from the focus changes that the accessibility bus
// reports. This file listens to no bus and knows no window: it is told what took the focus and
// when, and answers what the keyboard should show and until when that answer holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace win::qt::desktop {

// AT-SPI's numbers for the roles and states that decide whether an object takes typed text.
namespace atspi {
inline constexpr std::uint32_t role_combo_box = 11;
inline constexpr std::uint32_t role_password_text = 40;
inline constexpr std::uint32_t role_spin_button = 52;
inline constexpr std::uint32_t role_terminal = 60;
inline constexpr std::uint32_t role_text = 61;
inline constexpr std::uint32_t role_paragraph = 73;
inline constexpr std::uint32_t role_entry = 79;
inline constexpr std::uint32_t role_document_text = 94;
inline constexpr unsigned state_editable = 7;
} // namespace atspi

// A rectangle in screen pixels.
struct box {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const box&, const box&) = default;
};

// An object of another program, as the bus describes it once it has the focus.
struct focused_object {
    std::string id;               // its bus name and object path: the same object, the same id
    std::uint32_t role = 0;       // AT-SPI's role number
    std::uint64_t states = 0;     // bit N set: AT-SPI's state N holds
    std::optional<box> extents{}; // on the screen, where its program knows that
};

// Returns true when typed text goes into an object of `role` in `states`: an editable text,
// entry, password, document, paragraph, spin button or combo box, or a terminal (which takes
// text though it does not say it is editable).
bool takes_text(std::uint32_t role, std::uint64_t states);

// A field that takes text and has the focus.
struct field {
    std::string id;
    bool password = false;
    std::optional<box> extents{};
    friend bool operator==(const field&, const field&) = default;
};

// What the keyboard should do now: be shown or hidden, and the field the focus rests on (none
// while it rests on anything else, also while the keyboard is still shown for a moment after).
struct decision {
    bool shown = false;
    std::optional<field> focus;
    friend bool operator==(const decision&, const decision&) = default;
};

// Times are milliseconds of one steady clock. A field must hold the focus for `settle` before
// the keyboard shows for it, so that a burst of focus changes settles on its last; anything else
// must hold it for `hide_after` before the keyboard hides. The keyboard's own windows taking the
// focus count as neither: they leave the decision as it was.
class focus_rules {
  public:
    static constexpr std::int64_t settle = 40;
    static constexpr std::int64_t hide_after = 500;

    // An object of another program took the focus.
    void gained(const focused_object& object, std::int64_t now);
    // The object `id` of another program gave the focus up, with no word yet of who took it.
    void lost(const std::string& id, std::int64_t now);
    // One of the keyboard's own windows took the focus, or gave it up.
    void own_gained(std::int64_t now);
    void own_lost();

    // Returns what the keyboard should do at `now` (no earlier than any time told before).
    decision decide(std::int64_t now);
    // Returns when decide() may next answer otherwise, if nothing else is told; none: never.
    std::optional<std::int64_t> next_change() const;

  private:
    void focus_on(std::optional<field> focus, std::int64_t now);

    std::optional<field> focus_; // the field that has the focus now, as far as told
    std::int64_t since_ = 0;     // when focus_ last changed
    bool own_focus_ = false;
    // What a loss took away, given back when the focus went to one of the keyboard's windows.
    std::optional<field> lost_;
    std::int64_t lost_since_ = 0;
    decision decided_{};
};

} // namespace win::qt::desktop
