// The four selector panels through their container points, as the main scheme and
// the processor use them, with real widgets on the offscreen platform.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>

#include "controls/band_selector.h"
#include "controls/channel_selector.h"
#include "controls/duplex_selector.h"

namespace kavo {
namespace {

// Link dispatch is process-wide state, so each test switches it on and TearDown switches it off
// again. Containers are locals of the test bodies and therefore go before parent, which is a
// member of the fixture; the reverse order has its own test at the end.
class SelectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link_dispatch::set(true);
        parent.resize(423, 133);
    }
    void TearDown() override { link_dispatch::set(false); }

    // Builds a Panel inside the container and returns it as its own type. The cast holds because
    // the child is the very object the factory lambda has just made; the reference is good only
    // while the container keeps that child.
    template <class Panel>
    Panel& build(THIMultiElement& container) {
        container.build([&](THIMultiElement& c) { return std::make_unique<Panel>(c, parent); });
        return static_cast<Panel&>(*container.child());
    }

    // Pulls a value out of the container the way a linked element would. Point 0 is the selector's
    // current value.
    static TData read(THIMultiElement& container, std::uint16_t point = 0) {
        TData result;
        container.getData(result, point);
        return result;
    }
    // Sends a value into the container. Point 0 sets the selector's value; on the duplex selector
    // point 1 takes a key code instead. The value is a by-value parameter, so callers can pass a
    // temporary and doWork still gets a named object.
    static void call(THIMultiElement& container, TData value, std::uint16_t point = 0) {
        container.doWork(value, point);
    }

    QWidget parent;
};

// Returns the index of the checked button, or -1 when none is checked. Two checked buttons fail
// the test without ending it, and the higher index is then returned.
int checkedMode(BandSelector& selector) {
    int checked = -1;
    for (int m = 0; m < BandSelector::kModes; ++m) {
        if (selector.button(m).isChecked()) {
            EXPECT_EQ(checked, -1) << "two buttons checked";
            checked = m;
        }
    }
    return checked;
}

// The two selectors start differently, transmit at mode 1 and receive at mode 0, and both the
// button and the value read must show it. The panels share a row: receive covers x 7 to 205 and
// transmit begins at 207.
TEST_F(SelectorTest, BandSelectorsStartWithDisplayAndValueInAgreement) {
    THIMultiElement tx, rx;
    auto& transmit = build<TClassChildPanel_265AD60>(tx);
    auto& receive = build<TClassChildPanel_265B180>(rx);
    EXPECT_EQ(checkedMode(transmit), 1);
    EXPECT_EQ(read(tx), TData(1));
    EXPECT_EQ(checkedMode(receive), 0);
    EXPECT_EQ(read(rx), TData(0));
    EXPECT_EQ(transmit.widget().geometry(), QRect(207, 35, 199, 57));
    EXPECT_EQ(receive.widget().geometry(), QRect(7, 35, 199, 57));
}

TEST_F(SelectorTest, BandSelectorButtonsSitInTwoRowsOfFive) {
    THIMultiElement rx;
    auto& receive = build<TClassChildPanel_265B180>(rx);
    const int lefts[] = {40, 75, 110, 145, 175};
    for (int m = 0; m < BandSelector::kModes; ++m) {
        // Modes run down each column before moving right: m / 2 is the column and m % 2 the row.
        // Mode 7 is column 3, lower row, so left 145 and top 35. The last column is 30 pixels on
        // instead of 35, and mode 9 alone is 20 wide.
        const QRect expected(lefts[m / 2], m % 2 == 0 ? 5 : 35, m == 9 ? 20 : 15, 20);
        EXPECT_EQ(receive.button(m).geometry(), expected) << "mode " << m;
        EXPECT_TRUE(receive.button(m).text().isEmpty());
    }
}

TEST_F(SelectorTest, ClickStoresTheModeIndexAsAnInteger) {
    THIMultiElement rx, tx;
    auto& receive = build<TClassChildPanel_265B180>(rx);
    auto& transmit = build<TClassChildPanel_265AD60>(tx);
    // Leaves a value in the cell that no button stands for, so the click has to replace the stored
    // 12 and not merely move the check mark.
    call(rx, TData("12"));
    QTest::mouseClick(&receive.button(8), Qt::LeftButton);
    EXPECT_EQ(read(rx), TData(8));
    EXPECT_EQ(checkedMode(receive), 8);
    EXPECT_EQ(checkedMode(transmit), 1) << "the other selector must not change";
    EXPECT_EQ(read(tx), TData(1));
}

