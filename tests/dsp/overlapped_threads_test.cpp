// The overlapped translator under its three threads at once, as a live program runs it:
// buffers of any size in on a capture thread, samples out on a playback thread, resets
// and setting changes from a third. Run under ThreadSanitizer. Afterwards it must still
// translate: a constant on the left input with transmit mode 12 (nothing moved or cut)
// comes out whole on the transmit slots, and the receive slots (which take no constant)
// are silent.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "processor_harness.h"

namespace kavo::test {
namespace {

constexpr std::int16_t kTx = 12345;
constexpr std::int16_t kRx = -23456;

TEST(OverlappedThreads, CaptureSamplesAndResetsConcurrently) {
    OverlappedHarness h;
    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};
    std::atomic<long> pulls{0};

    std::thread capture([&] {
        MemoryStream stream;
        // Capture fragments of varying size, as the sound server delivers them.
        const std::size_t frames[] = {1024, 120, 4, 1, 1920, 0, 256, 2048};
        for (int i = 0; !stop.load(std::memory_order_relaxed) || i < 200; ++i) {
            writeFrames(stream, Frames(frames[i % 8], {kTx, kRx}));
            TData value(&stream);
            h.p.doBuffer(value);
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread playback([&] {
        TData none;
        while (!stop.load(std::memory_order_relaxed) || pulls.load() < 200000) {
            for (int k = 0; k < 512; ++k) h.p.doSample(none);
            pulls.fetch_add(512, std::memory_order_relaxed);
        }
    });
    for (int round = 0; round < 300; ++round) {  // this thread is the window thread
        h.txMode.set(round % 12);
        h.rxMode.set((round * 7) % 11);
        h.duplex.set(round % 5 == 4 ? 3 : round % 3);
        h.outChannel.set(round % 7 == 6 ? 2 : round % 2);
        if (round % 10 == 0) h.reset();
        const std::int32_t r = h.p.rxRead(), t = h.p.txRead(), w = h.p.ringWrite();
        EXPECT_TRUE(r >= 0 && r < 8192 && t >= 0 && t < 8192 && w >= 0 && w < 8192);
        EXPECT_TRUE(h.p.hopFill() >= 0 && h.p.hopFill() < OverlappedTranslator::kHop);
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_relaxed);
    capture.join();
    playback.join();
    EXPECT_GE(buffers.load(), 200);

    // Still translating: the last ring's worth of output, past the delay's ramp.
    h.txMode.set(12);
    h.rxMode.set(0);
    h.duplex.set(0);
    h.outChannel.set(1);  // transmit on the left
    h.buffer(Frames(4 * 2048, {kTx, kRx}));
    const std::int32_t newest = h.p.ringWrite();
    for (std::int32_t j = newest - 4096; j <= newest; ++j) {
        ASSERT_NEAR(h.p.txRing(j), kTx, 1e-6) << j;
        ASSERT_NEAR(h.p.rxRing(j), 0.0, 1e-6) << j;
    }
}

}  // namespace
}  // namespace kavo::test
