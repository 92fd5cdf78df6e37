// The message hook replaces every box while it is set.

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "platform/widgets/message_box.h"

namespace kavo::widgets {
namespace {

// Installs a hook that records requests, then checks that text, caption, icon and owner arrive
// unchanged and in order, including a null owner. The hook outlasts the test body unless cleared,
// so each test resets it at the end.
TEST(MessageBoxTest, HookReceivesEveryRequest) {
    std::vector<MessageRequest> seen;
    setMessageHook([&](const MessageRequest& r) { seen.push_back(r); });
    QWidget owner;
    showMessage({"Error BASS initialization", "Error", MessageRequest::Icon::Stop, &owner});
    showMessage({"Сделано в HiAsm.", "HiAsm Info", MessageRequest::Icon::None, nullptr});
    // Cleared while the vector it captures by reference still exists.
    setMessageHook({});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Error BASS initialization");
    EXPECT_EQ(seen[0].caption, "Error");
    EXPECT_EQ(seen[0].icon, MessageRequest::Icon::Stop);
    EXPECT_EQ(seen[0].owner, &owner);
    EXPECT_EQ(seen[1].text, "Сделано в HiAsm.");
    EXPECT_EQ(seen[1].icon, MessageRequest::Icon::None);
    EXPECT_EQ(seen[1].owner, nullptr);
}

TEST(MessageBoxTest, HookMayRemoveItselfWhileRunning) {
    int calls = 0;
    setMessageHook([&](const MessageRequest&) {
        ++calls;
        setMessageHook([&](const MessageRequest&) { calls += 10; });
    });
    showMessage({"a", "b"});
    showMessage({"a", "b"});
    setMessageHook({});
    // The first message adds 1 and swaps the hook, the second adds 10; 2 would mean the old hook
    // ran twice.
    EXPECT_EQ(calls, 11);
}

}  // namespace
}  // namespace kavo::widgets
