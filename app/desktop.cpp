/*
 * Gathers the requests to show or hide the keyboard, from the bus service, the focus listener and
 * the tray, into show(), which sets one hold on the screen; the latest request wins. Changes of
 * the window's visibility travel the other way, from the screen through visibility_changed() to
 * the service. A focus decision also switches the password handling and the area to keep clear.
 * Apart from the object, a newly started program can pass its request to a keyboard already
 * running and end.
 */
#include "app/desktop.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QRectF>
#include <QSystemTrayIcon>

#include <cstdio>

#include "platform/qt/desktop/focus_listener.hpp"
#include "platform/qt/desktop/service.hpp"
#include "platform/qt/screen.hpp"
#include "platform/win/win.hpp"
#include "vk/vk.hpp"

namespace app {

std::optional<int> tell_running_keyboard(int argc, char** argv, options::action what) {
    // The bus is reached through Qt's own module, which needs an application object; the
    // keyboard that may start afterwards makes one of its own.
    const QCoreApplication client(argc, argv);
    const QString method = what == options::action::show   ? QStringLiteral("Show")
                           : what == options::action::hide ? QStringLiteral("Hide")
                                                           : QStringLiteral("Toggle");
    QString error;
    switch (win::qt::desktop::call_running(method, error)) {
    case win::qt::desktop::call_outcome::done:
        return 0;
    case win::qt::desktop::call_outcome::none_running:
        // Show and toggle return no status here, so main goes on to start a keyboard; hide has
        // nothing left to do and counts as success.
        if (what != options::action::hide) return std::nullopt;
        std::fputs("quillomar-vk: no keyboard runs, so none is hidden\n", stderr);
        return 0;
    case win::qt::desktop::call_outcome::failed:
        break;
    }
    std::fprintf(stderr, "quillomar-vk: the keyboard that runs cannot be told: %s\n",
                 error.toLocal8Bit().constData());
    return 1;
}

// Programs tell where their fields are on the screen only where they draw on the X server itself,
// not on a Wayland desktop's own.
desktop::desktop(win::qt::screen& screen, const settings& chosen, bool start_shown,
                 const std::function<QIcon()>& icon)
    : screen_(screen), moves_aside_(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    // Showing on text focus brings the tray icon too, even when the tray was not chosen, so a
    // hidden keyboard can be called back by hand.
    const bool hides = chosen.auto_show || chosen.tray;
    // The callback uses service_, set only by the next statement, so it must not run before that.
    screen_.hide_when_asked(vk::dialog_keyboard, chosen.auto_show && !start_shown,
                            [this](bool visible) { visibility_changed(visible); });
    service_ = std::make_unique<win::qt::desktop::service>([this](bool shown) { show(shown); });
    if (chosen.auto_show) {
        std::fputs("quillomar-vk: showing on text focus; the desktop's accessibility is turned on"
                   " for programs started from now on (and may stay on after the keyboard ends)."
                   " Chromium and Electron programs also need --force-renderer-accessibility\n",
                   stderr);
        listener_ = std::make_unique<win::qt::desktop::focus_listener>(
            [this](const win::qt::desktop::decision& decided) { focus_decided(decided); });
    }
    if (hides) make_tray(icon());
}

// Defined here because the unique_ptr members need their complete types, which the header only
// declares.
desktop::~desktop() = default;

void desktop::show(bool shown) {
    screen_.hold_hidden(!shown);
}

void desktop::focus_decided(const win::qt::desktop::decision& decided) {
    // A decision without a focus counts as no password. This comes before show(), so the text is
    // already concealed when the window appears.
    serve_password(decided.focus && decided.focus->password);
    if (decided.focus && decided.focus->extents && moves_aside_) {
        // The bus tells places in the screen's own pixels.
        const win::qt::desktop::box& at = *decided.focus->extents;
        // With a ratio of 2, a box at 101,50 of 301 by 40 becomes 50.5,25 of 150.5 by 20, widened
        // outwards to 50,25 of 151 by 20 so that no edge of the field is cut off.
        const double ratio = qApp->devicePixelRatio();
        screen_.keep_clear_of(
            QRectF(at.x / ratio, at.y / ratio, at.width / ratio, at.height / ratio)
                .toAlignedRect());
    }
    show(decided.shown);
}

// What is typed into a password field is shown as dots, cannot be copied, is neither suggested
// from nor learnt, and is gone once the field has lost the focus.
void desktop::serve_password(bool password) {
    // Without this, each move between ordinary fields would reach clear_command() below and wipe
    // the user's text.
    if (password == password_) return;
    password_ = password;
    const win::HWND keyboard = vk::keyboard();
    if (!keyboard) return;
    screen_.conceal_text(win::GetDlgItem(keyboard, vk::id_textarea), password);
    screen_.hold_disabled(win::GetDlgItem(keyboard, vk::id_copy), password);
    vk::app().row.private_text = password;
    if (!password) vk::clear_command();
}

void desktop::make_tray(const QIcon& icon) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = std::make_unique<QSystemTrayIcon>(icon);
    tray_->setToolTip(QStringLiteral("Quillomar Virtual Keyboard"));
    auto* menu = new QMenu;
    // setContextMenu() does not take ownership, so the menu's life is tied to the icon's here.
    QObject::connect(tray_.get(), &QObject::destroyed, menu, &QObject::deleteLater);
    QAction* toggle = menu->addAction(QStringLiteral("Show"));
    QObject::connect(toggle, &QAction::triggered, [this] { show(screen_.held_hidden()); });
    QObject::connect(menu->addAction(QStringLiteral("Quit")), &QAction::triggered,
                     [this] { screen_.close_window(vk::keyboard()); });
    // The bus or a focus change may have altered the hold since the menu was last open, so the
    // label is set anew each time.
    QObject::connect(menu, &QMenu::aboutToShow, [this, toggle] {
        toggle->setText(screen_.held_hidden() ? QStringLiteral("Show") : QStringLiteral("Hide"));
    });
    tray_->setContextMenu(menu);
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Only a plain click toggles; the click that opens the menu arrives with
                         // another reason.
                         if (reason == QSystemTrayIcon::Trigger) show(screen_.held_hidden());
                     });
    tray_->show();
}

void desktop::visibility_changed(bool visible) {
    service_->set_visible(visible);
}

} // namespace app
