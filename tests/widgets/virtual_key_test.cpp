// Qt keys to the Windows virtual-key codes that onKeyUp carries.

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/widgets/virtual_key.h"

namespace kavo::widgets {
namespace {

// Feeds a table of Qt keys with their modifiers through virtualKeyCode and compares the result
// with the expected Windows code. One parameterised test body runs once per row, so a new key
// needs only a new row. Each row is checked through both overloads, the one taking key and
// modifiers and the one taking a key event, which must agree.
struct KeyCase {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int expected;
};

class VirtualKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyTest, MapsToTheWindowsCode) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(virtualKeyCode(c.qtKey, c.modifiers), c.expected);
    const QKeyEvent event(QEvent::KeyRelease, c.qtKey, c.modifiers);
    EXPECT_EQ(virtualKeyCode(event), c.expected);
}

// The modifiers matter in some rows. Key_5 with the keypad modifier gives 0x65, while the plain
// digits give their character codes, such as '9'. A shifted symbol maps back to the digit key that
// types it on a US layout: the exclamation mark to '1', the right parenthesis to '0'. Letters give
// the capital's code with or without Shift, Backtab shares 9 with Tab, and Return and keypad Enter
// share 13. A key without a code gives 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTest,
    ::testing::Values(
        KeyCase{Qt::Key_Space, Qt::NoModifier, 32}, KeyCase{Qt::Key_Return, Qt::NoModifier, 13},
        KeyCase{Qt::Key_Enter, Qt::KeypadModifier, 13}, KeyCase{Qt::Key_Escape, Qt::NoModifier, 27},
        KeyCase{Qt::Key_Tab, Qt::NoModifier, 9}, KeyCase{Qt::Key_Backtab, Qt::ShiftModifier, 9},
        KeyCase{Qt::Key_Backspace, Qt::NoModifier, 8}, KeyCase{Qt::Key_A, Qt::NoModifier, 'A'},
        KeyCase{Qt::Key_Z, Qt::ShiftModifier, 'Z'}, KeyCase{Qt::Key_R, Qt::AltModifier, 'R'},
        KeyCase{Qt::Key_0, Qt::NoModifier, '0'}, KeyCase{Qt::Key_9, Qt::NoModifier, '9'},
        KeyCase{Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        KeyCase{Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
        KeyCase{Qt::Key_Left, Qt::NoModifier, 37}, KeyCase{Qt::Key_Up, Qt::NoModifier, 38},
        KeyCase{Qt::Key_Right, Qt::NoModifier, 39}, KeyCase{Qt::Key_Down, Qt::NoModifier, 40},
        KeyCase{Qt::Key_PageUp, Qt::NoModifier, 33}, KeyCase{Qt::Key_PageDown, Qt::NoModifier, 34},
        KeyCase{Qt::Key_Home, Qt::NoModifier, 36}, KeyCase{Qt::Key_End, Qt::NoModifier, 35},
        KeyCase{Qt::Key_Insert, Qt::NoModifier, 45}, KeyCase{Qt::Key_Delete, Qt::NoModifier, 46},
        KeyCase{Qt::Key_Shift, Qt::ShiftModifier, 16}, KeyCase{Qt::Key_Control, Qt::NoModifier, 17},
        KeyCase{Qt::Key_Alt, Qt::AltModifier, 18}, KeyCase{Qt::Key_F1, Qt::NoModifier, 112},
        KeyCase{Qt::Key_F4, Qt::AltModifier, 115}, KeyCase{Qt::Key_F12, Qt::NoModifier, 123},
        KeyCase{Qt::Key_5, Qt::KeypadModifier, 0x65},
        KeyCase{Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        KeyCase{Qt::Key_Minus, Qt::NoModifier, 0xBD}, KeyCase{Qt::Key_Comma, Qt::NoModifier, 0xBC},
        KeyCase{Qt::Key_Period, Qt::NoModifier, 0xBE}, KeyCase{Qt::Key_Slash, Qt::NoModifier, 0xBF},
        KeyCase{Qt::Key_Semicolon, Qt::NoModifier, 0xBA},
        KeyCase{Qt::Key_BracketLeft, Qt::NoModifier, 0xDB},
        KeyCase{Qt::Key_CapsLock, Qt::NoModifier, 20},
        KeyCase{Qt::Key_unknown, Qt::NoModifier, 0}));

}  // namespace
}  // namespace kavo::widgets
