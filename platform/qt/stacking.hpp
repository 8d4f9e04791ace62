// Keeps windows above those of other programs on an X11 display where no window manager runs
// (under one, the window's "above" state asks the manager to). It does not raise them over
// windows that bypass management (menus, tooltips, screen lockers), nor over another copy of
// this program, and it lifts this program's own dialogs along, so they stay above.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win::qt {

// Needs a QApplication on the X11 platform for its whole life.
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

} // namespace win::qt
