// What a window manager would do, done by the program on an X11 display where none runs: windows
// kept above those of other programs, and Alt+F4 closing a window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win::qt {

// Keeps windows above the others (under a window manager, the window's "above" state asks the
// manager to). It does not raise them over windows that bypass management (menus, tooltips,
// screen lockers), nor over another copy of this program, and it lifts this program's own
// dialogs along, so they stay above. Needs a QApplication on the X11 platform for its whole life.
class stay_on_top final : public QAbstractNativeEventFilter {
  public:
    // Watches the stacking of the display's top-level windows from now on.
    explicit stay_on_top(xcb_connection_t* connection);
    ~stay_on_top() override;
    stay_on_top(const stay_on_top&) = delete;
    stay_on_top& operator=(const stay_on_top&) = delete;

    // Keeps `window`, a shown top-level window, above the others from now on.
    void keep(QWidget* window);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    struct top_level {
        xcb_window_t id;
        bool ordinary; // managed, viewable, of another program that is not this one
        bool own;
    };

    std::vector<top_level> stacking() const;
    void lift();

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::uint32_t own_base_;
    std::uint32_t own_mask_;
    std::string own_class_; // this program's WM_CLASS, which other copies share
    std::vector<QPointer<QWidget>> kept_;
};

// Without a window manager no window has a close box; Alt+F4 then gives its command, as the
// system menu's Close did. A window manager that binds the key takes it before any window sees
// it, and under one that does not, the key keeps whatever meaning it has there. Installed as the
// application's event filter.
class close_key final : public QObject {
  protected:
    bool eventFilter(QObject* target, QEvent* event) override;
};

} // namespace win::qt
