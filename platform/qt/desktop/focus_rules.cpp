#include "platform/qt/desktop/focus_rules.hpp"

#include <utility>

namespace win::qt::desktop {

bool takes_text(std::uint32_t role, std::uint64_t states) {
    using namespace atspi;
    if (role == role_terminal) return true;
    const bool text_role = role == role_text || role == role_entry || role == role_password_text ||
                           role == role_document_text || role == role_paragraph ||
                           role == role_spin_button || role == role_combo_box;
    return text_role && (states >> state_editable & 1) != 0;
}

void focus_rules::focus_on(std::optional<field> focus, std::int64_t now) {
    // The same field again, or a second object that is no field, changes nothing: the time
    // that the keyboard waits runs on.
    if (focus == focus_) return;
    focus_ = std::move(focus);
    since_ = now;
}

void focus_rules::gained(const focused_object& object, std::int64_t now) {
    own_focus_ = false;
    lost_.reset();
    if (!takes_text(object.role, object.states)) return focus_on(std::nullopt, now);
    focus_on(field{object.id, object.role == atspi::role_password_text, object.extents}, now);
}

void focus_rules::lost(const std::string& id, std::int64_t now) {
    // Programs tell their news each on its own, so a loss may come after the gain that caused
    // it: only the loss of what has the focus counts, and not once a window of ours has it.
    if (own_focus_ || !focus_ || focus_->id != id) return;
    lost_ = focus_;
    lost_since_ = since_;
    focus_on(std::nullopt, now);
}

void focus_rules::own_gained(std::int64_t now) {
    own_focus_ = true;
    if (!lost_ || now - since_ >= hide_after) return;
    focus_ = std::exchange(lost_, std::nullopt);
    since_ = lost_since_;
}

void focus_rules::own_lost() {
    own_focus_ = false;
}

decision focus_rules::decide(std::int64_t now) {
    const std::int64_t held = now - since_;
    if (focus_ && held >= settle) decided_ = {true, focus_};
    if (!focus_ && held >= settle) decided_.focus.reset();
    if (!focus_ && held >= hide_after) decided_.shown = false;
    return decided_;
}

std::optional<std::int64_t> focus_rules::next_change() const {
    if (decided_.focus != focus_ || (focus_ && !decided_.shown)) return since_ + settle;
    if (!focus_ && decided_.shown) return since_ + hide_after;
    return std::nullopt;
}

} // namespace win::qt::desktop
