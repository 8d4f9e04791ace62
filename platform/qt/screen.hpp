// The real screen: the window system's driver on Qt, which keeps the widget that shows each
// window, hands the records' changes on to it and reports the user's doings on it back as input.
// Dialogs are top-level windows at their screen place, controls are child widgets at their pixel
// place (no layouts). The widgets themselves, their placement, the message box and the typing
// into other programs each have a file of their own beside this one.
#pragma once

#include <QMargins>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/qt/access/access.hpp"
#include "platform/qt/docking.hpp"
#include "platform/qt/sound.hpp"
#include "platform/qt/typing/route.hpp"
#include "platform/win/driver.hpp"

namespace win::qt {

class dialog_window;
class stay_on_top;
class typist;
struct stretch;

// Needs a QApplication for its whole life. Installs itself as the window system's driver and
// uninstalls itself when destroyed.
class screen final : public driver {
  public:
    screen();
    ~screen() override;
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;

    // Returns the widget showing `hwnd`, or null when it has none.
    QWidget* widget(HWND hwnd) const;

    // Makes wait_for_input return false from now on (the process is asked to end); message
    // boxes, also one open now, are then answered with their cancelling button.
    void quit();

    // Windows made from dialog template `template_id` never take the input focus from here on:
    // neither when shown nor when clicked, so that typing goes on into the program that has it.
    void never_focus(int template_id) { no_focus_template_ = template_id; }

    // Windows made from dialog template `template_id` stay above the windows of other programs
    // from here on; this program's message boxes and dialogs still come above them.
    void keep_on_top(int template_id) { on_top_template_ = template_id; }

    // Windows made from dialog template `template_id` draw everything in them larger or smaller
    // as the user sizes them, while every number the program reads or gives stays in its own
    // pixels. Each starts at the factor `starting_factor` returns when it is made: which layout
    // it shows is known only then.
    void zoom_with_size(int template_id, std::function<double()> starting_factor);

    // Returns the factor the user gave the last window that zooms, by sizing it or as it
    // started, between 0.5 and 4; 1 when none zooms. What fits the screen may draw it smaller.
    double zoom_factor() const { return zoom_; }

    // Each key sent from here on is also typed into the program that has the input focus, by
    // the route this desktop offers, chosen once the window that never takes the focus is drawn.
    void type_into_programs(typing_memory memory);

    // Dwell and switch scanning on every window made from here on, and the band that goes with
    // them; not called: neither.
    void use_access(const access::settings& chosen, access::program_shape shape);
    const access::methods* access_methods() const { return access_.get(); }

    // Windows made from dialog template `template_id` are kept off the screen (withdrawn: not on
    // the screen nor in a task bar) while held hidden, from `hidden` on; `visibility` is told
    // each time one comes on the screen or leaves it.
    void hide_when_asked(int template_id, bool hidden, std::function<void(bool)> visibility);
    void hold_hidden(bool hidden);
    bool held_hidden() const { return held_hidden_; }

    // The window that hides when asked stands out of the way of `field` (a rectangle on the
    // screen, in its pixels), above or below it, while it would cover it; none: where the
    // program places it. Its record keeps the program's place.
    void keep_clear_of(std::optional<QRect> field);

    // Windows made from dialog template `template_id` stand at `at` of their screen, as wide as
    // it, drawn at the factor that takes and without a frame, and keep that strip of the screen
    // free of other windows while they are shown (_NET_WM_STRUT_PARTIAL). Their records keep
    // the program's place and size.
    void dock(int template_id, dock_edge at);

    // The text control `hwnd` shows dots for its characters, also to assistive technology,
    // while `concealed`.
    void conceal_text(HWND hwnd, bool concealed);
    // The control `hwnd` cannot be pressed while `held`, whatever its style says.
    void hold_disabled(HWND hwnd, bool held);
    // Closes the top-level window `hwnd` as its close box does.
    void close_window(HWND hwnd);

    // The click sound and the rest of the sound set-up, made ready once a window shows.
    sound_player& sound() { return sound_; }

