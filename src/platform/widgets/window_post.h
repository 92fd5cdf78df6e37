#pragma once
// Hands a task to the window thread without waiting for it: for news from other
// threads that the window thread acts on later (a device lost, a server back).
// Any thread. The task runs from the window thread's event queue, and is dropped
// unrun when `context` is destroyed first.

#include <functional>

class QObject;

namespace kavo::widgets {

void postToWindowThread(QObject* context, std::function<void()> task);

}  // namespace kavo::widgets
