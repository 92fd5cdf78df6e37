#pragma once
// Modal message boxes with one OK button, or Yes and No for a question. Tests
// intercept every box with a hook: while one is set, showMessage calls it in place
// of showing a box, and a question gets the answer set for the hook.
// Window thread only.

#include <functional>
#include <string>

class QWidget;

namespace kavo::widgets {

struct MessageRequest {
    enum class Icon { None, Stop, Warning };
    std::string text;
    std::string caption;
    Icon icon = Icon::Stop;
    QWidget* owner = nullptr;      // the window the box is modal for; none for a free box
    bool question = false;         // Yes and No instead of OK
    const void* source = nullptr;  // who shows it, for closeMessages
};

// Replaces every box with a call of hook; an empty hook shows boxes again.
void setMessageHook(std::function<void(const MessageRequest&)> hook);

// What a question answers while a hook stands in for the boxes (Yes at first).
void setMessageHookAnswer(bool yes);

// Shows the box and returns when the user has closed it (or the hook returned):
// true for OK or Yes.
bool showMessage(const MessageRequest& request);

// Closes the boxes shown for `source` that are still open, as OK (or No) would.
void closeMessages(const void* source);

// Closes every box still open, innermost first, as OK (or No) would.
void closeAllMessages();

}  // namespace kavo::widgets
