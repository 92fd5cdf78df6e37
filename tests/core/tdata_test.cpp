// The three readings of a TData (integer, text, real) and its further items.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "core/tdata.h"

namespace kavo {
namespace {

// The two ends of the 32-bit range. Texts and reals beyond them read as the nearer end and do not
// wrap around.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct IntFromText {
    const char* text;
    std::int32_t expected;
};

// One optional sign is taken, then digits up to the first other character; without digits the
// result is 0. In "+-3" the plus is taken and the minus is no digit, so it reads as 0, and "0x10"
// stops at the x. Leading zeros do not count towards overflow, so the long row ending in 12 is
// still 12.
TEST(TDataIntReading, TextReadsSignAndLeadingDigitsOnly) {
    const IntFromText cases[] = {
        {"+7", 7},
        {"-7", -7},
        {"42", 42},
        {"-", 0},
        {"+", 0},
        {"12abc", 12},
        {"2\r\n", 2},
        {" 5", 0},  // no skipping of blanks
        {"5 ", 5},
        {"", 0},
        {"-0", 0},
        {"+-3", 0},
        {"--3", 0},
        {"007", 7},
        {"x", 0},
        {"1.9", 1},
        {"1e3", 1},
        {"0x10", 0},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"2147483648", kMax},
        {"-2147483649", kMin},
        {"99999999999999999999999999", kMax},
        {"-99999999999999999999999999", kMin},
        {"000000000000000000000000012", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(TData(c.text).toInt(), c.expected);
        // The free function must agree with the member on every row.
        EXPECT_EQ(readIntPrefix(c.text), c.expected);
    }
}

// Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding away from
// zero would give 3 and 4. Values out of range and the infinities stop at the ends of the range,
// and NaN gives 0.
TEST(TDataIntReading, RealRoundsHalvesToEven) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-0.4, 0},
        {1e20, kMax},
        {-1e20, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TData(c.value).toInt(), c.expected);
    }
}

TEST(TDataIntReading, IntegerUnchangedAndOtherKindsZero) {
    EXPECT_EQ(TData(kMin).toInt(), kMin);
    EXPECT_EQ(TData(-5).toInt(), -5);
    EXPECT_EQ(TData().toInt(), 0);
    EXPECT_EQ(TData::noValue().toInt(), 0);
    MemoryStream stream;
    // The stream holds the characters of a number on purpose: its content is not read as text, so
    // the result stays 0.
    const std::uint8_t bytes[] = {'1', '2'};
    stream.write(bytes, sizeof bytes);
    EXPECT_EQ(TData(&stream).toInt(), 0);
}

// A whole real loses its decimal point, so 3.0 and the integer 3 have the same text. An empty
// value, noValue and a stream have no text form and give an empty string.
TEST(TDataTextForm, EachKind) {
    MemoryStream stream;
    const struct {
        TData value;
        const char* expected;
    } cases[] = {
        {TData(0), "0"},        {TData(7), "7"},
        {TData(-42), "-42"},    {TData(kMin), "-2147483648"},
        {TData(2.5), "2.5"},    {TData(-0.125), "-0.125"},
        {TData(3.0), "3"},      {TData("abc;\r\n"), "abc;\r\n"},
        {TData(""), ""},        {TData(), ""},
        {TData::noValue(), ""}, {TData(&stream), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.value.toStr(), c.expected);
    }
}

TEST(TDataTextForm, RealTextReadsBackAsTheSameReal) {
    for (double v : {0.1, 1.0 / 3.0, -1234.5678, 1e-7, 6.02e23}) {
        SCOPED_TRACE(v);
        // Near and not equal, as the text may drop the last digits of a double. The margin grows
        // with the number: it is about 6e9 for 6.02e23, which still asks for some 14 correct
        // digits.
        EXPECT_NEAR(TData(TData(v).toStr()).toReal(), v, std::abs(v) * 1e-14);
    }
}

