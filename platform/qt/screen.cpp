#include "platform/qt/screen.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <utility>

#include "platform/qt/accessible.hpp"
#include "platform/qt/stacking.hpp"
#include "platform/qt/trace.hpp"
#include "platform/qt/typing.hpp"
#include "platform/qt/widgets.hpp"
#include "platform/qt/x11.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/win/win.hpp"

namespace win::qt {
namespace {

constexpr const char* hwnd_property = "vk_hwnd";

QString to_qt(std::string_view cp1252) {
    const std::string utf8 = rtl::cp1252_to_utf8(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string from_qt(const QString& text, char unknown) {
    const QByteArray utf8 = text.toUtf8();
    return rtl::utf8_to_cp1252({utf8.constData(), static_cast<std::size_t>(utf8.size())}, unknown);
}

bool is_class(const window_record& record, QLatin1StringView name) {
    return QString::fromStdString(record.class_name).compare(name, Qt::CaseInsensitive) == 0;
}

QRect to_qrect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

RECT to_rect(const QRect& r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Gap between a rectangle and a screen, 0 when they meet.
long long distance(const QRect& r, const QRect& screen) {
    const long long dx = std::max({0, screen.left() - r.right(), r.left() - screen.right()});
    const long long dy = std::max({0, screen.top() - r.bottom(), r.top() - screen.bottom()});
    return dx * dx + dy * dy;
}

// The screen a window's frame is on: the one holding most of it, else the nearest (a window
// stored on a monitor that is gone).
const QScreen* screen_of(const QRect& frame) {
    const QScreen* best = QGuiApplication::primaryScreen();
    long long most = 0, nearest = LLONG_MAX;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry().intersected(frame);
        const long long area = static_cast<long long>(shared.width()) * shared.height();
        const long long gap = distance(frame, screen->geometry());
        if (area > most || (most == 0 && gap < nearest)) best = screen;
        most = std::max(most, area);
        nearest = std::min(nearest, gap);
    }
    return best;
}

// Moves `frame` as far as it has to, and no further, to lie wholly in `area` (when it fits).
QRect onto(QRect frame, const QRect& area) {
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

// Returns `r` in a window drawn at `scale`: each edge scaled on its own, so controls that meet
// still meet.
QRect scaled(const QRect& r, double scale) {
    if (scale == 1) return r;
    const auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    return {QPoint(at(r.left()), at(r.top())),
            QPoint(at(r.left() + r.width()) - 1, at(r.top() + r.height()) - 1)};
}

// The factors a window that zooms is drawn at, whatever the user makes of its size.
constexpr double smallest_zoom = 0.5, largest_zoom = 4;

// Returns the largest factor a client area of `client` can be drawn at with its frame `margins`
// wholly in `area`.
double fitting(const QSize& client, const QRect& area, const QMargins& margins) {
    const QSize room = area.size().shrunkBy(margins).expandedTo({1, 1});
    return std::min(double(room.width()) / client.width(), double(room.height()) / client.height());
}

// Returns the factor a layout of client size `layout` is drawn at in a client area of `size`:
// what fills it one way, leaving space the other way.
double zoom_for(const QSize& size, const QSize& layout) {
    const double fill = std::min(double(size.width()) / std::max(1, layout.width()),
                                 double(size.height()) / std::max(1, layout.height()));
    return std::clamp(fill, smallest_zoom, largest_zoom);
}

// The style draws a radio button's circle at one size whatever the font; at `scale` it is
// drawn as large as the rest of its window. A style sheet of its own would keep the button from
// taking its window's font, so that is given with it.
void scale_indicator(QRadioButton* radio, double scale) {
    if (scale == 1) {
        radio->setStyleSheet({});
        radio->setFont({});
        return;
    }
    const int size = static_cast<int>(std::lround(
        QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) * scale));
    radio->setStyleSheet(
        QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px }").arg(size));
    radio->setFont(radio->window()->font());
}

// Dialogs with a modal frame are marked as dialogs to the window manager; only a sizing frame
// lets the user size a window.
Qt::WindowFlags window_flags(const window_record& record) {
    const DWORD style = record.style;
    Qt::WindowFlags flags = (style & DS_MODALFRAME) ? Qt::Dialog : Qt::Window;
    if ((style & WS_CAPTION) != WS_CAPTION) return flags | Qt::FramelessWindowHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// The dialog font's size, at the window's scale; its face is the desktop's, as the old one is
// not there.
QFont dialog_font(const window_record& record, double scale = 1) {
    QFont font = QApplication::font();
    const int pixels =
        record.font_points > 0 ? (record.font_points * 4 + 2) / 3 : QFontInfo(font).pixelSize();
    font.setPixelSize(std::max(1, static_cast<int>(pixels * scale)));
    return font;
}

// A window the window manager gives a close box.
bool has_close_box(const window_record& record) {
    return (record.style & WS_CAPTION) == WS_CAPTION && (record.style & WS_SYSMENU);
}

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    const auto reply = owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window named by `window`'s property `name`, or none.
xcb_window_t window_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    const auto reply = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A window manager owns its screen's manager selection, or names on the root window a window
// of its own that names itself; one that went away leaves neither behind.
bool window_manager_running() {
    xcb_connection_t* c = x11_connection();
    if (!c) return false;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    int number = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots), ++number) {
        const std::string selection = "WM_S" + std::to_string(number);
        const auto owner = owned(xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, atom(c, selection)), nullptr));
        if (owner && owner->owner != XCB_WINDOW_NONE) return true;
        const xcb_window_t own = window_property(c, roots.data->root, check);
        if (own != XCB_WINDOW_NONE && window_property(c, own, check) == own) return true;
    }
    return false;
}

// Without a window manager no window has a close box; Alt+F4 then gives its command, as the
// system menu's Close did. A window manager that binds the key takes it before any window sees
// it, and under one that does not, the key keeps whatever meaning it has there.
class close_key final : public QObject {
  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(target);
        if (key->key() != Qt::Key_F4 || key->modifiers() != Qt::AltModifier || !widget ||
            window_manager_running())
            return false;
        widget->window()->close();
        return true;
    }
};

