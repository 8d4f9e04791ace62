// Typing into whichever program has the input focus: the key events the program sends, as
// keysyms through the route chosen for the run once the keyboard's window is drawn (routes.hpp).
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "platform/qt/typing/route.hpp"
#include "platform/win/types.hpp"

class QWindow;

namespace win::qt {

// Returns the X keysym (also the Wayland one) that the key event `key` stands for, 0 for none.
std::uint32_t keysym_of(const KEYBDINPUT& key);

class typist : public QObject {
  public:
    // Waits for the keyboard's window to be drawn and chooses the route then, so that nothing
    // of it slows the start; says on standard error which route it chose.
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
    bool gives_focus_back_ = false; // the route's, once chosen
    bool queued_ = false;
};

} // namespace win::qt
