// Conversions where the window system's records meet Qt: texts (Windows-1252 and UTF-8),
// rectangles, the widget properties that tie a widget to its window, and embedded pictures.
#pragma once

#include <QLatin1StringView>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/driver.hpp"
#include "platform/win/types.hpp"

class QWidget;

namespace win::qt {

// The widget property holding the handle of the window a widget shows.
inline constexpr const char* hwnd_property = "vk_hwnd";
// The widget property holding the template number of a window, the id of a control.
inline constexpr const char* id_property = "vk_id";

// Returns the Windows-1252 text `cp1252` as Qt's text.
QString to_qt(std::string_view cp1252);

// Returns `text` in Windows-1252, with `unknown` for each character it does not have.
std::string from_qt(const QString& text, char unknown);

QRect to_qrect(const RECT& r);
RECT to_rect(const QRect& r);

// Returns whether `record` is of the window class `name`, whose letter case does not count.
bool is_class(const window_record& record, QLatin1StringView name);

// Returns the handle of the window `widget` shows; the null handle for none.
HWND hwnd_of(const QWidget* widget);

// Returns the picture in `data` ("PNG" or "BMP"), read by Qt's own reader for that format alone:
// asking the image plugins whether they know the format would load every one of them.
QPixmap picture_of(const std::uint8_t* data, std::size_t size, const char* format);

} // namespace win::qt
