// What a recording holds: the received voice on the left and the own voice on the
// right, at their levels and times, read back with libsndfile; its length after stop;
// silence where the device was lost, as long as the loss on the wall clock; and the
// size of an hour.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "record/qso_recorder.h"
#include "recording_check.h"
#include "support/deadline.h"
#include "support/temp_folder.h"

namespace kavo::record::test {
namespace {

using kavo::test::TempFolder;
using kavo::test::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPeriod = 2048;  // frames per captured run

// Hands `frames` over in captured runs, waiting where the writer is more than two
// seconds behind, so that nothing is dropped however fast the test runs.
void pushAll(QsoRecorder& recorder, const std::vector<std::int16_t>& frames) {
    const std::size_t count = frames.size() / 2;
    const std::uint64_t before = recorder.timelineFrames();
    for (std::size_t at = 0; at < count; at += kPeriod) {
        ASSERT_TRUE(
            waitUntil([&] { return before + at <= recorder.timelineFrames() + 2 * kInputRate; }));
        recorder.push(frames.data() + 2 * at,
                      static_cast<std::int32_t>(std::min(kPeriod, count - at)));
    }
}

TEST(QsoRecorderContent, ReceivedVoiceLeftOwnVoiceRightAtTheirLevelsAndTimes) {
    TempFolder folder;
    const Tone received{1000, 8000, kInputRate / 2, kInputRate * 5 / 2};  // 0.5 .. 2.5 s
    const Tone own{440, 16000, kInputRate, kInputRate * 3};               // 1.0 .. 3.0 s
    QsoRecorder recorder(folder.path());
    const auto file = recorder.start();
    pushAll(recorder, voiceFrames(0, kInputRate * 3, received, own));
    recorder.stop();
    EXPECT_FALSE(recorder.failed());
    EXPECT_EQ(recorder.droppedFrames(), 0u);
    // Every frame, and silence only from the last run to the stop.
    EXPECT_EQ(recorder.timelineFrames(), 3u * kInputRate + recorder.silenceFrames());
    EXPECT_LT(recorder.silenceFrames(), kInputRate / 2u);

    const Recording r = readRecording(file);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(r.info.samplerate, kFileRate);
    EXPECT_EQ(r.info.channels, 2);
    // The whole length, in the header and in the frames: one for every six.
    const double length = static_cast<double>(recorder.timelineFrames()) / 6;
    EXPECT_NEAR(static_cast<double>(r.info.frames), length, 1.0);
    EXPECT_EQ(r.frames(), static_cast<std::size_t>(r.info.frames));

    // Each tone at its level (within 0.05 dB) on its own channel only (80 dB apart).
    const struct {
        const std::vector<std::int16_t>& channel;
        double hz, amplitude, otherHz, from, to;
    } tones[] = {
        {r.left, received.hz, received.amplitude, own.hz, 0.5, 2.5},
        {r.right, own.hz, own.amplitude, received.hz, 1.0, 3.0},
    };
    for (const auto& t : tones) {
        SCOPED_TRACE(t.hz);
        const std::size_t from = fileSample(t.from + 0.1), to = fileSample(t.to - 0.1);
        EXPECT_NEAR(toneAmplitude(t.channel, from, to, t.hz), t.amplitude, t.amplitude * 0.006);
        EXPECT_LT(toneAmplitude(t.channel, from, to, t.otherHz), t.amplitude * 1e-4);
        // It begins and ends at its time (within 2 ms) and is silent before.
        EXPECT_NEAR(firstAbove(t.channel, static_cast<int>(t.amplitude / 2)), t.from, 0.002);
        EXPECT_NEAR(lastAbove(t.channel, static_cast<int>(t.amplitude / 2)), t.to, 0.002);
        EXPECT_LE(peakIn(t.channel, 0, fileSample(t.from - 0.01)), 2);
    }
}

// The device lost for 1.2 s between two runs of voice: the file holds silence as long
// as the loss on the wall clock, the voice after it at its wall-clock time, and its
// length is the time from start to stop (within the writer's tick and the waits of a
// busy machine).
TEST(QsoRecorderContent, SilenceWhileTheDeviceIsLostKeepsTheTimeLineOnTheWallClock) {
    TempFolder folder;
    const Tone received{1000, 8000, 0, SIZE_MAX};
    const Tone own{440, 16000, 0, SIZE_MAX};
    QsoRecorder recorder(folder.path());
    const auto started = Clock::now();
    const auto file = recorder.start();
    // Captured runs as the capture delivers them, each at the end of its period.
    std::size_t frame = 0;
    const auto capture = [&](Clock::time_point from, double seconds) {
        const auto runs = static_cast<std::size_t>(seconds * kInputRate / kPeriod);
        for (std::size_t k = 1; k <= runs; ++k) {
            std::this_thread::sleep_until(
                from + std::chrono::microseconds(k * kPeriod * 1000000 / kInputRate));
            recorder.push(voiceFrames(frame, kPeriod, received, own).data(), kPeriod);
            frame += kPeriod;
        }
    };
    capture(started, 0.4);
    const auto lostAt = Clock::now();
    const auto back = lostAt + std::chrono::milliseconds(1200);
    std::this_thread::sleep_until(back);
    capture(back, 0.4);
    recorder.stop();
    const auto stopped = Clock::now();
    const auto onWall = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - started).count();
    };

