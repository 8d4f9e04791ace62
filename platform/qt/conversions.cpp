#include "platform/qt/conversions.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QVariant>
#include <QWidget>

#include "platform/rtl/cp1252.hpp"
#include "platform/win/win.hpp"

namespace win::qt {

QString to_qt(std::string_view cp1252) {
    const std::string utf8 = rtl::cp1252_to_utf8(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string from_qt(const QString& text, char unknown) {
    const QByteArray utf8 = text.toUtf8();
    return rtl::utf8_to_cp1252({utf8.constData(), static_cast<std::size_t>(utf8.size())}, unknown);
}

QRect to_qrect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

RECT to_rect(const QRect& r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

bool is_class(const window_record& record, QLatin1StringView name) {
    return QString::fromStdString(record.class_name).compare(name, Qt::CaseInsensitive) == 0;
}

HWND hwnd_of(const QWidget* widget) {
    return HWND{widget ? widget->property(hwnd_property).toUInt() : 0u};
}

QPixmap picture_of(const std::uint8_t* data, std::size_t size, const char* format) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace win::qt
