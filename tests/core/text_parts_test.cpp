// Cutting a text into parts (THIStr_Enum), routing by index (THIIndexToChanel) and
// filling a template (THIFormatStr).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/format_str.h"
#include "core/index_to_chanel.h"
#include "core/str_enum.h"
#include "probes.h"

namespace kavo {
namespace {

using test::DispatchOn;
using test::Recorder;
using test::Source;

// Records each part with the Index the splitter shows while handing it out.
struct PartLog {
    // Pulls the index back from the splitter while onEnum is still running. The number is right
    // only at that moment, since the next part changes it.
    void doPart(TData& v) {
        TData none;
        parts.emplace_back(Index.readInt(none), v.toStr());
    }
    // Counts the end events, so that a missing or doubled one shows.
    void doEnd(TData&) { ++ends; }
    // Has to be linked to the splitter's getIndex before the enumeration starts.
    DataInput Index;
    std::vector<std::pair<std::int32_t, std::string>> parts;
    int ends = 0;
};

// Pairs the texts with 1, 2, 3 and so on: "a" and "b" become {1, "a"} and {2, "b"}.
std::vector<std::pair<std::int32_t, std::string>> numbered(std::vector<std::string> texts) {
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out.emplace_back(static_cast<std::int32_t>(i + 1), texts[i]);
    return out;
}

// Each delimiter closes a part, and text behind the last one is a part only when it is not empty,
// so "a;" gives one part and ";;" gives two empty ones. Line breaks do not cut: "3;5\r\n1;2\r\n"
// has three parts, the middle one with a break inside. Empty text gives no part but still raises
// the end event.
TEST(THIStr_Enum, CutsAtDelimiterAndNumbersPartsFromOne) {
    DispatchOn dispatch;
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"3;5;1;2\r\n", {"3", "5", "1", "2\r\n"}},
        {"3;5;1;2", {"3", "5", "1", "2"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
        {";a", {"", "a"}},
        {"", {}},
        {";", {""}},
        {";;", {"", ""}},
        {"abc", {"abc"}},
        {"3;5\r\n1;2\r\n", {"3", "5\r\n1", "2\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        Source text{TData(c.text)};
        THIStr_Enum splitter(";", 1);
        PartLog log;
        splitter.String.connect(output<&Source::getValue>(text));
        splitter.onEnum.connect(input<&PartLog::doPart>(log));
        splitter.onEndEnum.connect(input<&PartLog::doEnd>(log));
        log.Index.connect(output<&THIStr_Enum::getIndex>(splitter));
        TData value;
        splitter.doEnum(value);
        EXPECT_EQ(log.parts, numbered(c.parts));
        EXPECT_EQ(log.ends, 1);
        // The text is pulled once for the whole enumeration and not again for each part.
        EXPECT_EQ(text.pulls, 1);
    }
}

// The index is state inside the splitter, so a second run has to set it back to the start value or
// it would go on with 3.
TEST(THIStr_Enum, NumberingRestartsWithEveryEnumeration) {
    DispatchOn dispatch;
    Source text{TData("a;b")};
    THIStr_Enum splitter(";", 1);
    PartLog log;
    splitter.String.connect(output<&Source::getValue>(text));
    splitter.onEnum.connect(input<&PartLog::doPart>(log));
    log.Index.connect(output<&THIStr_Enum::getIndex>(splitter));
    TData value;
    splitter.doEnum(value);
    splitter.doEnum(value);
    EXPECT_EQ(log.parts, (std::vector<std::pair<std::int32_t, std::string>>{
                             {1, "a"}, {2, "b"}, {1, "a"}, {2, "b"}}));
}

TEST(THIStr_Enum, UnlinkedStringReadsTheIncomingValue) {
    DispatchOn dispatch;
    // The second argument is the number of the first part: 0 here, so "x" and "y" are numbered 0
    // and 1.
    THIStr_Enum splitter(",", 0);
    PartLog log;
    splitter.onEnum.connect(input<&PartLog::doPart>(log));
    log.Index.connect(output<&THIStr_Enum::getIndex>(splitter));
    TData value("x,y");
    splitter.doEnum(value);
    EXPECT_EQ(log.parts, (std::vector<std::pair<std::int32_t, std::string>>{{0, "x"}, {1, "y"}}));
}

// The load path of the settings element: splitter -> router -> outputs by part number.
TEST(THIIndexToChanel, RoutesPartKToOutputK) {
    DispatchOn dispatch;
    Source text{TData("3;5;1;2;9;8\r\n")};
    THIStr_Enum splitter(";", 1);
    // Five outputs, numbered 0 to 4. The parts count from 1, so output 0 gets nothing, and the
    // fifth and sixth parts, "9" and "8\r\n", find no output and are dropped.
    THIIndexToChanel router(5);
    Recorder outs[5];
    splitter.String.connect(output<&Source::getValue>(text));
    splitter.onEnum.connect(input<&THIIndexToChanel::doEvent>(router));
    // For each part the splitter raises onEnum, and the router then asks the splitter for the
    // current index through this link to choose the output.
    router.Index.connect(output<&THIStr_Enum::getIndex>(splitter));
    for (int k = 0; k < 5; ++k) router.onEvent(k).connect(input<&Recorder::doValue>(outs[k]));

    TData value;
    splitter.doEnum(value);
    EXPECT_TRUE(outs[0].values.empty());
    // Slot 0 is only a filler, so that k can serve as the index in both arrays.
    const char* expected[] = {nullptr, "3", "5", "1", "2"};
    for (int k = 1; k < 5; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(outs[k].values.size(), 1u);
        // Equality includes the kind, so this also shows that a part arrives as text and not as an
        // integer.
        EXPECT_EQ(outs[k].values[0], TData(expected[k]));
    }
}

// Only 0 to 4 reach an output. An index cut to 16 bits would turn 65536 into 0 and wrongly reach
// the first one. The smallest integer is written as a difference because 2147483648 alone does not
// fit 32 bits.
TEST(THIIndexToChanel, IndexOutsideTheOutputsIsIgnored) {
    DispatchOn dispatch;
    const struct {
        std::int32_t index;
        int reached;  // -1: none
    } cases[] = {{-1, -1}, {0, 0}, {2, 2}, {4, 4}, {5, -1}, {65536, -1}, {-2147483647 - 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Source index{TData(c.index)};
        THIIndexToChanel router(5);
        Recorder outs[5];
        router.Index.connect(output<&Source::getValue>(index));
        for (int k = 0; k < 5; ++k) router.onEvent(k).connect(input<&Recorder::doValue>(outs[k]));
        // Fresh for each row, because Recorder overwrites the value it receives.
        TData value("part");
        router.doEvent(value);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(outs[k].values.size(), k == c.reached ? 1u : 0u);
            if (k == c.reached) {
                EXPECT_EQ(outs[k].values[0], TData("part"));
            }
        }
    }
}

// Filled-in text is not searched again: the "%2" from the first source stays as it is, where
// replacing one placeholder after the other would turn it into 5.
TEST(THIFormatStr, FillsEachPlaceholderOnceInOnePass) {
    DispatchOn dispatch;
    Source s1{TData("%2")}, s2{TData(5)}, s3{TData("%1%3")}, s4{TData("2\r\n")};
    THIFormatStr builder(4, "%1;%2;%3;%4");
    Recorder result;
    // The inputs count from 1, like the placeholders in the template.
    builder.Str(1).connect(output<&Source::getValue>(s1));
    builder.Str(2).connect(output<&Source::getValue>(s2));
    builder.Str(3).connect(output<&Source::getValue>(s3));
    builder.Str(4).connect(output<&Source::getValue>(s4));
    builder.onResult.connect(input<&Recorder::doValue>(result));
    TData value;
    builder.doString(value);
    ASSERT_EQ(result.values.size(), 1u);
    EXPECT_EQ(result.values[0], TData("%2;5;%1%3;2\r\n"));
    for (const Source* s : {&s1, &s2, &s3, &s4}) EXPECT_EQ(s->pulls, 1);
}

// The placeholders of unlinked inputs vanish but the separators stay, so the fields keep their
// places: "a", empty, "-1", empty.
TEST(THIFormatStr, UnlinkedInputsGiveEmptyText) {
    DispatchOn dispatch;
    Source s1{TData("a")}, s3{TData(-1)};
    THIFormatStr builder(4, "%1;%2;%3;%4");
    Recorder result;
    builder.Str(1).connect(output<&Source::getValue>(s1));
    builder.Str(3).connect(output<&Source::getValue>(s3));
    builder.onResult.connect(input<&Recorder::doValue>(result));
    TData value;
    builder.doString(value);
    ASSERT_EQ(result.values.size(), 1u);
    EXPECT_EQ(result.values[0], TData("a;;-1;"));
}

// The template names the inputs from 4 down to 1, yet they are pulled from 1 up to 4. The order of
// the pulls follows the input numbers and not the text.
TEST(THIFormatStr, InputsArePulledInOrder) {
    DispatchOn dispatch;
    std::vector<int> order;
    struct Numbered {
        // Receives the index fixed when the link was made, so one source can serve all four inputs
        // and tell them apart.
        void getValue(TData& r, std::uint16_t index) {
            order->push_back(index);
            r = TData(std::int32_t{index});
        }
        std::vector<int>* order;
    } source{&order};
    THIFormatStr builder(4, "%4%3%2%1");
    Recorder result;
    for (int k = 1; k <= 4; ++k)
        builder.Str(k).connect(output<&Numbered::getValue>(source, std::uint16_t(k)));
    builder.onResult.connect(input<&Recorder::doValue>(result));
    TData value;
    builder.doString(value);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(result.values.size(), 1u);
    EXPECT_EQ(result.values[0], TData("4321"));
}

// A placeholder is a percent sign and one digit, so "%12" is the first text followed by a 2. A
// number without a text, such as 0 or 5 here, stays as written, and so does a lone percent sign.
// Doubling is no escape: in "%%1" the first sign stays and "%1" is filled.
TEST(FillTemplate, Table) {
    const std::vector<std::string> four = {"a", "b", "c", "d"};
    const struct {
        const char* mask;
        const char* expected;
    } cases[] = {
        {"%1;%2;%3;%4", "a;b;c;d"},
        {"%1%1", "aa"},
        {"%5", "%5"},
        {"%0", "%0"},
        {"%", "%"},
        {"100%", "100%"},
        {"%%1", "%a"},
        {"%12", "a2"},
        {"", ""},
        {"no marks", "no marks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(fillTemplate(c.mask, four), c.expected);
    }
}

}  // namespace
}  // namespace kavo
