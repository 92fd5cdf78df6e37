/*
 * Queues the task on the context's event loop, even when called from that same thread.
 */
#include "platform/widgets/window_post.h"

#include <QMetaObject>
#include <QObject>

namespace kavo::widgets {

void postToWindowThread(QObject* context, std::function<void()> task) {
    QMetaObject::invokeMethod(
        context, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

}  // namespace kavo::widgets
