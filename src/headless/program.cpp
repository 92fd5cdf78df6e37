#include "headless/program.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "headless/headless_scheme.h"
#include "headless/main_loop.h"
#include "headless/service_report.h"
#include "platform/sound/pulse/pulse_sound_library.h"

namespace kavo::headless {

namespace {

using namespace std::chrono_literals;

// The status line is redrawn at most five times a second.
constexpr auto kLevelsPeriod = 200ms;
// A server that did not answer at the start is asked again this often.
constexpr auto kRetryPeriod = 1s;

}  // namespace

int runHeadless(const Options& options) {
    ServiceReport report(STDERR_FILENO, !options.quiet);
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
        scheme.start();
        loop.run();
        report.finish();
    }
    return status;
}

}  // namespace kavo::headless
