// Combo boxes: appending and clearing leave the edit text and the selection
// alone; a pick is reported through the event queue with its position; typing
// reports nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "elements/combo_box.h"
#include "elements/recorder.h"

namespace kavo {
namespace {

using testing_support::Recorder;

// Drives a combo box element in a shown parent and checks what reaches a recorder linked to its
// onSelect. The fixture switches the link dispatch on before each test and off after it. Tests
// feed values through doAdd, doClear and doEnabled, then pick in one of two ways: by emitting the
// box's activated signal and running the event queue, or through selectForTest, whose pick is
// already recorded when it returns.
class ComboBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link_dispatch::set(true);
        parent.resize(379, 95);
        parent.show();
        devices.onSelect.connect(picks.link());
        // Reads the index while the pick is being delivered, so a test can tell whether the box
        // already shows the picked item when its listeners run.
        picks.onValue = [this](const TData&) {
            selectionWhenRaised.push_back(devices.widget().currentIndex());
        };
    }
    void TearDown() override { link_dispatch::set(false); }

    // The by-value parameter gives doAdd a named object to work on, so tests can pass temporaries.
    void add(TData value) { devices.doAdd(value); }
    void addThree() {
        for (const char* name : {"dev A", "dev B", "dev C"}) add(TData(name));
    }
    QStringList items() {
        QStringList result;
        for (int i = 0; i < devices.widget().count(); ++i) result << devices.widget().itemText(i);
        return result;
    }

    // Members are destroyed in reverse order, so the control goes before the parent widget it
    // lives in.
    QWidget parent;
    THIComboBox devices{parent, {{5, 5, 185, 21}, "Select device"}};
    Recorder picks;
    std::vector<int> selectionWhenRaised;
};

TEST_F(ComboBoxTest, StartsEmptyWithItsText) {
    QComboBox& box = devices.widget();
    EXPECT_EQ(box.geometry(), QRect(5, 5, 185, 21));
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.currentText(), QString("Select device"));
    EXPECT_EQ(box.count(), 0);
    EXPECT_TRUE(box.isEnabled());
    // The trailing false creates the box disabled; left out, as for devices, it starts enabled.
    THIComboBox inputs(parent, {{195, 5, 175, 21}, "Select input", false});
    EXPECT_FALSE(inputs.widget().isEnabled());
}

TEST_F(ComboBoxTest, AddAppendsTheFirstItemAndKeepsTextAndSelection) {
    // A list of three items: the text, "pulse" and 3. Only the first becomes a list entry, so
    // three adds give three entries, not five.
    TData device("Monitor of Null Output");
    device.addItem(TData("pulse"));
    device.addItem(TData(3));
    add(device);
    add(TData(5));
    add(TData("Built-in Audio"));
    EXPECT_EQ(items(), (QStringList{"Monitor of Null Output", "5", "Built-in Audio"}));
    // A plain QComboBox makes the first item put into an empty box current, which would also
    // replace the edit text; -1 shows that adding does not let this through.
    EXPECT_EQ(devices.widget().currentIndex(), -1);
    EXPECT_EQ(devices.widget().currentText(), QString("Select device"));
    EXPECT_TRUE(picks.values.empty());
}

TEST_F(ComboBoxTest, ItemsAreNotSortedAndMayRepeat) {
    for (const char* name : {"b", "a", "b"}) add(TData(name));
    EXPECT_EQ(items(), (QStringList{"b", "a", "b"}));
}

TEST_F(ComboBoxTest, AddAfterAPickKeepsThePick) {
    addThree();
    devices.selectForTest(1);
    add(TData("dev D"));
    EXPECT_EQ(devices.widget().currentIndex(), 1);
    EXPECT_EQ(devices.widget().currentText(), QString("dev B"));
}

