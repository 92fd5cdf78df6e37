// The information switch on the command line.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/widgets/message_box.h"
#include "shell/program.h"

namespace kavo {
namespace {

TEST(InfoSwitch, OnlyTheExactFirstArgumentCounts) {
    struct Case {
        std::vector<std::string> arguments;
        bool info;
    };
    // One pair of quotes around the switch is accepted, a lone opening quote is not; case and a
    // trailing space count, and what follows the first argument does not.
    const Case cases[] = {
        {{"/ih"}, true},  {{"\"/ih\""}, true}, {{"/ih", "x"}, true},
        {{"/IH"}, false}, {{"-ih"}, false},    {{"x", "/ih"}, false},
        {{}, false},      {{"/ih "}, false},   {{"\"/ih"}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep a trailing space visible in a failure: "/ih " shows as [/ih ].
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(isInfoSwitch(c.arguments), c.info) << shown;
    }
}

TEST(InfoSwitch, ShowsTheBoxAndBuildsNoWindow) {
    std::vector<widgets::MessageRequest> boxes;
    widgets::setMessageHook([&](const widgets::MessageRequest& r) { boxes.push_back(r); });
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    EXPECT_EQ(runProgram({"/ih"}), 0);
    // The hook holds a reference to the local boxes, so it goes before the test can end, and that
    // includes the early return of the ASSERT below.
    widgets::setMessageHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Сделано в HiAsm.");
    EXPECT_EQ(boxes[0].caption, "HiAsm Info");
    EXPECT_EQ(boxes[0].icon, widgets::MessageRequest::Icon::None);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

}  // namespace
}  // namespace kavo
