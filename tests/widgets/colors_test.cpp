// Windows RGB values (red in the lowest byte) to colours and back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "platform/widgets/colors.h"

namespace kavo::widgets {
namespace {

TEST(ColorsTest, RedIsTheLowestByte) {
    struct Case {
        std::uint32_t rgb;
        int red, green, blue;
    };
    // 0x123456 has three different bytes, so any swap shows: red 0x56, green 0x34, blue 0x12.
    // 0xC0DCC0 alone could not reveal red and blue exchanged.
    for (const Case& c : {Case{0x0000FF, 255, 0, 0}, Case{0x008000, 0, 128, 0},
                          Case{0x00FFFF, 255, 255, 0}, Case{0xFF0000, 0, 0, 255},
                          Case{0xC0DCC0, 192, 220, 192}, Case{0x123456, 0x56, 0x34, 0x12}}) {
        const QColor color = fromWindowsRgb(c.rgb);
        EXPECT_EQ(color.red(), c.red) << std::hex << c.rgb;
        EXPECT_EQ(color.green(), c.green) << std::hex << c.rgb;
        EXPECT_EQ(color.blue(), c.blue) << std::hex << c.rgb;
        EXPECT_EQ(toWindowsRgb(color), c.rgb);
    }
}

// The round trip drops 0x7F and keeps 0x00FF00; it does not tell which of the two conversions
// discards the byte.
TEST(ColorsTest, TheUpperByteIsIgnored) {
    EXPECT_EQ(toWindowsRgb(fromWindowsRgb(0x7F00FF00)), 0x00FF00u);
}

// Compared with the palette at run time, not with fixed values, so the result does not depend on
// the desktop's theme.
TEST(ColorsTest, SystemColoursAreThePalettesButtonAndBase) {
    EXPECT_EQ(buttonFaceColor(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(windowColor(), QApplication::palette().color(QPalette::Base));
}

}  // namespace
}  // namespace kavo::widgets