TEST_F(ComboBoxTest, ClearEmptiesTheListAndKeepsTheText) {
    addThree();
    devices.selectForTest(2);
    TData none;
    devices.doClear(none);
    EXPECT_EQ(devices.widget().count(), 0);
    // "dev C" was current when the list went. QComboBox by itself would empty the edit line along
    // with the current index.
    EXPECT_EQ(devices.widget().currentText(), QString("dev C"));
}

TEST_F(ComboBoxTest, OnlyTheIntegerZeroDisables) {
    struct Case {
        TData value;
        bool enabled;
    };
    // Each enabling value follows a 0, so every expected true needs a real change of state.
    for (const Case& c :
         {Case{TData(0), false}, Case{TData(1), true}, Case{TData(0), false},
          Case{TData("Line In"), true}, Case{TData(0), false}, Case{TData(), true}}) {
        TData v = c.value;
        devices.doEnabled(v);
        EXPECT_EQ(devices.widget().isEnabled(), c.enabled) << c.value.toStr();
    }
}

TEST_F(ComboBoxTest, PickIsRaisedFromTheEventQueueWithItsPosition) {
    addThree();
    QComboBox& box = devices.widget();
    // QComboBox keeps activated for picks by the user, so setCurrentIndex does not emit it. The
    // test emits it afterwards, in the order a real pick has.
    box.setCurrentIndex(2);
    emit box.activated(2);  // the list's report of a user's pick
    EXPECT_TRUE(picks.values.empty()) << "raised before the event queue ran";
    QApplication::processEvents();
    ASSERT_EQ(picks.values.size(), 1u);
    EXPECT_EQ(picks.values[0], TData(2));
    EXPECT_EQ(selectionWhenRaised, (std::vector<int>{2}));
}

TEST_F(ComboBoxTest, PickingWithTheArrowKeysCounts) {
    addThree();
    devices.selectForTest(0);
    // selectForTest(0) has already recorded a pick; dropping it leaves only the key's pick, which
    // moves from 0 to 1.
    picks.values.clear();
    QTest::keyClick(&devices.widget(), Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(picks.values.size(), 1u);
    EXPECT_EQ(picks.values[0], TData(1));
    EXPECT_EQ(devices.widget().currentIndex(), 1);
}

TEST_F(ComboBoxTest, TypingRaisesNothingEvenTheTextOfAnItem) {
    addThree();
    QLineEdit* edit = devices.widget().lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->clear();
    // The text equals the item at index 1. A plain editable QComboBox would take Return on it as a
    // choice.
    QTest::keyClicks(edit, "dev B");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "x");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    QApplication::processEvents();
    EXPECT_TRUE(picks.values.empty());
    EXPECT_EQ(devices.widget().count(), 3) << "typed texts are not inserted";
}

TEST_F(ComboBoxTest, SelectForTestPicksAsAUserDoes) {
    addThree();
    devices.selectForTest(1);
    EXPECT_EQ(picks.values, (std::vector<TData>{TData(1)}));
    EXPECT_EQ(selectionWhenRaised, (std::vector<int>{1}));
    // The index stays 1, so a report tied to index changes would miss this pick.
    devices.selectForTest(1);
    EXPECT_EQ(picks.values.size(), 2u) << "picking the same item again is a pick";
}

TEST_F(ComboBoxTest, APickStillQueuedWhenTheControlIsDestroyedIsDropped) {
    Recorder late;
    auto inputs = std::make_unique<THIComboBox>(
        parent, THIComboBox::Settings{{195, 5, 175, 21}, "Select input"});
    inputs->onSelect.connect(late.link());
    TData name("Line In");
    inputs->doAdd(name);
    inputs->widget().setCurrentIndex(0);
    emit inputs->widget().activated(0);
    // The pick is still waiting in the event queue here. The recorder was declared before the
    // control, so it is there to notice a late delivery.
    inputs.reset();
    QApplication::processEvents();
    EXPECT_TRUE(late.values.empty());
}

}  // namespace
}  // namespace kavo
