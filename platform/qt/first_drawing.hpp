// A call put off until the program's first window is on screen and drawn, for what that drawing
// need not wait for (the sound library, the window icon).
#pragma once

#include <QObject>

#include <functional>

namespace win::qt {

// The display server exposes a window only once it is mapped, and the window draws itself while
// it handles that event, which is over when a call queued then runs: that call runs `then`.
// Needs a QCoreApplication for its whole life; `then` is not run once it is destroyed.
class first_drawing final : public QObject {
  public:
    explicit first_drawing(std::function<void()> then);
    ~first_drawing() override;
    first_drawing(const first_drawing&) = delete;
    first_drawing& operator=(const first_drawing&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> then_;
    bool queued_ = false;
};

} // namespace win::qt
