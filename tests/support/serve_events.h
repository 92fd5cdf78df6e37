#pragma once
// Helpers that keep the window thread serving its events while a test waits, as it
// must while audio runs: the meters hand their updates to it.

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/deadline.h"

namespace kavo::test {

// Well inside CTest's 60 s per test, so that a hang ends with a message naming the
// wait rather than with CTest's kill.
inline constexpr std::chrono::seconds kServingLimit{45};

template <class Work>
void whileServingEvents(Work work, std::chrono::seconds limit = scaled(kServingLimit)) {
    // The worker wakes the event loop when it is done, so the wait costs no CPU.
    Watchdog watchdog("work done while serving the window thread's events", limit);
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

namespace kavo::test {

// Serves the window thread's events until done() holds; false when the wait's
// limit passed first (see waitUntil).
template <class Done>
bool pumpUntil(Done done) {
    return waitUntil([&] {
        if (done()) return true;
        QCoreApplication::processEvents();
        return false;
    });
}

}  // namespace kavo::test