int answer_when_dismissed(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

int answer_of(QMessageBox::StandardButton button, UINT style) {
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return answer_when_dismissed(style);
    }
}

QMessageBox::StandardButtons buttons_of(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

constexpr std::uint8_t box_critical[] = {
#include "embedded/box_critical.png.inc"
};
constexpr std::uint8_t box_question[] = {
#include "embedded/box_question.png.inc"
};
constexpr std::uint8_t box_warning[] = {
#include "embedded/box_warning.png.inc"
};
constexpr std::uint8_t box_information[] = {
#include "embedded/box_information.png.inc"
};

// A message box's icon: its large picture (empty for none) and what it means.
struct box_icon {
    std::span<const std::uint8_t> picture;
    const char* meaning = "";
};

box_icon icon_of(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return {box_critical, "Error"};
    case MB_ICONQUESTION:
        return {box_question, "Question"};
    case MB_ICONEXCLAMATION:
        return {box_warning, "Warning"};
    case MB_ICONASTERISK:
        return {box_information, "Information"};
    default:
        return {};
    }
}

// Gives `box` its icon, drawn from its large picture at the size the style asks for, in the
// box's screen pixels, and named by what it means.
void show_icon(QMessageBox& box, UINT style) {
    const box_icon icon = icon_of(style);
    if (icon.picture.empty()) return;
    const qreal ratio = box.devicePixelRatioF();
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    QPixmap picture =
        picture_of(icon.picture.data(), icon.picture.size(), "PNG")
            .scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    box.setIconPixmap(picture);
    set_picture_meaning(box, QString::fromLatin1(icon.meaning));
}

HWND hwnd_of(const QWidget* widget) {
    return HWND{widget ? widget->property(hwnd_property).toUInt() : 0u};
}

// A picture button is named after what its picture shows; its own text is not shown.
void show_bitmap(bitmap_button* button, const window_record& record) {
    const bitmap_resource* bitmap = FindBitmap(record.instance, record.bitmap_id);
    if (!bitmap) return;
    button->set_picture(picture_of(bitmap->bmp.data(), bitmap->bmp.size(), "BMP"),
                        bitmap->detail.empty()
                            ? QPixmap()
                            : picture_of(bitmap->detail.data(), bitmap->detail.size(), "PNG"));
    if (!bitmap->description.empty()) button->setAccessibleName(to_qt(bitmap->description));
}

