// A program that records as the program without a window does, for the tests that need
// a process of its own (a kill, a file size limit): tones handed over in captured runs
// at the capture's pace (times `--speed`) from this thread, the live side.
//
//   qso_record_child DIR [--seconds S] [--speed X] [--file-limit BYTES] [--log FILE]
//
// Standard output: the file's path, then "second N" after each second handed over, and
// at the end "pushed FRAMES dropped FRAMES failed 0|1". Standard error (or FILE): the
// recorder's lines. A refused folder or file: its line and status 1.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "record/qso_recorder.h"
#include "recording_check.h"

using namespace kavo::record;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    double seconds = 10;
    double speed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--seconds") {
            seconds = std::atof(value);
        } else if (option == "--speed") {
            speed = std::atof(value);
        } else if (option == "--file-limit") {
            // A write beyond the limit then fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = std::strtoull(value, nullptr, 10);
            const rlimit fsize{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) return 3;
        } else if (option == "--log") {
            const int fd = ::open(value, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) return 3;
        } else {
            return 2;
        }
    }
    try {
        QsoRecorder recorder(argv[1]);
        std::printf("%s\n", recorder.start().c_str());
        std::fflush(stdout);
        const test::Tone received{1000, 8000, 0, SIZE_MAX};
        const test::Tone own{440, 16000, 0, SIZE_MAX};
        constexpr std::size_t kPeriod = 2048;
        const auto total = static_cast<std::size_t>(seconds * test::kInputRate);
        const auto began = Clock::now();
        std::size_t pushed = 0;
        while (pushed < total) {
            const auto frames = test::voiceFrames(pushed, kPeriod, received, own);
            std::this_thread::sleep_until(
                began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            static_cast<double>(pushed + kPeriod) / test::kInputRate / speed)));
            recorder.push(frames.data(), kPeriod);
            const std::size_t before = pushed / test::kInputRate;
            pushed += kPeriod;
            if (pushed / test::kInputRate != before) {
                std::printf("second %zu\n", pushed / test::kInputRate);
                std::fflush(stdout);
            }
        }
        recorder.stop();
        std::printf("pushed %zu dropped %llu failed %d\n", pushed,
                    static_cast<unsigned long long>(recorder.droppedFrames()),
                    recorder.failed() ? 1 : 0);
        return 0;
    } catch (const RecordError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
