#include "platform/qt/desktop/service.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>

#include <utility>

namespace win::qt::desktop {

service::service(std::function<void(bool)> show) : show_(std::move(show)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Where another keyboard has the name, it keeps it: a second one takes no orders meant for
    // the first.
    if (!bus.registerService(QLatin1String(service_name))) return;
    registered_ = bus.registerObject(QLatin1String(service_path), QLatin1String(service_name), this,
                                     QDBusConnection::ExportScriptableSlots |
                                         QDBusConnection::ExportAllProperties);
    if (!registered_) bus.unregisterService(QLatin1String(service_name));
}

service::~service() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(service_path));
    bus.unregisterService(QLatin1String(service_name));
}

void service::set_visible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (!registered_) return;
    QDBusMessage changed = QDBusMessage::createSignal(
        QLatin1String(service_path), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    changed << QLatin1String(service_name) << QVariantMap{{QStringLiteral("Visible"), visible}}
            << QStringList();
    QDBusConnection::sessionBus().send(changed);
}

void service::Show() {
    show_(true);
}
void service::Hide() {
    show_(false);
}
void service::Toggle() {
    show_(!visible_);
}

namespace {

call_outcome call_on(QDBusConnection& bus, const QString& method, QString& error) {
    if (!bus.isConnected()) {
        error = QStringLiteral("there is no session bus");
        return call_outcome::failed;
    }
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(QLatin1String(service_name)).value())
        return call_outcome::none_running;
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QLatin1String(service_name), QLatin1String(service_path),
                                       QLatin1String(service_name), method));
    if (reply.type() != QDBusMessage::ErrorMessage) return call_outcome::done;
    // The keyboard that had the name may have ended between the question and the call.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return call_outcome::none_running;
    error = reply.errorMessage();
    return call_outcome::failed;
}

} // namespace

// A connection of its own, closed again: the session bus connection that Qt shares belongs to
// the application object, and a keyboard that starts afterwards makes one of its own.
call_outcome call_running(const QString& method, QString& error) {
    const QString name = QStringLiteral("vk-client");
    call_outcome outcome;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        outcome = call_on(bus, method, error);
    }
    QDBusConnection::disconnectFromBus(name);
    return outcome;
}

} // namespace win::qt::desktop