// One text sent to the transmit selector: the button expected afterwards and the number the kept
// text reads as. In the "-1" case the first -1 is the unchanged marker and the second is the
// number read.
struct SetModeCase {
    const char* text;
    int checked;  // -1: unchanged from the start state
    int reading;
};

class BandSetModeTest : public SelectorTest, public ::testing::WithParamInterface<SetModeCase> {};

// The stored text and the checked button may part ways. "12" reads as 12, beyond the last mode, so
// button 1 stays checked while the cell holds "12". "3abc" reads as 3 and checks button 3, yet the
// cell still holds "3abc". "x" reads as 0, which is a valid mode, so button 0 is checked.
TEST_P(BandSetModeTest, KeepsTheTextAndChecksTheButtonInRange) {
    const SetModeCase& c = GetParam();
    THIMultiElement tx;
    auto& transmit = build<TClassChildPanel_265AD60>(tx);
    call(tx, TData(c.text));
    // The 1 is the transmit selector's start mode; the receive selector would need 0 here.
    EXPECT_EQ(checkedMode(transmit), c.checked < 0 ? 1 : c.checked);
    const TData value = read(tx);
    EXPECT_EQ(value, TData(c.text)) << "the value cell keeps the text as received";
    EXPECT_EQ(value.toInt(), c.reading);
}

INSTANTIATE_TEST_SUITE_P(Texts, BandSetModeTest,
                         ::testing::Values(SetModeCase{"7", 7, 7}, SetModeCase{"12", -1, 12},
                                           SetModeCase{"-1", -1, -1}, SetModeCase{"", 0, 0},
                                           SetModeCase{"x", 0, 0}, SetModeCase{"3abc", 3, 3},
                                           SetModeCase{"2\r\n", 2, 2}));

TEST_F(SelectorTest, ChannelSelectorFollowsItsButtons) {
    THIMultiElement out;
    auto& channel = build<TClassChildPanel_265B0D0>(out);
    EXPECT_EQ(channel.widget().geometry(), QRect(310, 5, 95, 26));
    EXPECT_EQ(channel.left().geometry(), QRect(25, 3, 30, 20));
    EXPECT_EQ(channel.right().geometry(), QRect(60, 3, 30, 20));
    EXPECT_TRUE(channel.right().isChecked());
    EXPECT_EQ(read(out), TData(0));

    QTest::mouseClick(&channel.left(), Qt::LeftButton);
    EXPECT_EQ(read(out), TData(1));
    QTest::mouseClick(&channel.right(), Qt::LeftButton);
    EXPECT_EQ(read(out), TData(0));
}

// Unlike the band selectors, this one reads back its state and not the text received: after "1",
// sending "2" still reads 1.
TEST_F(SelectorTest, ChannelSelectorAppliesOnlyZeroAndOne) {
    // Applied in sequence to one panel: a value other than 0 or 1 keeps the last state.
    struct Step {
        const char* text;
        int channel;
    };
    THIMultiElement out;
    auto& channel = build<TClassChildPanel_265B0D0>(out);
    // The order matters. "2" and "-1" follow a 1 and "7" follows a 0, so a fallback to either
    // fixed state would show. "x" reads as 0 and comes after a 1, so it must visibly switch to the
    // right button.
    for (const Step s : {Step{"1", 1}, Step{"2", 1}, Step{"-1", 1}, Step{"0", 0}, Step{"7", 0},
                         Step{"1", 1}, Step{"x", 0}}) {
        call(out, TData(s.text));
        EXPECT_EQ(read(out), TData(s.channel)) << s.text;
        EXPECT_EQ(channel.left().isChecked(), s.channel == 1) << s.text;
        EXPECT_NE(channel.left().isChecked(), channel.right().isChecked());
    }
}

