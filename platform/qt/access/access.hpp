// Access methods for people who cannot click precisely: dwell (resting the pointer on a control
// presses it) and switch scanning (the program highlights one group of controls after another
// and a switch chooses). They work on every window of the program through its widget tree and
// press a control exactly as a click does, so the keyboard cannot tell them from a click. Each
// window with a close box gets a band of its own below its client area holding "Close" and, in
// the keyboard window with dwell, "Pause". Their timers run only while there is something to
// time.
#pragma once

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/access/choices.hpp"

namespace win::qt::access {

// What the access methods are told of the program's windows.
struct program_shape {
    int keyboard_template = -1; // the window scanned by rows and columns
    // Controls of the keyboard window that form a row of their own after the others.
    std::vector<int> own_row{};
    // The name field of the dialog that saves a new layout, and a free name to fill it with, so
    // that saving needs no typing.
    int name_template = -1;
    int name_field = -1;
    std::function<std::string()> free_name{};
    // Called on a press of the switch: returns true when it brought the keyboard back from being
    // held hidden, and the press then chooses nothing.
    std::function<bool()> show_hidden{};
    // The question the keyboard window asks as it closes: its band offers a way back to the
    // keyboard.
    std::string closing_question{};
    // Returns the height of the layout's keys at factor 1, 0 before a layout is read.
    std::function<int()> key_height{};
};

// Returns how many screen pixels one of a window's own pixels takes where it is drawn.
using factor_of = std::function<double(const QWidget* window)>;

class dweller;
class scanner;
class switch_keys;

// Windows carry their template number and controls their id in the widget property
// id_property (conversions.hpp).

// Needs a QApplication for its whole life; watches every window of it.
class methods final {
  public:
    methods(settings chosen, program_shape shape, factor_of factor);
    ~methods();
    methods(const methods&) = delete;
    methods& operator=(const methods&) = delete;

    // Returns the height of the band below a window's client area at factor 1, 0 without one.
    int band_height(bool has_close_box) const;

    // Returns how high, at factor 1, the push buttons and radio buttons of a window made from
    // `template_id` are at least, to be aimed at; 0 where they keep their size (in the keyboard
    // window, whose layout is the user's, and with neither dwell nor scanning on).
    int least_button_height(int template_id) const;

    // Adds the band to a new top-level window made from `template_id`; `close` does what its
    // close box does. In the keyboard window a dwell or switch press on the band's "Close" only
    // arms it: a second one soon after closes.
    void adopt(QWidget* window, int template_id, bool has_close_box, std::function<void()> close);

    // Adds the band to a message box about to be shown, and makes its buttons tall enough to
    // aim at; the band's "Close" does what the box's close box does. The closing question's
    // band also has "Back", which calls `back`.
    void adopt(QMessageBox& box, std::function<void()> back);

    // Fills a new control with what it should hold for a dwell or switch user: the name field
    // with a free name; and makes a list's entries tall enough to aim at.
    void fill(QWidget* control) const;

    // Returns how many of their timers run: none while there is nothing to time.
    int timers() const;

  private:
    int band_buttons_height() const;

    settings settings_;
    program_shape shape_;
    factor_of factor_;
    std::unique_ptr<dweller> dweller_;
    std::unique_ptr<scanner> scanner_;
    std::unique_ptr<switch_keys> switches_;
    mutable int key_height_ = 0;
};

} // namespace win::qt::access
