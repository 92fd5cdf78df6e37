#pragma once
// Modal message boxes with one OK button. Tests intercept every box with a hook:
// while one is set, showMessage calls it in place of showing a box.
// Window thread only.

#include <functional>
#include <string>

class QWidget;

namespace kavo::widgets {

struct MessageRequest {
    enum class Icon { None, Stop };
    std::string text;
    std::string caption;
    Icon icon = Icon::Stop;
    QWidget* owner = nullptr;  // the window the box is modal for; none for a free box
};

// Replaces every box with a call of hook; an empty hook shows boxes again.
void setMessageHook(std::function<void(const MessageRequest&)> hook);

// Shows the box and returns when the user has closed it (or the hook returned).
void showMessage(const MessageRequest& request);

}  // namespace kavo::widgets
