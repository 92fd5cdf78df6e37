#include "platform/sound/pulse/pulse_reconnector.h"

#include "platform/sound/pulse/pulse_connection.h"

namespace kavo::sound {

void PulseReconnector::lookFor() {
    std::lock_guard lock(mutex_);
    looking_ = true;
    stopping_ = false;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
}

void PulseReconnector::stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        looking_ = false;
        thread = std::move(thread_);
        wake_.notify_all();
    }
    if (thread.joinable()) thread.join();
}

void PulseReconnector::serverGone(const std::function<void()>& tell) {
    if (serverLost_.exchange(true)) return;
    tell();
    lookFor();
}

bool PulseReconnector::reconnect(const std::function<bool()>& connect) {
    // Cleared before the new connections come up, so that a loss of either, however
    // soon, is told and looked after like the first.
    serverLost_.store(false);
    if (connect()) return true;
    serverLost_.store(true);
    lookFor();
    return false;
}

void PulseReconnector::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return looking_ || stopping_; });
        if (stopping_) return;
        // A pause first: the server that just went away is not back yet.
        if (wake_.wait_for(lock, kPause, [this] { return stopping_; })) return;
        lock.unlock();
        PulseConnection probe;
        const bool answered = probe.connect("kavo-reconnect") == 0;
        probe.close({});
        lock.lock();
        if (stopping_) return;
        if (answered) {
            looking_ = false;
            lock.unlock();
            back_();
            lock.lock();
        }
    }
}

}  // namespace kavo::sound