    void created(const window_record& record) override;
    void destroyed(HWND hwnd) override;
    void shown(const window_record& record) override;
    void moved(const window_record& record) override;
    void text_changed(const window_record& record) override;
    void check_changed(const window_record& record) override;
    void list_changed(const window_record& record) override;
    void mark_changed(const window_record& record) override;
    void name_changed(const window_record& record) override;
    void enabled_changed(const window_record& record) override;
    void refresh(window_record& record) override;
    void repaint(HWND hwnd) override;
    base_units dialog_base_units(const window_record& dialog) override;
    int static_text_width(const window_record& dialog, std::string_view text) override;
    int caption_width(const window_record& dialog, std::string_view caption) override;
    RECT frame_margins(DWORD style) override;

    int message_box(HWND owner, std::string_view text, std::string_view caption,
                    UINT style) override;
    void clipboard_text(std::string_view text) override;
    void play_sound(std::string_view name, const std::string& path, UINT flags) override;
    bool wait_for_input() override;
    bool send_input(const KEYBDINPUT& key) override;

  private:
    // How a top-level window was last put on screen.
    struct placement {
        QRect client;         // as Qt was asked to place it
        QMargins margins;     // the frame it was worked out with
        double scale = 1;     // screen pixels per pixel of the record, as placed
        QSize layout;         // the client area in pixels of the record
        double zoom = 1;      // the user's factor it was placed at
        double drawn = 1;     // screen pixels per pixel of the record now, as the user sized it
        bool settled = false; // stood as placed since, so later sizes are the user's
        QSize asked;          // the client area the record asks for, `layout` being cut from it
    };

    QWidget* make_top_level(const window_record& record);
    QWidget* make_control(const window_record& record, QWidget* parent);
    void place_top_level(dialog_window* window, const window_record& record);
    void make_room_for(const window_record& control);
    void rescale(dialog_window* window, const window_record& record);
    bool zooms(const window_record& record) const;
    double factor_for_size(const dialog_window* window, const window_record& record);
    double scale_of(HWND top_level) const;
    void settle(HWND hwnd);
    QMargins frame_margins(const dialog_window* window);
    void input_given() { ++inputs_; }
    void stack_as_wished(QWidget* window, const window_record& record);
    void keep_stacked(QWidget* window, const window_record& record);
    int band_height(const window_record& record) const;
    // The rows of a window's controls drawn taller than laid out, for buttons to aim at.
    std::vector<stretch> stretches_of(const window_record& top_level) const;
    const std::vector<stretch>& stretches(HWND top_level) const;
    int taller_by(const window_record& top_level) const;
    bool restretch(const window_record& top_level);
    bool hides(const window_record& record) const;
    bool docks(const window_record& record) const;
    bool on_screen(const window_record& record) const;
    QRect placed_for_desktop(const window_record& record, const QRect& placed, const QSize& layout,
                             const QMargins& margins, double& scale) const;
    void reserve_strip(QWidget* window, bool reserved);
    // The space a top-level window has above its client area's place (0 for none).
    static int space_above(HWND top_level);
    // The space above as drawn at `scale` screen pixels per pixel of the record.
    static int drawn_space_above(const window_record& record, double scale);

    std::unordered_map<std::uint32_t, QPointer<QWidget>> widgets_;
    std::unordered_map<int, QMargins> known_margins_; // by window flags
    std::unordered_map<std::uint32_t, placement> placements_;
    std::unordered_map<std::uint32_t, std::vector<stretch>> stretches_; // as the controls stand
    std::unique_ptr<QObject> close_key_; // Alt+F4 where no window manager closes windows
    QPointer<QMessageBox> open_box_;
    sound_player sound_;
    std::uint64_t inputs_ = 0;
    bool quitting_ = false;
    int no_focus_template_ = -1; // none
    int on_top_template_ = -1;   // none
    int zoom_template_ = -1;     // none
    std::function<double()> starting_zoom_;
    double zoom_ = 1;
    std::unique_ptr<stay_on_top> stay_on_top_; // made when no window manager keeps windows on top
    // The desktop's key repeat, read once a key that repeats is made (0: not yet).
    int repeat_delay_ms_ = 0, repeat_interval_ms_ = 0;
    std::unique_ptr<typist> typist_; // while typing into programs
    std::unique_ptr<access::methods> access_;
    int hide_template_ = -1; // none
    bool held_hidden_ = false;
    bool was_on_screen_ = false;
    std::function<void(bool)> visibility_;
    std::optional<QRect> clear_of_;
    int dock_template_ = -1; // none
    dock_edge dock_at_ = dock_edge::bottom;
    std::unordered_set<std::uint32_t> concealed_;
};

} // namespace win::qt
