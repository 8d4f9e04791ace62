// Follows, on the desktop's accessibility bus, which object of which program has the focus, and
// says whenever the keyboard should show, hide or serve another field (see focus_rules.hpp). It
// turns on the desktop's accessibility, so that programs started from then on report their
// fields. It knows no window of the keyboard: its owner acts on what it says.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#include "platform/qt/desktop/focus_rules.hpp"

class QDBusMessage;
class QWindow;

namespace win::qt::desktop {

class focus_listener final : public QObject {
    Q_OBJECT

  public:
    // Calls `changed` with each new decision, the first once something took the focus. Needs a
    // QGuiApplication for its whole life.
    explicit focus_listener(std::function<void(const decision&)> changed);
    ~focus_listener() override;

    // Returns false, after saying why in one line on standard error, when there is no
    // accessibility bus to listen on; nothing is ever decided then.
    bool listening() const { return listening_; }

  private slots:
    void state_changed(const QDBusMessage& message);
    void focus_event(const QDBusMessage& message);

  private:
    // A change of focus as it came, while what the bus says of its object is asked for: told
    // to the rules in the order the changes came.
    struct pending {
        bool gained = false;
        std::int64_t at = 0;
        focused_object object;
        int answers_awaited = 0;
        bool own = false;
    };

    void connect_to_bus();
    void took_focus(const QString& sender, const QString& path);
    void ask(pending& change, const QString& sender, const QString& path, const QString& interface,
             const QString& method, const QList<QVariant>& arguments,
             std::function<void(pending&, const QDBusMessage&)> take);
    void tell_rules();
    void decide();

    std::function<void(const decision&)> changed_;
    QDBusConnection bus_;
    bool listening_ = false;
    focus_rules rules_;
    decision decided_;
    std::deque<pending> pending_;
    std::uint64_t first_pending_ = 0; // the number of pending_.front() among all changes
    std::unordered_map<std::string, std::uint32_t> process_of_; // by bus name
    QTimer timer_;
};

} // namespace win::qt::desktop
