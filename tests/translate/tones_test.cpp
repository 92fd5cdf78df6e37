// Two tones through kavo-translate: a voice-band tone on the left input must leave on
// the transmit channel at the carrier, a tone at the carrier on the right input must
// leave on the receive channel in the voice band, each at its level, for every mode,
// and the channel and duplex choices put them where the window's buttons do.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio_files.h"
#include "program_run.h"

namespace kavo::translate::test {
namespace {

constexpr double kAmplitude = 8000.0;
constexpr int kVoiceBin = 20;                              // 937.5 Hz
constexpr int kCarrierBins[] = {533, 608, 667, 699, 427};  // 25.0 ... 20.0 kHz
constexpr int kFrames = 9 * kBlock + 1000;                 // ends in a part-block

// The bin of the right input that the receive path of `mode` brings to kVoiceBin, and
// the bin where the transmit path puts a left-input cosine at kVoiceBin.
int carrierSideBin(int mode) {
    const int carrier = kCarrierBins[mode / 2];
    return mode % 2 == 0 ? carrier + kVoiceBin : carrier - kVoiceBin;
}

struct Level {
    double at;         // amplitude in the expected bin
    double elsewhere;  // strongest amplitude in any other bin
};

Level levelOf(const Samples& samples, int which, int bin, int block) {
    const std::vector<double> a = binAmplitudes(samples, which, block * kBlock);
    Level l{bin > 0 ? a[static_cast<std::size_t>(bin)] : 0.0, 0.0};
    for (std::size_t k = 0; k < a.size(); ++k)
        if (static_cast<int>(k) != bin) l.elsewhere = std::max(l.elsewhere, a[k]);
    return l;
}

class TranslateTones : public ::testing::Test {
  protected:
    // Runs the program over two tones; returns the output samples.
    Samples translate(int leftBin, int rightBin, const std::vector<std::string>& options) {
        const Samples input = twoTones(leftBin, rightBin, kAmplitude, kFrames);
        writeFile(dir / "tones.wav", input);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--force", "tones.wav", "out.wav"});
        const RunResult r = runProgram(dir.path(), args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Samples out = readFile16(dir / "out.wav");
        EXPECT_EQ(out.size(), input.size()) << "one output frame per input frame";
        return out;
    }

    // The channel carries the tone at `bin` at the input's level (bin 0: silence).
    static void expectTone(const Samples& out, int which, int bin, const std::string& what) {
        for (int block : {1, 5, 8}) {
            const Level l = levelOf(out, which, bin, block);
            if (bin > 0) {
                EXPECT_NEAR(l.at, kAmplitude, kAmplitude * 0.01) << what << " block " << block;
            }
            EXPECT_LT(l.elsewhere, 2.0) << what << " block " << block;
        }
    }

    TempFolder dir;
};

TEST_F(TranslateTones, EveryModeMovesBothTonesToTheirBins) {
    for (int mode = 0; mode < 10; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // --out L: transmit signal on the left channel, received voice on the right.
        const Samples out = translate(kVoiceBin, carrierSideBin(mode),
                                      {"--rx", std::to_string(mode), "--tx", std::to_string(mode),
                                       "--out", "L", "--listen", "S"});
        expectTone(out, 0, carrierSideBin(mode), "transmitted");
        expectTone(out, 1, kVoiceBin, "received");
    }
}

TEST_F(TranslateTones, ButtonNamesSelectTheSameModes) {
    // 28.5 kHz lower sideband is mode 3, 20.0 kHz upper is mode 8.
    const Samples out =
        translate(kVoiceBin, carrierSideBin(3), {"--rx", "28.5l", "--tx", "20.0u", "--out", "R"});
    expectTone(out, 0, kVoiceBin, "received on the left");
    expectTone(out, 1, carrierSideBin(8), "transmitted on the right");
}

TEST_F(TranslateTones, ChannelAndListenChoicesPlaceTheSignals) {
    struct Case {
        const char* out;
        const char* listen;
        bool leftIsTransmit;  // else the received voice is on the left
        bool transmitHeard;
        bool receiveHeard;
    };
    const Case cases[] = {
        {"L", "S", true, true, true},  {"R", "S", false, true, true},
        {"L", "R", true, false, true}, {"R", "R", false, false, true},
        {"L", "T", true, true, false}, {"R", "T", false, true, false},
    };
    const int tx = 1;  // 25.0 kHz lower sideband
    const int rx = 0;  // 25.0 kHz upper sideband
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--out ") + c.out + " --listen " + c.listen);
        const Samples out =
            translate(kVoiceBin, carrierSideBin(rx),
                      {"--rx", "0", "--tx", "1", "--out", c.out, "--listen", c.listen});
        const int transmitChannel = c.leftIsTransmit ? 0 : 1;
        expectTone(out, transmitChannel, c.transmitHeard ? carrierSideBin(tx) : 0, "transmit");
        expectTone(out, 1 - transmitChannel, c.receiveHeard ? kVoiceBin : 0, "receive");
    }
}

TEST_F(TranslateTones, WithoutChoicesTheFirstStartOnesApply) {
    // A first start: receive 25.0 kHz upper, transmit 25.0 kHz lower, "R", "S".
    const Samples out = translate(kVoiceBin, carrierSideBin(0), {});
    expectTone(out, 0, kVoiceBin, "received on the left");
    expectTone(out, 1, carrierSideBin(1), "transmitted on the right");
}

}  // namespace
}  // namespace kavo::translate::test
