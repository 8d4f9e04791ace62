// Typing through the desktop portal's remote desktop interface, for Wayland desktops without
// virtual keyboards (GNOME, KDE Plasma): a session with the keyboard device, started once the
// desktop has asked the user (its dialog made transient for the keyboard's window), then each
// key as a keysym. A desktop may place its dialog without regard to that parent (GNOME does, on
// Wayland): the keyboard steps down from above other windows while the desktop asks, lest a
// keyboard kept on top hide the question. Where the interface is of version 2 or later the consent
// is kept (the desktop's restore token, in the program's state) so that later starts are not asked
// again. Keys clicked before the desktop has started the session (while it asks, and in the moment
// between the user's answer and the desktop's) wait for it, and are typed once it has. The desktop
// types only what its active layout holds; the first character it lacks is named on standard
// error.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdio>
#include <deque>
#include <set>
#include <utility>

#include "platform/qt/typing/routes.hpp"
#include "platform/qt/typing/x_keymap.hpp"

namespace win::qt {

namespace {

const QString portal_service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portal_path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remote_desktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString request_interface = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint keyboard_device = 1;
constexpr uint persist_until_revoked = 2;
constexpr int shift_keysym = 0xFFE1;

// The character an X keysym of a character stands for.
QString character_of(std::uint32_t keysym) {
    const char32_t c = keysym >= 0x01000000 ? keysym & 0xFFFFFF : keysym;
    return QString::fromUcs4(&c, 1);
}

class portal_route final : public QObject, public typing_route {
    Q_OBJECT

  public:
    portal_route(QDBusConnection bus, QWindow* window, typing_memory memory);

    bool send(std::uint32_t keysym, bool up) override;

  private slots:
    void version_known(const QDBusMessage& reply);
    void asked(const QDBusMessage& reply);
    void answered(uint response, const QVariantMap& results);
    void failed(const QDBusError& error);
    void key_handled();

  private:
    enum class step { version, create, select, start, started, refused };

    void call(const QString& method, QVariantList arguments, QVariantMap options);
    void listen(const QString& request, bool on);
    void refuse(const QString& why);
    void notify(int keysym, bool up);
    void send_next_key();
    void asking(bool now);

    QDBusConnection bus_;
    QPointer<QWindow> window_;
    QString parent_window_;
    bool stepped_down_ = false; // from above the others, while the desktop asks
    typing_memory memory_;
    step step_ = step::version;
    uint version_ = 0;
    QString session_;
    QString request_; // the request whose answer is awaited
    unsigned tokens_ = 0;
    x_keymap layout_;
    std::set<std::uint32_t> checked_; // keysyms looked up in the layout
    bool lack_told_ = false;
    std::deque<std::pair<int, bool>> keys_; // keys waiting for the session or the one sent before
    bool key_sent_ = false;                 // and not yet handled
};

portal_route::portal_route(QDBusConnection bus, QWindow* window, typing_memory memory)
    : bus_(std::move(bus)), window_(window),
      parent_window_(window ? QStringLiteral("x11:%1").arg(window->winId(), 0, 16) : QString()),
      memory_(std::move(memory)) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        portal_service, portal_path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << remote_desktop << QStringLiteral("version");
    bus_.callWithCallback(get, this, SLOT(version_known(QDBusMessage)), SLOT(failed(QDBusError)));
}

void portal_route::version_known(const QDBusMessage& reply) {
    version_ = reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    step_ = step::create;
    call(QStringLiteral("CreateSession"), {},
         {{QStringLiteral("session_handle_token"), QStringLiteral("quillomar_vk")}});
}

// The answer comes as a signal of the request's object, whose path the call's handle token
// fixes: it is listened to before the call, so that no answer can come first.
void portal_route::call(const QString& method, QVariantList arguments, QVariantMap options) {
    const QString token = QStringLiteral("quillomar_vk_%1").arg(++tokens_);
    options[QStringLiteral("handle_token")] = token;
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    request_ = portal_path + QStringLiteral("/request/") + sender + '/' + token;
    listen(request_, true);
    QDBusMessage message =
        QDBusMessage::createMethodCall(portal_service, portal_path, remote_desktop, method);
    arguments.append(options);
    message.setArguments(arguments);
    bus_.callWithCallback(message, this, SLOT(asked(QDBusMessage)), SLOT(failed(QDBusError)));
}

void portal_route::listen(const QString& request, bool on) {
    const QString name = QStringLiteral("Response");
    if (on)
        bus_.connect(portal_service, request, request_interface, name, this,
                     SLOT(answered(uint, QVariantMap)));
    else
        bus_.disconnect(portal_service, request, request_interface, name, this,
                        SLOT(answered(uint, QVariantMap)));
}

// Portals older than the handle token answer on a path of their own choosing.
void portal_route::asked(const QDBusMessage& reply) {
    const QString request = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (request == request_ || request.isEmpty() || step_ == step::refused) return;
    listen(request_, false);
    request_ = request;
    listen(request_, true);
}

void portal_route::answered(uint response, const QVariantMap& results) {
    listen(request_, false);
    asking(false);
    if (response != 0)
        return refuse(response == 1 ? QStringLiteral("the user did not allow it")
                                    : QStringLiteral("the desktop refused it"));
    if (step_ == step::create) {
        session_ = results.value(QStringLiteral("session_handle")).toString();
        step_ = step::select;
        QVariantMap options = {{QStringLiteral("types"), keyboard_device}};
        if (version_ >= 2) {
            options[QStringLiteral("persist_mode")] = persist_until_revoked;
            const std::string kept = memory_.read ? memory_.read() : std::string();
            if (!kept.empty())
                options[QStringLiteral("restore_token")] = QString::fromStdString(kept);
        }
        call(QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(session_))},
             options);
    } else if (step_ == step::select) {
        step_ = step::start;
        asking(true);
        call(QStringLiteral("Start"),
             {QVariant::fromValue(QDBusObjectPath(session_)), parent_window_}, {});
    } else if (step_ == step::start) {
        if (!(results.value(QStringLiteral("devices")).toUInt() & keyboard_device))
            return refuse(QStringLiteral("the desktop gave no keyboard"));
        const QString token = results.value(QStringLiteral("restore_token")).toString();
        if (!token.isEmpty() && memory_.write) memory_.write(token.toStdString());
        step_ = step::started;
        // A desktop may lose the first key until its seat has a keyboard: one it can lose, before
        // the keys that waited for the session.
        keys_.emplace_front(shift_keysym, true);
        keys_.emplace_front(shift_keysym, false);
        if (!key_sent_) send_next_key();
    }
}

