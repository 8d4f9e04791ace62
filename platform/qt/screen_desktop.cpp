// The screen's calls for the keyboard's part in the desktop: a window held hidden until the
// desktop wants it, kept clear of the field being typed into, docked at an edge of its screen,
// and the text and buttons of a window serving a password field.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <array>
#include <cstdint>

#include "platform/qt/conversions.hpp"
#include "platform/qt/placement.hpp"
#include "platform/qt/screen.hpp"
#include "platform/qt/x11.hpp"
#include "platform/win/win.hpp"

namespace win::qt {

void screen::hide_when_asked(int template_id, bool hidden, std::function<void(bool)> visibility) {
    hide_template_ = template_id;
    held_hidden_ = hidden;
    visibility_ = std::move(visibility);
}

bool screen::hides(const window_record& record) const {
    return !record.parent && record.id == hide_template_;
}

bool screen::docks(const window_record& record) const {
    return !record.parent && record.id == dock_template_;
}

bool screen::on_screen(const window_record& record) const {
    return record.visible && !(held_hidden_ && hides(record));
}

void screen::hold_hidden(bool hidden) {
    if (hidden == held_hidden_) return;
    held_hidden_ = hidden;
    for (HWND hwnd : all_windows())
        if (const window_record* record = find_record(hwnd); hides(*record)) shown(*record);
}

void screen::keep_clear_of(std::optional<QRect> field) {
    if (field == clear_of_) return;
    clear_of_ = field;
    for (HWND hwnd : all_windows())
        if (const window_record* record = find_record(hwnd); hides(*record)) moved(*record);
}

void screen::dock(int template_id, dock_edge at) {
    dock_template_ = template_id;
    dock_at_ = at;
}

// A docked window takes its strip of the whole screen (what a strut of its own leaves for
// windows would shrink it at every placing); one kept clear of a field moves above or below the
// field, on the part of the screen windows may take.
QRect screen::placed_for_desktop(const window_record& record, const QRect& placed,
                                 const QSize& layout, const QMargins& margins,
                                 double& scale) const {
    const QScreen* on = QGuiApplication::screenAt(placed.center());
    if (!on) on = QGuiApplication::primaryScreen();
    if (docks(record)) {
        const dock_place strip =
            docked(on->geometry(), layout, dock_at_, smallest_zoom, largest_zoom);
        scale = strip.factor;
        return strip.client;
    }
    if (!hides(record) || !clear_of_) return placed;
    const QRect frame = placed.marginsAdded(margins);
    const std::optional<QPoint> corner = aside(frame, *clear_of_, on->availableGeometry());
    return corner ? placed.translated(*corner - frame.topLeft()) : placed;
}

// The strut is given in the root window's pixels for the strip the window was placed on, and
// taken away while the window is hidden, so that other windows may have the strip back.
void screen::reserve_strip(QWidget* window, bool reserved) {
    xcb_connection_t* c = x11_connection();
    if (!c || !window->windowHandle()) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t partial = atom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = atom(c, "_NET_WM_STRUT");
    if (!reserved) {
        xcb_delete_property(c, id, partial);
        xcb_delete_property(c, id, plain);
        xcb_flush(c);
        return;
    }
    const auto placed = placements_.find(hwnd_of(window).value);
    if (placed == placements_.end()) return;
    const double ratio = window->devicePixelRatioF();
    const QRect& geometry = placed->second.client;
    const QRect strip(QPoint(qRound(geometry.left() * ratio), qRound(geometry.top() * ratio)),
                      QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio)));
    const QRect root = window->screen()->virtualGeometry();
    const std::array<std::uint32_t, 12> values = strut_partial(
        strip, dock_at_, QSize(qRound(root.width() * ratio), qRound(root.height() * ratio)));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, partial, XCB_ATOM_CARDINAL, 32, 12,
                        values.data());
    // Window managers older than the partial strut read the first four values alone.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, plain, XCB_ATOM_CARDINAL, 32, 4,
                        values.data());
    xcb_flush(c);
}

void screen::conceal_text(HWND hwnd, bool concealed) {
    if (concealed)
        concealed_.insert(hwnd.value);
    else
        concealed_.erase(hwnd.value);
    if (const window_record* record = find_record(hwnd)) text_changed(*record);
}

void screen::hold_disabled(HWND hwnd, bool held) {
    const window_record* record = find_record(hwnd);
    if (QWidget* control = widget(hwnd); record && control)
        control->setEnabled(!held && (record->style & WS_DISABLED) == 0);
}

void screen::close_window(HWND hwnd) {
    post_close(hwnd);
    input_given();
}

} // namespace win::qt
