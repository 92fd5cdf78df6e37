// The recording thread allocates nothing once capture runs: 100 captured buffers through
// the whole scheme (capture stream, processor and its block steps, both meters handed
// to the window thread and waited for) while the window thread serves the meters. Only
// the recording thread's own allocations count. This binary replaces the global
// operator new to count.

#include <atomic>
#include <thread>

#include "platform/widgets/gui_hand_over.h"
#include "support/frame_bytes.h"
#include "support/joined_thread.h"
#include "support/serve_events.h"
#include "tests/shell/scheme_fixture.h"

#include "support/allocation_counter.h"

namespace kavo::test {
namespace {

// 960 frames (10 ms) with the left sample at `left` and the right one at `right`.
std::vector<std::uint8_t> captured(std::int16_t left, std::int16_t right) {
    return sameFrames(left, right, 960);
}

TEST_F(SchemeTest, TheRecordingThreadAllocatesNothing) {
    start();
    pick(0, 0);
    // Levels that move both meters and change their colours from buffer to buffer.
    const std::vector<std::uint8_t> buffers[] = {captured(32000, -16000), captured(4096, 30000),
                                                 captured(-24576, 100)};
    std::atomic<bool> done{false};
    long allocations = -1;
    int delivered = 0;
    JoinedThread recording(
        "the recording thread",
        [&] {
            fake.capture(buffers[0]);  // the capture stream grows to the buffer size once
            ThreadAllocationCount count;
            for (int i = 0; i < 100; ++i) delivered += fake.capture(buffers[i % 3]) ? 1 : 0;
            allocations = count.stop();
            done.store(true);
        },
        [] { widgets::GuiHandOver::global().releaseAll(); });
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    recording.join();
    EXPECT_EQ(delivered, 100);
    EXPECT_EQ(allocations, 0);
    // Each buffer's updates were applied before the next: the last buffer shows.
    EXPECT_EQ(scheme->upperMeter().position(), 32000);
    EXPECT_EQ(scheme->upperMeter().backgroundColor(), 0x0000FFu);
    EXPECT_EQ(scheme->lowerMeter().position(), 16000);
    EXPECT_EQ(scheme->lowerMeter().backgroundColor(), 0x00FFFFu);
}

}  // namespace
}  // namespace kavo::test
