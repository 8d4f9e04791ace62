// The keyboard's part in the desktop beyond its window: shown when a field of any program gets
// the text focus and hidden after, told to show or hide over the session bus or from the tray,
// and docked at an edge of its screen. What these ask is done to the keyboard window through
// the real screen; the keyboard itself never learns why its window is hidden.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/options.hpp"
#include "app/settings.hpp"

class QIcon;
class QSystemTrayIcon;

namespace win::qt {
class screen;
namespace desktop {
class focus_listener;
class service;
struct decision;
} // namespace desktop
} // namespace win::qt

namespace app {

// Tells the keyboard that runs to do what --show, --hide or --toggle (`what`) asks; returns the
// program's exit status, or none when no keyboard runs and one is to start, shown. Says on
// standard error why a keyboard could not be told.
std::optional<int> tell_running_keyboard(int argc, char** argv, options::action what);

class desktop {
  public:
    // Sets up what `chosen` asks for on `screen`, before the keyboard window is made; with
    // `start_shown` a keyboard that shows on text focus starts shown all the same. A tray icon
    // shows the picture `icon` gives.
    desktop(win::qt::screen& screen, const settings& chosen, bool start_shown,
            const std::function<QIcon()>& icon);
    ~desktop();
    desktop(const desktop&) = delete;
    desktop& operator=(const desktop&) = delete;

  private:
    void show(bool shown);
    void focus_decided(const win::qt::desktop::decision& decided);
    void serve_password(bool password);
    void make_tray(const QIcon& icon);
    void visibility_changed(bool visible);

    win::qt::screen& screen_;
    std::unique_ptr<win::qt::desktop::service> service_;
    std::unique_ptr<win::qt::desktop::focus_listener> listener_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool moves_aside_;
    bool password_ = false;
};

} // namespace app
