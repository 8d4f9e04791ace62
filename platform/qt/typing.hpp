// Typing into whichever program has the input focus. One route is chosen for the run once the
// first window is drawn, by what the desktop offers: the X server's X Test extension on X11, the
// compositor's virtual keyboard where a Wayland compositor has one, or else the desktop portal's
// remote desktop interface. None of them knows which program has the focus, nor moves it.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/qt/screen.hpp"
#include "platform/qt/typing_route.hpp"
#include "platform/win/types.hpp"

class QWindow;
struct _XDisplay; // Xlib's Display

namespace win::qt {

// Each route's maker returns null, after saying why in `why`, where the desktop does not offer
// it; `window` is the keyboard's window, drawn on screen.
std::unique_ptr<typing_route> x11_typing_route(std::string& why);
std::unique_ptr<typing_route> wayland_typing_route(std::string& why);
std::unique_ptr<typing_route> portal_typing_route(QWindow* window, const typing_memory& memory,
                                                  std::string& why);

// The key map of the X server the keyboard shows on: on a Wayland desktop, XWayland's copy of
// the layout the desktop types with.
class x_keymap {
  public:
    x_keymap();
    ~x_keymap();
    x_keymap(const x_keymap&) = delete;
    x_keymap& operator=(const x_keymap&) = delete;

    // Returns whether a key of the map gives `keysym`; true when there is no X server to ask.
    bool has(std::uint32_t keysym);

  private:
    ::_XDisplay* display_;
};

// Where a compositor gave the focus to the keyboard's window, which never wants it, gives it
// back to the window that had it (sway does, typing_sway.cpp).
void give_the_focus_back();

class typist : public QObject {
  public:
    // Waits for the first window to be drawn and chooses the route then, so that nothing of it
    // slows the start; says on standard error which route it chose.
    explicit typist(typing_memory memory);
    ~typist() override;
    typist(const typist&) = delete;
    typist& operator=(const typist&) = delete;

    // Returns true after sending the key event `key` through the route; false when there is
    // none or it cannot type the key.
    bool send(const KEYBDINPUT& key);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void choose(QWindow* window);

    typing_memory memory_;
    std::unique_ptr<typing_route> route_;
    bool chosen_ = false;
    bool wayland_ = false; // typing through the compositor, not the keyboard's X server
    bool queued_ = false;
};

} // namespace win::qt
