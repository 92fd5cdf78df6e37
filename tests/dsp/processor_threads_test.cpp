// The processor under its three threads at once: buffers in on a capture thread,
// samples out on a playback thread, resets and setting changes from a third. Run under
// ThreadSanitizer; every value that comes out must be one a whole ring entry can hold.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "processor_harness.h"
#include "support/time_scale.h"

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

// Tells left from right slots by counting the pulls; playback thread only.
struct SlotCheck {
    void doEvent(TData& value, std::uint16_t) {
        const std::int32_t v = value.toInt();
        const bool left = (pulls++ & 1) == 0;
        if (v == (left ? kRx : kTx)) misplaced.fetch_add(1, std::memory_order_relaxed);
        if (v == (left ? kTx : kRx)) placed.fetch_add(1, std::memory_order_relaxed);
        pulled.store(pulls, std::memory_order_relaxed);
    }
    long pulls = 0;
    std::atomic<long> pulled{0}, placed{0}, misplaced{0};
};

// Resets from the window thread while the playback thread pulls and the capture thread
// refills the rings: wherever in a frame a reset lands, the left slot keeps carrying the
// transmit side and the right one the receive side.
TEST(ProcessorThreads, ResetsWhilePlaybackRunsKeepTheLeftSlotLeft) {
    using Clock = std::chrono::steady_clock;
    ProcessorHarness h;
    h.txMode.set(0);
    h.rxMode.set(0);
    h.outChannel.set(1);  // left = transmit
    SlotCheck slots;
    h.p.onSample.connect(input<&SlotCheck::doEvent>(slots));
    std::atomic<bool> stop{false};
    std::atomic<long> buffers{0};

    std::thread playback([&] {
        TData none;
        while (!stop.load(std::memory_order_relaxed)) {  // whole frames, as the fill callback
            h.p.doSample(none);
            h.p.doSample(none);
        }
    });
    std::thread capture([&] {
        MemoryStream stream;
        while (!stop.load(std::memory_order_relaxed)) {
            writeFrames(stream, Frames(2048, {kTx, kRx}));
            TData value(&stream);
            h.p.doBuffer(value);
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // This thread is the window thread. Before each reset the rings are refilled after
    // the one before and played for a while, so that a slot out of place would show.
    const auto deadline = Clock::now() + kavo::test::scaled(std::chrono::seconds(30));
    const auto playedAfterARefill = [&] {
        const long b = buffers.load(), s = slots.pulled.load();
        while (buffers.load() < b + 2 || slots.pulled.load() < s + 20000) {
            if (Clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };
    int resets = 0, midFrame = 0;
    while (midFrame < 20 && playedAfterARefill()) {
        if (h.p.phase() == 1) ++midFrame;  // the playback thread stood between left and right
        h.reset();
        ++resets;
    }
    const bool playedOn = playedAfterARefill();
    stop.store(true);
    playback.join();
    capture.join();

    EXPECT_TRUE(playedOn) << "the threads made no progress before the deadline";
    EXPECT_GE(midFrame, 20) << "of " << resets << " resets, too few met a frame half played";
    EXPECT_EQ(slots.misplaced.load(), 0) << "a reset moved the left slot";
    EXPECT_GT(slots.placed.load(), 0);
}

}  // namespace
}  // namespace kavo::test
