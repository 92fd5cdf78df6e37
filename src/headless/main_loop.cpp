/*
 * Waits in one poll() for posted tasks and signals and runs what they ask for on the loop's own
 * thread. Each source has a pipe: a byte in wake_ says that posted_ has work, a byte in signalPipe
 * is a signal's number. Ticks need no pipe, as the nearest due time becomes the timeout. A round
 * runs signals, then tasks, then ticks, and quit() only sets a flag that is looked at in between.
 */
#include "headless/main_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/signal_disposition.h"

namespace kavo::headless {

namespace {

// The handler only writes the signal's number into this pipe; the loop reads it.
int signalPipe[2] = {-1, -1};

// May interrupt any code, so it keeps errno as it was and calls only write(), which is allowed in
// a handler. The pipe does not block: when it is full the byte is dropped.
void onSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Reads until nothing is left, which relies on the pipes being non-blocking; a blocking one would
// hang here. A descriptor of -1 ends it at once.
void drain(int fd, const std::function<void(unsigned char)>& each) {
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) each(buffer[i]);
    }
}

}  // namespace

MainLoop::MainLoop() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

MainLoop::~MainLoop() {
    // The actions go back before the pipe closes, so no handler writes to a
    // descriptor number that may already name something else.
    for (const Watched& w : watched_) ::sigaction(w.signal, &w.previous, nullptr);
    // Only the loop that made the shared pipe closes it; the -1 lets a later loop make its own.
    if (ownsSignalPipe_) {
        for (int& fd : signalPipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void MainLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    const char byte = 1;
    // Written after the task is queued, so a woken loop finds it. If the pipe is full the lost
    // byte does no harm, since others are waiting to wake the loop.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
}

void MainLoop::watchSignals(const std::vector<int>& signals, std::function<void(int)> react) {
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        ownsSignalPipe_ = true;
    }
    react_ = std::move(react);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signals) {
        if (keepsInheritedAction(signal)) continue;
        Watched w{signal, {}};
        // Only signals whose action was really changed are kept, so the destructor restores just
        // those.
        if (::sigaction(signal, &action, &w.previous) == 0) watched_.push_back(w);
    }
}

void MainLoop::every(Clock::duration period, Task tick) {
    ticks_.push_back({period, Clock::now() + period, std::move(tick)});
}

void MainLoop::runPosted() {
    // Emptied before the queue is read: a task posted after this leaves a new byte, and the next
    // poll() returns at once.
    drain(wake_[0], [](unsigned char) {});
    for (;;) {
        Task task;
        {
            // The lock is held only while a task is taken out, so a running task may itself call
            // post().
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
    }
}

void MainLoop::runSignals() {
    if (signalPipe[0] < 0 || watched_.empty()) return;
    drain(signalPipe[0], [this](unsigned char signal) {
        if (react_) react_(signal);
    });
}

void MainLoop::runTicks() {
    const Clock::time_point now = Clock::now();
    for (Tick& tick : ticks_) {
        if (now < tick.next) continue;
        // A late tick is not made up for: the next one is a period from now.
        tick.next = now + tick.period;
        tick.run();
    }
}

void MainLoop::run() {
    while (!quitting_) {
        int timeout = -1;
        if (!ticks_.empty()) {
            Clock::time_point next = ticks_.front().next;
            for (const Tick& tick : ticks_) next = std::min(next, tick.next);
            // Rounded up, or poll() would wake early and spin: 0.4 ms left gives 1 ms, not 0. An
            // overdue tick gives a negative wait, which becomes 0.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = static_cast<int>(std::max<long long>(0, wait));
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        const int nfds = watched_.empty() ? 1 : 2;
        // An interrupted poll() is no failure: the signal's byte is in the pipe and is read just
        // below.
        if (::poll(fds, static_cast<nfds_t>(nfds), timeout) < 0 && errno != EINTR) break;
        runSignals();
        runPosted();
        if (!quitting_) runTicks();
    }
    // Tasks still queued when the loop was asked to quit run here, as run() promises.
    runPosted();
}

}  // namespace kavo::headless
