// The in-memory screen: a driver with no display. A scripted user acts whenever the program waits
// for input, and everything the program showed is kept for the test to look at.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/driver.hpp"

namespace win::memory {

// One message box as the program showed it.
struct message_box_record {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style = 0;
    int answer = 0;
};

// One change of a window as the screen saw it: the record's state right after the change.
// Repaints of the whole screen have a null hwnd.
struct window_event {
    enum kind {
        created,
        shown,
        hidden,
        moved,
        text_changed,
        marked,
        unmarked,
        repainted,
        destroyed
    } what;
    HWND hwnd{};
    std::string class_name{};
    int id = 0;          // control id, or the template number of a dialog
    int template_id = 0; // the template of the dialog the window belongs to
    bool visible = false;
    RECT rect{};
    std::string text{};
};

// One sound the program asked for.
struct sound_record {
    std::string name;
    std::string path;
    UINT flags = 0;
};

class screen;

// The user's actions, in order. Each step waits until the program waits for input (or, for
// `answer`, until it shows a message box). Dialogs are named by template number and mean the
// newest live dialog made from that template; controls by their id in it. A step acts only on
// what a user could reach: a control that is on screen and enabled.
class script {
  public:
    script& click(int dialog, int control);                  // press and release a button
    script& close(int dialog);                               // the close box
    script& type(int dialog, int control, std::string text); // the edit field now holds `text`
    script& pick(int dialog, int list, std::string entry);   // select the list entry `entry`
    script& pick_none(int dialog, int list);                 // clear the list selection
    script& move_window(int dialog, RECT frame);             // drag / resize the window
    script& press_enter(int dialog);                         // Enter, focus on the dialog
    script& press_enter(int dialog, int control);            // Enter, focus on that button
    script& press_escape(int dialog);
    script& answer(int button); // the next message box: IDOK, IDYES...
    // Runs `check` at this point of the run, while the program waits for input (or, right before
    // an `answer`, while the box is up and already in `message_boxes`); for assertions on what
    // is on screen in mid-run.
    script& then(std::function<void(screen&)> check);

    bool empty() const { return steps_.empty(); }

  private:
    friend class screen;
    struct step {
        enum kind { click, close, type, pick, pick_none, move, enter, escape, answer, check } what;
        int dialog = 0;
        int control = 0;
        std::string text{};
        RECT rect{};
        int button = 0;
        std::function<void(screen&)> run{};
    };
    std::deque<step> steps_;
};

// The driver. Construct one per test; it installs itself and resets the window system, and
// uninstalls itself when destroyed.
class screen final : public driver {
  public:
    screen();
    ~screen() override;
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;

    // The user for this run. Steps may be added at any time, also from inside `then`.
    script user;

    // Called when the program waits for input (or shows a message box) and the script has no
    // fitting step, or when a step cannot be done because its dialog or control is not on screen;
    // the message names the dialog or the box. GetMessage then reports that no input
    // can come, and a message box gets IDNO for Yes/No, else IDOK, so the program ends. The default
    // prints the message to stderr and aborts; tests install one that fails the test.
    std::function<void(const std::string&)> on_script_exhausted;

    // What the program showed.
    std::vector<message_box_record> message_boxes;
    std::vector<sound_record> sounds;
    std::string clipboard; // Windows-1252 text as the desktop would hold it
    int clipboard_writes = 0;
    int repaints = 0; // RedrawWindow / UpdateWindow calls seen
    std::vector<window_event> log;
    std::vector<KEYBDINPUT> typed; // key events sent to the program with the input focus

    // The frame a window manager would put around every top-level window, each side's
    // thickness in its member: none unless a test sets one. Records keep frames all the same.
    RECT frame{};

    // Returns the newest live dialog made from template `dialog`, or null.
    HWND dialog(int dialog) const;
    // Returns the record of control `control` of that dialog (or the dialog itself for control
    // 0), or null when either is gone.
    const window_record* control(int dialog, int control) const;
    // The text, rectangle and visibility of a control; empty / zero / false when it is gone.
    std::string text(int dialog, int control) const;
    RECT rect(int dialog, int control) const;
    bool visible(int dialog, int control) const; // with all its parents, as IsWindowVisible

    // driver
    RECT frame_margins(DWORD) override { return frame; }
    void created(const window_record&) override;
    void destroyed(HWND) override;
    void shown(const window_record&) override;
    void moved(const window_record&) override;
    void text_changed(const window_record&) override;
    void mark_changed(const window_record&) override;
    void repaint(HWND) override;
    int message_box(HWND owner, std::string_view text, std::string_view caption,
                    UINT style) override;
    void clipboard_text(std::string_view text) override;
    void play_sound(std::string_view name, const std::string& path, UINT flags) override;
    bool wait_for_input() override;
    bool send_input(const KEYBDINPUT& key) override;

  private:
    // What a step did: put input in the queue, only changed a record (typing, picking,
    // moving), or could not be done (after `fail` was called).
    enum class outcome { posted, changed, failed };
    outcome perform(const script::step& step);
    void record(window_event::kind what, const window_record& record);
    void fail(const std::string& message);
    // Returns the top-level window the program waits in, named for a failure message.
    std::string waiting_in() const;
    // Returns the step in words, for a failure message.
    static std::string describe(const script::step& step);
};

} // namespace win::memory
