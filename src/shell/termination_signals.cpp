#include "shell/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

#include "platform/signal_disposition.h"
#include "platform/widgets/message_box.h"

namespace kavo {

namespace {

// The handler only writes a byte into this pipe; the window thread reads it.
int pipeFds[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QWidget& window) : window_(window) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
        }
        window_.close();
        // A box waits for a user who may not be there (a logout, a service stop):
        // the close must not wait for its OK.
        widgets::closeAllMessages();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (keepsInheritedAction(kSignals[i])) continue;
        installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    // The actions go back before the pipe closes, so no handler writes to a
    // descriptor number that may already name something else.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
    delete notifier_;
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace kavo
