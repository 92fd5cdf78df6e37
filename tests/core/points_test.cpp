// Events and data inputs: the four-step read order, the dispatch switch, and what
// a raise hands to its target.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/points.h"
#include "probes.h"

namespace kavo {
namespace {

using test::DispatchOn;
using test::Recorder;
using test::Source;

// Starts from an empty value, which does not count as an item itself: a list of one gives an item
// count of 1. Adding an item to a text value gives 2 instead, as the text counts as the first.
TData items(std::initializer_list<TData> list) {
    TData v;
    for (const TData& item : list) v.addItem(item);
    return v;
}

// The enumerators index the name table in PrintTo, so their order and that table must change
// together.
enum class Reading { Int, Str, Real, Data };

// GoogleTest finds this by argument-dependent lookup when PrintToString is given a Reading, so
// failures show the name of the read method instead of raw bytes.
void PrintTo(Reading reading, std::ostream* out) {
    constexpr const char* kNames[] = {"readInt", "readStr", "readReal", "readData"};
    *out << kNames[static_cast<int>(reading)];
}

// A value as a failure shows it: its kind and its text reading.
std::string shown(const TData& value) {
    // Indexed by the numeric kind of the value, so the texts must keep the order of that
    // enumeration. A kind past the sixth would read beyond the table.
    constexpr const char* kKinds[] = {"empty", "integer", "text", "real", "stream", "no value"};
    return std::string(kKinds[static_cast<int>(value.kind())]) + " \"" + value.toStr() + "\"";
}

// What `in` reads from `opValue` through `reading`, with `setting` as that
// reading's setting, as a value.
TData readAs(Reading reading, const DataInput& in, TData& opValue, const TData& setting) {
    // The setting is converted to the type of the reading and the result wrapped in a TData again,
    // so one table can hold rows for all four methods. The operation's value is passed by
    // reference, so the caller sees which items were taken.
    switch (reading) {
        case Reading::Int:
            return TData(in.readInt(opValue, setting.toInt()));
        case Reading::Str:
            return TData(in.readStr(opValue, setting.toStr()));
        case Reading::Real:
            return TData(in.readReal(opValue, setting.toReal()));
        case Reading::Data:
            return in.readData(opValue, setting);
    }
    // Reached only for a number outside the enumeration; the four named cases return above.
    return TData::noValue();
}

// One row: the reading, what stands behind the input (nothing when unset), the
// component's setting, the items that came with the operation, what the read yields
// (as the reading's type) and how many items are left on the operation's value
// afterwards.
struct ReadCase {
    const char* name;
    Reading reading;
    // Three states matter here: unset means no link, an empty value means a link that delivers
    // empty, and the no-value marker means a link whose far side has nothing to give.
    std::optional<TData> linked;
    TData setting;
    TData opValue;
    TData expected;
    // Tells a read that took an item from one that did not, even where both would yield the same
    // value.
    std::size_t itemsLeft;
};

// A link that delivers a value wins, even an empty one, which reads as 0 or "". After a no-value
// marker or without a link the setting counts, unless it is 0, "", 0.0 or Null for the reading in
// question. Then the first item is taken, and failing that the result is empty.
TEST(DataInputReadOrder, LinkThenSettingThenItemForEveryReading) {
    DispatchOn dispatch;
    using enum Reading;
    const TData none;
    const TData noValue = TData::noValue();
    // For example, unlinked with setting 0 and the items "7x" and 1, readInt takes the first item,
    // reads it as 7 and leaves one. With setting -9 it returns -9 and leaves the items alone,
    // since a negative number counts as set.
    const ReadCase cases[] = {
        {"linked integer wins over setting and items", Int, TData(5), TData(9), items({TData(3)}),
         TData(5), 1},
        {"linked text read as integer", Int, TData("12abc"), TData(9), none, TData(12), 0},
        {"linked real rounded", Int, TData(2.5), TData(9), none, TData(2), 0},
        {"linked empty value is a value", Int, none, TData(9), items({TData(3)}), TData(0), 1},
        {"no-value marker falls back to setting", Int, noValue, TData(9), items({TData(3)}),
         TData(9), 1},
        {"no-value marker, setting 0, takes item", Int, noValue, TData(0),
         items({TData(3), TData(4)}), TData(3), 1},
        {"no-value marker, nothing else: 0", Int, noValue, TData(0), none, TData(0), 0},
        {"unlinked uses setting", Int, std::nullopt, TData(-9), items({TData(3)}), TData(-9), 1},
        {"unlinked, setting 0, takes item", Int, std::nullopt, TData(0),
         items({TData("7x"), TData(1)}), TData(7), 1},
        {"unlinked, nothing: 0", Int, std::nullopt, TData(0), none, TData(0), 0},

        {"linked text", Str, TData("abc"), TData("set"), items({TData("item")}), TData("abc"), 1},
        {"linked integer as text", Str, TData(-3), TData("set"), none, TData("-3"), 0},
        {"linked empty", Str, none, TData("set"), items({TData("item")}), TData(""), 1},
        {"no-value marker, setting", Str, noValue, TData("set"), items({TData("item")}),
         TData("set"), 1},
        {"no-value marker, empty setting, item", Str, noValue, TData(""), items({TData(4)}),
         TData("4"), 0},
        {"unlinked, setting", Str, std::nullopt, TData("set"), none, TData("set"), 0},
        {"unlinked, item", Str, std::nullopt, TData(""), items({TData("item")}), TData("item"), 0},
        {"unlinked, nothing", Str, std::nullopt, TData(""), none, TData(""), 0},

        {"linked real", Real, TData(1.25), TData(2.0), none, TData(1.25), 0},
        {"linked integer", Real, TData(3), TData(2.0), none, TData(3.0), 0},
        {"linked text", Real, TData("2.5e1"), TData(2.0), none, TData(25.0), 0},
        {"no-value marker, setting", Real, noValue, TData(2.0), items({TData(7)}), TData(2.0), 1},
        {"unlinked, item", Real, std::nullopt, TData(0.0), items({TData("0.5")}), TData(0.5), 0},
        {"unlinked, nothing", Real, std::nullopt, TData(0.0), none, TData(0.0), 0},

        // The value itself comes back unconverted; a Null setting counts as not set.
        {"linked text unconverted", Data, TData("12"), TData(1), none, TData("12"), 0},
        {"unlinked, setting", Data, std::nullopt, TData(1.5), items({TData(4)}), TData(1.5), 1},
        {"unlinked, item unconverted", Data, std::nullopt, none, items({TData(4), TData("x")}),
         TData(4), 1},
        {"unlinked, nothing", Data, std::nullopt, none, none, none, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reading) + ": " + c.name);
        // An unlinked row gets an empty source just so that one exists. It is never connected, so
        // its pull count must stay 0.
        Source source(c.linked.value_or(TData()));
        DataInput in;
        if (c.linked) in.connect(output<&Source::getValue>(source));
        // A copy, because reading may take items off the value and the rows are constant.
        TData op = c.opValue;
        const TData got = readAs(c.reading, in, op, c.setting);
        EXPECT_EQ(got, c.expected) << "read " << shown(got) << ", not " << shown(c.expected);
        EXPECT_EQ(op.itemCount(), c.itemsLeft) << "items left";
        // Exactly one pull for a linked row, also when it answers with the marker: the fallback
        // must not ask the source again.
        EXPECT_EQ(source.pulls, c.linked ? 1 : 0);
    }
}

// None of these inputs has a link or a setting, so each read takes the first item left on the
// shared value. The order of the calls therefore decides which input gets which item.
TEST(DataInputReadOrder, ConsecutiveReadsTakeConsecutiveItems) {
    DispatchOn dispatch;
    DataInput name, driver, flags;
    TData listing = items({TData("Line In"), TData("snd_hda"), TData(3)});
    EXPECT_EQ(name.readStr(listing), "Line In");
    EXPECT_EQ(driver.readStr(listing), "snd_hda");
    EXPECT_EQ(flags.readInt(listing), 3);
    EXPECT_TRUE(listing.isNull());
    // Reading from a used-up value is allowed and gives 0.
    EXPECT_EQ(flags.readInt(listing), 0);

    DataInput unconverted;
    TData mixed = items({TData(4), TData("x")});
    EXPECT_EQ(unconverted.readData(mixed), TData(4));
    EXPECT_EQ(unconverted.readData(mixed), TData("x"));
    EXPECT_TRUE(unconverted.readData(mixed).isNull());
}

// The setting 8 answers the first read without touching the items, so the next input still gets 1
// and not 2.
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
    // The marker is tried too: with a working dispatch it would lead to the setting, but here the
    // source is not asked, so both rows must read as empty.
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

// The switch governs links, and an unlinked input crosses none. It still gives the setting 9, then
// the item 3, and then 0 when nothing is left.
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
    // The marker and not an empty value, as an empty one would count as delivered and block the
    // fallback to the setting.
    EXPECT_TRUE(in.pull().isNoValue());
    Source source(TData(4));
    in.connect(output<&Source::getValue>(source));
    EXPECT_TRUE(in.linked());
    EXPECT_EQ(in.pull(), TData(4));
}

