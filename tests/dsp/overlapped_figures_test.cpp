// The figures of a clean single sideband, for both sidebands of every carrier on both
// paths: on a voice-like signal the unwanted sideband and everything outside +-3.1 kHz
// of the carrier at least 60 dB below the wanted band; a steady tone anywhere in the
// voice band one clean tone, everything else at least 60 dB below it. The overlapped
// translator must reach them; the block translator, measured the same way, is printed
// beside it for comparison (it does not reach them, and is not asked to).

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "ssb_measure.h"

namespace kavo::test {
namespace {

constexpr double kBar = -60.0;
constexpr double kEdgeHz = 3100.0;
constexpr std::size_t kVoiceFrames = kSettle + kSpectrumLength + kTail;
constexpr std::size_t kFitFrames = 4096;
constexpr std::size_t kToneFrames = kSettle + kFitFrames + kTail;
// 16 tones from 281.25 Hz to 3000 Hz, 181.25 Hz (3.87 bins) apart: both band edges, the
// slopes inside them, and frequencies at many fractions of a bin.
constexpr int kTones = 16;
double toneHz(int i) {
    return 281.25 + (3000.0 - 281.25) * i / (kTones - 1);
}

using Translation =
    std::function<std::vector<double>(const std::vector<double>&, TranslatorPath, int)>;

struct Figures {
    double unwanted;   // dB below the wanted band
    double outside;    // dB below the wanted band
    double worstTone;  // the largest residual of a tone, dB below the tone
    double worstToneHz;
};

bool isUpper(int mode) {
    return mode % 2 == 0;
}

// Transmit: the voice on the left input; the bands of the output around the carrier.
void measureTransmitVoice(const Translation& translation, int mode, Figures& f) {
    static const std::vector<double> voice = voiceLike(kVoiceFrames, {});
    const auto p = powerSpectrum(translation(voice, TranslatorPath::Transmit, mode), kSettle);
    const double fc = carrierHz(mode);
    const double above = bandPower(p, fc, fc + kEdgeHz), below = bandPower(p, fc - kEdgeHz, fc);
    const double wanted = isUpper(mode) ? above : below;
    const double unwanted = isUpper(mode) ? below : above;
    const double outside = bandPower(p, 0, kRate) - above - below;
    f.unwanted = decibels(unwanted / wanted);
    f.outside = decibels(outside / wanted);
}

// Receive: on the right input, one at a time (the translators are linear), the wanted
// sideband's voice, another voice in the opposite sideband, and two more in the
// channels beside (3300 Hz above and below the carrier, outside +-3.1 kHz). The first
// must come out in 0 .. 3100 Hz; the rest and whatever of the first lies above are
// what should not be heard.
void measureReceiveVoice(const Translation& translation, int mode, Figures& f) {
    const double fc = carrierHz(mode);
    const int side = isUpper(mode) ? +1 : -1;
    auto received = [&](const std::vector<double>& input) {
        return powerSpectrum(translation(input, TranslatorPath::Receive, mode), kSettle);
    };
    const auto wantedOut = received(voiceLike(kVoiceFrames, {1, fc, side, kEdgeHz}));
    const auto unwantedOut = received(voiceLike(kVoiceFrames, {2, fc, -side, kEdgeHz}));
    std::vector<double> beside = voiceLike(kVoiceFrames, {3, fc + 3300, +1, kEdgeHz});
    const auto below = voiceLike(kVoiceFrames, {4, fc - 3300, -1, kEdgeHz});
    for (std::size_t i = 0; i < beside.size(); ++i) beside[i] += below[i];
    const auto besideOut = received(beside);
    const double wanted = bandPower(wantedOut, 0, kEdgeHz);
    f.unwanted = decibels(bandPower(unwantedOut, 0, kRate) / wanted);
    f.outside =
        decibels((bandPower(besideOut, 0, kRate) + bandPower(wantedOut, kEdgeHz, kRate)) / wanted);
}

// A tone at each of the grid's frequencies: where it must come out, and what else does.
void measureTones(const Translation& translation, TranslatorPath path, int mode, Figures& f,
                  int every = 1) {
    const double fc = carrierHz(mode);
    const int side = isUpper(mode) ? +1 : -1;
    f.worstTone = -1000;
    for (int i = 0; i < kTones; i += every) {
        const double voiceHz = toneHz(i), radioHz = fc + side * voiceHz;
        const bool transmit = path == TranslatorPath::Transmit;
        const auto out =
            translation(steadyTone(kToneFrames, transmit ? voiceHz : radioHz), path, mode);
        const ToneFit fit = fitTone(out, kSettle, kFitFrames, transmit ? radioHz : voiceHz);
        if (fit.residual > f.worstTone) f.worstTone = fit.residual, f.worstToneHz = voiceHz;
    }
}

Figures measure(const Translation& translation, TranslatorPath path, int mode, int toneEvery = 1) {
    Figures f{};
    if (path == TranslatorPath::Transmit)
        measureTransmitVoice(translation, mode, f);
    else
        measureReceiveVoice(translation, mode, f);
    measureTones(translation, path, mode, f, toneEvery);
    return f;
}

const char* kCarriers[] = {"25.0", "28.5", "31.25", "32.77", "20.0"};

void printRow(const char* name, int mode, TranslatorPath path, const Figures& f) {
    std::printf(
        "%-11s %6s kHz %s  %s  unwanted %6.1f dB  outside %6.1f dB  worst tone %6.1f dB (%.1f "
        "Hz)\n",
        name, kCarriers[mode / 2], isUpper(mode) ? "upper" : "lower",
        path == TranslatorPath::Transmit ? "transmit" : "receive ", f.unwanted, f.outside,
        f.worstTone, f.worstToneHz);
}

// The overlapped translator's paths are its channels (the component's rings equal them,
// overlapped_exactness_test.cpp); the block translator is driven through its points.
TEST(OverlappedFigures, EveryCarrierSidebandAndPathIsCleanOnVoiceAndTones) {
    const Translation overlapped = [](const std::vector<double>& in, TranslatorPath path,
                                      int mode) {
        return translateChannel(OverlappedTranslator::kShape, in, path, mode);
    };
    const Translation block = translate<ThiInlineCode_3D2D170>;
    for (const TranslatorPath path : {TranslatorPath::Transmit, TranslatorPath::Receive}) {
        for (int mode = 0; mode <= 9; ++mode) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << mode
                         << (path == TranslatorPath::Transmit ? ", transmit" : ", receive"));
            const Figures clean = measure(overlapped, path, mode);
            printRow("overlapped", mode, path, clean);
            // Today's figures beside them: printed, not judged (every third tone).
            printRow("block", mode, path, measure(block, path, mode, 3));
            EXPECT_LE(clean.unwanted, kBar);
            EXPECT_LE(clean.outside, kBar);
            EXPECT_LE(clean.worstTone, kBar) << "at " << clean.worstToneHz << " Hz";
        }
    }
}

