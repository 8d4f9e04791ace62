// The band below a window's client area, added by the access methods and never part of the
// layout: "Close", which does what the window's close box does (a dwell or switch user cannot
// reach the window manager's), in the keyboard window with dwell "Pause"/"Resume", and in the
// question the keyboard asks as it closes "Back", to the keyboard.
#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/qt/access/access.hpp"

namespace win::qt::access {

class dweller;

// What a band's buttons do.
struct band_actions {
    std::function<void()> close;  // what the window's close box does
    dweller* pauses = nullptr;    // paused and resumed by "Pause", when given
    std::function<void()> back{}; // "Back", shown when given
    // A dwell or switch press on "Close" arms it, and only a second one soon after closes; a
    // click closes at once. `armed_changed` is told when it arms and disarms.
    bool arms = false;
    std::function<void()> armed_changed{};
};

// Returns whether `w` is one of a band's buttons.
bool in_band(const QWidget* w);

// The smallest height at factor 1 of what a pointer user with dwell or scanning aims at.
inline constexpr int smallest_target = 32;

class band final : public QWidget {
  public:
    // Returns the height at factor 1 of a band whose buttons are `button_height` high.
    static int height_for(int button_height) { return button_height + 2 * gap; }

    // Its buttons are `button_height` high at factor 1.
    band(QWidget* window, factor_of factor, band_actions actions, int button_height);

    // Returns its buttons, left to right.
    std::vector<QAbstractButton*> buttons() const;

    // Returns "Close" while it waits for its second press, else null.
    QAbstractButton* armed() const { return armed_ ? close_ : nullptr; }

    QSize sizeHint() const override;
    // A message box is made as small as its rows allow.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int at(int pixels) const; // pixels at factor 1 at the window's factor
    void place();
    void toggle_pause();
    void close_pressed();
    void set_armed(bool armed);

    static constexpr int gap = 3;

    factor_of factor_;
    band_actions actions_;
    int button_height_;
    QPushButton* left_ = nullptr; // "Pause" or "Back"
    QPushButton* close_;
    bool clicked_by_user_ = false; // the last release on "Close" was the mouse's
    bool armed_ = false;
    QTimer disarm_;
};

} // namespace win::qt::access
