// Switch scanning: the program highlights one group of controls after another in the window
// the user works in, and the switch chooses. The keyboard window is scanned by rows and then by
// the keys of the chosen row; a dialog or message box by its controls in Tab order, a list as one
// item and then by its entries. With a step switch the highlight moves only on that switch.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/access/access.hpp"
#include "platform/qt/access/controls.hpp"

namespace win::qt::access {

class scan_frame;

// What one step of scanning highlights: a row of keys, one control, or a list to go into.
struct scan_group {
    std::vector<item> items;
    bool entered = false; // chosen, it is scanned item by item even when it holds one
};

// Returns the groups of `window` scanned at the first level: rows for the keyboard window
// (`by_rows`), else one control each in Tab order; the band's buttons last.
std::vector<scan_group> scan_groups(QWidget* window, bool by_rows, const std::vector<int>& own_row);

class scanner final : public QObject {
  public:
    // `timers` counts every running timer of the access methods, for the trace.
    scanner(const settings& chosen, program_shape shape, factor_of factor,
            std::function<int()> timers);
    ~scanner() override;

    // The switch: chooses what is highlighted, or starts scanning again once it has stopped.
    // With `until_released` a control chosen is pressed only at release(), and the highlight
    // stays on it until then.
    void select(bool until_released = false);
    // Starts the scan again at the first level of the window the user works in.
    void restart();
    // The switch that chose a control is up again: presses that control.
    void release();
    // The step switch: moves the highlight on.
    void step();

    bool timer_running() const { return step_timer_.isActive(); }

    // Returns false for a press that came too soon after the one before; notes the press.
    // `time` is the display's time of the press, in milliseconds.
    bool debounced(std::uint32_t time);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window() const;
    // Starts a scan at the first level, or inside the group entered; its first item is held
    // longer.
    void begin(bool inside);
    std::size_t count() const;
    bool redraw();
    void show();
    void refresh();
    void advance();
    void stop();
    std::vector<scan_group> current_groups() const;
    void highlight(const std::vector<item>& items);
    void unhighlight();
    void drop_frames();

    int step_ms_;
    bool stepped_;
    int debounce_ms_;
    program_shape shape_;
    factor_of factor_;
    std::function<int()> timers_;

    std::vector<QPointer<QWidget>> windows_; // the program's windows in the order shown
    bool stopped_ = true;
    std::vector<scan_group> groups_; // the first level as last highlighted
    bool inside_ = false;            // scanning the items of one group
    scan_group entered_{};
    std::size_t index_ = 0;
    int passes_ = 0;
    bool first_ = true; // the next highlight is the first after a press
    bool pressed_before_ = false;
    std::uint32_t last_press_ = 0;
    item chosen_{}; // waits for the switch's release
    QTimer step_timer_;
    QTimer refresh_timer_;
    QTimer restart_timer_;
    std::vector<QPointer<scan_frame>> frames_;
    std::vector<item> highlighted_; // as assistive technology was told
};

} // namespace win::qt::access
