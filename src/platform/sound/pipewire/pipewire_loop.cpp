/*
 * Owns a libpipewire thread loop and its context, and holds one deadline for the waits on it.
 * Setup and teardown of all instances take turns under one process-wide mutex. A constructor that
 * fails halfway leaves started_ false, and the destructor frees whatever was made.
 */
#include "platform/sound/pipewire/pipewire_loop.h"

#include <algorithm>
#include <cerrno>

namespace kavo::sound {

std::mutex& pipeWireSetupMutex() {
    static std::mutex mutex;
    return mutex;
}

PipeWireLoop::PipeWireLoop(Clock::time_point deadline) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    std::lock_guard setup(pipeWireSetupMutex());
    loop_ = pw_thread_loop_new("kavo-pw-rates", nullptr);
    if (!loop_) return;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_APP_NAME, "KAVO", nullptr), 0);
    if (!context_ || pw_thread_loop_start(loop_) != 0) return;
    started_ = true;
    // A deadline already past becomes zero time left, not a negative span.
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    pw_thread_loop_get_time(loop_, &deadline_,
                            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
}

PipeWireLoop::~PipeWireLoop() {
    stop();
    std::lock_guard setup(pipeWireSetupMutex());
    destroy();
}

bool PipeWireLoop::waitForSignal() {
    // deadline_ is an absolute time, so repeated waits do not extend it.
    return pw_thread_loop_timed_wait_full(loop_, &deadline_) != -ETIMEDOUT;
}

void PipeWireLoop::stop() {
    if (started_) pw_thread_loop_stop(loop_);
    started_ = false;
}

void PipeWireLoop::destroy() {
    // The context runs on the loop, so it goes first.
    if (context_) pw_context_destroy(context_);
    context_ = nullptr;
    if (loop_) pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
}

}  // namespace kavo::sound
