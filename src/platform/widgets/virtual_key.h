#pragma once
// The Windows virtual-key codes that key events carry through the links
// (space 32, Enter 13, 'A'..'Z' 65..90, F1 112, ...), computed from Qt's keys.
// Any thread may call these.

#include <Qt>

class QKeyEvent;

namespace kavo::widgets {

// The code of a Qt key; 0 for keys that have no Windows code. Keys typed with
// Shift (Qt reports '!' for Shift+1) give the code of the unshifted key, keys of
// the numeric keypad (KeypadModifier) the keypad codes.
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int virtualKeyCode(const QKeyEvent& event);

}  // namespace kavo::widgets
