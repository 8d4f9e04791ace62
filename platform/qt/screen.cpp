#include "platform/qt/screen.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/qt/access/controls.hpp"
#include "platform/qt/accessible.hpp"
#include "platform/qt/conversions.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/placement.hpp"
#include "platform/qt/stacking.hpp"
#include "platform/qt/trace.hpp"
#include "platform/qt/typing/typist.hpp"
#include "platform/qt/widgets.hpp"
#include "platform/qt/window_classes.hpp"
#include "platform/qt/x11.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/win/win.hpp"

namespace win::qt {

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
    dialog_window* window = make_dialog_window(record);
    const HWND hwnd = record.hwnd;
    // Qt keeps a title and its buttons over the frameless hint: a docked window has none.
    if (docks(record))
        window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) |
                               Qt::FramelessWindowHint);
    stack_as_wished(window, record);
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
    QWidget* made = win::qt::make_control(record, parent, [this, hwnd] {
        // The moment a click is the program's, for what comes of it, such as a key typed.
        trace("input", "click");
        post_click(hwnd);
        input_given();
    });
    auto* button = qobject_cast<QAbstractButton*>(made);
    if (button && (record.style & BS_AUTOREPEAT)) {
        // The desktop's repeat is read once, when the first key that repeats is made.
        if (repeat_delay_ms_ == 0) {
            const key_repeat desktop = desktop_key_repeat();
            repeat_delay_ms_ = desktop.delay_ms;
            repeat_interval_ms_ = desktop.interval_ms;
        }
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(repeat_delay_ms_);
        button->setAutoRepeatInterval(repeat_interval_ms_);
    }
    if (button && (record.style & BS_NOREPEAT))
        button->setProperty(access::no_repeat_property, true);
    return made;
}

namespace {

constexpr char tabs_pending[] = "vk-tabs-pending";

// Puts the tabs of `window` in order once for all the controls made one after the other (a
// keyboard's keys), before the program next waits for input: ordering after each would cost the
// square of their number.
void order_tabs_soon(QWidget* window) {
    if (window->property(tabs_pending).toBool()) return;
    window->setProperty(tabs_pending, true);
    QMetaObject::invokeMethod(
        window,
        [window] {
            window->setProperty(tabs_pending, false);
            order_tabs_by_place(window);
        },
        Qt::QueuedConnection);
}

} // namespace

void screen::created(const window_record& record) {
    QWidget* parent = record.parent ? widget(record.parent) : nullptr;
    if (record.parent && !parent) return;
    QWidget* made = parent ? make_control(record, parent) : make_top_level(record);
    made->setProperty(hwnd_property, record.hwnd.value);
    made->setProperty(id_property, record.id);
    made->setEnabled((record.style & WS_DISABLED) == 0);
    widgets_[record.hwnd.value] = made;
    text_changed(record);
    list_changed(record);
    check_changed(record);
    if (!record.name.empty() || !record.description.empty() || !record.group.empty())
        name_changed(record);
    if (access_) access_->fill(made);
    moved(record);
    shown(record);
    if (parent) order_tabs_soon(parent);
}

void screen::destroyed(HWND hwnd) {
    const auto found = widgets_.find(hwnd.value);
    if (found == widgets_.end()) return;
    delete found->second.data();
    widgets_.erase(found);
    placements_.erase(hwnd.value);
    stretches_.erase(hwnd.value);
}

void screen::shown(const window_record& record) {
    QWidget* shown = widget(record.hwnd);
    if (!shown) return;
    const bool visible = on_screen(record);
    if (docks(record) && !visible) reserve_strip(shown, false);
    // A tiling window manager would give the window a tile of its choosing.
    if (visible && shown->isWindow() && !shown->isVisible()) ask_to_float(shown);
    shown->setVisible(visible);
    if (visible && shown->isWindow()) {
        shown->raise();
        if (!shown->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) shown->activateWindow();
        keep_stacked(shown, record);
        if (docks(record)) reserve_strip(shown, true);
    }
    if (hides(record) && visible != was_on_screen_) {
        was_on_screen_ = visible;
        if (visibility_) visibility_(visible);
    }
}

