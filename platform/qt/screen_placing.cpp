// The screen's placing of its top-level windows: where a window goes on its screen, how much
// taller its rows are drawn for pointer users, the space above its layout, its frame, and the
// factor it is drawn at for its size.
#include <QApplication>
#include <QFontMetrics>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/qt/conversions.hpp"
#include "platform/qt/placement.hpp"
#include "platform/qt/screen.hpp"
#include "platform/qt/widgets.hpp"
#include "platform/qt/window_classes.hpp"
#include "platform/qt/x11.hpp"
#include "platform/win/win.hpp"

namespace win::qt {
namespace {

// The screen a window's frame is on (see placement.hpp); the primary one when there is none.
const QScreen* screen_of(const QRect& frame) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QRect> areas;
    for (const QScreen* screen : screens) areas.push_back(screen->geometry());
    const int found = win::qt::screen_of(frame, areas);
    return found < 0 ? QGuiApplication::primaryScreen() : screens[found];
}

} // namespace

std::vector<stretch> screen::stretches_of(const window_record& top_level) const {
    const int least = access_ ? access_->least_button_height(top_level.id) : 0;
    if (least == 0) return {};
    std::vector<QRect> buttons;
    for (HWND hwnd : all_windows())
        if (const window_record* control = find_record(hwnd);
            control && control->parent == top_level.hwnd &&
            is_class(*control, QLatin1StringView("BUTTON")))
            buttons.push_back(to_qrect(control->rect));
    return stretches_for(buttons, least);
}

const std::vector<stretch>& screen::stretches(HWND top_level) const {
    static const std::vector<stretch> none;
    const auto found = stretches_.find(top_level.value);
    return found == stretches_.end() ? none : found->second;
}

int screen::taller_by(const window_record& top_level) const {
    return stretched_height(stretches(top_level.hwnd));
}

// Takes the rows drawn taller anew; when they changed, places the window again, grown or shrunk
// by as much, and every control in it, and returns true.
bool screen::restretch(const window_record& top_level) {
    std::vector<stretch> now = stretches_of(top_level);
    if (now == stretches(top_level.hwnd)) return false;
    stretches_[top_level.hwnd.value] = std::move(now);
    if (auto* window = dynamic_cast<dialog_window*>(widget(top_level.hwnd)))
        place_top_level(window, top_level);
    for (HWND hwnd : all_windows())
        if (const window_record* control = find_record(hwnd);
            control && control->parent == top_level.hwnd)
            moved(*control);
    return true;
}

int screen::space_above(HWND top_level) {
    const window_record* record = find_record(top_level);
    return record ? record->space_above : 0;
}

int screen::drawn_space_above(const window_record& record, double scale) {
    return static_cast<int>(std::lround(record.space_above * scale));
}

int screen::band_height(const window_record& record) const {
    return access_ ? access_->band_height(has_close_box(record)) : 0;
}

double screen::scale_of(HWND top_level) const {
    const auto found = placements_.find(top_level.value);
    return found == placements_.end() ? 1 : found->second.drawn;
}

namespace {

// Returns how far right and down of its client area's corner the controls of `top_level` reach,
// in the pixels of the records.
QSize controls_reach(HWND top_level) {
    QSize reach(0, 0);
    for (HWND hwnd : all_windows()) {
        const window_record* control = find_record(hwnd);
        if (!control || control->parent != top_level) continue;
        const QRect r = to_qrect(control->rect);
        if (r.width() > 0 && r.height() > 0)
            reach = reach.expandedTo({r.x() + r.width(), r.y() + r.height()});
    }
    return reach;
}

} // namespace

// Qt places and sizes the client area; the record holds the frame, or the client area of a
// dialog laid out from its template. The frame a window manager adds is worked out again
// whenever its margins become known or change, unless the user has sized it since. The
// client's own place is what is asked for (X11's static gravity): a frame whose size is not known
// yet cannot shift the window then. A window larger than its screen is first cut to it, as far as
// its controls allow, then drawn scaled down to fit, and one partly off its screen is moved onto
// it; the record keeps the program's numbers. A window that zooms is drawn at the user's factor,
// or as large as fits when that does not.
void screen::place_top_level(dialog_window* window, const window_record& record) {
    const QMargins margins = frame_margins(window);
    const QRect given = to_qrect(record.rect);
    // Space asked for above the client area the record holds lies outside it, and so does the
    // access band below; drawn at a scale, it takes that many more or fewer screen pixels.
    const QPoint layout_corner = record.rect_is_client
                                     ? given.topLeft() - QPoint(margins.left(), margins.top())
                                     : given.topLeft();
    const auto corner_at = [&](double scale) {
        return layout_corner - QPoint(0, drawn_space_above(record, scale));
    };
    const QPoint corner = corner_at(1);
    const QSize client =
        (record.rect_is_client ? given.size() : given.size().shrunkBy(margins)).expandedTo({1, 1}) +
        QSize(0, band_height(record) + record.space_above + taller_by(record));
    const QRect area = screen_of(QRect(corner, client.grownBy(margins)))->availableGeometry();
    const double zoom = zooms(record) ? zoom_ : 1.0;
    // The space above and the band below hold no control of the record.
    const QSize holding = controls_reach(record.hwnd) +
                          QSize(0, band_height(record) + record.space_above + taller_by(record));
    const QSize kept = clamped(client, holding, area, margins);
    double scale = fit(corner, kept, margins, area, zoom).scale;
    QRect placed = fit(corner_at(scale), kept, margins, area, zoom).client;
    placed = placed_for_desktop(record, placed, kept, margins, scale);

    const double scale_before = scale_of(record.hwnd);
    placements_[record.hwnd.value] = {placed, margins, scale, kept, zoom, scale, false, client};
    if (scale != scale_before) rescale(window, record);
    if (!(record.style & WS_THICKFRAME) && window->size() != placed.size())
        window->setFixedSize(placed.size());
    if (window->geometry() != placed) window->setGeometry(placed);
    // The strip may change with the frame once that is known, or with the screen.
    if (docks(record) && window->isVisible()) reserve_strip(window, true);
}