// Where the voice band is flat (about 460 Hz to 2820 Hz) a tone keeps its level on both
// paths; at the band's edges (281.25 Hz, 3000 Hz) it has half its amplitude.
TEST(OverlappedFigures, ToneLevelFollowsTheBandEdges) {
    struct Case {
        double hz;
        double gain;
    };
    for (const Case c : {Case{281.25, 0.5}, Case{462.5, 1.0}, Case{1234.5, 1.0}, Case{2818.75, 1.0},
                         Case{3000.0, 0.5}}) {
        for (const int mode : {0, 7}) {
            const double fc = carrierHz(mode);
            const int side = isUpper(mode) ? +1 : -1;
            const auto tx = translate<OverlappedTranslator>(steadyTone(kToneFrames, c.hz),
                                                            TranslatorPath::Transmit, mode);
            const auto rx = translate<OverlappedTranslator>(
                steadyTone(kToneFrames, fc + side * c.hz), TranslatorPath::Receive, mode);
            EXPECT_NEAR(fitTone(tx, kSettle, kFitFrames, fc + side * c.hz).amplitude, 8000 * c.gain,
                        8)
                << c.hz << " Hz, mode " << mode;
            EXPECT_NEAR(fitTone(rx, kSettle, kFitFrames, c.hz).amplitude, 8000 * c.gain, 8)
                << c.hz << " Hz, mode " << mode;
        }
    }
}

// Why the translator's window and hop: the same figures for other shapes of the same
// frames, printed (transmit, 25.0 kHz, both sidebands).
TEST(OverlappedFigures, OtherWindowsAndHopsForComparison) {
    struct Shape {
        const char* name;
        OverlapShape shape;
    };
    for (const Shape s : {Shape{"sqrt-Hann 1024 (50 %)", {OverlapWindow::SqrtHann, 1024}},
                          Shape{"Hann 1024 (50 %)", {OverlapWindow::Hann, 1024}},
                          Shape{"sqrt-Hann 512 (75 %)", {OverlapWindow::SqrtHann, 512}},
                          Shape{"Hann 512 (75 %)", {OverlapWindow::Hann, 512}}}) {
        const Translation channel = [shape = s.shape](const std::vector<double>& in,
                                                      TranslatorPath path, int mode) {
            return translateChannel(shape, in, path, mode);
        };
        for (const int mode : {0, 1}) {
            const Figures f = measure(channel, TranslatorPath::Transmit, mode);
            std::printf(
                "%-22s %s: unwanted %6.1f dB  outside %6.1f dB  worst tone %6.1f dB (%.1f Hz)\n",
                s.name, isUpper(mode) ? "upper" : "lower", f.unwanted, f.outside, f.worstTone,
                f.worstToneHz);
            if (s.shape.window == OverlappedTranslator::kShape.window &&
                s.shape.hop == OverlappedTranslator::kShape.hop) {
                EXPECT_LE(f.worstTone, kBar);  // the chosen one, as above
            }
        }
    }
}

}  // namespace
}  // namespace kavo::test
