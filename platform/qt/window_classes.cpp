/*
 * Turns a window_record into Qt widgets by testing its class name and the bits of its style.
 * make_dialog_window joins window_flags and dialog_font into a top-level window without a parent;
 * make_control tries one class after another and returns the first match, with buttons wired to
 * the caller's callback. No state is kept here: controls belong to their Qt parent, and a radio
 * button looks its record up again by handle at each click. The order of creation matters, because
 * label_of finds a control's label among the children its parent already has.
 */
#include "platform/qt/window_classes.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "platform/qt/conversions.hpp"
#include "platform/qt/widgets.hpp"
#include "platform/win/win.hpp"

namespace win::qt {
namespace {

// A picture button is named after what its picture shows; its own text is not shown.
void show_bitmap(bitmap_button* button, const window_record& record) {
    // Without a bitmap the button stays as it was constructed, with no picture or accessible name
    // set here.
    const bitmap_resource* bitmap = FindBitmap(record.instance, record.bitmap_id);
    if (!bitmap) return;
    button->set_picture(bitmap->bmp, bitmap->detail);
    if (!bitmap->description.empty()) button->setAccessibleName(to_qt(bitmap->description));
}

QRadioButton* make_radio_button(HWND hwnd, QWidget* parent, const std::function<void()>& clicked) {
    auto* radio = new QRadioButton(parent);
    // The window system owns the check, so Qt must not uncheck the others. Qt tells
    // assistive technology that a button is a radio button only while it is
    // auto-exclusive; a group of its own that is not exclusive keeps Qt from acting on that.
    radio->setAutoExclusive(true);
    // As a child of the button, the group is destroyed together with it.
    auto* alone = new QButtonGroup(radio);
    alone->setExclusive(false);
    alone->addButton(radio);
    // Qt's own toggle is undone until the window system says so.
    QObject::connect(radio, &QAbstractButton::clicked, radio, [radio, hwnd, clicked] {
        // The record is fetched again by handle, since the one the button was made from may have
        // changed or gone; with no record the button ends unchecked. The check is put back before
        // the callback runs, and setChecked() does not emit clicked(), so this cannot call itself.
        const window_record* now = find_record(hwnd);
        radio->setChecked(now && now->check == BST_CHECKED);
        clicked();
    });
    return radio;
}

QLabel* make_static(const window_record& record, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Left to itself, QLabel guesses the format and would draw text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (record.style & WS_BORDER) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMargin(2);
        label->setBackgroundRole(QPalette::Base);
        // The Base role chosen above is painted only when the label fills its own background.
        label->setAutoFillBackground(true);
    }
    return label;
}

} // namespace

Qt::WindowFlags window_flags(const window_record& record) {
    const DWORD style = record.style;
    Qt::WindowFlags flags = (style & DS_MODALFRAME) ? Qt::Dialog : Qt::Window;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be set: a window
    // with only a border gets no title bar.
    if ((style & WS_CAPTION) != WS_CAPTION) return flags | Qt::FramelessWindowHint;
    // CustomizeWindowHint turns off Qt's default set of title bar buttons, so that only those
    // added below appear.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

QFont dialog_font(const window_record& record, double scale) {
    QFont font = QApplication::font();
    // Points become pixels at 96 to the inch, rounded up: 8 points give (32 + 2) / 3 = 11.
    const int pixels =
        record.font_points > 0 ? (record.font_points * 4 + 2) / 3 : QFontInfo(font).pixelSize();
    // The scaled size is cut, not rounded (11 at 1.5 gives 16), and kept at 1 or more because Qt
    // refuses a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(pixels * scale)));
    return font;
}

// The test matches the one by which window_flags adds the close button; change both together.
bool has_close_box(const window_record& record) {
    return (record.style & WS_CAPTION) == WS_CAPTION && (record.style & WS_SYSMENU);
}

dialog_window* make_dialog_window(const window_record& record) {
    auto* window = new dialog_window;
    window->setWindowFlags(window_flags(record));
    window->setFont(dialog_font(record));
    if (is_class(record, QLatin1StringView("BorDlg_Gray"))) {
        QPalette grey = window->palette();
        grey.setColor(QPalette::Window, QColor(192, 192, 192));
        window->setPalette(grey);
        window->setAutoFillBackground(true);
    }
    return window;
}

QWidget* make_control(const window_record& record, QWidget* parent,
                      const std::function<void()>& clicked) {
    // The low four bits hold one number, the kind of button, and are compared whole. This test
    // must come before the plain "BUTTON" one, which would make a push button of it.
    if (is_class(record, QLatin1StringView("BUTTON")) &&
        (record.style & 0x0F) == BS_AUTORADIOBUTTON)
        return make_radio_button(record.hwnd, parent, clicked);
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
    if (is_class(record, QLatin1StringView("STATIC"))) return make_static(record, parent);
    if (is_class(record, QLatin1StringView("EDIT"))) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((record.style & WS_BORDER) != 0);
        // The name is a copy taken now: the label must already exist and carry its text, which
        // make_static leaves unset, and later changes to the label do not reach it.
        edit->setAccessibleName(label_of(edit));
        return edit;
    }
    if (is_class(record, QLatin1StringView("LISTBOX"))) {
        auto* list = new QListWidget(parent);
        list->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
        return list;
    }
    // An unknown class still gets an empty widget, so the result is never null.
    return new QWidget(parent);
}

// The style draws a radio button's circle at one size whatever the font. A style sheet of its
// own would keep the button from taking its window's font, so that is given with it.
void scale_indicator(QRadioButton* radio, double scale) {
    // An empty style sheet and a default font undo an earlier scaling and let the button inherit
    // its window's font again.
    if (scale == 1) {
        radio->setStyleSheet({});
        radio->setFont({});
        return;
    }
    // Measuring starts from the application's style each time, so repeated calls do not compound:
    // 13 pixels at 1.5 give 19.5, rounded to 20.
    const int size = static_cast<int>(std::lround(
        QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) * scale));
    radio->setStyleSheet(
        QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px }").arg(size));
    // This is a copy, so the window's font must be set first and this function called again
    // whenever it changes.
    radio->setFont(radio->window()->font());
}

QString label_of(const QWidget* control) {
    const QObjectList& siblings = control->parentWidget()->children();
    // Runs from the newest child back, skipping the control and children that are not widgets; the
    // first widget met decides. The control must therefore be the newest child widget, as it is
    // when make_control calls this.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (*it == control || !(*it)->isWidgetType()) continue;
        const auto* label = qobject_cast<const QLabel*>(*it);
        return label ? label->text() : QString();
    }
    return {};
}

} // namespace win::qt
