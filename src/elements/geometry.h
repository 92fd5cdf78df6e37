#pragma once
// A rectangle in pixels: relative to the parent's client area for controls, on
// the screen (frame included) for the main window.

namespace kavo {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

}  // namespace kavo