void portal_route::failed(const QDBusError& error) {
    refuse(step_ == step::version
               ? QStringLiteral("its desktop portal offers no remote desktop (%1)")
                     .arg(error.message())
               : error.message());
}

void portal_route::refuse(const QString& why) {
    if (step_ == step::refused) return;
    step_ = step::refused;
    keys_.clear();
    asking(false);
    const QByteArray said = why.toLocal8Bit();
    say_not_available({said.constData(), static_cast<std::size_t>(said.size())});
}

void portal_route::asking(bool now) {
    if (!window_ || now == stepped_down_) return;
    if (now && !window_->flags().testFlag(Qt::WindowStaysOnTopHint)) return;
    stepped_down_ = now;
    window_->setFlag(Qt::WindowStaysOnTopHint, !now);
}

// The portal may hand each call to a thread of its own: a key's release sent before its press was
// handled could overtake the press, and the desktop would then hold the key (and the Shift it
// needed) down. Each key is sent once the one before it has been handled.
void portal_route::notify(int keysym, bool up) {
    keys_.emplace_back(keysym, up);
    if (!key_sent_) send_next_key();
}

void portal_route::send_next_key() {
    key_sent_ = !keys_.empty() && step_ == step::started;
    if (!key_sent_) return;
    const auto [keysym, up] = keys_.front();
    keys_.pop_front();
    QDBusMessage message = QDBusMessage::createMethodCall(
        portal_service, portal_path, remote_desktop, QStringLiteral("NotifyKeyboardKeysym"));
    message << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << keysym
            << uint(up ? 0 : 1);
    bus_.callWithCallback(message, this, SLOT(key_handled()), SLOT(failed(QDBusError)));
}

void portal_route::key_handled() {
    send_next_key();
}

bool portal_route::send(std::uint32_t keysym, bool up) {
    if (step_ == step::refused) return false;
    if (!up && checked_.insert(keysym).second && !layout_.has(keysym) && !lack_told_) {
        lack_told_ = true;
        std::fprintf(stderr,
                     "quillomar-vk: %s cannot be typed into programs on this desktop with its "
                     "current layout (the keyboard's own text still has it, for Copy Text)\n",
                     character_of(keysym).toLocal8Bit().constData());
    }
    notify(static_cast<int>(keysym), up);
    return true;
}

} // namespace

std::unique_ptr<typing_route> portal_typing_route(const route_place& place, std::string& why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon || !(daemon->isServiceRegistered(portal_service).value() ||
                     daemon->activatableServiceNames().value().contains(portal_service))) {
        why = "no desktop portal runs on the session bus";
        return nullptr;
    }
    return std::make_unique<portal_route>(bus, place.window, place.memory);
}

} // namespace win::qt

#include "portal.moc"