// The text of the static text made right before `control`, which labels it; empty when the
// control made before it is no static text.
QString label_of(const QWidget* control) {
    const QObjectList& siblings = control->parentWidget()->children();
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (*it == control || !(*it)->isWidgetType()) continue;
        const auto* label = qobject_cast<const QLabel*>(*it);
        return label ? label->text() : QString();
    }
    return {};
}

} // namespace

QPixmap picture_of(const std::uint8_t* data, std::size_t size, const char* format) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

screen::screen() : close_key_(std::make_unique<close_key>()) {
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(close_key_.get());
    install_accessibility();
    install_driver(this);
}

screen::~screen() {
    install_driver(nullptr);
    for (auto& [hwnd, widget] : widgets_) delete widget.data();
}

void screen::use_access(const access::settings& chosen, access::program_shape shape) {
    access_ =
        std::make_unique<access::methods>(chosen, std::move(shape), [this](const QWidget* window) {
            return scale_of(hwnd_of(window));
        });
}

QWidget* screen::widget(HWND hwnd) const {
    const auto found = widgets_.find(hwnd.value);
    return found == widgets_.end() ? nullptr : found->second.data();
}

void screen::quit() {
    quitting_ = true;
    if (open_box_) open_box_->reject();
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) loop->wakeUp();
}

QWidget* screen::make_top_level(const window_record& record) {
    auto* window = new dialog_window;
    const HWND hwnd = record.hwnd;
    window->setWindowFlags(window_flags(record));
    stack_as_wished(window, record);
    window->setFont(dialog_font(record));
    if (is_class(record, QLatin1StringView("BorDlg_Gray"))) {
        QPalette grey = window->palette();
        grey.setColor(QPalette::Window, QColor(192, 192, 192));
        window->setPalette(grey);
        window->setAutoFillBackground(true);
    }
    window->on_close = [this, hwnd] {
        post_close(hwnd);
        input_given();
    };
    window->on_key = [this, hwnd, window](int key) {
        const HWND focus = hwnd_of(window->focusWidget());
        post_key(focus ? focus : hwnd, key == Qt::Key_Escape ? VK_ESCAPE : VK_RETURN);
        input_given();
    };
    window->on_geometry = [this, hwnd] { settle(hwnd); };
    if (zooms(record)) {
        // Maximised, a window that zooms shows its keys as large as the screen allows.
        window->setWindowFlag(Qt::WindowMaximizeButtonHint);
        if (starting_zoom_) zoom_ = std::clamp(starting_zoom_(), smallest_zoom, largest_zoom);
    }
    if (access_) access_->adopt(window, record.id, has_close_box(record), window->on_close);
    return window;
}

