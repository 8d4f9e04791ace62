/*
 * Plays the user of a program that has no display: the window system reports each change to a
 * driver, which logs it, and asks that driver for input, which comes from a queue of scripted
 * steps. Waiting for input takes steps from the front until one puts a message in the queue, while
 * a message box takes its answer from the same queue, so the order of the steps must match the
 * order in which the program asks. Lookups go through the live window records, whereas log entries
 * are copies and outlast their windows. A step that does not fit ends in one failure handler, and
 * the caller then gets a fallback result.
 */
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/memory/memory.hpp"
#include "platform/win/win.hpp"

namespace win::memory {
namespace {

std::string in_quotes(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

// The template number of the top-level window `record` belongs to.
int template_of(const window_record& record) {
    // Climbs until the parent has no record, so a top-level window yields its own id.
    const window_record* top = &record;
    while (const window_record* parent = find_record(top->parent)) top = parent;
    return top->id;
}

} // namespace

screen::screen() {
    // The driver is in place before the reset here, and the destructor resets before it takes the
    // driver away, so both resets run with this screen installed.
    install_driver(this);
    reset();
    on_script_exhausted = [](const std::string& message) {
        std::cerr << "in-memory screen: " << message << '\n';
        std::abort();
    };
}

screen::~screen() {
    reset();
    install_driver(nullptr);
}

HWND screen::dialog(int dialog) const {
    std::vector<HWND> windows = all_windows();
    // The search runs from the back, so of two live dialogs made from the same template the one
    // later in the list wins. Controls are skipped, since an id among them may equal the template
    // number.
    auto it = std::find_if(windows.rbegin(), windows.rend(), [&](HWND hwnd) {
        const window_record* r = find_record(hwnd);
        return !r->parent && r->id == dialog;
    });
    return it == windows.rend() ? HWND{} : *it;
}

const window_record* screen::control(int dialog, int control) const {
    HWND window = this->dialog(dialog);
    // A missing dialog needs no check of its own: its null handle runs through the lookups and
    // comes out as a null record.
    return find_record(control == 0 ? window : GetDlgItem(window, control));
}

std::string screen::text(int dialog, int control) const {
    const window_record* r = this->control(dialog, control);
    return r ? r->text : std::string();
}

RECT screen::rect(int dialog, int control) const {
    const window_record* r = this->control(dialog, control);
    return r ? r->rect : RECT{};
}

bool screen::visible(int dialog, int control) const {
    const window_record* r = this->control(dialog, control);
    return r && IsWindowVisible(r->hwnd);
}

void screen::record(window_event::kind what, const window_record& r) {
    // `visible` is the window's own flag; a control can be logged as visible while its parent is
    // hidden.
    log.push_back({.what = what,
                   .hwnd = r.hwnd,
                   .class_name = r.class_name,
                   .id = r.id,
                   .template_id = template_of(r),
                   .visible = r.visible,
                   .rect = r.rect,
                   .text = r.text});
}

void screen::created(const window_record& r) {
    record(window_event::created, r);
}

void screen::destroyed(HWND hwnd) {
    // The entry needs the record's last state, so nothing is logged if the record is already gone
    // when this is called.
    if (const window_record* r = find_record(hwnd)) record(window_event::destroyed, *r);
}

void screen::shown(const window_record& r) {
    record(r.visible ? window_event::shown : window_event::hidden, r);
}

void screen::moved(const window_record& r) {
    record(window_event::moved, r);
}

void screen::text_changed(const window_record& r) {
    record(window_event::text_changed, r);
}

void screen::mark_changed(const window_record& r) {
    record(r.marked ? window_event::marked : window_event::unmarked, r);
}

void screen::repaint(HWND hwnd) {
    // Counts every request, including those for the whole screen, which have no record and are
    // logged with a null hwnd.
    ++repaints;
    if (const window_record* r = find_record(hwnd))
        record(window_event::repainted, *r);
    else
        log.push_back({.what = window_event::repainted});
}

int screen::message_box(HWND owner, std::string_view text, std::string_view caption, UINT style) {
    // Stored before the checks run so that they can look at the box; its answer reads 0 until one
    // is chosen.
    message_boxes.push_back({owner, std::string(text), std::string(caption), style, 0});
    while (!user.steps_.empty() && user.steps_.front().what == script::step::check) {
        // Moved out and removed before it runs, because a check may add steps to this same queue.
        script::step check = std::move(user.steps_.front());
        user.steps_.pop_front();
        check.run(*this);
    }
    int answer = (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    if (!user.steps_.empty() && user.steps_.front().what == script::step::answer) {
        answer = user.steps_.front().button;
        user.steps_.pop_front();
    } else {
        // The step at the front, if there is one, stays in the queue for the next wait, and the
        // default answer above is returned if the handler comes back.
        fail("no answer in the script for the message box " + in_quotes(text) + " (caption " +
             in_quotes(caption) + ")");
    }
    // The checks above may have shown more boxes; this one is found by its place.
    message_boxes[message_boxes.size() - 1].answer = answer;
    return answer;
}

void screen::clipboard_text(std::string_view text) {
    clipboard = std::string(text);
    ++clipboard_writes;
}

bool screen::send_input(const KEYBDINPUT& key) {
    // The key is only kept for the test; no window of the program receives it.
    typed.push_back(key);
    return true;
}

void screen::play_sound(std::string_view name, const std::string& path, UINT flags) {
    sounds.push_back({std::string(name), path, flags});
}

bool screen::wait_for_input() {
    // One call may use up several steps: with type, then, click in the script, it sets the text,
    // runs the check, posts the click and only then returns true.
    while (!user.steps_.empty()) {
        script::step step = std::move(user.steps_.front());
        user.steps_.pop_front();
        if (step.what == script::step::check) {
            step.run(*this);
            continue;
        }
        if (step.what == script::step::answer) {
            // The answer step has already been removed here, so a later wait goes on with the step
            // after it.
            fail("the program waits for input in " + waiting_in() +
                 ", but the next step answers a message box that was not shown");
            return false;
        }
        switch (perform(step)) {
        case outcome::posted:
            return true;
        case outcome::changed:
            // Nothing was queued for the program to fetch, so returning now would report input
            // that is not there.
            continue;
        case outcome::failed:
            return false;
        }
    }
    fail("the script has run out while the program waits for input in " + waiting_in());
    return false;
}

screen::outcome screen::perform(const script::step& step) {
    // Steps aimed at a whole dialog leave `control` at 0, which finds the dialog itself, so the
    // same test of reach covers both kinds.
    const window_record* target = control(step.dialog, step.control);
    if (!target || !IsWindowVisible(target->hwnd) || (target->style & WS_DISABLED)) {
        fail("cannot " + describe(step) + ": it is not on screen (the program waits in " +
             waiting_in() + ")");
        return outcome::failed;
    }
    HWND hwnd = target->hwnd;
    switch (step.what) {
    case script::step::click:
        post_click(hwnd);
        return outcome::posted;
    case script::step::close:
        post_close(hwnd);
        return outcome::posted;
    case script::step::enter:
        post_key(hwnd, VK_RETURN);
        return outcome::posted;
    case script::step::escape:
        post_key(hwnd, VK_ESCAPE);
        return outcome::posted;
    case script::step::type:
        user_set_text(hwnd, step.text);
        return outcome::changed;
    case script::step::pick_none:
        user_select(hwnd, -1);
        return outcome::changed;
    case script::step::move:
        user_moved(hwnd, step.rect);
        return outcome::changed;
    case script::step::pick: {
        // The text must match the whole entry exactly, and the first of equal entries is taken.
        // Its offset is the index to select: "b" in a list of "a", "b" gives 1.
        auto entry = std::ranges::find(target->items, step.text);
        if (entry == target->items.end()) {
            fail("cannot " + describe(step) + ": the list holds no such entry");
            return outcome::failed;
        }
        user_select(hwnd, static_cast<int>(entry - target->items.begin()));
        return outcome::changed;
    }
    case script::step::answer:
    case script::step::check:
        break;
    }
    // Reached only by answer and check steps, which wait_for_input handles itself and never passes
    // on.
    return outcome::changed;
}

void screen::fail(const std::string& message) {
    // With an empty handler the failure is silent, and only the caller's fallback result shows it.
    if (on_script_exhausted) on_script_exhausted(message);
}

std::string screen::waiting_in() const {
    std::vector<HWND> windows = all_windows();
    // Goes from the back of the list, as dialog() does, but passes over hidden windows, so the
    // message names one the user could see.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const window_record* r = find_record(*it);
        if (!r->parent && IsWindowVisible(*it))
            return "dialog " + std::to_string(r->id) + " " + in_quotes(r->text);
    }
    return "no dialog on screen";
}

std::string screen::describe(const script::step& step) {
    std::string where = "dialog " + std::to_string(step.dialog);
    std::string control = "control " + std::to_string(step.control) + " of " + where;
    switch (step.what) {
    case script::step::click:
        return "click " + control;
    case script::step::close:
        return "close " + where;
    case script::step::type:
        return "type " + in_quotes(step.text) + " into " + control;
    case script::step::pick:
        return "pick " + in_quotes(step.text) + " in " + control;
    case script::step::pick_none:
        return "clear the selection of " + control;
    case script::step::move:
        return "move " + where;
    case script::step::enter:
        // Enter may be aimed at a button or at the dialog as a whole; control 0 means the latter.
        return "press Enter in " + (step.control ? control : where);
    case script::step::escape:
        return "press Esc in " + where;
    case script::step::answer:
    case script::step::check:
        break;
    }
    return "act in " + where;
}

} // namespace win::memory
