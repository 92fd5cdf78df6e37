#pragma once
// A program that a test starts (pacat, parecord, the kavo program itself) and that
// never outlives the test: it runs under a time limit of its own (an alarm that
// survives exec, so the kernel ends it at the limit), it dies with the thread that
// started it, and the object's end kills it and reaps it. Start it from a thread
// that outlives the object.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/deadline.h"

namespace kavo::test {

class ChildProcess {
  public:
    struct Options {
        std::string input = "/dev/null";  // the file standard input reads
        bool readOutput = false;          // standard output through outputFd(), else /dev/null
        std::vector<int> ignoredSignals;  // inherited as ignored, as nohup leaves SIGHUP
        std::string directory;            // the working directory; empty: the test's
        std::string errorFile;            // where standard error goes; empty: /dev/null
        // Seconds after which SIGALRM ends the child. pacat and parecord leave it
        // at its default; a program that catches it (kavo does) still ends with
        // the object or with the thread that started it.
        unsigned limitSeconds = 30;
    };

    ChildProcess(const std::vector<std::string>& argv, const Options& options) {
        int out[2] = {-1, -1};
        if (options.readOutput && ::pipe2(out, O_CLOEXEC) != 0) return;
        // Built before the fork: the child of a threaded process must not allocate.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        sigset_t none;
        sigemptyset(&none);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child: only async-signal-safe calls until exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
            const int in = ::open(options.input.c_str(), O_RDONLY);
            if (in >= 0) ::dup2(in, 0);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(options.readOutput ? out[1] : devNull, 1);
            const int err = options.errorFile.empty() ? devNull
                                                      : ::open(options.errorFile.c_str(),
                                                               O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(err >= 0 ? err : devNull, 2);
            for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
            ::signal(SIGALRM, SIG_DFL);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::alarm(options.limitSeconds);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (options.readOutput) {
            ::close(out[1]);
            output_ = out[0];
        }
        if (pid_ < 0 && output_ >= 0) {
            ::close(output_);
            output_ = -1;
        }
    }
    ~ChildProcess() {
        kill(SIGKILL);
        reap(std::chrono::seconds(10));
        if (output_ >= 0) ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int outputFd() const { return output_; }

    // Reads standard output into `into` until `bytes` came, it ended, or `end`;
    // returns the bytes read.
    std::size_t readOutput(void* into, std::size_t bytes,
                           std::chrono::steady_clock::time_point end) {
        auto* at = static_cast<char*>(into);
        std::size_t got = 0;
        while (got < bytes && output_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::read(output_, at + got, bytes - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    void kill(int signal) {
        if (pid_ > 0 && !status_) ::kill(pid_, signal);
    }

    // The child's wait status once it ended within `limit` (scaled for the build);
    // none while it runs.
    std::optional<int> reap(std::chrono::milliseconds limit) {
        waitUntil(
            [&] {
                if (pid_ <= 0 || status_) return true;
                int status = 0;
                const pid_t got = ::waitpid(pid_, &status, WNOHANG);
                if (got != pid_ && got >= 0) return false;
                status_ = got == pid_ ? status : -1;
                return true;
            },
            limit);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::optional<int> status_;
};

}  // namespace kavo::test
