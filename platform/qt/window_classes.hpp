// The widget made for each window class: a dialog's top-level window with the flags and font its
// style asks for, and the Qt widget that stands for each class of control ("BUTTON", "BorBtn",
// "BorStatic", "STATIC", "EDIT", "LISTBOX"). What a widget does once made is the screen's.
#pragma once

#include <QFont>
#include <QString>
#include <Qt>

#include <functional>

#include "platform/win/driver.hpp"

class QRadioButton;
class QWidget;

namespace win::qt {

class dialog_window;

// Returns the flags of the top-level window showing `record`: dialogs with a modal frame are
// marked as dialogs to the window manager; only a sizing frame lets the user size a window.
Qt::WindowFlags window_flags(const window_record& record);

// Returns the dialog font's size at the window's `scale`; its face is the desktop's, as the old
// one is not there.
QFont dialog_font(const window_record& record, double scale = 1);

// Returns whether the window manager gives the window of `record` a close box.
bool has_close_box(const window_record& record);

// Returns a new top-level window for the dialog `record`, with its flags, font and background.
dialog_window* make_dialog_window(const window_record& record);

// Returns a new child widget of `parent` for the control `record`, of the kind its class asks
// for; `clicked` is called on each click of a button.
QWidget* make_control(const window_record& record, QWidget* parent,
                      const std::function<void()>& clicked);

// Draws the circle of `radio` as large as the rest of its window drawn at `scale`.
void scale_indicator(QRadioButton* radio, double scale);

// Returns the text of the static text made right before `control`, which labels it; empty when
// the control made before it is no static text.
QString label_of(const QWidget* control);

} // namespace win::qt
