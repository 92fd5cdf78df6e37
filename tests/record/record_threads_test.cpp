// The capture thread handing frames over as fast as it can while the writer takes them,
// and a third thread reading the figures: run under ThreadSanitizer. Whatever the ring
// could not hold is counted and held as silence, so the time line has a place for every
// frame handed over, and the file one frame for every six of it. And the capture
// thread's side, from a translator's doBuffer through the tap to the ring (and past a
// full ring), allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/link_dispatch.h"
#include "core/memory_stream.h"
#include "dsp/overlapped_translator.h"
#include "dsp/processor.h"
#include "record/qso_recorder.h"
#include "recording_check.h"
#include "support/allocation_counter.h"
#include "support/joined_thread.h"
#include "support/temp_folder.h"

namespace kavo::record::test {
namespace {

using kavo::test::JoinedThread;
using kavo::test::TempFolder;

TEST(QsoRecorderThreads, PushAgainstTheWriterKeepsEveryFrameOnTheTimeLine) {
    TempFolder folder;
    QsoRecorder recorder(folder.path());
    const auto file = recorder.start();
    constexpr std::size_t kRuns = 800;  // 11 s of frames, twice what the ring holds
    const std::size_t sizes[] = {2048, 1, 480, 4096, 7};
    std::size_t pushed = 0;
    std::atomic<bool> done{false};
    {
        JoinedThread watcher("the figures' reader", [&] {
            std::uint64_t timeline = 0;
            while (!done.load(std::memory_order_relaxed)) {
                const std::uint64_t now = recorder.timelineFrames();
                EXPECT_GE(now, timeline);
                timeline = now;
                EXPECT_FALSE(recorder.failed());
                (void)recorder.droppedFrames();
                std::this_thread::yield();
            }
        });
        JoinedThread capture("the capture thread", [&] {
            const auto frames =
                voiceFrames(0, 4096, {1000, 8000, 0, SIZE_MAX}, {440, 16000, 0, SIZE_MAX});
            for (std::size_t k = 0; k < kRuns; ++k) {
                const std::size_t n = sizes[k % 5];
                recorder.push(frames.data(), static_cast<std::int32_t>(n));
                pushed += n;
            }
        });
        capture.join();
        recorder.stop();
        done.store(true, std::memory_order_relaxed);
    }
    std::printf("handed over %zu frames, %llu dropped\n", pushed,
                static_cast<unsigned long long>(recorder.droppedFrames()));
    // Every frame handed over is on the time line, written or (dropped) as silence; the
    // rest of the silence is the end's, from the last run to the stop.
    const std::uint64_t dropped = recorder.droppedFrames();
    EXPECT_EQ(recorder.timelineFrames() - recorder.silenceFrames(), pushed - dropped);
    EXPECT_GE(recorder.silenceFrames(), dropped);
    EXPECT_LT(recorder.silenceFrames() - dropped, 96000u);
    const Recording r = readRecording(file);
    ASSERT_TRUE(r.opened);
    EXPECT_NEAR(static_cast<double>(r.frames()), static_cast<double>(recorder.timelineFrames()) / 6,
                1.0);
}

template <class Translator>
void expectCaptureSideAllocatesNothing() {
    TempFolder folder;
    QsoRecorder recorder(folder.path());
    recorder.start();
    link_dispatch::set(true);
    auto translator = std::make_unique<Translator>();
    translator->setVoiceSink(&recorder);
    const auto frames = voiceFrames(0, 4096, {1000, 8000, 0, SIZE_MAX}, {440, 16000, 0, SIZE_MAX});
    MemoryStream stream;
    stream.setSize(frames.size() * 2);
    long allocations = 0;
    for (int k = 0; k < 100; ++k) {
        stream.seek(0);
        stream.write(frames.data(), frames.size() * 2);
        stream.seek(0);
        TData value(&stream);
        kavo::test::ThreadAllocationCount count;
        translator->doBuffer(value);
        allocations += count.stop();
    }
    // Then 12 s of frames at once, straight into the ring: it fills and the rest is
    // dropped.
    {
        kavo::test::ThreadAllocationCount count;
        for (int k = 0; k < 300; ++k) recorder.push(frames.data(), 4096);
        allocations += count.stop();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(recorder.droppedFrames(), 0u);
    translator->setVoiceSink(nullptr);
    recorder.stop();
}

TEST(QsoRecorderThreads, TheCaptureSideAllocatesNothing) {
    expectCaptureSideAllocatesNothing<ThiInlineCode_3D2D170>();
    expectCaptureSideAllocatesNothing<OverlappedTranslator>();
}

}  // namespace
}  // namespace kavo::record::test
