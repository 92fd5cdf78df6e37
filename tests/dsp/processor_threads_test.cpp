// The processor under its three threads at once: buffers in on a capture thread,
// samples out on a playback thread, resets and setting changes from a third. Run under
// ThreadSanitizer; every value that comes out must be one a whole ring entry can hold.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "processor_harness.h"

namespace kavo::test {
namespace {

constexpr std::int16_t kTx = 12345;   // constant left input: every transmit entry
constexpr std::int16_t kRx = -23456;  // constant right input: every receive entry

// Counts meter events by kind; capture thread only.
struct MeterCheck {
    void doEvent(TData& value, std::uint16_t index) {
        const std::int32_t v = value.toInt();
        // Buffers shorter than a frame report 0.
        if (index == kLeftPeak && v != kTx && v != 0) bad.fetch_add(1, std::memory_order_relaxed);
        if (index == kRightPeak && v != 23456 && v != 0)
            bad.fetch_add(1, std::memory_order_relaxed);
        events.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<int> events{0};
    std::atomic<int> bad{0};
};

// Checks every sample on the playback thread without allocating.
struct SampleCheck {
    void doEvent(TData& value, std::uint16_t) {
        const std::int32_t v = value.toInt();
        if (v != 0 && v != kTx && v != kRx) bad.fetch_add(1, std::memory_order_relaxed);
        if (v == kTx) tx.fetch_add(1, std::memory_order_relaxed);
        if (v == kRx) rx.fetch_add(1, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<long> count{0}, tx{0}, rx{0}, bad{0};
};

TEST(ProcessorThreads, CaptureSamplesAndResetsConcurrently) {
    link_dispatch::set(true);
    auto p = std::make_unique<ThiInlineCode_3D2D170>();
    IntSource txMode{0}, rxMode{0}, outChannel{1}, duplex{0};
    p->TxMode.connect(output<&IntSource::getValue>(txMode));
    p->RxMode.connect(output<&IntSource::getValue>(rxMode));
    p->OutChannel.connect(output<&IntSource::getValue>(outChannel));
    p->Duplex.connect(output<&IntSource::getValue>(duplex));
    MeterCheck meters;
    SampleCheck samples;
    p->onLeftPeak.connect(input<&MeterCheck::doEvent>(meters, kLeftPeak));
    p->onRightPeak.connect(input<&MeterCheck::doEvent>(meters, kRightPeak));
    p->onSample.connect(input<&SampleCheck::doEvent>(samples));

    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};

    std::thread capture([&] {
        MemoryStream stream;
        // Capture fragments of varying size, as the sound server delivers them.
        const std::size_t sizes[] = {4096, 480, 17, 3, 7680, 0, 1024};
        int i = 0;
        while (!stop.load(std::memory_order_relaxed) ||
               buffers.load(std::memory_order_relaxed) < 200) {
            const std::size_t frames = sizes[i++ % 7] / 4;
            writeFrames(stream, Frames(frames, {kTx, kRx}));
            TData value(&stream);
            p->doBuffer(value);
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread playback([&] {
        TData none;
        while (!stop.load(std::memory_order_relaxed) ||
               samples.count.load(std::memory_order_relaxed) < 400000)
            for (int k = 0; k < 512; ++k) p->doSample(none);
    });
    std::thread window([&] {
        TData none;
        for (int round = 0; round < 300; ++round) {
            txMode.set(round % 12);
            rxMode.set((round * 7) % 11);
            duplex.set(round % 5 == 4 ? 3 : round % 3);
            outChannel.set(round % 7 == 6 ? 2 : round % 2);
            if (round % 10 == 0) p->doReset(none);
            // Readers of the shared state from a third thread see whole values.
            const std::int32_t r = p->rxRead(), t = p->txRead(), w = p->ringWrite();
            EXPECT_TRUE(r >= 0 && r < 8192 && t >= 0 && t < 8192 && w >= 0 && w < 8192);
            const double e = p->txRing(round * 27);
            EXPECT_TRUE(e == 0.0 || std::abs(e - kTx) < 1e-6) << e;
            std::this_thread::yield();
        }
        stop.store(true, std::memory_order_relaxed);
    });
    window.join();
    capture.join();
    playback.join();

    // Whether the racing threads met filled rings is up to the scheduler; afterwards a
    // full ring must be played, whole and on both sides.
    txMode.set(0);
    rxMode.set(0);
    duplex.set(0);
    outChannel.set(1);
    MemoryStream stream;
    writeFrames(stream, Frames(4 * 2048, {kTx, kRx}));
    TData value(&stream);
    p->doBuffer(value);
    TData none;
    for (int k = 0; k < 4096; ++k) p->doSample(none);

    EXPECT_EQ(samples.bad.load(), 0);
    EXPECT_EQ(meters.bad.load(), 0);
    EXPECT_GT(samples.tx.load(), 0);
    EXPECT_GT(samples.rx.load(), 0);
    EXPECT_GT(meters.events.load(), 0);
    EXPECT_GE(p->blockFill(), 0);
    EXPECT_LT(p->blockFill(), 2048);
}

// After the threads settle, the sequential results hold again: a reset followed by
// playback alone gives silence, and the left slot is still the left one.
TEST(ProcessorThreads, ResetFromAnotherThreadLandsAtAFrameBoundary) {
    ProcessorHarness h;
    h.outChannel.set(1);  // left = transmit
    h.buffer(Frames(4096, {kTx, kRx}));
    h.pull(3);  // mid-frame
    std::thread window([&] { h.reset(); });
    window.join();
    const auto s = h.pull(6);
    EXPECT_EQ(s, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h.p.phase(), 1);  // 3 + 6 pulls: mid-frame again
    // Refill on a capture thread: the left slot carries the transmit value.
    std::thread capture([&] { h.buffer(Frames(4096, {kTx, kRx})); });
    capture.join();
    h.pull(1);  // finish the open frame
    const auto after = h.pull(2);
    EXPECT_EQ(after, (std::vector<std::int32_t>{kTx, kRx}));
}

}  // namespace
}  // namespace kavo::test
