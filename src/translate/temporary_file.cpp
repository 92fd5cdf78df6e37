/*
 * Shares one file name and a flag between ordinary calls and the signal handler. create() fills in
 * the name and sets the flag; a successful renameOver() or remove() clears it, after which the
 * handler has nothing to delete.
 */
#include "translate/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/signal_disposition.h"

namespace kavo::translate::temporary_file {

namespace {

// A fixed buffer, since a handler must not allocate or touch a std::string that is being changed.
char path[PATH_MAX];
volatile sig_atomic_t present = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Makes only async-signal-safe calls. The signal is blocked while its handler runs, so the raised
// one takes effect, with the default action, on return.
extern "C" void onSignal(int signal) {
    if (present) ::unlink(path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Blocks the handled signals for its lifetime.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    // Restores the earlier mask instead of unblocking, so signals the caller had blocked stay
    // blocked. One that arrived meanwhile is delivered now.
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

void installSignalCleanup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Each handled signal also holds back the others while the handler runs.
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int s : kSignals)
        if (!keepsInheritedAction(s)) ::sigaction(s, &action, nullptr);
}

int create(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    // The folder keeps its slash: "out/a.wav" gives "out/.a.wav.XXXXXX". Staying in the target's
    // folder lets rename() work within one file system.
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = folder + "." + base + ".XXXXXX";
    // An equal size is refused too, as the closing zero needs a byte.
    if (pattern.size() >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    SignalsBlocked blocked;
    std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    // mkostemp() replaces the X's in path itself, so the handler sees the real name once the
    // signals are unblocked.
    const int fd = ::mkostemp(path, O_CLOEXEC);
    present = fd >= 0 ? 1 : 0;
    return fd;
}

bool renameOver(const std::string& target) {
    SignalsBlocked blocked;
    if (!present) {
        errno = ENOENT;
        return false;
    }
    // On failure the flag stays set, so remove() or the handler can still delete the file.
    if (::rename(path, target.c_str()) != 0) return false;
    present = 0;
    return true;
}

void remove() {
    SignalsBlocked blocked;
    if (present) ::unlink(path);
    present = 0;
}

}  // namespace kavo::translate::temporary_file
