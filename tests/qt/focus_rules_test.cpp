// When the keyboard shows and hides for the text focus, from tables of focus changes in time, as
// the accessibility bus would tell them.
#include "platform/qt/desktop/focus_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace win::qt::desktop;

// The state constant is a bit number, so it is shifted into a mask here. The one being shifted
// must be 64 bits wide, because the last role case moves this mask up by another 32 bits, out of
// the first word of states.
constexpr std::uint64_t editable = std::uint64_t(1) << atspi::state_editable;

// The objects the cases move the focus between.
focused_object object(const std::string& name) {
    // The objects are given without a box, so the cases test times and roles alone and say nothing
    // about places.
    const std::optional<box> nowhere;
    if (name == "entry" || name == "other entry")
        return {name, atspi::role_entry, editable, nowhere};
    if (name == "password") return {name, atspi::role_password_text, editable, nowhere};
    if (name == "terminal") return {name, atspi::role_terminal, 0, nowhere};
    // Every name not listed above ends here, so a misspelt field name in a table quietly becomes
    // an object that takes no text.
    return {name, 43, 0, nowhere}; // a push button
}

// The first two are told of other programs' objects, the own ones of the keyboard's own window.
enum class told { gained, lost, own_gained, own_lost };

struct step {
    std::int64_t at;
    told what;
    // Steps of the own kinds leave the name out, and play() does not read it for them.
    const char* name = "";
};