// An exponent counts only when a digit follows it, so "1e+" reads as 1, and "1e2.5" stops at the
// second dot and gives 100. Leading blanks and the words inf and nan give 0, unlike with strtod.
// Too large a number becomes infinity with its sign, and too small a one becomes 0.
TEST(TDataRealReading, TextReadsTheLongestNumberPrefix) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5e3", 1500.0},
        {"-2.", -2.0},
        {".5", 0.5},
        {"-.5e1", -5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1E2", 100.0},
        {"1e+2", 100.0},
        {"1e-2", 0.01},
        {"3.14abc", 3.14},
        {"1.5.3", 1.5},
        {"1e2.5", 100.0},
        {"+7", 7.0},
        {"", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"e5", 0.0},
        {" 5", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"1e-999", 0.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_DOUBLE_EQ(TData(c.text).toReal(), c.expected);
        EXPECT_DOUBLE_EQ(readRealPrefix(c.text), c.expected);
    }
}

TEST(TDataRealReading, OtherKinds) {
    // Every 32-bit integer fits a double exactly, so plain equality is enough.
    EXPECT_EQ(TData(kMin).toReal(), -2147483648.0);
    EXPECT_EQ(TData(0.1).toReal(), 0.1);
    EXPECT_EQ(TData().toReal(), 0.0);
    EXPECT_EQ(TData::noValue().toReal(), 0.0);
    MemoryStream stream;
    EXPECT_EQ(TData(&stream).toReal(), 0.0);
    // The very same pointer comes back, so the value refers to the stream and does not copy it.
    EXPECT_EQ(TData(&stream).toStream(), &stream);
    EXPECT_EQ(TData(1).toStream(), nullptr);
}

// A device listing raises one value with name, driver and flags.
TEST(TDataItems, ThreeItemsComeOffInOrder) {
    TData v("Line In");
    v.addItem(TData("snd_hda"));
    v.addItem(TData(3));
    // The value itself is the first item, so two additions make three.
    EXPECT_EQ(v.itemCount(), 3u);

    EXPECT_EQ(v.takeFirst(), TData("Line In"));
    EXPECT_EQ(v.itemCount(), 2u);
    // After a take, the value reads as the item that has moved up to the front.
    EXPECT_EQ(v.toStr(), "snd_hda");
    EXPECT_EQ(v.takeFirst(), TData("snd_hda"));
    EXPECT_EQ(v.itemCount(), 1u);
    EXPECT_EQ(v.takeFirst(), TData(3));
    EXPECT_EQ(v.itemCount(), 0u);
    // Taking the last item leaves an empty value, and taking from that gives another empty value
    // and no error.
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(v.takeFirst().isNull());
}

// An empty value counts as no item, so the added one takes its place and the count is 1, not 2.
TEST(TDataItems, AddingToAnEmptyValueMakesTheFirstItem) {
    TData v;
    EXPECT_EQ(v.itemCount(), 0u);
    v.addItem(TData(5));
    EXPECT_EQ(v.itemCount(), 1u);
    EXPECT_EQ(v, TData(5));
}

// The items are appended flat: "a" plus the pair "b" and "c" makes three items, not two with one
// nested.
TEST(TDataItems, AddingAValueWithItemsAppendsAllOfThem) {
    TData tail("b");
    tail.addItem(TData("c"));
    TData v("a");
    v.addItem(tail);
    ASSERT_EQ(v.itemCount(), 3u);
    EXPECT_EQ(v.takeFirst().toStr(), "a");
    EXPECT_EQ(v.takeFirst().toStr(), "b");
    EXPECT_EQ(v.takeFirst().toStr(), "c");
}

// The rest stays behind in v. Equality looks at further items too, so the last check would fail if
// the 2 had come along.
TEST(TDataItems, TakenItemCarriesNoFurtherItems) {
    TData v(1);
    v.addItem(TData(2));
    const TData first = v.takeFirst();
    EXPECT_EQ(first.itemCount(), 1u);
    EXPECT_EQ(first, TData(1));
}

// Taking from the original must not shorten the copy, even though both began with the same items.
TEST(TDataItems, CopyKeepsItemsApart) {
    TData v(1);
    v.addItem(TData(2));
    TData copy = v;
    v.takeFirst();
    EXPECT_EQ(copy.itemCount(), 2u);
    EXPECT_EQ(copy.toInt(), 1);
    EXPECT_EQ(v.toInt(), 2);
}

