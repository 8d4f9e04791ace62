/*
 * Translates a Win32 message box style into Qt's buttons, default button and icon, and the clicked
 * button back into a Win32 answer. A style packs several choices into one number, so each choice
 * is masked out before it is compared. Box types other than yes/no and OK/cancel count as a lone
 * OK both in the buttons offered and in the answer on dismissal, so those two must change
 * together.
 */
#include "platform/qt/message_box.hpp"

#include <QPixmap>
#include <QStyle>

#include <cstdint>
#include <span>

#include "platform/qt/accessible.hpp"
#include "platform/qt/conversions.hpp"

namespace win::qt {
namespace {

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
    // Views one of the static arrays above, so copying a box_icon copies no picture bytes.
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

} // namespace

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
        // Reached when none of the four buttons was clicked, for instance with NoButton, so the
        // answer comes from the style.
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

QMessageBox::StandardButton default_button_of(UINT style) {
    if ((style & MB_DEFMASK) != MB_DEFBUTTON2) return QMessageBox::NoButton;
    switch (style & MB_TYPEMASK) {
    case MB_YESNO:
        return QMessageBox::No;
    case MB_OKCANCEL:
        return QMessageBox::Cancel;
    default:
        return QMessageBox::NoButton;
    }
}

void show_icon(QMessageBox& box, UINT style) {
    const box_icon icon = icon_of(style);
    if (icon.picture.empty()) return;
    const qreal ratio = box.devicePixelRatioF();
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    // Scaled in device pixels, then marked with the ratio: an icon size of 32 at ratio 2 makes a
    // picture 64 pixels wide at most that still takes up 32 in the layout.
    QPixmap picture =
        picture_of(icon.picture.data(), icon.picture.size(), "PNG")
            .scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    box.setIconPixmap(picture);
    set_picture_meaning(box, QString::fromLatin1(icon.meaning));
}

} // namespace win::qt
