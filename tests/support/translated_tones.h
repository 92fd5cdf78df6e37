#pragma once
// Tones through a live program against a real server, as its end-to-end tests play
// and judge them: bin-centred tones played into a capture device, the output
// recorded once the translated tone has come steadily, and judged block by block.
// The tone cases the window's and the headless program's tests share are here too.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/deadline.h"
#include "support/sound_commands.h"
#include "support/tone_measure.h"

namespace kavo::test {

inline constexpr int kTonesRate = 96000;
inline constexpr int kTonesBlock = 2048;
inline constexpr double kTonesAmplitude = 8000.0;

// Bin-centred tones: left at bin `leftBin`, right at bin `rightBin`.
inline std::vector<std::int16_t> tones(int leftBin, int rightBin, double seconds) {
    return twoTones(leftBin, rightBin, kTonesAmplitude, static_cast<int>(seconds * kTonesRate),
                    0.3);
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct Found {
    double inBins;     // the amplitude in the expected bins together
    double elsewhere;  // the strongest amplitude in any other bin
};

// Judged block by block, by the median: a real-time stream on a busy machine may
// lose a fragment now and then, which must not decide the outcome.
inline Found amplitudes(const std::vector<std::int16_t>& output, int channel,
                        const std::vector<int>& bins) {
    std::vector<double> inside, outside;
    const int frames = static_cast<int>(output.size() / 2);
    for (int start = kTonesBlock; start + kTonesBlock <= frames; start += kTonesBlock) {
        const auto amplitude = binAmplitudes(output, channel, start);
        double in = 0.0, out = 0.0;
        for (std::size_t k = 1; k < amplitude.size(); ++k) {
            if (std::find(bins.begin(), bins.end(), static_cast<int>(k)) != bins.end())
                in += amplitude[k] * amplitude[k];
            else
                out = std::max(out, amplitude[k]);
        }
        inside.push_back(std::sqrt(in));
        outside.push_back(out);
    }
    return Found{median(inside), median(outside)};
}

// The amplitude in `bins` of channel `channel` in the block at `startFrame`.
inline double amplitudeIn(const Samples& samples, int channel, int startFrame,
                          const std::vector<int>& bins) {
    const auto amplitude = binAmplitudes(samples, channel, startFrame);
    double in = 0.0;
    for (int k : bins)
        in += amplitude[static_cast<std::size_t>(k)] * amplitude[static_cast<std::size_t>(k)];
    return std::sqrt(in);
}

// The first block from `from` (a frame) in which channel `channel` carries at least
// half the tone's level in `bins`, if any.
inline std::optional<int> toneArrives(const Samples& samples, int channel,
                                      const std::vector<int>& bins, int from) {
    const int frames = static_cast<int>(samples.size() / 2);
    for (int start = from; start + kTonesBlock <= frames; start += kTonesBlock)
        if (amplitudeIn(samples, channel, start, bins) > kTonesAmplitude / 2) return start;
    return std::nullopt;
}

// `frames` frames of `monitor`, recorded once the translated tone has come steadily
// for half a second on `channel` in `bins` (an idle device runs ahead, a new stream
// may start with silence, and a PipeWire graph may change its rate as streams join);
// empty when it never did.
inline Samples recordOnceToneArrives(int channel, const std::vector<int>& bins, int frames,
                                     const std::string& monitor = "kavo_out.monitor") {
    using namespace std::chrono_literals;
    constexpr int kSteadyBlocks = kTonesRate / 2 / kTonesBlock;
    Recording output({"-d", monitor});
    int steadyFrom = 0, steady = 0, scanned = 0;  // frames, blocks, frames
    const bool arrived = waitUntil(
        [&] {
            const Samples s = output.samples();
            for (; scanned + kTonesBlock <= static_cast<int>(s.size() / 2);
                 scanned += kTonesBlock) {
                if (amplitudeIn(s, channel, scanned, bins) <= kTonesAmplitude / 2)
                    steady = 0;
                else if (steady++ == 0)
                    steadyFrom = scanned;
            }
            return steady >= kSteadyBlocks;
        },
        15000ms);
    if (!arrived) return {};
    const auto from = static_cast<std::size_t>(steadyFrom + kSteadyBlocks * kTonesBlock);
    const auto needed = from + static_cast<std::size_t>(frames);
    waitUntil([&] { return output.frames() >= needed; }, 15000ms);
    const Samples s = output.samples();
    if (s.size() / 2 < needed) return {};
    return Samples(s.begin() + static_cast<std::ptrdiff_t>(from) * 2,
                   s.begin() + static_cast<std::ptrdiff_t>(needed) * 2);
}

struct ToneCase {
    const char* settings;     // KAVO.ini: receive mode, transmit mode, channel, duplex
    int voiceBin;             // the left input's voice-band tone
    int carrierInBin;         // the right input's tone near the carrier
    std::vector<int> txBins;  // where the transmit tone must come out
    std::vector<int> rxBins;  // where the received tone must come out
    int txChannel;            // output channel of the transmit signal
};

inline void PrintTo(const ToneCase& c, std::ostream* out) {
    *out << "settings " << c.settings;
}

// 25 kHz upper sideband both ways; "R" channel: received voice left, transmit right.
// 937.5 Hz (bin 20) goes up to bin 553; 25921.875 Hz (bin 553) comes down to bin 20.
// Both carriers lie above 24 kHz: they pass only a graph that runs at 96000 Hz.
inline const ToneCase kUpperSideband{"0;0;0;0\r\n", 20, 553, {553}, {20}, 1};

// The settings the loss tests start with: 20 kHz lower sideband both ways,
// channel "L" (transmit left), both heard. The program's output then lies in
// other bins than its input, so a tone that the server moves from a lost device to
// the output is never taken for the program's own. Bin s comes out at bins 427 - s
// (cosine part) and 426 - s (sine part).
inline constexpr const char* kLossSettings = "9;9;1;0\r\n";
inline const ToneCase kLossTones{kLossSettings, 20, 407, {407, 406}, {20, 19}, 0};

// The marker tones played into every device but the picked one: translated, they
// would land in other bins than the program's own tones.
inline constexpr int kMarkerBin = 33;
inline constexpr int kMarkerCarrierBin = 450;
// -60 dBFS as a sample's magnitude.
inline constexpr double kSilencePeak = 32767.0 / 1000.0;

// Plays the case's tones into `device` and returns `frames` frames of `monitor` once
// the translated tone has come; empty when it never did.
inline Samples playTonesAndRecord(const std::string& device, const ToneCase& c, int frames,
                                  const std::string& monitor = "kavo_out.monitor") {
    const std::string file = "tones-" + device + ".raw";
    if (!writeSamples(file, tones(c.voiceBin, c.carrierInBin, 10.0))) return {};
    Player player(file, device);
    if (!player.started()) return {};
    return recordOnceToneArrives(c.txChannel, c.txBins, frames, monitor);
}

// Both tones came out translated at the right level on their channels, and nothing
// else of note.
inline void expectTranslated(const Samples& output, const ToneCase& c) {
    const int rxChannel = 1 - c.txChannel;
    const Found transmitted = amplitudes(output, c.txChannel, c.txBins);
    const Found received = amplitudes(output, rxChannel, c.rxBins);
    EXPECT_NEAR(transmitted.inBins, kTonesAmplitude, kTonesAmplitude * 0.1)
        << "transmit tone level";
    EXPECT_LT(transmitted.elsewhere, kTonesAmplitude * 0.02) << "transmit output elsewhere";
    EXPECT_NEAR(received.inBins, kTonesAmplitude, kTonesAmplitude * 0.1) << "received tone level";
    EXPECT_LT(received.elsewhere, kTonesAmplitude * 0.02) << "receive output elsewhere";
}

// The largest magnitude over both channels of `frames` frames from `first`.
inline double framesPeak(const Samples& samples, std::size_t first, std::size_t frames) {
    double most = 0.0;
    for (std::size_t i = first * 2; i < (first + frames) * 2 && i < samples.size(); ++i)
        most = std::max(most, std::abs(static_cast<double>(samples[i])));
    return most;
}

}  // namespace kavo::test
