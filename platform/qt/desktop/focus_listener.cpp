#include "platform/qt/desktop/focus_listener.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/qt/trace.hpp"

namespace win::qt::desktop {
namespace {

const QString bus_service = QStringLiteral("org.a11y.Bus");
const QString bus_path = QStringLiteral("/org/a11y/bus");
const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString component = QStringLiteral("org.a11y.atspi.Component");
constexpr std::uint32_t screen_coordinates = 0;

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string id_of(const QString& sender, const QString& path) {
    return (sender + QLatin1Char(' ') + path).toStdString();
}

} // namespace

focus_listener::focus_listener(std::function<void(const decision&)> changed)
    : changed_(std::move(changed)), bus_(QString()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &focus_listener::decide);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window)
            rules_.own_gained(now_ms());
        else
            rules_.own_lost();
        decide();
    });

    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        std::fputs("quillomar-vk: cannot show on text focus: there is no session bus\n", stderr);
        return;
    }
    listening_ = true;
    // Programs that start from now on describe themselves on the accessibility bus.
    QDBusMessage enable = QDBusMessage::createMethodCall(
        bus_service, bus_path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Set"));
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
           << QVariant::fromValue(QDBusVariant(true));
    session.asyncCall(enable);
    if (const QByteArray address = qgetenv("AT_SPI_BUS_ADDRESS"); !address.isEmpty()) {
        bus_ = QDBusConnection::connectToBus(QString::fromLocal8Bit(address),
                                             QStringLiteral("vk-focus"));
        connect_to_bus();
        return;
    }
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(bus_service, bus_path, bus_service, "GetAddress");
    auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> address = *watcher;
        if (address.isError()) {
            std::fprintf(stderr,
                         "quillomar-vk: cannot show on text focus: the desktop's accessibility"
                         " bus does not answer (%s)\n",
                         address.error().message().toLocal8Bit().constData());
            listening_ = false;
            return;
        }
        bus_ = QDBusConnection::connectToBus(address.value(), QStringLiteral("vk-focus"));
        connect_to_bus();
    });
}

focus_listener::~focus_listener() {
    if (bus_.isConnected()) QDBusConnection::disconnectFromBus(bus_.name());
}

void focus_listener::connect_to_bus() {
    if (!bus_.isConnected()) {
        std::fprintf(stderr, "quillomar-vk: cannot show on text focus: %s\n",
                     bus_.lastError().message().toLocal8Bit().constData());
        listening_ = false;
        return;
    }
    bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                 QStringLiteral("StateChanged"), this, SLOT(state_changed(QDBusMessage)));
    bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"),
                 QStringLiteral("Focus"), this, SLOT(focus_event(QDBusMessage)));
    // Programs send only the events that someone has asked the registry for.
    auto unanswered = std::make_shared<int>(2);
    for (const QString& event :
         {QStringLiteral("object:state-changed:focused"), QStringLiteral("focus:")}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(registry, QStringLiteral("/org/a11y/atspi/registry"),
                                           registry, QStringLiteral("RegisterEvent"));
        call << event << QStringList() << QString();
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, unanswered] {
            watcher->deleteLater();
            if (watcher->isError())
                std::fprintf(stderr,
                             "quillomar-vk: the accessibility registry refuses to tell"
                             " of focus changes: %s\n",
                             watcher->error().message().toLocal8Bit().constData());
            if (--*unanswered == 0) trace("focus", "listening");
        });
    }
}

void focus_listener::state_changed(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != QLatin1String("focused")) return;
    if (arguments[1].toInt() != 0) return took_focus(message.service(), message.path());
    trace("focus", "lost");
    pending_.push_back({false, now_ms(), {id_of(message.service(), message.path())}, 0, false});
    tell_rules();
}

void focus_listener::focus_event(const QDBusMessage& message) {
    took_focus(message.service(), message.path());
}

// What took the focus is known once its program's process and the object's role, states and
// place are: asked all at once.
void focus_listener::took_focus(const QString& sender, const QString& path) {
    trace("focus", "gained");
    pending_.push_back({true, now_ms(), {id_of(sender, path)}, 0, false});
    pending& change = pending_.back();
    if (const auto known = process_of_.find(sender.toStdString()); known != process_of_.end()) {
        change.own = known->second == QCoreApplication::applicationPid();
    } else {
        ask(change, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
            {sender}, [this, sender](pending& c, const QDBusMessage& reply) {
                if (reply.arguments().isEmpty()) return;
                const std::uint32_t process = reply.arguments()[0].toUInt();
                process_of_[sender.toStdString()] = process;
                c.own = process == QCoreApplication::applicationPid();
            });
    }
    ask(change, sender, path, accessible, QStringLiteral("GetRole"), {},
        [](pending& c, const QDBusMessage& reply) {
            if (!reply.arguments().isEmpty()) c.object.role = reply.arguments()[0].toUInt();
        });
    ask(change, sender, path, accessible, QStringLiteral("GetState"), {},
        [](pending& c, const QDBusMessage& reply) {
            if (reply.arguments().isEmpty()) return;
            const auto words = qdbus_cast<QList<uint>>(reply.arguments()[0]);
            for (int i = 0; i < std::min<int>(words.size(), 2); ++i)
                c.object.states |= std::uint64_t(words[i]) << (32 * i);
        });
    ask(change, sender, path, component, QStringLiteral("GetExtents"), {screen_coordinates},
        [](pending& c, const QDBusMessage& reply) {
            if (reply.arguments().isEmpty()) return;
            box extents;
            const QDBusArgument value = reply.arguments()[0].value<QDBusArgument>();
            value.beginStructure();
            value >> extents.x >> extents.y >> extents.width >> extents.height;
            value.endStructure();
            c.object.extents = extents;
        });
}

// An answer that does not come (an object gone meanwhile) leaves what it would have told
// unknown: the object then counts as no field.
void focus_listener::ask(pending& change, const QString& sender, const QString& path,
                         const QString& interface, const QString& method,
                         const QList<QVariant>& arguments,
                         std::function<void(pending&, const QDBusMessage&)> take) {
    QDBusMessage call = QDBusMessage::createMethodCall(sender, path, interface, method);
    call.setArguments(arguments);
    ++change.answers_awaited;
    const std::uint64_t number = first_pending_ + pending_.size() - 1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, number, take = std::move(take)] {
                watcher->deleteLater();
                pending& c = pending_.at(number - first_pending_);
                if (!watcher->isError()) take(c, watcher->reply());
                --c.answers_awaited;
                tell_rules();
            });
}

void focus_listener::tell_rules() {
    while (!pending_.empty() && pending_.front().answers_awaited == 0) {
        const pending& change = pending_.front();
        if (change.own) {
            // The keyboard's own windows are followed through Qt, which knows them sooner.
        } else if (change.gained) {
            rules_.gained(change.object, change.at);
        } else {
            rules_.lost(change.object.id, change.at);
        }
        pending_.pop_front();
        ++first_pending_;
    }
    decide();
}

void focus_listener::decide() {
    const std::int64_t now = now_ms();
    const decision decided = rules_.decide(now);
    if (decided != decided_) {
        decided_ = decided;
        trace("focus", decided.shown ? (decided.focus ? "show field" : "show") : "hide");
        changed_(decided);
    }
    if (const std::optional<std::int64_t> next = rules_.next_change())
        timer_.start(int(std::max<std::int64_t>(0, *next - now)));
    else
        timer_.stop();
}

} // namespace win::qt::desktop
