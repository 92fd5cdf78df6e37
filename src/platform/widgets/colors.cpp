/*
 * Converts between packed Windows RGB and QColor, and reads two system colours from the
 * application's palette at each call.
 */
#include "platform/widgets/colors.h"

#include <QApplication>
#include <QPalette>

namespace kavo::widgets {

// 0xFF8000 gives red 0, green 128, blue 255; the top byte is ignored.
QColor fromWindowsRgb(std::uint32_t rgb) {
    return QColor(static_cast<int>(rgb & 0xFFu), static_cast<int>((rgb >> 8) & 0xFFu),
                  static_cast<int>((rgb >> 16) & 0xFFu));
}

// Alpha is dropped, leaving the top byte 0.
std::uint32_t toWindowsRgb(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

QColor buttonFaceColor() {
    return QApplication::palette().color(QPalette::Button);
}

QColor windowColor() {
    return QApplication::palette().color(QPalette::Base);
}

}  // namespace kavo::widgets