void screen::moved(const window_record& record) {
    QWidget* moved = widget(record.hwnd);
    if (auto* window = dynamic_cast<dialog_window*>(moved))
        place_top_level(window, record);
    else if (moved) {
        // A button made or moved may change the rows drawn taller, and so every control.
        if (const window_record* parent = find_record(record.parent); parent && restretch(*parent))
            return;
        moved->setGeometry(at_scale(stretched(to_qrect(record.rect), stretches(record.parent))
                                        .translated(0, space_above(record.parent)),
                                    scale_of(record.parent)));
        make_room_for(record);
    }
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
    if (frame_margins(window) != p.margins && (!p.settled || as_placed)) {
        place_top_level(window, *record);
        return;
    }
    if (!p.settled) p.settled = as_placed && window->testAttribute(Qt::WA_Mapped);
    if (as_placed && zooms(*record)) zoom_ = p.zoom;
    // A window manager that gives the window less room than its layout takes never lets it
    // stand as placed.
    if (!window->testAttribute(Qt::WA_Mapped)) return;
    const double drawn = factor_for_size(window, *record);
    if (drawn == p.drawn) return;
    p.drawn = drawn;
    rescale(window, *record);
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

namespace {

// Returns the size in pixels that `font` asks for, without loading it; 0 where it cannot be told.
double pixels_of(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize();
    const QScreen* shown_on = QGuiApplication::primaryScreen();
    if (!shown_on || font.pointSizeF() <= 0) return 0;
    return font.pointSizeF() * shown_on->logicalDotsPerInchY() / 72;
}

} // namespace

// A window manager draws the title in a font of its own, which no program can ask for; the
// application's font is taken to be near it. The caption is measured in the dialog's font,
// loaded already, and made to that size: measuring in a font of another size would load a font
// engine of its own before the first window is shown.
int screen::caption_width(const window_record& dialog, std::string_view caption) {
    const QFont font = dialog_font(dialog);
    const int width = QFontMetrics(font).horizontalAdvance(to_qt(caption));
    const double title = pixels_of(QApplication::font()), own = pixels_of(font);
    return title > 0 && own > 0 ? static_cast<int>(std::ceil(width * title / own)) : width;
}

void screen::text_changed(const window_record& record) {
    QWidget* target = widget(record.hwnd);
    const QString text = to_qt(record.text);
    if (auto* window = dynamic_cast<dialog_window*>(target))
        window->setWindowTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* view = dynamic_cast<text_view*>(target))
        // The typed text as it is, "&" included; one dot for each character of a concealed one.
        view->set_text(concealed_.contains(record.hwnd.value) ? QString(text.size(), u'\u2022')
                                                              : text);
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
        // A push button the program holds (Caps Lock, an armed Shift) looks as before: its
        // caption says so to the eye. A modifier's latch or lock is drawn on it.
        const bool latched = record.check == BST_LATCHED, locked = record.check == BST_LOCKED;
        set_held(button, record.check == BST_CHECKED ? holding::held
                         : latched                   ? holding::latched
                         : locked                    ? holding::locked
                                                     : holding::none);
        set_modifier_mark(button, latched, locked);
    }
}

void screen::name_changed(const window_record& record) {
    QWidget* target = widget(record.hwnd);
    if (!target) return;
    target->setAccessibleName(to_qt(record.name));
    target->setAccessibleDescription(to_qt(record.description));
    set_group(target, to_qt(record.group));
}

void screen::enabled_changed(const window_record& record) {
    if (QWidget* target = widget(record.hwnd))
        target->setEnabled((record.style & WS_DISABLED) == 0);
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
        // its screen or drawn scaled. So do they while a window manager never let it stand as
        // placed: the room it gives is not the user's choice.
        const auto placed = placements_.find(record.hwnd.value);
        if (!window->isVisible() || !window->testAttribute(Qt::WA_Mapped) ||
            placed == placements_.end() || window->geometry() == placed->second.client ||
            !placed->second.settled)
            return;
        const QMargins margins = frame_margins(window);
        const QSize client = (QSizeF(window->size()) / placed->second.drawn).toSize() -
                             QSize(0, band_height(record) + record.space_above + taller_by(record));
        record.rect = to_rect(
            QRect(window->geometry().topLeft() -
                      QPoint(margins.left(),
                             margins.top() - drawn_space_above(record, placed->second.drawn)),
                  client.grownBy(margins)));
        record.rect_is_client = false;
    } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        // What the user typed is taken as given or refused, never silently changed.
        record.text = from_qt(edit->text(), rtl::cp1252_substitute);
    } else if (auto* list = qobject_cast<QListWidget*>(target)) {
        const QList<QListWidgetItem*> picked = list->selectedItems();
        record.selection = picked.isEmpty() ? -1 : list->row(picked.front());
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        record.pushed = button->isDown();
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
    if (const auto enter = default_button_of(style); enter != QMessageBox::NoButton)
        box.setDefaultButton(enter);
    show_icon(box, style);
    // The access methods' way back leaves a question unanswered: the program is told so as
    // of a box cancelled.
    bool went_back = false;
    if (access_)
        access_->adopt(box, [&box, &went_back] {
            went_back = true;
            box.close();
        });
    open_box_ = &box;
    box.exec();
    if (quitting_) return answer_when_dismissed(style);
    if (went_back) return IDCANCEL;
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
