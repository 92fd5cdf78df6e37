#pragma once
// Whether a program may take a termination signal over. A signal the program inherited
// as ignored (nohup, a background job of a script) is the choice of whoever started
// it: it stays ignored. Header only, no library; any thread.

#include <signal.h>

namespace kavo {

// The action ignores its signal. With SA_SIGINFO the handler is sa_sigaction, and
// sa_handler, the other member of the same union, means nothing.
inline bool ignores(const struct sigaction& action) noexcept {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// `signal` is to be left as it is: it is ignored now, or its action cannot be read
// (then nothing is known of what the starter chose).
inline bool keepsInheritedAction(int signal) noexcept {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) != 0 || ignores(current);
}

}  // namespace kavo
