// Closing the window while the capture thread hands meter updates to it.

#include <atomic>
#include <thread>

#include "support/deadline.h"
#include "support/serve_events.h"
#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

TEST_F(SchemeTest, ClosingWhileTheCaptureThreadUpdatesTheMetersNeverHangs) {
    start();
    pick(0, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};
    std::thread capture([&] {
        // Two bytes of 0x40 make one 16-bit sample of 0x4040, the position the upper meter must
        // hold at the end.
        const std::vector<std::uint8_t> bytes(4096, 0x40);
        while (!stop.load()) {
            if (!fake.capture(bytes)) break;
            buffers.fetch_add(1);
        }
    });
    const bool flowing = pumpUntil([&] { return buffers.load() >= 20; });
    EXPECT_TRUE(flowing) << "the capture thread delivered " << buffers.load() << " buffers";
    {
        Watchdog closing("closing while the capture thread hands over meter updates");
        close();
        // Set only after close() has returned, so buffers can keep arriving during the whole of
        // it; the join stays in the watchdog's scope, so a capture thread stuck in its call is
        // caught as well.
        stop.store(true);
        capture.join();
    }
    EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
    EXPECT_EQ(scheme->upperMeter().position(), 0x4040);
}

}  // namespace
}  // namespace kavo::test
