#pragma once
// Colour values as the element settings give them: Windows RGB, red in the lowest
// byte (0x0000FF is red, 0x00FF00 green). Any thread may call these.

#include <QColor>
#include <cstdint>

namespace kavo::widgets {

QColor fromWindowsRgb(std::uint32_t rgb);
std::uint32_t toWindowsRgb(const QColor& color);

// The system colours the controls use: button face for forms, panels and labels,
// window colour for edit fields and lists. Window thread only (palette access).
QColor buttonFaceColor();
QColor windowColor();

}  // namespace kavo::widgets
