// Panels: stacking, showing and hiding, enabling what they hold, following the
// client area, and the drawn frame and caption.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "elements/panel.h"
#include "platform/widgets/radio_button.h"

namespace kavo {
namespace {

// Puts panels into a parent of 423 by 133 and checks them from outside. Stacking is judged by the
// widget found topmost at a point, showing and enabling by the widget state after a value is sent
// in, and frame and caption by the pixels of a grabbed picture. The parent is shown first because
// Qt calls a widget visible only when its ancestors are.
class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        parent.resize(423, 133);
        parent.show();
    }
    // The topmost control at a point of the parent, as a click would find it.
    QWidget* topmostAt(int x, int y) { return parent.childAt(x, y); }
    // childAt returns the deepest widget at a point, so anything inside the container counts as
    // the container. isAncestorOf is false for the widget itself, hence the separate comparison.
    static bool within(QWidget* w, QWidget& container) {
        return w == &container || container.isAncestorOf(w);
    }

    QWidget parent;
};

TEST_F(PanelTest, LiesAboveTheControlsCreatedBeforeIt) {
    QLabel earlier("T", &parent);
    earlier.setGeometry(5, 2, 11, 17);
    earlier.show();
    THIPanel panel(parent, {{0, 0, 379, 95}});
    EXPECT_EQ(panel.widget().geometry(), QRect(0, 0, 379, 95));
    EXPECT_TRUE(panel.widget().isVisible());
    // The point 8, 8 lies in the label as well, which covers columns 5..15 and rows 2..18.
    EXPECT_TRUE(within(topmostAt(8, 8), panel.widget()));
}

TEST_F(PanelTest, BringToFrontRaisesAboveAllSiblingsAndShows) {
    THIPanel recording(parent, {{0, 0, 379, 95}});
    THIPanel selector(parent, {{7, 35, 199, 57}});
    EXPECT_TRUE(within(topmostAt(50, 50), selector.widget()));
    // Hidden first, so that bringing the panel to the front has to show it as well as raise it
    // over the later one.
    TData hide(0);
    recording.doVisible(hide);
    TData none;
    recording.doBringToFront(none);
    EXPECT_TRUE(recording.widget().isVisible());
    EXPECT_TRUE(within(topmostAt(50, 50), recording.widget()));
}

TEST_F(PanelTest, OnlyTheIntegerZeroHides) {
    THIPanel panel(parent, {{0, 0, 100, 50}});
    struct Case {
        TData value;
        bool visible;
    };
    // Each showing value follows a 0, so it has to bring back a hidden panel; -1 and an empty
    // value show it too.
    const Case cases[] = {{TData(0), false}, {TData(1), true},  {TData(0), false},
                          {TData(), true},   {TData(0), false}, {TData(-1), true},
                          {TData(0), false}, {TData("x"), true}};
    for (const Case& c : cases) {
        TData v = c.value;
        panel.doVisible(v);
        EXPECT_EQ(panel.widget().isVisible(), c.visible) << c.value.toStr();
    }
}

TEST_F(PanelTest, EnabledChildrenReachesEveryDepth) {
    THIPanel panel(parent, {{0, 0, 379, 95}});
    QComboBox list(&panel.widget());
    THIPanel inner(panel.widget(), {{10, 40, 100, 40}});
    widgets::RadioButton deep("R", &inner.widget());
    // Disabled on its own, so enabling the panel's children later must undo a state set on the
    // child itself.
    list.setEnabled(false);

    TData off(0);
    panel.doEnabledChildren(off);
    EXPECT_TRUE(panel.widget().isEnabled()) << "the panel itself stays enabled";
    // isEnabledTo leaves the panel's own state out, so a false here comes from below the panel.
    for (QWidget* w : {static_cast<QWidget*>(&list), &inner.widget(), static_cast<QWidget*>(&deep)})
        EXPECT_FALSE(w->isEnabledTo(&panel.widget()));

    TData on(1);
    panel.doEnabledChildren(on);
    for (QWidget* w : {static_cast<QWidget*>(&list), &inner.widget(), static_cast<QWidget*>(&deep)})
        EXPECT_TRUE(w->isEnabled());
}

TEST_F(PanelTest, AlignedPanelFillsTheClientAreaAlsoAfterResizes) {
    THIPanel aligned(parent, {{0, 0, 379, 95}, true});
    THIPanel fixed(parent, {{207, 35, 199, 57}});
    // The aligned panel ignores its configured 379 by 95 from the start and takes the parent's
    // size.
    EXPECT_EQ(aligned.widget().geometry(), parent.rect());
    for (QSize size : {QSize(600, 300), QSize(200, 80), QSize(423, 133)}) {
        parent.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(aligned.widget().geometry(), QRect(QPoint(0, 0), size));
        EXPECT_EQ(fixed.widget().geometry(), QRect(207, 35, 199, 57));
    }
}

TEST_F(PanelTest, BevelLiesInsideABorderOfThePanelColour) {
    // The picture has columns 0..94 and rows 0..25. The outermost ring keeps the panel colour; the
    // bevel lies one pixel in, light along row 1 and dark along row 24.
    THIPanel panel(parent, {{0, 0, 95, 26}, false, true});
    const QImage image = panel.widget().grab().toImage();
    const QPalette& p = panel.widget().palette();
    const QColor face = p.color(QPalette::Button);
    EXPECT_EQ(image.pixel(0, 0), face.rgb());
    EXPECT_EQ(image.pixel(94, 25), face.rgb());
    EXPECT_EQ(image.pixel(1, 1), p.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(40, 1), p.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(93, 24), p.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(40, 24), p.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(40, 12), face.rgb());
}

TEST_F(PanelTest, CaptionIsOneLineLeftAlignedAndVerticallyCentred) {
    THIPanel panel(parent, {{310, 5, 95, 26}, false, true, "Out"});
    const QImage image = panel.widget().grab().toImage();
    const QColor face = panel.widget().palette().color(QPalette::Button);
    int top = -1, bottom = -1, left = -1, right = -1;
    // Rows 2..23 and columns 2..92 leave out border and bevel, whose pixels would otherwise count
    // as caption.
    for (int y = 2; y < 24; ++y) {
        for (int x = 2; x < 93; ++x) {
            if (image.pixel(x, y) == face.rgb()) continue;
            if (top < 0) top = y;
            bottom = y;
            // Rows are scanned downwards, so bottom just follows, while left needs a comparison
            // because every row starts again at column 2.
            if (left < 0 || x < left) left = x;
            right = std::max(right, x);
        }
    }
    ASSERT_GE(top, 0) << "no caption drawn";
    EXPECT_LE(left, 4) << "left-aligned";
    EXPECT_LT(right, 30) << "one short line";
    const double middle = (top + bottom) / 2.0;
    // The middle of rows 0..25 is 12.5; the tolerance allows for letters that do not fill their
    // line evenly.
    EXPECT_NEAR(middle, 12.5, 2.5) << "vertically centred";
}

}  // namespace
}  // namespace kavo
