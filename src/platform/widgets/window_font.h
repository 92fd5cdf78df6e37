#pragma once
// The font of every window and control: "MS Sans Serif", 8 points, regular.
// Where Debian's fonts-wine is installed its free bitmap "MS Sans Serif" is loaded
// into the application once; elsewhere the platform substitutes its own family.
// Window thread only.

#include <QFont>

namespace kavo::widgets {

QFont windowFont();

// True when `font` is drawn with the bitmap "MS Sans Serif" itself, not with a
// family the platform put in its place.
bool isBitmapMsSansSerif(const QFont& font);

// For tests: makes isBitmapMsSansSerif answer false, as on a system without the
// bitmap font, until called again with false.
void pretendBitmapFontMissing(bool missing);

}  // namespace kavo::widgets
