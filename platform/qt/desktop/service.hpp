// The keyboard's answer to the desktop on the session bus: org.quillomar.Keyboard, whose Show,
// Hide and Toggle a desktop shortcut or another program calls, and whose Visible property says
// whether the keyboard is on screen. Also the other end: a call of these in the keyboard that
// runs. It knows no window: its owner says what showing and hiding do.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace win::qt::desktop {

inline constexpr char service_name[] = "org.quillomar.Keyboard";
inline constexpr char service_path[] = "/org/quillomar/Keyboard";

class service final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillomar.Keyboard")
    Q_PROPERTY(bool Visible READ visible)

  public:
    // Shows or hides the keyboard: `show(true)` or `show(false)`. Needs a QCoreApplication for
    // its whole life.
    explicit service(std::function<void(bool)> show);
    ~service() override;

    // Returns false when the name could not be had: another keyboard holds it, or there is no
    // session bus. This keyboard then runs without it.
    bool registered() const { return registered_; }

    // The keyboard is now on screen, or no longer; listeners of the property are told.
    void set_visible(bool visible);
    bool visible() const { return visible_; }

  public slots:
    Q_SCRIPTABLE void Show();
    Q_SCRIPTABLE void Hide();
    Q_SCRIPTABLE void Toggle();

  private:
    std::function<void(bool)> show_;
    bool visible_ = false;
    bool registered_ = false;
};

enum class call_outcome { done, none_running, failed };

// Calls `method` ("Show", "Hide", "Toggle") of the keyboard that holds the name; returns
// failed, with the bus's words in `error`, when neither it nor the bus answers as it should.
// Needs a QCoreApplication.
call_outcome call_running(const QString& method, QString& error);

} // namespace win::qt::desktop