    const Recording r = readRecording(file);
    ASSERT_TRUE(r.opened);
    const double tolerance = 0.15;
    EXPECT_NEAR(r.seconds(), onWall(stopped), tolerance);
    EXPECT_NEAR(static_cast<double>(recorder.silenceFrames()) / kInputRate,
                onWall(back) - onWall(lostAt), tolerance);
    // Silence from the end of the first run of voice to the return of the device.
    const double firstEnd = lastAbove(r.left, 4000, 0, fileSample(onWall(lostAt) + 0.6));
    EXPECT_NEAR(firstEnd, onWall(lostAt), tolerance);
    const std::size_t quietFrom = fileSample(firstEnd + 0.01);
    const std::size_t quietTo = fileSample(onWall(back) - tolerance);
    ASSERT_LT(quietFrom, quietTo);
    EXPECT_LE(peakIn(r.left, quietFrom, quietTo), 2);
    EXPECT_LE(peakIn(r.right, quietFrom, quietTo), 2);
    // The voice again where the device came back.
    const std::size_t again = fileSample(onWall(back) + tolerance);
    EXPECT_NEAR(toneAmplitude(r.left, again, again + kFileRate / 10, received.hz),
                received.amplitude, received.amplitude * 0.01);
    EXPECT_NEAR(toneAmplitude(r.right, again, again + kFileRate / 10, own.hz), own.amplitude,
                own.amplitude * 0.01);
}

// Content FLAC cannot compress (white noise at full scale on both channels) stays
// under 300 MB an hour: the figure printed.
TEST(QsoRecorderContent, AnHourOfIncompressibleContentStaysUnder300MB) {
    TempFolder folder;
    constexpr int kSeconds = 12;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> frames(2 * kSeconds * kInputRate);
    for (auto& s : frames) s = static_cast<std::int16_t>(sample(rng));
    QsoRecorder recorder(folder.path());
    const auto file = recorder.start();
    pushAll(recorder, frames);
    recorder.stop();
    EXPECT_EQ(recorder.droppedFrames(), 0u);
    const double bytes = static_cast<double>(std::filesystem::file_size(file));
    const double perHour = bytes / kSeconds * 3600 / 1e6;
    std::printf(
        "recording of white noise: %.1f MB per hour (16-bit stereo at 16000 Hz uncompressed: "
        "230.4)\n",
        perHour);
    EXPECT_LT(perHour, 300);
}

}  // namespace
}  // namespace kavo::record::test