// The kind counts, not just the reading: 1, 1.0 and "1" all read as the integer 1 and still
// differ. So do an empty value and noValue, although both read as 0 and as empty text.
TEST(TDataEquality, KindAndValueAndItems) {
    EXPECT_EQ(TData(1), TData(1));
    EXPECT_NE(TData(1), TData(1.0));
    EXPECT_NE(TData(1), TData("1"));
    EXPECT_NE(TData(), TData::noValue());
    TData two(1);
    two.addItem(TData(2));
    EXPECT_NE(two, TData(1));
}

// Every kind, with and without text or further items, through every way of copying,
// moving and assigning: the target ends equal to the source, and a copy's source is
// left as it was.
std::vector<TData> copyCases(MemoryStream& stream) {
    TData items(1);
    items.addItem(TData("two"));
    TData textItems("first");
    textItems.addItem(TData(2.5));
    // The stream entry refers to the caller's stream, so that stream has to outlive the returned
    // vector.
    return {TData(),          TData::noValue(),
            TData(-7),        TData(kMin),
            TData(0.25),      TData(&stream),
            TData(""),        TData("a text too long for any short-string buffer"),
            std::move(items), std::move(textItems)};
}

TEST(TDataCopies, CopyAndMoveConstruction) {
    MemoryStream stream;
    for (const TData& original : copyCases(stream)) {
        SCOPED_TRACE(original.toStr());
        const TData copy(original);
        EXPECT_EQ(copy, original);
        // A separate copy is moved from, so the original stays whole for the comparison.
        TData source(original);
        const TData moved(std::move(source));
        EXPECT_EQ(moved, original);
    }
}

// Ten values over ten make 100 pairs, each kind over itself included. What the target held before
// must be gone: when a single value lands on one with two items, the count has to fall to 1.
TEST(TDataCopies, AssignmentOverEveryKind) {
    MemoryStream stream;
    const std::vector<TData> cases = copyCases(stream);
    for (const TData& from : cases) {
        for (const TData& over : cases) {
            SCOPED_TRACE(from.toStr() + " over " + over.toStr());
            TData target(over);
            target = from;
            EXPECT_EQ(target, from);
            EXPECT_EQ(target.itemCount(), from.itemCount());
            TData source(from);
            TData moveTarget(over);
            moveTarget = std::move(source);
            EXPECT_EQ(moveTarget, from);
        }
    }
}

// An assignment that dropped the old text or items before reading the source would lose the value
// here, as both sides are the same object.
TEST(TDataCopies, SelfAssignmentKeepsTheValue) {
    MemoryStream stream;
    for (const TData& original : copyCases(stream)) {
        SCOPED_TRACE(original.toStr());
        TData v(original);
        const TData& alias = v;
        v = alias;
        EXPECT_EQ(v, original);
        TData& self = v;
        v = std::move(self);
        EXPECT_EQ(v, original);
    }
}

// Copies of a text share it; changing or dropping one leaves the others whole.
TEST(TDataCopies, TextOutlivesTheValueItCameFrom) {
    // Held by pointer, so that the test can end its life at a chosen moment.
    auto original = std::make_unique<TData>("kept after the original is gone, long text");
    TData copy = *original;
    TData assigned(5);
    assigned = *original;
    // The copies were made before this addition and must not see it.
    original->addItem(TData(1));
    EXPECT_EQ(copy.itemCount(), 1u);
    original.reset();
    EXPECT_EQ(copy.toStr(), "kept after the original is gone, long text");
    EXPECT_EQ(assigned.toStr(), copy.toStr());
    // Another owner lets go of the text, and the copy must still have it whole.
    assigned = TData(3);
    EXPECT_EQ(assigned, TData(3));
    EXPECT_EQ(copy.str(), "kept after the original is gone, long text");
}

// An integer reads back the same after any number of copies, whatever its sign.
TEST(TDataCopies, IntegerBitsSurviveCopies) {
    for (std::int32_t v : {0, 1, -1, kMax, kMin, 0x12345678, -0x12345678}) {
        SCOPED_TRACE(v);
        TData a(v);
        // Starts as a real, so the assignment has to change the kind as well, and nothing of the
        // 2.0 may remain.
        TData b(2.0);
        b = a;
        TData c(std::move(b));
        EXPECT_EQ(c.toInt(), v);
        EXPECT_EQ(c.toReal(), static_cast<double>(v));
        EXPECT_EQ(c, TData(v));
    }
}

}  // namespace
}  // namespace kavo
