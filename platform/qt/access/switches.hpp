// The switch keys: keys named by their X keysym, taken with a passive grab on the root window,
// so that they reach the program whichever program has the focus and are never typed into it.
// While a switch key is down the grab holds the whole keyboard: a key typed then would come
// back to this program instead of reaching the focused one, so whatever types waits for the
// switch's release.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win::qt::access {

class switch_keys final : public QAbstractNativeEventFilter {
  public:
    // Grabs the keys; one that another program holds is left out, and one line says so.
    // `pressed` is called with the switch's index (0: `select`, 1: `step`) and the X server's
    // time of the press (ms) on each press of it; a key held down does not repeat. `released`
    // is called with the index once the key is up and the keyboard free again.
    switch_keys(const std::string& select, const std::string& step,
                std::function<void(int which, std::uint32_t time)> pressed,
                std::function<void(int which)> released);
    ~switch_keys() override;
    switch_keys(const switch_keys&) = delete;
    switch_keys& operator=(const switch_keys&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    struct key {
        int which;
        std::uint8_t code;
        bool held = false;
    };
    void grab(const std::string& name, int which);
    bool down_now(std::uint8_t code) const;

    std::vector<key> keys_;
    std::vector<std::uint16_t> modifiers_; // each combination of Lock and Num Lock
    std::function<void(int, std::uint32_t)> pressed_;
    std::function<void(int)> released_;
};

} // namespace win::qt::access