TEST_F(SelectorTest, DuplexSelectorValues) {
    THIMultiElement dx;
    auto& duplex = build<TClassChildPanel_265B2E0>(dx);
    EXPECT_EQ(duplex.widget().geometry(), QRect(185, 5, 125, 25));
    EXPECT_EQ(duplex.receive().geometry(), QRect(5, 5, 28, 15));
    EXPECT_EQ(duplex.transmit().geometry(), QRect(45, 5, 28, 15));
    EXPECT_EQ(duplex.both().geometry(), QRect(90, 5, 28, 15));
    EXPECT_TRUE(duplex.both().isChecked());
    EXPECT_EQ(read(dx), TData(0));

    QTest::mouseClick(&duplex.receive(), Qt::LeftButton);
    EXPECT_EQ(read(dx), TData(1));
    QTest::mouseClick(&duplex.transmit(), Qt::LeftButton);
    EXPECT_EQ(read(dx), TData(2));
    call(dx, TData("0"));
    EXPECT_TRUE(duplex.both().isChecked());
    EXPECT_EQ(read(dx), TData(0));
    call(dx, TData("2\r\n"));
    EXPECT_TRUE(duplex.transmit().isChecked());
    EXPECT_EQ(read(dx), TData(2));
    // 3 is out of range and leaves transmit checked, whereas the "x" below reads as 0, a valid
    // value, and moves the selector to both.
    call(dx, TData("3"));
    EXPECT_TRUE(duplex.transmit().isChecked());
    EXPECT_EQ(read(dx), TData(2));
    call(dx, TData("x"));
    EXPECT_TRUE(duplex.both().isChecked());
    EXPECT_EQ(read(dx), TData(0));
}

TEST_F(SelectorTest, SpaceReleaseTogglesBetweenReceiveAndTransmit) {
    struct Case {
        const char* start;  // stored value applied first
        int key;
        int expected;
    };
    const Case cases[] = {
        {"2", 32, 1},  // T -> R
        {"1", 32, 2},  // R -> T
        {"0", 32, 0},  // S: nothing
        {"2", 65, 2},  // another key: nothing
        {"1", 13, 1},
    };
    // A new container for each case, so the state left by one key cannot reach the next.
    for (const Case& c : cases) {
        THIMultiElement dx;
        build<TClassChildPanel_265B2E0>(dx);
        call(dx, TData(c.start));
        // Point 1 takes the code of the released key; 32 is the space bar. From 2 it gives 1 and
        // from 1 it gives 2, while 0 stays, since simultaneous operation has no other side to
        // switch to.
        call(dx, TData(c.key), 1);
        EXPECT_EQ(read(dx), TData(c.expected)) << "start " << c.start << " key " << c.key;
    }
}

// Starts from a click instead of a stored value and follows the buttons too: 2 becomes 1, then 2
// again.
TEST_F(SelectorTest, TwoSpaceReleasesReturnToTransmit) {
    THIMultiElement dx;
    auto& duplex = build<TClassChildPanel_265B2E0>(dx);
    QTest::mouseClick(&duplex.transmit(), Qt::LeftButton);
    call(dx, TData(32), 1);
    EXPECT_TRUE(duplex.receive().isChecked());
    call(dx, TData(32), 1);
    EXPECT_TRUE(duplex.transmit().isChecked());
    EXPECT_EQ(read(dx), TData(2));
}

// The window may go before the selectors in it: it takes their panels and buttons
// along, and each selector then goes without deleting any of them again (under ASan a
// second delete fails here).
TEST(SelectorOwnership, AWindowThatGoesFirstTakesTheButtonsAlong) {
    // Plain function pointers let one table hold four panel types. Each lambda spells out the base
    // return type because a lambda converts only to a pointer with the same signature.
    struct Kind {
        const char* name;
        std::unique_ptr<TClassMultiBase> (*build)(THIMultiElement&, QWidget&);
    };
    const Kind kinds[] = {
        {"transmit band",
         [](THIMultiElement& c, QWidget& p) -> std::unique_ptr<TClassMultiBase> {
             return std::make_unique<TClassChildPanel_265AD60>(c, p);
         }},
        {"receive band",
         [](THIMultiElement& c, QWidget& p) -> std::unique_ptr<TClassMultiBase> {
             return std::make_unique<TClassChildPanel_265B180>(c, p);
         }},
        {"channel",
         [](THIMultiElement& c, QWidget& p) -> std::unique_ptr<TClassMultiBase> {
             return std::make_unique<TClassChildPanel_265B0D0>(c, p);
         }},
        {"duplex",
         [](THIMultiElement& c, QWidget& p) -> std::unique_ptr<TClassMultiBase> {
             return std::make_unique<TClassChildPanel_265B2E0>(c, p);
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto window = std::make_unique<QWidget>();
        auto container = std::make_unique<THIMultiElement>();
        container->build([&](THIMultiElement& c) { return kind.build(c, *window); });
        // The order under test: the window deletes its child widgets first, and only then does the
        // container destroy the selector that referred to them.
        window.reset();
        container.reset();
    }
}

}  // namespace
}  // namespace kavo
