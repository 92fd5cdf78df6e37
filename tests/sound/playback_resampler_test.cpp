// The playback's resampler with two steady carriers of 16-bit samples: 25921.875 Hz on
// the left and 32770 Hz on the right (the highest carrier the program sends), pulled
// the way a write request pulls from the processor, in requests of 7.5 ms.

#include "platform/sound/playback_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "support/tone_residue.h"

namespace kavo::sound {
namespace {

constexpr double kLeftHz = 25921.875;
constexpr double kRightHz = 32770.0;
constexpr double kAmplitude = 16000.0;
constexpr std::size_t kRequest = 720;

// The two carriers, frame after frame, as the processor would hand them over.
struct Carriers {
    std::uint64_t next = 0;

    static std::int16_t sample(double hz, std::uint64_t frame) {
        // Whole cycles taken off first, so that long runs stay exact.
        const double cycles = std::fmod(hz * static_cast<double>(frame), 96000.0) / 96000.0;
        return static_cast<std::int16_t>(
            std::lround(kAmplitude * std::cos(2 * std::numbers::pi * cycles)));
    }
    static std::size_t pull(std::int16_t* out, std::size_t frames, void* user) {
        auto& self = *static_cast<Carriers*>(user);
        for (std::size_t i = 0; i < frames; ++i, ++self.next) {
            out[2 * i] = sample(kLeftHz, self.next);
            out[2 * i + 1] = sample(kRightHz, self.next);
        }
        return frames;
    }
};

// Writes `frames` frames in requests of 7.5 ms at ratio(request number) and appends them.
template <class Ratio>
void play(PlaybackResampler& resampler, std::vector<std::int16_t>& out, std::size_t frames,
          Ratio ratio) {
    std::vector<std::int16_t> request(kRequest * 2);
    for (std::size_t done = 0, k = 0; done < frames; done += kRequest, ++k) {
        const std::size_t n = std::min(kRequest, frames - done);
        resampler.write(request.data(), n, ratio(k));
        out.insert(out.end(), request.begin(),
                   request.begin() + static_cast<std::ptrdiff_t>(2 * n));
    }
}

TEST(PlaybackResampler, SpursStayMoreThan90DbBelowBothCarriers) {
    for (const double ppm : {1000.0, -1000.0, 100.0, -100.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const double ratio = 1.0 + ppm * 1e-6;
        Carriers carriers;
        PlaybackResampler resampler(&Carriers::pull, &carriers);
        std::vector<std::int16_t> out;
        constexpr std::size_t kSettled = 48000, kMeasured = 65536;
        play(resampler, out, kSettled + kMeasured, [ratio](std::size_t) { return ratio; });
        ASSERT_TRUE(resampler.resampling());
        const test::Spurs left = test::spursOf(out, 0, kSettled, kMeasured);
        const test::Spurs right = test::spursOf(out, 1, kSettled, kMeasured);
        std::printf("%+5.0f ppm: spurs %.1f dB below %.3f Hz, %.1f dB below %.3f Hz\n", ppm,
                    -left.worstDb, left.toneHz, -right.worstDb, right.toneHz);
        EXPECT_LE(left.worstDb, -90.0);
        EXPECT_LE(right.worstDb, -90.0);
        // Played at the ratio: a carrier comes out PPM higher (one bin is 1.46 Hz).
        const double bin = 96000.0 / kMeasured;
        EXPECT_NEAR(left.toneHz, kLeftHz * ratio, bin);
        EXPECT_NEAR(right.toneHz, kRightHz * ratio, bin);
    }
}

// One clock stays exact: at ratio 1 the frames are the pulled frames, kReadAheadFrames
// later (silence first), read exactly that far ahead whatever the requests' sizes; after
// a reset as well.
TEST(PlaybackResampler, RatioOnePassesFramesThroughBitForBit) {
    Carriers carriers;
    PlaybackResampler resampler(&Carriers::pull, &carriers);
    const auto ahead = static_cast<std::int64_t>(PlaybackResampler::kReadAheadFrames);
    const auto check = [&](std::int64_t first) {
        std::vector<std::int16_t> request(1000 * 2);
        std::int64_t frame = first - ahead;
        for (const std::size_t n : {720u, 1u, 333u, 960u, 7u, 1000u, 480u}) {
            resampler.write(request.data(), n, 1.0);
            EXPECT_EQ(static_cast<std::int64_t>(carriers.next),
                      frame + static_cast<std::int64_t>(n) + ahead);
            for (std::size_t i = 0; i < n; ++i, ++frame) {
                const auto f = static_cast<std::uint64_t>(frame);
                const std::int16_t left = frame < first ? 0 : Carriers::sample(kLeftHz, f);
                const std::int16_t right = frame < first ? 0 : Carriers::sample(kRightHz, f);
                ASSERT_EQ(request[2 * i], left) << "frame " << frame;
                ASSERT_EQ(request[2 * i + 1], right) << "frame " << frame;
            }
        }
        EXPECT_FALSE(resampler.resampling());
    };
    check(0);
    std::vector<std::int16_t> request(kRequest * 2);
    resampler.write(request.data(), kRequest, 1.0005);
    resampler.write(request.data(), kRequest, 1.0);
    EXPECT_TRUE(resampler.resampling()) << "ratio 1 goes on resampling once it has begun";
    resampler.reset();
    check(static_cast<std::int64_t>(carriers.next));
}

// From passing through to resampling, and a ratio that changes before every request as a
// clock match steers it (ramps of 330 ppm a second, 2 ppm up and down between requests):
// no 5 ms window leaves a residue near the seams' -50 dB.
TEST(PlaybackResampler, BeginsWithoutASeamAndFollowsARatioChangedEveryRequest) {
    Carriers carriers;
    PlaybackResampler resampler(&Carriers::pull, &carriers);
    std::vector<std::int16_t> out;
    // 0.3 s through, 3 s up to +1000 ppm, 6 s down to -1000 ppm.
    const std::size_t through = 40, up = 400, down = 800;
    const auto ratio = [&](std::size_t k) {
        if (k < through) return 1.0;
        k -= through;
        const double wiggle = (k % 2 == 0 ? 2e-6 : -2e-6);
        if (k < up) return 1.0 + 1e-3 * static_cast<double>(k + 1) / up + wiggle;
        k -= up;
        return 1.0 + 1e-3 - 2e-3 * std::min(1.0, static_cast<double>(k + 1) / down) + wiggle;
    };
    play(resampler, out, kRequest * (through + up + down + 20), ratio);
    ASSERT_TRUE(resampler.resampling());
    const std::size_t windows = out.size() / 2 / test::kSeamWindow;
    for (const int channel : {0, 1}) {
        const std::vector<double> residue =
            test::windowResidues(out, channel, 0, windows, channel == 0 ? kLeftHz : kRightHz);
        double worst = -300;
        std::size_t where = 0;
        // The ends lack the neighbours that measure the frequency there.
        for (std::size_t k = 10; k + 10 < windows; ++k)
            if (residue[k] > worst) worst = residue[k], where = k;
        const std::size_t begun = through * kRequest / test::kSeamWindow;
        std::printf(
            "channel %d: worst 5 ms residue %.1f dB (window %zu); where resampling "
            "begins (window %zu) %.1f dB\n",
            channel, worst, where, begun, residue[begun]);
        EXPECT_LT(worst, -55.0) << "channel " << channel << ", window " << where;
    }
}

// Flat through the highest carrier's band (32.77 kHz +- 3 kHz, so up to 36 kHz): when
// resampling begins the level stays, so a tone there shows no seam either. (The fastest
// sinc converter, which costs half as much, loses 0.45 dB at 35.77 kHz at once: a 5 ms
// residue of -32 dB, a click on the top of that band.)
TEST(PlaybackResampler, FlatThroughTheHighestCarriersBand) {
    struct Tone {
        double hz;
        std::uint64_t next = 0;
        static std::size_t pull(std::int16_t* out, std::size_t frames, void* user) {
            auto& self = *static_cast<Tone*>(user);
            for (std::size_t i = 0; i < frames; ++i, ++self.next)
                out[2 * i] = out[2 * i + 1] = Carriers::sample(self.hz, self.next);
            return frames;
        }
    };
    for (const double hz : {30000.0, 33500.0, 35770.0, 36000.0}) {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        Tone tone{hz};
        PlaybackResampler resampler(&Tone::pull, &tone);
        std::vector<std::int16_t> out;
        // 0.3 s through, then up to +1000 ppm at 1000 ppm a second, as a clock match slews.
        constexpr std::size_t kThrough = 40;
        play(resampler, out, kRequest * 400, [](std::size_t k) {
            return k < kThrough ? 1.0
                                : 1.0 + std::min(1e-3, static_cast<double>(k - kThrough) * 7.5e-6);
        });
        ASSERT_TRUE(resampler.resampling());
        const std::size_t windows = out.size() / 2 / test::kSeamWindow;
        const std::vector<double> residue = test::windowResidues(out, 0, 0, windows, hz);
        const double worst = *std::max_element(residue.begin() + 10, residue.end() - 10);
        // The level resampled against the level passed through.
        const std::size_t through = 20 * kRequest, resampled = out.size() / 2 - 20 * kRequest;
        const double before = test::fitSine(out, 0, through, 2048, hz).amplitude;
        const double after = test::fitSine(out, 0, resampled, 2048, hz * 1.001).amplitude;
        std::printf("%8.0f Hz: level %+.3f dB resampled, worst 5 ms residue %.1f dB\n", hz,
                    20 * std::log10(after / before), worst);
        EXPECT_NEAR(20 * std::log10(after / before), 0.0, 0.05);
        EXPECT_LT(worst, -50.0);
    }
}

// The reads run kReadAheadFrames ahead of the frame being played, passing through exactly
// and resampling within kReadAheadSpread, at either end of the range: the distance to the
// reads does not move when resampling begins.
TEST(PlaybackResampler, ReadsRunAsFarAheadResamplingOrNot) {
    for (const double ppm : {1000.0, -1000.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        Carriers carriers;
        PlaybackResampler resampler(&Carriers::pull, &carriers);
        std::vector<std::int16_t> request(kRequest * 2);
        const auto ahead = static_cast<double>(PlaybackResampler::kReadAheadFrames);
        double played = 0;  // input frames played so far, from the first one read
        for (int k = 0; k < 10; ++k) {
            resampler.write(request.data(), kRequest, 1.0);
            played += kRequest;
            EXPECT_EQ(static_cast<double>(resampler.pulled()) - played + ahead, ahead);
        }
        double least = 1e9, most = -1e9;
        for (int k = 0; k < 400; ++k) {
            const double ratio = 1.0 + ppm * 1e-6 * (k % 5 + 1) / 5;
            resampler.write(request.data(), kRequest, ratio);
            played += ratio * kRequest;
            // The first kReadAheadFrames played were silence, not read.
            const double reads = static_cast<double>(resampler.pulled()) - played + ahead;
            least = std::min(least, reads);
            most = std::max(most, reads);
        }
        std::printf("%+5.0f ppm: reads %.1f to %.1f frames ahead\n", ppm, least, most);
        const auto spread = static_cast<double>(PlaybackResampler::kReadAheadSpread);
        EXPECT_GE(least, ahead - spread);
        EXPECT_LE(most, ahead + spread);
        EXPECT_EQ(resampler.pulled(), carriers.next);
    }
}

}  // namespace
}  // namespace kavo::sound
