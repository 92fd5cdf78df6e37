// Events and data inputs: the four-step read order, the dispatch switch, and what
// a raise hands to its target.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/points.h"
#include "probes.h"

namespace kavo {
namespace {

using test::DispatchOn;
using test::Recorder;
using test::Source;

TData items(std::initializer_list<TData> list) {
    TData v;
    for (const TData& item : list) v.addItem(item);
    return v;
}

// One row: what stands behind the input (nothing when unset), the component's
// setting, the items that came with the operation, what the read yields and how
// many items are left on the operation's value afterwards.
struct IntRead {
    const char* name;
    std::optional<TData> linked;
    std::int32_t setting;
    TData opValue;
    std::int32_t expected;
    std::size_t itemsLeft;
};

TEST(DataInputReadOrder, Integer) {
    DispatchOn dispatch;
    const IntRead cases[] = {
        {"linked integer wins over setting and items", TData(5), 9, items({TData(3)}), 5, 1},
        {"linked text read as integer", TData("12abc"), 9, TData(), 12, 0},
        {"linked real rounded", TData(2.5), 9, TData(), 2, 0},
        {"linked empty value is a value", TData(), 9, items({TData(3)}), 0, 1},
        {"no-value marker falls back to setting", TData::noValue(), 9, items({TData(3)}), 9, 1},
        {"no-value marker, setting 0, takes item", TData::noValue(), 0, items({TData(3), TData(4)}),
         3, 1},
        {"no-value marker, nothing else: 0", TData::noValue(), 0, TData(), 0, 0},
        {"unlinked uses setting", std::nullopt, -9, items({TData(3)}), -9, 1},
        {"unlinked, setting 0, takes item", std::nullopt, 0, items({TData("7x"), TData(1)}), 7, 1},
        {"unlinked, nothing: 0", std::nullopt, 0, TData(), 0, 0},
    };
    for (const IntRead& c : cases) {
        SCOPED_TRACE(c.name);
        Source source(c.linked.value_or(TData()));
        DataInput in;
        if (c.linked) in.connect(output<&Source::getValue>(source));
        TData op = c.opValue;
        EXPECT_EQ(in.readInt(op, c.setting), c.expected);
        EXPECT_EQ(op.itemCount(), c.itemsLeft);
        EXPECT_EQ(source.pulls, c.linked ? 1 : 0);
    }
}

TEST(DataInputReadOrder, Text) {
    DispatchOn dispatch;
    const struct {
        const char* name;
        std::optional<TData> linked;
        const char* setting;
        TData opValue;
        const char* expected;
    } cases[] = {
        {"linked text", TData("abc"), "set", items({TData("item")}), "abc"},
        {"linked integer as text", TData(-3), "set", TData(), "-3"},
        {"linked empty", TData(), "set", items({TData("item")}), ""},
        {"no-value marker, setting", TData::noValue(), "set", items({TData("item")}), "set"},
        {"no-value marker, empty setting, item", TData::noValue(), "", items({TData(4)}), "4"},
        {"unlinked, setting", std::nullopt, "set", TData(), "set"},
        {"unlinked, item", std::nullopt, "", items({TData("item")}), "item"},
        {"unlinked, nothing", std::nullopt, "", TData(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source(c.linked.value_or(TData()));
        DataInput in;
        if (c.linked) in.connect(output<&Source::getValue>(source));
        TData op = c.opValue;
        EXPECT_EQ(in.readStr(op, c.setting), c.expected);
    }
}

TEST(DataInputReadOrder, Real) {
    DispatchOn dispatch;
    const struct {
        const char* name;
        std::optional<TData> linked;
        double setting;
        TData opValue;
        double expected;
    } cases[] = {
        {"linked real", TData(1.25), 2.0, TData(), 1.25},
        {"linked integer", TData(3), 2.0, TData(), 3.0},
        {"linked text", TData("2.5e1"), 2.0, TData(), 25.0},
        {"no-value marker, setting", TData::noValue(), 2.0, items({TData(7)}), 2.0},
        {"unlinked, item", std::nullopt, 0.0, items({TData("0.5")}), 0.5},
        {"unlinked, nothing", std::nullopt, 0.0, TData(), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source(c.linked.value_or(TData()));
        DataInput in;
        if (c.linked) in.connect(output<&Source::getValue>(source));
        TData op = c.opValue;
        EXPECT_DOUBLE_EQ(in.readReal(op, c.setting), c.expected);
    }
}

TEST(DataInputReadOrder, DataIsHandedBackUnconverted) {
    DispatchOn dispatch;
    Source source(TData("12"));
    DataInput linked;
    linked.connect(output<&Source::getValue>(source));
    TData op;
    EXPECT_EQ(linked.readData(op, TData(1)), TData("12"));

    DataInput unlinked;
    EXPECT_EQ(unlinked.readData(op, TData(1.5)), TData(1.5));
    TData withItems = items({TData(4), TData("x")});
    EXPECT_EQ(unlinked.readData(withItems), TData(4));
    EXPECT_EQ(unlinked.readData(withItems), TData("x"));
    EXPECT_TRUE(unlinked.readData(withItems).isNull());
}

TEST(DataInputReadOrder, ConsecutiveReadsTakeConsecutiveItems) {
    DispatchOn dispatch;
    DataInput name, driver, flags;
    TData listing = items({TData("Line In"), TData("snd_hda"), TData(3)});
    EXPECT_EQ(name.readStr(listing), "Line In");
    EXPECT_EQ(driver.readStr(listing), "snd_hda");
    EXPECT_EQ(flags.readInt(listing), 3);
    EXPECT_TRUE(listing.isNull());
    EXPECT_EQ(flags.readInt(listing), 0);
}

TEST(DataInputReadOrder, SettingDoesNotConsumeAnItem) {
    DispatchOn dispatch;
    DataInput withSetting, withoutSetting;
    TData op = items({TData(1), TData(2)});
    EXPECT_EQ(withSetting.readInt(op, 8), 8);
    EXPECT_EQ(withoutSetting.readInt(op), 1);
    EXPECT_EQ(withoutSetting.readInt(op), 2);
}

TEST(DataInputDispatchOff, LinkedInputYieldsEmptyWithoutFallback) {
    link_dispatch::set(false);
    for (const TData& behind : {TData(5), TData::noValue()}) {
        Source source(behind);
        DataInput in;
        in.connect(output<&Source::getValue>(source));
        TData op = items({TData(3)});
        EXPECT_EQ(in.readInt(op, 9), 0);
        EXPECT_EQ(in.readStr(op, "set"), "");
        EXPECT_EQ(in.readReal(op, 2.0), 0.0);
        EXPECT_TRUE(in.readData(op, TData(9)).isNull());
        EXPECT_TRUE(in.pull().isNull());
        EXPECT_EQ(op.itemCount(), 1u) << "no item may be taken";
        EXPECT_EQ(source.pulls, 0) << "nothing behind a link runs while the dispatch is off";
    }
}

TEST(DataInputDispatchOff, UnlinkedInputStillUsesSettingAndItems) {
    link_dispatch::set(false);
    DataInput in;
    TData op = items({TData(3)});
    EXPECT_EQ(in.readInt(op, 9), 9);
    EXPECT_EQ(in.readInt(op), 3);
    EXPECT_EQ(in.readInt(op), 0);
}

TEST(DataInputPull, UnlinkedYieldsNoValueMarker) {
    DispatchOn dispatch;
    DataInput in;
    EXPECT_FALSE(in.linked());
    EXPECT_TRUE(in.pull().isNoValue());
    Source source(TData(4));
    in.connect(output<&Source::getValue>(source));
    EXPECT_TRUE(in.linked());
    EXPECT_EQ(in.pull(), TData(4));
}

struct IndexedSource {
    void getValue(TData& result, std::uint16_t index) { result = TData(std::int32_t{index}); }
};

TEST(DataInputPull, LinkIndexReachesTheOutput) {
    DispatchOn dispatch;
    IndexedSource source;
    DataInput in;
    in.connect(output<&IndexedSource::getValue>(source, 0xFFFF));
    TData op;
    EXPECT_EQ(in.readInt(op), 65535);
}

TEST(EventRaise, DoesNothingWithDispatchOff) {
    link_dispatch::set(false);
    Recorder target;
    Event ev;
    ev.connect(input<&Recorder::doValue>(target));
    ev.raise(TData(1));
    ev.raise(2);
    ev.raise();
    EXPECT_TRUE(target.values.empty());
}

TEST(EventRaise, UnlinkedDoesNothing) {
    DispatchOn dispatch;
    Event ev;
    EXPECT_FALSE(ev.linked());
    ev.raise(TData("x"));
    ev.raise(1);
}

TEST(EventRaise, PassesTheSixteenBitIndex) {
    DispatchOn dispatch;
    Recorder target;
    for (std::uint16_t index : {std::uint16_t{0}, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
        Event ev;
        ev.connect(input<&Recorder::doValue>(target, index));
        EXPECT_TRUE(ev.linked());
        ev.raise(TData(7));
    }
    EXPECT_EQ(target.indices, (std::vector<std::uint16_t>{0, 3, 0xFFFF}));
    EXPECT_EQ(target.values, (std::vector<TData>{TData(7), TData(7), TData(7)}));
}

struct NoIndexTarget {
    void doValue(TData& v) { got = v; }
    TData got;
};

TEST(EventRaise, ReachesAnOperationWithoutIndex) {
    DispatchOn dispatch;
    NoIndexTarget target;
    Event ev;
    ev.connect(input<&NoIndexTarget::doValue>(target, 5));
    ev.raise(TData(2.5));
    EXPECT_EQ(target.got, TData(2.5));
    ev.raise();
    EXPECT_TRUE(target.got.isNull());
}

TEST(EventRaise, EachTargetGetsItsOwnCopy) {
    DispatchOn dispatch;
    Recorder first, second;
    Event a, b;
    a.connect(input<&Recorder::doValue>(first));
    b.connect(input<&Recorder::doValue>(second));
    TData value("abc");
    value.addItem(TData(1));
    a.raise(value);
    b.raise(value);
    EXPECT_EQ(value.toStr(), "abc");
    EXPECT_EQ(value.itemCount(), 2u);
    ASSERT_EQ(second.values.size(), 1u);
    EXPECT_EQ(second.values[0], value);
}

// A target that takes an item off its value does not take it off the raiser's value.
struct ItemTaker {
    void doValue(TData& v) { taken = in.readInt(v); }
    DataInput in;
    std::int32_t taken = -1;
};

TEST(EventRaise, TargetTakingItemsLeavesRaiserValueWhole) {
    DispatchOn dispatch;
    ItemTaker target;
    Event ev;
    ev.connect(input<&ItemTaker::doValue>(target));
    TData value = items({TData(4), TData(5)});
    ev.raise(value);
    EXPECT_EQ(target.taken, 4);
    EXPECT_EQ(value.itemCount(), 2u);
}

}  // namespace
}  // namespace kavo
