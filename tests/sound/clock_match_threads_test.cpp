// The clock match's two audio threads at once, as in the program, for ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sound/clock_match.h"
#include "sound/simulated_processor.h"

namespace kavo::sound {
namespace {

using test::at;

// The recording thread and the playback thread at once, as in the program (for
// ThreadSanitizer): they share nothing but the part's atomics; a start from a third.
TEST(ClockMatch, RecordingAndPlaybackThreadsShareOnlyAtomics) {
    ClockMatch match;
    std::atomic<bool> go{false};
    constexpr int kPeriods = 4000;  // 85 s of capture, at +500 ppm
    std::thread recording([&] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 1; k <= kPeriods; ++k)
            match.handedOn(2048, 96000, at(k * 2048 / (96000.0 * (1 + 500e-6))));
    });
    std::thread playback([&] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 1; k <= kPeriods * 3; ++k) {
            const ClockMatch::Step step = match.next(720, 96000, at(k * 0.0075), true);
            ASSERT_GE(step.ratio, 1.0 - 0.01);
            ASSERT_LE(step.ratio, 1.0 + 0.01);
        }
    });
    go.store(true);
    match.playbackMadeAnew();
    recording.join();
    playback.join();
    EXPECT_EQ(match.beyondRange(), 0u);
}

}  // namespace
}  // namespace kavo::sound
