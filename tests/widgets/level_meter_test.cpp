// The level meter: position limited to its range, a bar of exactly the bar colour
// over exactly the background colour.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "platform/widgets/level_meter.h"

namespace kavo::widgets {
namespace {

class LevelMeterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        meter.setGeometry(0, 0, 150, 10);
        meter.setRange(0, 32768);
        meter.setBarColor(QColor(0, 255, 0));
        meter.setBackgroundColor(QColor(192, 220, 192));
    }
    QImage picture() { return meter.grab().toImage(); }

    QWidget parent;
    LevelMeter meter{parent};
};

TEST_F(LevelMeterTest, PositionIsLimitedToTheRange) {
    struct Case {
        int set, expected;
    };
    for (const Case& c : {Case{1234, 1234}, Case{-5, 0}, Case{32768, 32768}, Case{40000, 32768},
                          Case{0, 0}, Case{-2147483647 - 1, 0}, Case{2147483647, 32768}}) {
        meter.setPosition(c.set);
        EXPECT_EQ(meter.position(), c.expected) << c.set;
    }
}

TEST_F(LevelMeterTest, NarrowingTheRangeLimitsThePosition) {
    meter.setPosition(30000);
    meter.setRange(10, 100);
    EXPECT_EQ(meter.position(), 100);
    meter.setRange(200, 300);
    EXPECT_EQ(meter.position(), 200);
}

TEST_F(LevelMeterTest, BarWidthFollowsThePosition) {
    struct Case {
        int position, width;
    };
    for (const Case& c : {Case{0, 0}, Case{16384, 75}, Case{32768, 150}, Case{8192, 37}}) {
        meter.setPosition(c.position);
        EXPECT_EQ(meter.barWidth(), c.width) << c.position;
    }
}

TEST_F(LevelMeterTest, DrawsTheExactColours) {
    meter.setPosition(16384);
    meter.setBackgroundColor(QColor(255, 0, 0));
    const QImage image = picture();
    ASSERT_EQ(image.width(), 150);
    for (int y : {0, 5, 9}) {
        EXPECT_EQ(image.pixelColor(0, y), QColor(0, 255, 0));
        EXPECT_EQ(image.pixelColor(74, y), QColor(0, 255, 0));
        EXPECT_EQ(image.pixelColor(75, y), QColor(255, 0, 0));
        EXPECT_EQ(image.pixelColor(149, y), QColor(255, 0, 0));
    }
}

TEST_F(LevelMeterTest, EmptyAndFullBars) {
    meter.setPosition(0);
    EXPECT_EQ(picture().pixelColor(0, 5), QColor(192, 220, 192));
    meter.setPosition(32768);
    EXPECT_EQ(picture().pixelColor(149, 5), QColor(0, 255, 0));
}

}  // namespace
}  // namespace kavo::widgets