struct IndexedSource {
    // Widening to 32 bits keeps indices from 0x8000 up positive.
    void getValue(TData& result, std::uint16_t index) { result = TData(std::int32_t{index}); }
};

TEST(DataInputPull, LinkIndexReachesTheOutput) {
    DispatchOn dispatch;
    IndexedSource source;
    DataInput in;
    in.connect(output<&IndexedSource::getValue>(source, 0xFFFF));
    TData op;
    // 65535 shows that the index passes unsigned and whole; a signed 16-bit step on the way would
    // give -1.
    EXPECT_EQ(in.readInt(op), 65535);
}

TEST(EventRaise, DoesNothingWithDispatchOff) {
    // Covers the three forms of raise: with a value, with an integer and with nothing. A form that
    // skipped the switch would leave an entry in the recorder.
    link_dispatch::set(false);
    Recorder target;
    Event ev;
    ev.connect(input<&Recorder::doValue>(target));
    ev.raise(TData(1));
    ev.raise(2);
    ev.raise();
    EXPECT_TRUE(target.values.empty());
}

// Raising without a target is a normal case, so callers need not test linked() first.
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
        // A new event per index, all linked to the same recorder, which collects the three
        // deliveries in the order raised.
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
    // The link carries index 5, but this operation has no parameter for it, so the index is
    // dropped and the value still arrives.
    ev.connect(input<&NoIndexTarget::doValue>(target, 5));
    ev.raise(TData(2.5));
    EXPECT_EQ(target.got, TData(2.5));
    ev.raise();
    // The target held 2.5 before, so an empty value proves that a raise without an argument does
    // call the target, with an empty value.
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
    // The text "abc" counts as the first item and the added 1 as the second.
    EXPECT_EQ(value.itemCount(), 2u);
    ASSERT_EQ(second.values.size(), 1u);
    EXPECT_EQ(second.values[0], value);
}

// A target that takes an item off its value does not take it off the raiser's value.
struct ItemTaker {
    // The input has neither link nor setting, so the read falls through to the items and takes the
    // first one off the value passed in.
    void doValue(TData& v) { taken = in.readInt(v); }
    DataInput in;
    // Starts at -1, since 0 is what a read without items gives and could not be told from a call
    // that never came.
    std::int32_t taken = -1;
};

// The target takes 4 off its own copy, while the raiser's value keeps both items. Several targets
// can therefore read the same items from one raised value.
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