// The focus and stacking asked for windows of a template are flags of the window (the "above"
// state that a window manager honours).
void screen::stack_as_wished(QWidget* window, const window_record& record) {
    if (record.id == no_focus_template_) {
        window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    if (record.id == on_top_template_) window->setWindowFlag(Qt::WindowStaysOnTopHint);
}

// Where no window manager runs, the window is kept on top by the program itself.
void screen::keep_stacked(QWidget* window, const window_record& record) {
    if (record.id != on_top_template_ || window_manager_running()) return;
    xcb_connection_t* c = x11_connection();
    if (!c) return;
    if (!stay_on_top_) stay_on_top_ = std::make_unique<stay_on_top>(c);
    stay_on_top_->keep(window);
}

QWidget* screen::make_control(const window_record& record, QWidget* parent) {
    const HWND hwnd = record.hwnd;
    const auto clicked = [this, hwnd] {
        // The moment a click is the program's, for what comes of it, such as a key typed.
        trace("input", "click");
        post_click(hwnd);
        input_given();
    };
    if (is_class(record, QLatin1StringView("BUTTON")) &&
        (record.style & 0x0F) == BS_AUTORADIOBUTTON) {
        auto* radio = new QRadioButton(parent);
        // The window system owns the check, so Qt must not uncheck the others. Qt tells
        // assistive technology that a button is a radio button only while it is
        // auto-exclusive; a group of its own that is not exclusive keeps Qt from acting on that.
        radio->setAutoExclusive(true);
        auto* alone = new QButtonGroup(radio);
        alone->setExclusive(false);
        alone->addButton(radio);
        // Qt's own toggle is undone until the window system says so.
        QObject::connect(radio, &QAbstractButton::clicked, radio, [radio, hwnd, clicked] {
            const window_record* now = find_record(hwnd);
            radio->setChecked(now && now->check == BST_CHECKED);
            clicked();
        });
        return radio;
    }
    if (is_class(record, QLatin1StringView("BUTTON"))) {
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        QObject::connect(button, &QAbstractButton::clicked, button, clicked);
        return button;
    }
    if (is_class(record, QLatin1StringView("BorBtn"))) {
        auto* button = new bitmap_button(parent);
        show_bitmap(button, record);
        QObject::connect(button, &QAbstractButton::clicked, button, clicked);
        return button;
    }
    if (is_class(record, QLatin1StringView("BorStatic"))) {
        auto* view = new text_view(parent);
        if (!(record.style & WS_BORDER)) view->setFrameStyle(QFrame::NoFrame);
        return view;
    }
    if (is_class(record, QLatin1StringView("STATIC"))) {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (record.style & WS_BORDER) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setMargin(2);
            label->setBackgroundRole(QPalette::Base);
            label->setAutoFillBackground(true);
        }
        return label;
    }
    if (is_class(record, QLatin1StringView("EDIT"))) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((record.style & WS_BORDER) != 0);
        edit->setAccessibleName(label_of(edit));
        return edit;
    }
    if (is_class(record, QLatin1StringView("LISTBOX"))) {
        auto* list = new QListWidget(parent);
        list->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
        return list;
    }
    return new QWidget(parent);
}

void screen::created(const window_record& record) {
    QWidget* parent = record.parent ? widget(record.parent) : nullptr;
    if (record.parent && !parent) return;
    QWidget* made = parent ? make_control(record, parent) : make_top_level(record);
    made->setProperty(hwnd_property, record.hwnd.value);
    made->setProperty("vk_id", record.id);
    made->setEnabled((record.style & WS_DISABLED) == 0);
    widgets_[record.hwnd.value] = made;
    text_changed(record);
    list_changed(record);
    check_changed(record);
    if (!record.name.empty()) name_changed(record);
    if (access_) access_->fill(made);
    moved(record);
    shown(record);
    if (parent) order_tabs_by_place(parent);
}

void screen::destroyed(HWND hwnd) {
    const auto found = widgets_.find(hwnd.value);
    if (found == widgets_.end()) return;
    delete found->second.data();
    widgets_.erase(found);
    placements_.erase(hwnd.value);
}

void screen::shown(const window_record& record) {
    QWidget* shown = widget(record.hwnd);
    if (!shown) return;
    shown->setVisible(record.visible);
    if (record.visible && shown->isWindow()) {
        shown->raise();
        if (!shown->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) shown->activateWindow();
        keep_stacked(shown, record);
    }
}

void screen::moved(const window_record& record) {
    QWidget* moved = widget(record.hwnd);
    if (auto* window = dynamic_cast<dialog_window*>(moved))
        place_top_level(window, record);
    else if (moved)
        moved->setGeometry(scaled(to_qrect(record.rect), scale_of(record.parent)));
}

int screen::band_height(const window_record& record) const {
    return access_ ? access_->band_height(has_close_box(record)) : 0;
}

double screen::scale_of(HWND top_level) const {
    const auto found = placements_.find(top_level.value);
    return found == placements_.end() ? 1 : found->second.drawn;
}