// A window cut to its screen before its controls were made (the keyboard's is placed first) is
// placed again to hold one that reaches beyond it, as far as its own size allows.
void screen::make_room_for(const window_record& control) {
    const auto found = placements_.find(control.parent.value);
    const window_record* parent = find_record(control.parent);
    auto* window = dynamic_cast<dialog_window*>(widget(control.parent));
    const QRect r = stretched(to_qrect(control.rect), stretches(control.parent));
    if (found == placements_.end() || !parent || !window || r.width() <= 0 || r.height() <= 0)
        return;
    const placement& p = found->second;
    // The controls lie below the space above, and above the band.
    const QSize room = p.layout - QSize(0, band_height(*parent) + parent->space_above);
    if ((p.layout.width() < p.asked.width() && r.x() + r.width() > room.width()) ||
        (p.layout.height() < p.asked.height() && r.y() + r.height() > room.height()))
        place_top_level(window, *parent);
}

// Draws the window's font and controls at its scale.
void screen::rescale(dialog_window* window, const window_record& record) {
    const double scale = scale_of(record.hwnd);
    window->setFont(dialog_font(record, scale));
    for (HWND hwnd : all_windows())
        if (const window_record* control = find_record(hwnd); control->parent == record.hwnd)
            moved(*control);
    for (auto* radio : window->findChildren<QRadioButton*>()) scale_indicator(radio, scale);
}

void screen::zoom_with_size(int template_id, std::function<double()> starting_factor) {
    zoom_template_ = template_id;
    starting_zoom_ = std::move(starting_factor);
}

bool screen::zooms(const window_record& record) const {
    return !record.parent && record.id == zoom_template_;
}

// The factor a window is drawn at for the size it has now: as placed at the size it was
// placed at. A window that zooms, sized by the user, is drawn at the factor its new size gives,
// as far as its screen holds (the factor kept is the user's all the same); its client area stays
// as the user made it, and what the factor leaves over is space. A window that a window manager
// never let stand as placed, having given it less room than its layout takes (a tiling one
// does), is drawn to fit that room, as on a small screen.
double screen::factor_for_size(const dialog_window* window, const window_record& record) {
    const placement& placed = placements_.at(record.hwnd.value);
    if (window->size() == placed.client.size()) return placed.scale;
    if (!placed.settled)
        return std::min(placed.scale,
                        fitting(placed.layout, QRect(QPoint(), window->size()), QMargins()));
    if (!zooms(record)) return placed.drawn;
    zoom_ = zoom_for(window->size(), placed.layout);
    const QRect frame = window->geometry().marginsAdded(placed.margins);
    return std::min(zoom_,
                    fitting(placed.layout, screen_of(frame)->availableGeometry(), placed.margins));
}

// A window's frame is known once it is on screen. Before that, the frame of an earlier window
// of the same kind is the best guess, so only the first window of a run moves into its place.
QMargins screen::frame_margins(const dialog_window* window) {
    const int kind = static_cast<int>(window->windowFlags());
    const QWindow* handle = window->windowHandle();
    if (handle && handle->isExposed()) return known_margins_[kind] = handle->frameMargins();
    const auto known = known_margins_.find(kind);
    return known == known_margins_.end() ? QMargins() : known->second;
}

// Before a window of the kind has been on screen, the frame of another kind is the best guess;
// before any window has, a frame a little larger than most window managers draw (a title bar
// for the application font, thin borders) where a window manager runs, and none where none
// does. Growing a window by a frame too large only leaves it room to spare.
RECT screen::frame_margins(DWORD style) {
    window_record record;
    record.style = style;
    const auto known = known_margins_.find(static_cast<int>(window_flags(record)));
    QMargins m;
    if (known != known_margins_.end())
        m = known->second;
    else if (!known_margins_.empty())
        m = known_margins_.begin()->second;
    else if (window_manager_running())
        m = QMargins(8, QFontMetrics(QApplication::font()).height() + 16, 8, 8);
    return {m.left(), m.top(), m.right(), m.bottom()};
}

} // namespace win::qt
