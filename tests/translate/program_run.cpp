/*
 * Forks a child that redirects its standard streams to files and executes the program, while the
 * parent polls for its end and turns the wait status and the two files into a `RunResult`.
 * `runProgram` chains the steps; a caller of `startProgram` alone must pass the pid to `waitFor`,
 * which reaps the child.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/deadline.h"

namespace kavo::translate::test {

pid_t startProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const RunOptions& options, const std::filesystem::path& outFile,
                   const std::filesystem::path& errFile) {
    // Built before the fork because allocating is not async-signal-safe; `argv` points into these
    // strings, so `all` must not change afterwards.
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls from here on.
    const int in = ::open(options.stdinFile.c_str(), O_RDONLY);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before `chdir`, so relative paths resolve against the caller's folder.
    // A failed setup exits with 127, as a failed `execv` does.
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // An ignored signal stays ignored across `execv`, so a write beyond the limit fails with EFBIG
    // instead of ending the program.
    if (options.fileSizeLimit != RLIM_INFINITY) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

int waitFor(pid_t pid, std::chrono::seconds deadline) {
    int status = 0;
    // With WNOHANG, `waitpid` returns 0 while the child still runs and its pid once it is reaped.
    if (kavo::test::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, deadline))
        return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "kavo-translate did not end within " << kavo::test::scaled(deadline).count()
                  << " s";
    return status;
}

RunResult runProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const RunOptions& options) {
    // Beside the folder, so that they are not among the files a test looks at.
    const std::filesystem::path outFile = dir.string() + ".stdout";
    const std::filesystem::path errFile = dir.string() + ".stderr";
    const int status =
        waitFor(startProgram(dir, args, options, outFile, errFile), options.deadline);
    RunResult r;
    if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return r;
}

}  // namespace kavo::translate::test
