#pragma once
// The font of every window and control: "MS Sans Serif", 8 points, regular.
// Where Debian's fonts-wine is installed its free bitmap "MS Sans Serif" is loaded
// into the application once; elsewhere the platform substitutes its own family.
// Window thread only.

#include <QFont>

namespace kavo::widgets {

QFont windowFont();

}  // namespace kavo::widgets