// One change of the decision: when, shown or not, and the field it serves ("" for none).
struct change {
    std::int64_t at;
    bool shown;
    std::string focus;
    bool password = false;
    // All four members are compared, so an expected row that leaves out the password flag also
    // demands that it is false.
    friend bool operator==(const change&, const change&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const change& c, std::ostream* out) {
    *out << "{" << c.at << ", " << (c.shown ? "shown" : "hidden") << ", '" << c.focus << "'"
         << (c.password ? " password" : "") << "}";
}

// Plays `steps` as the listener does: a decision after each step and whenever the rules said
// it may change, until a second after the last step; returns each change.
std::vector<change> play(const std::vector<step>& steps) {
    focus_rules rules;
    // The starting point is a default decision, and only departures from it are recorded. That is
    // why a burst that never shows the keyboard expects an empty list.
    decision decided;
    std::vector<change> changes;
    const auto decide = [&](std::int64_t now) {
        const decision d = rules.decide(now);
        if (d == decided) return;
        decided = d;
        changes.push_back({now, d.shown, d.focus ? d.focus->id : "", d.focus && d.focus->password});
    };
    const auto run_until = [&](std::int64_t end) {
        // The next time is asked for again after every decision, since deciding may settle it or
        // bring another. Each change is thus stamped with the time the rules named: a field gained
        // at 0 is recorded at 40, even if the next step comes at 1000. The loop ends only if a
        // decision leaves no time due at or before the end.
        for (auto next = rules.next_change(); next && *next <= end; next = rules.next_change())
            decide(*next);
    };
    for (const step& s : steps) {
        // What falls due up to and including this step's time is decided before the step is
        // applied; otherwise the rules would hear of the new focus first and the earlier change
        // would be lost or stamped late.
        run_until(s.at);
        switch (s.what) {
        case told::gained:
            rules.gained(object(s.name), s.at);
            break;
        case told::lost:
            rules.lost(s.name, s.at);
            break;
        case told::own_gained:
            rules.own_gained(s.at);
            break;
        case told::own_lost:
            rules.own_lost();
            break;
        }
        decide(s.at);
    }
    // Needs at least one step. The extra second outlasts both delays: after a loss at 1000 it runs
    // to 2000, past the release at 1040 and the hiding at 1500.
    run_until(steps.back().at + 1000);
    return changes;
}

// Both delays count from the focus change itself: a button gained at 1000 releases the field at
// 1040 and hides the keyboard at 1500, not 1540. Gains 5 ms apart replace each other before any
// has lasted 40 ms. The keyboard's own window cancels a loss only while that loss is unsettled: at
// 1010 it does, at 2000 it is too late.
TEST(FocusRules, ShowsForFieldsAndHidesHalfASecondAfter) {
    using enum told;
    const struct {
        const char* what;
        std::vector<step> steps;
        std::vector<change> changes;
    } cases[] = {
        // what | focus changes told | changes of the decision
        {"a field shows it once it has held the focus a moment",
         {{0, gained, "entry"}},
         {{40, true, "entry"}}},
        {"the same field told again does not put the showing off",
         {{0, gained, "entry"}, {30, gained, "entry"}},
         {{40, true, "entry"}}},
        {"a button hides it half a second later; the field is let go at once",
         {{0, gained, "entry"}, {1000, gained, "button"}},
         {{40, true, "entry"}, {1040, true, ""}, {1500, false, ""}}},
        {"a field back within the half second keeps it shown",
         {{0, gained, "entry"}, {1000, gained, "button"}, {1300, gained, "entry"}},
         {{40, true, "entry"}, {1040, true, ""}, {1340, true, "entry"}}},
        {"a burst through a field, ending on a button, never shows it",
         {{0, gained, "button"},
          {5, gained, "entry"},
          {10, gained, "button"},
          {15, gained, "entry"},
          {20, gained, "button"}},
         {}},
        {"a burst ending on a field, while shown, changes nothing",
         {{0, gained, "entry"},
          {1000, gained, "button"},
          {1005, gained, "entry"},
          {1010, gained, "button"},
          {1015, gained, "entry"}},
         {{40, true, "entry"}}},
        {"another field takes over at once",
         {{0, gained, "entry"}, {1000, gained, "other entry"}},
         {{40, true, "entry"}, {1040, true, "other entry"}}},
        {"a terminal counts as a field though not editable",
         {{0, gained, "terminal"}},
         {{40, true, "terminal"}}},
        {"a password field says so",
         {{0, gained, "password"}, {1000, gained, "entry"}},
         {{40, true, "password", true}, {1040, true, "entry"}}},
        {"a loss that no gain follows (a program that tells nothing) hides it",
         {{0, gained, "entry"}, {1000, lost, "entry"}},
         {{40, true, "entry"}, {1040, true, ""}, {1500, false, ""}}},
        {"the loss of what no longer has the focus, told late, changes nothing",
         {{0, gained, "entry"}, {1000, gained, "other entry"}, {1001, lost, "entry"}},
         {{40, true, "entry"}, {1040, true, "other entry"}}},
        {"the keyboard's own window taking the focus from a field counts for nothing",
         {{0, gained, "entry"}, {1000, lost, "entry"}, {1010, own_gained}, {3000, own_lost}},
         {{40, true, "entry"}}},
        {"nor when Qt tells it before the field's program tells its loss",
         {{0, gained, "entry"}, {1000, own_gained}, {1002, lost, "entry"}},
         {{40, true, "entry"}}},
        {"nor does it keep the keyboard up once a button has the focus",
         {{0, gained, "entry"}, {1000, gained, "button"}, {1200, own_gained}},
         {{40, true, "entry"}, {1040, true, ""}, {1500, false, ""}}},
        {"a window of its own taking the focus long after the loss brings nothing back",
         {{0, gained, "entry"}, {1000, lost, "entry"}, {2000, own_gained}},
         {{40, true, "entry"}, {1040, true, ""}, {1500, false, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole list is compared, so a surplus or missing change fails as much as a wrong
        // time.
        EXPECT_EQ(play(c.steps), c.changes);
    }
}

TEST(FocusRules, FieldsAreTheEditableTextRolesAndTerminals) {
    const struct {
        std::uint32_t role;
        // Both words of states in one value, the first in the low half.
        std::uint64_t states;
        bool takes;
    } cases[] = {
        // role | states | takes typed text
        {atspi::role_text, editable, true},
        {atspi::role_text, 0, false}, // text that is only shown
        {atspi::role_entry, editable, true},
        {atspi::role_password_text, editable, true},
        {atspi::role_document_text, editable, true},
        {atspi::role_paragraph, editable, true},
        {atspi::role_spin_button, editable, true},
        {atspi::role_combo_box, editable, true},
        {atspi::role_combo_box, 0, false}, // a choice without an entry
        {atspi::role_terminal, 0, true},
        {43, editable, false}, // an editable push button is still no field
        // Editable is state 7 of the first word; the second word's states do not stand in.
        {atspi::role_entry, editable << 32, false},
    };
    for (const auto& c : cases) {
        // These rows have no description, so a failure is identified by its role and states.
        SCOPED_TRACE(::testing::Message() << c.role << " " << c.states);
        EXPECT_EQ(takes_text(c.role, c.states), c.takes);
    }
}

} // namespace