// Qt places and sizes the client area; the record holds the frame, or the client area of a
// dialog laid out from its template. The frame a window manager adds is worked out again
// whenever its margins become known or change, unless the user has sized it since. The
// client's own place is what is asked for (X11's static gravity): a frame whose size is not known
// yet cannot shift the window then. A window larger than its screen is drawn scaled down to fit,
// and one partly off its screen is moved onto it; the record keeps the program's numbers. A window
// that zooms is drawn at the user's factor, or as large as fits when that does not.
void screen::place_top_level(dialog_window* window, const window_record& record) {
    const QMargins margins = frame_margins(window);
    const QRect given = to_qrect(record.rect);
    const QPoint corner = record.rect_is_client
                              ? given.topLeft() - QPoint(margins.left(), margins.top())
                              : given.topLeft();
    // The access band lies below the client area the record holds.
    const QSize client =
        (record.rect_is_client ? given.size() : given.size().shrunkBy(margins)).expandedTo({1, 1}) +
        QSize(0, band_height(record));
    const QRect area = screen_of(QRect(corner, client.grownBy(margins)))->availableGeometry();
    const double zoom = zooms(record) ? zoom_ : 1.0;
    const double scale = std::min(zoom, fitting(client, area, margins));
    const QSize shown(std::max(1, int(client.width() * scale)),
                      std::max(1, int(client.height() * scale)));
    const QRect placed = onto(QRect(corner, shown.grownBy(margins)), area).marginsRemoved(margins);

    const double scale_before = scale_of(record.hwnd);
    placements_[record.hwnd.value] = {placed, margins, scale, client, zoom, scale, false};
    if (scale != scale_before) rescale(window, record);
    if (!(record.style & WS_THICKFRAME) && window->size() != placed.size())
        window->setFixedSize(placed.size());
    if (window->geometry() != placed) window->setGeometry(placed);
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

// A window that zooms, sized by the user, is drawn at the factor its new size gives, as far as
// its screen holds (the factor kept is the user's all the same); back at the size it was
// placed at, as it was placed. Its client area stays as the user made it, and
// what the factor leaves over is space.
void screen::follow_size(dialog_window* window, const window_record& record) {
    placement& placed = placements_.at(record.hwnd.value);
    const bool as_placed = window->size() == placed.client.size();
    zoom_ = as_placed ? placed.zoom : zoom_for(window->size(), placed.layout);
    const QRect frame = window->geometry().marginsAdded(placed.margins);
    const double drawn =
        as_placed ? placed.scale
                  : std::min(zoom_, fitting(placed.layout, screen_of(frame)->availableGeometry(),
                                            placed.margins));
    if (drawn == placed.drawn) return;
    placed.drawn = drawn;
    rescale(window, record);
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

void screen::settle(HWND hwnd) {
    auto* window = dynamic_cast<dialog_window*>(widget(hwnd));
    const window_record* record = find_record(hwnd);
    const auto placed = placements_.find(hwnd.value);
    if (!window || !record || placed == placements_.end()) return;
    placement& p = placed->second;
    const bool as_placed = window->size() == p.client.size();
    // Until the window stands as placed, the sizes it passes through are the program's own
    // asking; after that a size is the user's, and a frame that changes with it (as on
    // maximising) does not undo it.
    if (frame_margins(window) != p.margins && (!p.settled || as_placed))
        place_top_level(window, *record);
    else if (!p.settled)
        p.settled = as_placed && window->testAttribute(Qt::WA_Mapped);
    else if (zooms(*record))
        follow_size(window, *record);
}

base_units screen::dialog_base_units(const window_record& dialog) {
    const QFontMetrics metrics(dialog_font(dialog));
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int screen::static_text_width(const window_record& dialog, std::string_view text) {
    return QFontMetrics(dialog_font(dialog)).horizontalAdvance(without_mnemonics(to_qt(text)));
}

int screen::caption_width(std::string_view caption) {
    return QFontMetrics(QApplication::font()).horizontalAdvance(to_qt(caption));
}

void screen::text_changed(const window_record& record) {
    QWidget* target = widget(record.hwnd);
    const QString text = to_qt(record.text);
    if (auto* window = dynamic_cast<dialog_window*>(target))
        window->setWindowTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* view = dynamic_cast<text_view*>(target))
        view->set_text(text); // the typed text as it is, "&" included
    else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        // The caret starts in front of a given text, so what the user types goes before a
        // given extension.
        if (edit->text() != text) edit->setText(text);
        edit->setCursorPosition(0);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(without_mnemonics(text));
    } else if (auto* list = qobject_cast<QListWidget*>(target)) {
        // A list box does not show its text, but is named by it, or else by its label.
        list->setAccessibleName(text.isEmpty() ? label_of(list) : text);
    }
}

void screen::mark_changed(const window_record& record) {
    if (QWidget* target = widget(record.hwnd)) set_marked(target, record.marked);
}

void screen::check_changed(const window_record& record) {
    QWidget* target = widget(record.hwnd);
    if (auto* radio = qobject_cast<QRadioButton*>(target)) {
        const QSignalBlocker quiet(radio);
        radio->setChecked(record.check == BST_CHECKED);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        // A push button the program holds (a latched key) looks as before: its caption says
        // so to the eye.
        set_held(button, record.check == BST_CHECKED);
    }
}

void screen::name_changed(const window_record& record) {
    if (QWidget* target = widget(record.hwnd)) target->setAccessibleName(to_qt(record.name));
}

void screen::list_changed(const window_record& record) {
    auto* list = qobject_cast<QListWidget*>(widget(record.hwnd));
    if (!list) return;
    const QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& item : record.items) list->addItem(to_qt(item));
    if (record.selection >= 0 && record.selection < list->count())
        list->setCurrentRow(record.selection);
}

