// The level meter: position limited to its range, a bar of exactly the bar colour
// over exactly the background colour.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include "platform/widgets/level_meter.h"

namespace kavo::widgets {
namespace {

// Checks how a level meter turns a position into a clamped value, a bar width and painted pixels,
// and when it repaints. Each test gets a fresh fixture whose meter is 150 pixels wide with the
// range 0 to 32768, so expected widths follow from position * 150 / 32768. Most tests read the
// meter's getters or grab its picture; the repaint test also shows the parent and counts the paint
// events the meter receives.
class LevelMeterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        meter.setGeometry(0, 0, 150, 10);
        meter.setRange(0, 32768);
        meter.setBarColor(QColor(0, 255, 0));
        meter.setBackgroundColor(QColor(192, 220, 192));
    }
    QImage picture() { return meter.grab().toImage(); }

    // Must stay declared before the meter, which is built from it: members are destroyed in
    // reverse order, so the meter goes while this widget still exists.
    QWidget parent;
    LevelMeter meter{parent};
};

TEST_F(LevelMeterTest, PositionIsLimitedToTheRange) {
    struct Case {
        int set, expected;
    };
    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int, so
    // negating it would give a wider type that these braces refuse to narrow.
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
    // The position left at 100 by the first narrowing is now below the new minimum, so it is
    // raised to 200.
    meter.setRange(200, 300);
    EXPECT_EQ(meter.position(), 200);
}

TEST_F(LevelMeterTest, BarWidthFollowsThePosition) {
    struct Case {
        int position, width;
    };
    // Fractions are cut off: 8192 * 150 / 32768 is 37.5 and gives 37.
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
        // The bar covers x 0 to 74, so 74 is its last pixel and 75 the first of the background; a
        // blended edge would fail here.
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

// Counts the paint events that reach a widget.
struct PaintCount : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// The meters get a position and a colour with every captured buffer, mostly what they
// show already: only a change of the bar's width or of a colour may repaint.
TEST_F(LevelMeterTest, RepaintsOnlyWhenWhatIsDrawnChanges) {
    parent.resize(200, 50);
    parent.show();
    meter.setPosition(16384);  // bar 75 pixels wide
    PaintCount count;
    meter.installEventFilter(&count);
    // Lets the paints caused by showing the window arrive first, so that the count reset below
    // starts from a settled meter.
    QCoreApplication::processEvents();
    count.paints = 0;

    struct Case {
        const char* what;
        void (*change)(LevelMeter&);
        bool repaints;
    };
    // The order matters: each case starts from the state the one before left. For instance, 16400
    // still gives 75 pixels, and "same full bar" needs the full bar of the case before it.
    const Case cases[] = {
        {"same position", [](LevelMeter& m) { m.setPosition(16384); }, false},
        {"position within the same pixel", [](LevelMeter& m) { m.setPosition(16400); }, false},
        {"position beyond the range's end, twice",
         [](LevelMeter& m) {
             m.setPosition(40000);
             m.setPosition(32768);
         },
         true},
        {"same full bar", [](LevelMeter& m) { m.setPosition(50000); }, false},
        {"one pixel less", [](LevelMeter& m) { m.setPosition(32500); }, true},
        {"same background", [](LevelMeter& m) { m.setBackgroundColor(QColor(192, 220, 192)); },
         false},
        {"new background", [](LevelMeter& m) { m.setBackgroundColor(QColor(255, 255, 0)); }, true},
        {"same bar colour", [](LevelMeter& m) { m.setBarColor(QColor(0, 255, 0)); }, false},
        {"new bar colour", [](LevelMeter& m) { m.setBarColor(QColor(0, 128, 0)); }, true},
        {"same range", [](LevelMeter& m) { m.setRange(0, 32768); }, false},
        {"narrower range", [](LevelMeter& m) { m.setRange(0, 100); }, true},
    };
    for (const Case& c : cases) {
        c.change(meter);
        QCoreApplication::processEvents();
        // Checks only whether a paint came, not how many, since Qt may merge several update
        // requests into one.
        EXPECT_EQ(count.paints > 0, c.repaints) << c.what;
        count.paints = 0;
    }
}

}  // namespace
}  // namespace kavo::widgets
