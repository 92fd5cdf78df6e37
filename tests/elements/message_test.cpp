// The message box element: what the box shows, and onResult after it closed.

#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "elements/message.h"
#include "elements/recorder.h"

namespace kavo {
namespace {

using testing_support::Recorder;

// Runs message elements against a hook that receives each box request, so no user has to answer.
// The hook stores the request and writes "box" to an order list, to which the recorder adds
// "onResult"; comparing that list shows the event following the box. The hook refers to the
// fixture, so TearDown must remove it before the fixture goes.
class MessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link_dispatch::set(true);
        widgets::setMessageHook([this](const widgets::MessageRequest& r) {
            shown.push_back(r);
            order.push_back("box");
        });
        results.onValue = [this](const TData&) { order.push_back("onResult"); };
    }
    void TearDown() override {
        widgets::setMessageHook({});
        link_dispatch::set(false);
    }
    std::vector<widgets::MessageRequest> shown;
    std::vector<std::string> order;
    Recorder results;
    QWidget owner;
};

TEST_F(MessageTest, ShowsItsTextWithStopIconOwnedByTheWindowThenRaisesOnResult) {
    THIMessage box({"InitRecord failed!", "Error"}, &owner);
    box.onResult.connect(results.link());
    TData code(-1);
    box.doMessage(code);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "InitRecord failed!") << "the incoming value is not shown";
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].icon, widgets::MessageRequest::Icon::Stop);
    EXPECT_EQ(shown[0].owner, &owner);
    EXPECT_EQ(order, (std::vector<std::string>{"box", "onResult"}));
    // The event carries the box's own result, not the -1 that came in.
    EXPECT_EQ(results.values, (std::vector<TData>{TData(THIMessage::kOk)}));
}

TEST_F(MessageTest, TrailingBlankOfTheTextIsKept) {
    THIMessage box({"Incorrect version of BASS library ", "Error"}, &owner);
    TData none;
    box.doMessage(none);
    ASSERT_EQ(shown.size(), 1u);
    // Whole strings are compared, so a trimmed text would fail by its last character.
    EXPECT_EQ(shown[0].text, "Incorrect version of BASS library ");
}

TEST_F(MessageTest, WithoutATextTheValueIsShown) {
    THIMessage box({"", "Info", THIMessage::Icon::None}, nullptr);
    // With no text set, the incoming value is shown as a string: the integer 42 becomes "42".
    TData value(42);
    box.doMessage(value);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "42");
    EXPECT_EQ(shown[0].icon, widgets::MessageRequest::Icon::None);
    EXPECT_EQ(shown[0].owner, nullptr);
}

}  // namespace
}  // namespace kavo
