// The level meter element on the window thread: start state, position readings
// and the background colour.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "elements/progress_bar.h"

namespace kavo {
namespace {

THIProgressBar::Settings upperMeter() {
    THIProgressBar::Settings s;
    s.rect = {20, 5, 150, 10};
    return s;
}

class ProgressBarTest : public ::testing::Test {
  protected:
    QWidget parent;
    // Declared after the parent, so it is destroyed first, while the widget it was built on still
    // exists.
    THIProgressBar meter{parent, upperMeter()};
};

TEST_F(ProgressBarTest, StartState) {
    EXPECT_EQ(meter.widget().geometry(), QRect(20, 5, 150, 10));
    EXPECT_EQ(meter.position(), 0);
    EXPECT_EQ(meter.barColor(), 0x00FF00u);
    EXPECT_EQ(meter.backgroundColor(), 0xC0DCC0u);
}

TEST_F(ProgressBarTest, PositionIsTheIntegerReadingLimitedToTheRange) {
    struct Case {
        TData value;
        int position;
    };
    // Beyond the limits 0 and 32768 the nearest limit holds: -5 gives 0, 40000 gives 32768. Halves
    // go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
    const Case cases[] = {
        {TData(1234), 1234}, {TData(-5), 0},        {TData(40000), 32768}, {TData(32768), 32768},
        {TData("500"), 500}, {TData(), 0},          {TData(2.5), 2},       {TData(3.5), 4},
        {TData("x"), 0},     {TData(32767), 32767},
    };
    for (const Case& c : cases) {
        // A copy, so that the failure message shows the table's value whatever the call does to
        // its argument.
        TData v = c.value;
        meter.doPosition(v);
        EXPECT_EQ(meter.position(), c.position) << c.value.toStr();
    }
}

TEST_F(ProgressBarTest, ColorSetsTheBackgroundAndKeepsTheBar) {
    // Red sits in the low byte, as the pixel check below confirms.
    TData red(0x0000FF);
    meter.doColor(red);
    EXPECT_EQ(meter.backgroundColor(), 0x0000FFu);
    EXPECT_EQ(meter.barColor(), 0x00FF00u);
    // Half of 32768 fills about 75 of the 150 pixels, so x = 10 lies in the bar and x = 140 on the
    // background.
    TData half(16384);
    meter.doPosition(half);
    const QImage image = meter.widget().grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 5), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(140, 5), QColor(255, 0, 0));
}

}  // namespace
}  // namespace kavo