void screen::refresh(window_record& record) {
    QWidget* target = widget(record.hwnd);
    if (auto* window = dynamic_cast<dialog_window*>(target)) {
        // Until the window is on screen its frame is only what was asked for; and while it
        // stands as placed, the record's numbers stand too, even where it had to be moved onto
        // its screen or drawn scaled.
        const auto placed = placements_.find(record.hwnd.value);
        if (!window->isVisible() || !window->testAttribute(Qt::WA_Mapped) ||
            placed == placements_.end() || window->geometry() == placed->second.client)
            return;
        const QMargins margins = frame_margins(window);
        const QSize client = (QSizeF(window->size()) / placed->second.drawn).toSize() -
                             QSize(0, band_height(record));
        record.rect =
            to_rect(QRect(window->geometry().topLeft() - QPoint(margins.left(), margins.top()),
                          client.grownBy(margins)));
        record.rect_is_client = false;
    } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        // What the user typed is taken as given or refused, never silently changed.
        record.text = from_qt(edit->text(), rtl::cp1252_substitute);
    } else if (auto* list = qobject_cast<QListWidget*>(target)) {
        const QList<QListWidgetItem*> picked = list->selectedItems();
        record.selection = picked.isEmpty() ? -1 : list->row(picked.front());
    }
}

void screen::repaint(HWND hwnd) {
    // Showing a window takes a round trip to the display server before it can be painted.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (QWidget* target = widget(hwnd)) {
        target->window()->repaint();
        return;
    }
    for (auto& [handle, shown] : widgets_)
        if (shown && shown->isWindow() && shown->isVisible()) shown->repaint();
}

int screen::message_box(HWND owner, std::string_view text, std::string_view caption, UINT style) {
    if (quitting_) return answer_when_dismissed(style);
    QWidget* parent = widget(owner);
    QMessageBox box(QMessageBox::NoIcon, to_qt(caption), to_qt(text), buttons_of(style),
                    parent ? parent->window() : nullptr);
    box.setTextFormat(Qt::PlainText);
    show_icon(box, style);
    if (access_) access_->adopt(box);
    open_box_ = &box;
    box.exec();
    if (quitting_) return answer_when_dismissed(style);
    return answer_of(box.standardButton(box.clickedButton()), style);
}

void screen::clipboard_text(std::string_view text) {
    QGuiApplication::clipboard()->setText(to_qt(text), QClipboard::Clipboard);
}

void screen::play_sound(std::string_view, const std::string& path, UINT) {
    sound_.play(path);
}

void screen::type_into_programs(typing_memory memory) {
    typist_ = std::make_unique<typist>(std::move(memory));
}

bool screen::send_input(const KEYBDINPUT& key) {
    return typist_ && typist_->send(key);
}

bool screen::wait_for_input() {
    const std::uint64_t before = inputs_;
    while (inputs_ == before && !quitting_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !quitting_;
}

} // namespace win::qt
