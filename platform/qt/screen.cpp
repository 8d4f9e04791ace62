#include "platform/qt/screen.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>
#include <climits>

#include "platform/qt/typing.hpp"
#include "platform/qt/widgets.hpp"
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

// A static text shows "&&" as "&" and drops a single "&" (it marks the mnemonic letter).
QString without_mnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        shown += text[i];
    }
    return shown;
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

// A window stored on a monitor that is gone would open out of reach: it is moved onto the
// nearest screen, as far as it has to and no further.
QRect onto_screen(QRect frame) {
    const QScreen* nearest = nullptr;
    long long best = LLONG_MAX;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(frame)) return frame;
        if (const long long d = distance(frame, screen->geometry()); d < best) {
            best = d;
            nearest = screen;
        }
    }
    if (!nearest) return frame;
    const QRect area = nearest->availableGeometry();
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

Qt::WindowFlags window_flags(DWORD style) {
    if ((style & WS_CAPTION) != WS_CAPTION) return Qt::Window | Qt::FramelessWindowHint;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// The dialog font's size; its face is the desktop's, as the old one is not there.
QFont dialog_font(const window_record& record) {
    QFont font = QApplication::font();
    if (record.font_points > 0) font.setPixelSize((record.font_points * 4 + 2) / 3);
    return font;
}

QPixmap bitmap_of(const window_record& record) {
    const bitmap_resource* bitmap = FindBitmap(record.instance, record.bitmap_id);
    return bitmap ? picture_of(bitmap->bmp.data(), bitmap->bmp.size(), "BMP") : QPixmap();
}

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

QMessageBox::Icon icon_of(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

HWND hwnd_of(const QWidget* widget) {
    return HWND{widget ? widget->property(hwnd_property).toUInt() : 0u};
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

screen::screen() {
    QApplication::setQuitOnLastWindowClosed(false);
    install_driver(this);
}

screen::~screen() {
    install_driver(nullptr);
    for (auto& [hwnd, widget] : widgets_) delete widget.data();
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
    window->setWindowFlags(window_flags(record.style));
    if (record.id == no_focus_template_) {
        window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
    }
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
    return window;
}

QWidget* screen::make_control(const window_record& record, QWidget* parent) {
    const HWND hwnd = record.hwnd;
    const auto clicked = [this, hwnd] {
        post_click(hwnd);
        input_given();
    };
    if (is_class(record, QLatin1StringView("BUTTON")) &&
        (record.style & 0x0F) == BS_AUTORADIOBUTTON) {
        auto* radio = new QRadioButton(parent);
        radio->setAutoExclusive(false);
        // The window system owns the check: Qt's own toggle is undone until it says so.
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
        button->set_picture(bitmap_of(record));
        QObject::connect(button, &QAbstractButton::clicked, button, clicked);
        return button;
    }
    if (is_class(record, QLatin1StringView("STATIC")) ||
        is_class(record, QLatin1StringView("BorStatic"))) {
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
    made->setEnabled((record.style & WS_DISABLED) == 0);
    widgets_[record.hwnd.value] = made;
    text_changed(record);
    list_changed(record);
    check_changed(record);
    moved(record);
    shown(record);
}

void screen::destroyed(HWND hwnd) {
    const auto found = widgets_.find(hwnd.value);
    if (found == widgets_.end()) return;
    delete found->second.data();
    widgets_.erase(found);
}

void screen::shown(const window_record& record) {
    QWidget* shown = widget(record.hwnd);
    if (!shown) return;
    shown->setVisible(record.visible);
    if (record.visible && shown->isWindow()) {
        shown->raise();
        if (!shown->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) shown->activateWindow();
    }
}

void screen::moved(const window_record& record) {
    QWidget* moved = widget(record.hwnd);
    if (auto* window = dynamic_cast<dialog_window*>(moved))
        place_top_level(window, record.rect);
    else if (moved)
        moved->setGeometry(to_qrect(record.rect));
}

// The record holds the frame; Qt places and sizes the client area. So the client is the frame
// less the window manager's margins, worked out again whenever those margins become known or
// change. The client's own place is what is asked for (X11's static gravity): a window
// manager's frame whose size is not known yet cannot shift the window then.
void screen::place_top_level(dialog_window* window, RECT frame) {
    const QRect wanted = onto_screen(to_qrect(frame));
    const QMargins margins = frame_margins(window);
    window->placed_margins = margins;
    const QRect client(wanted.left() + margins.left(), wanted.top() + margins.top(),
                       std::max(1, wanted.width() - margins.left() - margins.right()),
                       std::max(1, wanted.height() - margins.top() - margins.bottom()));
    if (window->size() != client.size()) window->setFixedSize(client.size());
    if (window->geometry() != client) window->setGeometry(client);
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

void screen::settle(HWND hwnd) {
    auto* window = dynamic_cast<dialog_window*>(widget(hwnd));
    const window_record* record = find_record(hwnd);
    if (window && record && frame_margins(window) != window->placed_margins)
        place_top_level(window, record->rect);
}

void screen::text_changed(const window_record& record) {
    QWidget* target = widget(record.hwnd);
    const QString text = to_qt(record.text);
    if (auto* window = dynamic_cast<dialog_window*>(target))
        window->setWindowTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        if (edit->text() != text) edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        // The text area shows the typed text as it is, "&" included.
        label->setText(is_class(record, QLatin1StringView("BorStatic")) ? text
                                                                        : without_mnemonics(text));
    }
}

void screen::check_changed(const window_record& record) {
    if (auto* radio = qobject_cast<QRadioButton*>(widget(record.hwnd))) {
        const QSignalBlocker quiet(radio);
        radio->setChecked(record.check == BST_CHECKED);
    }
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
        // Until the window is on screen its frame is only what was asked for.
        if (window->isVisible() && window->testAttribute(Qt::WA_Mapped))
            record.rect = to_rect(window->geometry().marginsAdded(frame_margins(window)));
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
    QMessageBox box(icon_of(style), to_qt(caption), to_qt(text), buttons_of(style),
                    parent ? parent->window() : nullptr);
    box.setTextFormat(Qt::PlainText);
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

bool screen::send_input(const KEYBDINPUT& key) {
    if (!typist_) typist_ = std::make_unique<typist>();
    return typist_->send(key);
}

bool screen::wait_for_input() {
    const std::uint64_t before = inputs_;
    while (inputs_ == before && !quitting_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !quitting_;
}

} // namespace win::qt
