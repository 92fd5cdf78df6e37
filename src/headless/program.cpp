#include "headless/program.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "cli/exit_status.h"
#include "headless/headless_scheme.h"
#include "headless/main_loop.h"
#include "headless/service_report.h"
#include "platform/sound/pulse/pulse_sound_library.h"
#include "record/qso_recorder.h"

namespace kavo::headless {

namespace {

using namespace std::chrono_literals;

// The status line is redrawn at most five times a second.
constexpr auto kLevelsPeriod = 200ms;
// A server that did not answer at the start is asked again this often.
constexpr auto kRetryPeriod = 1s;

// The recording of the contacts into `folder`, started; its lines go through the
// report. None, with its line told, when the folder cannot be written or the file
// cannot be made.
std::unique_ptr<record::QsoRecorder> startRecording(const std::string& folder,
                                                    ServiceReport& report) {
    // A file size limit (ulimit -f, a unit's LimitFSIZE=) makes the write fail and
    // stops the recording, as a full disk does, instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<record::QsoRecorder> recorder;
    try {
        recorder = std::make_unique<record::QsoRecorder>(
            folder, [&report](const std::string& text) { report.line(text); });
        report.line("recording the contacts into " + recorder->start().string());
    } catch (const record::RecordError& e) {
        report.line(e.what());
        recorder.reset();
    }
    return recorder;
}

}  // namespace

int runHeadless(const Options& options) {
    ServiceReport report(STDERR_FILENO, !options.quiet);
    // Made before the capture starts and stopped after the scheme, gone, stopped it:
    // the file then holds everything captured and is complete.
    std::unique_ptr<record::QsoRecorder> recorder;
    if (!options.record.empty()) {
        recorder = startRecording(options.record, report);
        if (!recorder) return cli::kExitFailure;
    }
    MainLoop loop;
    int status = 0;
    sound::PulseSoundLibrary sound;
    {
        HeadlessScheme scheme(
            sound, options, report,
            [&loop](std::function<void()> task) { loop.post(std::move(task)); },
            [&](int code) {
                status = code;
                loop.quit();
            });
        loop.watchSignals({SIGTERM, SIGINT, SIGHUP}, [&](int signal) {
            if (signal == SIGHUP)
                scheme.reload();
            else
                loop.quit();
        });
        if (report.levelsShown()) loop.every(kLevelsPeriod, [&] { report.drawLevels(); });
        loop.every(kRetryPeriod, [&] { scheme.retry(); });
        if (recorder) scheme.setVoiceSink(recorder.get());
        scheme.start();
        loop.run();
        report.finish();
    }
    if (recorder) recorder->stop();
    return status;
}

}  // namespace kavo::headless
