#pragma once
// Runs work on another thread while the window thread keeps serving its events, as
// it must while audio runs: the meters hand their updates to it.

#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace kavo::test {

template <class Work>
void whileServingEvents(Work work) {
    // The worker wakes the event loop when it is done, so the wait costs no CPU.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
}

}  // namespace kavo::test
