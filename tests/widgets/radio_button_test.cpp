// Radio buttons: one exclusive group per parent, the click reaction after the
// check, simulated clicks, and a space bar that never clicks.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <array>
#include <memory>

#include "platform/widgets/radio_button.h"

namespace kavo::widgets {
namespace {

// Counts the key releases that reach a widget's own event handling.
class ReleaseCounter : public QObject {
  public:
    int releases = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) ++releases;
        // False lets the release continue to the widget, so counting does not change what happens
        // to it.
        return false;
    }
};

class RadioButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(200, 100);
        groupA.setGeometry(0, 0, 100, 100);
        groupB.setGeometry(100, 0, 100, 100);
        for (int i = 0; i < 3; ++i) {
            a[i] = std::make_unique<RadioButton>(QString::number(i), &groupA);
            a[i]->setGeometry(5 + 30 * i, 5, 28, 20);
            // Stores the checked state as seen inside the reaction, which is how the tests tell
            // that the check came before the click. The buttons of the second group get no
            // reaction, so the log holds clicks of the first group only.
            a[i]->onClick = [this, i] { clicks.push_back({i, a[i]->isChecked()}); };
        }
        for (int i = 0; i < 2; ++i) {
            b[i] = std::make_unique<RadioButton>(QString::number(i), &groupB);
            b[i]->setGeometry(5 + 30 * i, 5, 28, 20);
        }
        window.show();
    }

    // Gives the index of the checked button in the first group, or -1 when none is checked. Two
    // checked buttons fail the test but still return the later index.
    int checkedInA() const {
        int checked = -1;
        for (int i = 0; i < 3; ++i) {
            if (a[i]->isChecked()) {
                EXPECT_EQ(checked, -1) << "two buttons checked";
                checked = i;
            }
        }
        return checked;
    }

    struct Click {
        int button;
        bool checkedWhenRun;
        bool operator==(const Click&) const = default;
    };

    // Declared from the outermost widget inwards. Destruction runs backwards, so each button
    // leaves its group, and each group the window, before the parent goes; otherwise a parent
    // would delete children that are owned here.
    QWidget window;
    QWidget groupA{&window};
    QWidget groupB{&window};
    std::array<std::unique_ptr<RadioButton>, 3> a;
    std::array<std::unique_ptr<RadioButton>, 2> b;
    std::vector<Click> clicks;
};

TEST_F(RadioButtonTest, SimulatedClickChecksOnlyThatButtonOfItsParentAndRunsTheReaction) {
    b[1]->simulateClick();
    a[0]->simulateClick();
    a[2]->simulateClick();
    EXPECT_EQ(checkedInA(), 2);
    EXPECT_TRUE(b[1]->isChecked()) << "the other parent's group is separate";
    EXPECT_FALSE(b[0]->isChecked());
    EXPECT_EQ(clicks, (std::vector<Click>{{0, true}, {2, true}}));
}

TEST_F(RadioButtonTest, SimulatedClickOnTheCheckedButtonRunsTheReactionAgain) {
    a[1]->simulateClick();
    a[1]->simulateClick();
    EXPECT_EQ(checkedInA(), 1);
    EXPECT_EQ(clicks, (std::vector<Click>{{1, true}, {1, true}}));
}

TEST_F(RadioButtonTest, MouseClickRunsTheReactionAfterTheButtonIsChecked) {
    a[0]->simulateClick();
    // Drops the entry logged by the preparing click, so that only the clicks under test are
    // compared.
    clicks.clear();
    QTest::mouseClick(a[1].get(), Qt::LeftButton);
    EXPECT_EQ(checkedInA(), 1);
    QTest::mouseClick(a[1].get(), Qt::LeftButton);
    EXPECT_EQ(checkedInA(), 1);
    EXPECT_EQ(clicks, (std::vector<Click>{{1, true}, {1, true}}));
}

TEST_F(RadioButtonTest, SpaceBarDoesNotClickAndIsPassedToTheParent) {
    a[0]->simulateClick();
    clicks.clear();
    ReleaseCounter parentSees;
    groupA.installEventFilter(&parentSees);
    a[2]->setFocus();
    QTest::keyClick(a[2].get(), Qt::Key_Space);
    EXPECT_EQ(checkedInA(), 0);
    EXPECT_TRUE(clicks.empty());
    // The key click sends a press and a release to the button; the one release seen at the group
    // shows that the button passed it on.
    EXPECT_EQ(parentSees.releases, 1);
}

TEST_F(RadioButtonTest, ArrowKeyMovesTheCheckAndCountsAsAClick) {
    a[0]->simulateClick();
    clicks.clear();
    window.activateWindow();
    // Keyboard focus takes effect only in an active window, so the test stops here if activation
    // fails instead of sending a key to an unfocused button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    a[0]->setFocus();
    QTest::keyClick(a[0].get(), Qt::Key_Right);
    EXPECT_EQ(checkedInA(), 1);
    // The right arrow moves from button 0 to button 1, and the reaction runs once, with button 1
    // already checked.
    EXPECT_EQ(clicks, (std::vector<Click>{{1, true}}));
    EXPECT_FALSE(b[0]->isChecked() || b[1]->isChecked());
}

}  // namespace
}  // namespace kavo::widgets
