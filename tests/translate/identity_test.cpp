// kavo-translate gives exactly the samples of the processor driven directly over the
// same input, and output frame k belongs to input frame k.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "audio_files.h"
#include "core/link_dispatch.h"
#include "core/memory_stream.h"
#include "core/points.h"
#include "dsp/processor.h"
#include "program_run.h"
#include "support/frame_bytes.h"

namespace kavo::translate::test {
namespace {

struct Constant {
    std::int32_t value;
    void get(TData& result) { result = TData(value); }
};

struct Collector {
    Samples samples;
    void doSample(TData& value) { samples.push_back(static_cast<std::int16_t>(value.toInt())); }
};

// The processor on its own: a reset, the input block by block as captured buffers (the
// last one filled up with silence), and after each block the frames it completed
// pulled from doSample, after the one frame that playback takes from ring entry 0.
Samples processDirectly(const Samples& recording, int rx, int tx, int channel, int duplex) {
    link_dispatch::set(true);
    auto p = std::make_unique<ThiInlineCode_3D2D170>();
    Constant rxMode{rx}, txMode{tx}, outChannel{channel}, duplexMode{duplex};
    p->RxMode.connect(output<&Constant::get>(rxMode));
    p->TxMode.connect(output<&Constant::get>(txMode));
    p->OutChannel.connect(output<&Constant::get>(outChannel));
    p->Duplex.connect(output<&Constant::get>(duplexMode));
    Collector played;
    p->onSample.connect(input<&Collector::doSample>(played));

    TData none;
    p->doReset(none);
    p->doSample(none);
    p->doSample(none);
    played.samples.clear();
    const std::size_t frames = recording.size() / 2;
    MemoryStream stream;
    for (std::size_t start = 0; start < frames; start += kBlock) {
        const std::size_t count = std::min<std::size_t>(kBlock, frames - start);
        Samples block(recording.begin() + static_cast<std::ptrdiff_t>(2 * start),
                      recording.begin() + static_cast<std::ptrdiff_t>(2 * (start + count)));
        block.resize(2 * kBlock, 0);
        stream.setSize(0);
        const std::vector<std::uint8_t> bytes = kavo::test::sampleBytes(block);
        stream.write(bytes.data(), bytes.size());
        stream.seek(0);
        TData buffer(&stream);
        p->doBuffer(buffer);
        for (std::size_t slot = 0; slot < 2 * count; ++slot) p->doSample(none);
    }
    return played.samples;
}

TEST(TranslateIdentity, SameSamplesAsTheProcessorDrivenDirectly) {
    TempFolder dir;
    // Loud noise, so that rounding and the limits of the output are exercised too.
    const Samples input = noise(13 * kBlock + 777, 30000, 7);
    writeFile(dir / "noise.wav", input);
    // The settings file's transmit field is "6x": the selector keeps the text, the
    // processor reads 6.
    std::ofstream(dir / "settings.ini", std::ios::binary) << "3;6x;1;0\r\n";
    const RunResult r =
        runProgram(dir.path(), {"--settings", "settings.ini", "noise.wav", "out.wav"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Samples out = readFile16(dir / "out.wav");
    const Samples expected = processDirectly(input, 3, 6, 1, 0);
    ASSERT_EQ(out.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < out.size(); ++i) differing += out[i] != expected[i];
    EXPECT_EQ(differing, 0u) << "of " << out.size() << " samples";
}

TEST(TranslateIdentity, OutputFrameKBelongsToInputFrameK) {
    TempFolder dir;
    // A transmit mode outside 0..9 translates nothing: the transmit signal is the left
    // input itself, frame for frame.
    const Samples input = noise(5 * kBlock + 1234, 20000, 11);
    writeFile(dir / "noise.wav", input);
    std::ofstream(dir / "settings.ini", std::ios::binary) << "0;12;1;2\r\n";
    const RunResult r =
        runProgram(dir.path(), {"--settings", "settings.ini", "noise.wav", "out.wav"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Samples out = readFile16(dir / "out.wav");
    ASSERT_EQ(out.size(), input.size());
    EXPECT_EQ(channel(out, 0), channel(input, 0)) << "the transmit channel (L) is the left input";
    EXPECT_EQ(channel(out, 1), std::vector<double>(input.size() / 2, 0.0))
        << "the receive channel is silent with --listen T";
}

// Output frame k belongs to input frame k in every group of modes, judged without the
// processor's own conventions: each block of 2048 frames is translated on its own, so
// a tone in one block of the input comes out in the same block of the output, from its
// first frame to its last, and every other frame is silent. A shift of one frame
// either way would leave a frame of the tone outside the block or a silent one inside.
TEST(TranslateIdentity, EveryModeGroupPutsOutputFrameKOnInputFrameK) {
    struct Case {
        const char* what;
        const char* settings;  // receive; transmit; channel (1: transmit on the left); duplex
        int leftBin;           // the tone on the left (transmit) input, or 0
        int rightBin;          // the tone on the right (receive) input, or 0
        int outChannel;        // the output channel that carries it
    };
    // Carriers: band 0 is 533 bins, band 1 608, band 2 667, band 4 427; voice bin 32.
    const Case cases[] = {
        {"transmit, upper sideband", "12;0;1;0", 32, 0, 0},
        {"transmit, lower sideband", "12;3;1;0", 32, 0, 0},
        {"transmit, no translation", "12;12;1;0", 32, 0, 0},
        {"receive, upper sideband", "4;12;1;0", 0, 667 + 32, 1},
        {"receive, lower sideband", "9;12;1;0", 0, 427 - 32, 1},
        {"receive, no translation", "12;12;1;0", 0, 32, 1},
        {"receive, upper sideband, received voice on the left", "4;12;0;0", 0, 667 + 32, 0},
    };
    constexpr int kToneBlock = 2;
    constexpr int kFrames = 5 * kBlock + 1234;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        Samples input(2 * kFrames, 0);
        for (int n = 0; n < kBlock; ++n) {
            const auto k = static_cast<std::size_t>(kToneBlock * kBlock + n);
            const auto tone = [n](int bin) {
                const double pi = std::acos(-1.0);
                return bin == 0 ? std::int16_t{0}
                                : static_cast<std::int16_t>(
                                      std::lround(16000.0 * std::cos(2.0 * pi * bin * n / kBlock)));
            };
            input[2 * k] = tone(c.leftBin);
            input[2 * k + 1] = tone(c.rightBin);
        }
        writeFile(dir / "tone.wav", input);
        std::ofstream(dir / "settings.ini", std::ios::binary) << c.settings << "\r\n";
        const RunResult r =
            runProgram(dir.path(), {"--settings", "settings.ini", "tone.wav", "out.wav"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const Samples out = readFile16(dir / "out.wav");
        ASSERT_EQ(out.size(), input.size());
        const std::vector<double> carrying = channel(out, c.outChannel);
        const std::vector<double> other = channel(out, 1 - c.outChannel);
        constexpr int kFirst = kToneBlock * kBlock;
        constexpr int kLast = kFirst + kBlock - 1;
        EXPECT_NE(carrying[kFirst], 0.0) << "the block's first frame";
        EXPECT_NE(carrying[kLast], 0.0) << "the block's last frame";
        for (int k = 0; k < kFrames; ++k) {
            if (k < kFirst || k > kLast) {
                ASSERT_EQ(carrying[static_cast<std::size_t>(k)], 0.0) << "frame " << k;
            }
            ASSERT_EQ(other[static_cast<std::size_t>(k)], 0.0) << "other channel, frame " << k;
        }
    }
}

// Runs the program over a file whose left channel is `left` with transmit mode 12
// (nothing translated, so the transmit signal is the left input) and returns the
// left output channel.
std::vector<double> passLeftThrough(const TempFolder& dir, const std::string& name) {
    std::ofstream(dir / "settings.ini", std::ios::binary) << "0;12;1;2\r\n";
    const RunResult r = runProgram(dir.path(), {"--settings", "settings.ini", name, "out.wav"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return channel(readFile16(dir / "out.wav"), 0);
}

TEST(TranslateIdentity, OtherSampleFormatsAreRoundedAndLimitedTo16Bits) {
    // 24-bit samples: 1/256 of a 16-bit step. Halves go to the even neighbour; the
    // output's limits are 32767 and -32767.
    struct Case {
        std::int32_t in24;
        std::int16_t out;
    };
    const Case cases[] = {
        {0, 0},           {128, 0},           {384, 2},           {-128, 0},
        {-640, -2},       {125, 0},           {25779, 101},       {-2304128, -9000},
        {8388607, 32767}, {-8388608, -32767}, {-8388480, -32767},
    };
    for (const char* name : {"in24.wav", "in24.flac"}) {
        SCOPED_TRACE(name);
        TempFolder dir;
        std::vector<std::int32_t> samples;
        for (int repeat = 0; repeat < 300; ++repeat)
            for (const Case& c : cases) samples.insert(samples.end(), {c.in24 * 256, 0});
        const int major = std::string(name).ends_with(".flac") ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
        writeFileInt(dir / name, samples, major | SF_FORMAT_PCM_24);
        const std::vector<double> left = passLeftThrough(dir, name);
        ASSERT_EQ(left.size(), samples.size() / 2);
        for (std::size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(left[i], cases[i % std::size(cases)].out)
                << "24-bit " << cases[i % std::size(cases)].in24;
    }
}

TEST(TranslateIdentity, FloatSamplesAreScaledRoundedAndLimited) {
    struct Case {
        float in;
        std::int16_t out;
    };
    const Case cases[] = {
        {0.0f, 0},           {0.5f / 32768, 0},     {1.5f / 32768, 2},
        {-2.5f / 32768, -2}, {100.7f / 32768, 101}, {0.5f, 16384},
        {-0.25f, -8192},     {0.99999f, 32767},     {1.0f, 32767},
        {1.5f, 32767},       {-1.0f, -32767},       {-1.5f, -32767},
    };
    TempFolder dir;
    std::vector<float> samples;
    for (int repeat = 0; repeat < 300; ++repeat)
        for (const Case& c : cases) samples.insert(samples.end(), {c.in, 0.0f});
    writeFileFloat(dir / "float.wav", samples, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<double> left = passLeftThrough(dir, "float.wav");
    ASSERT_EQ(left.size(), samples.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], cases[i % std::size(cases)].out)
            << "float " << cases[i % std::size(cases)].in;
}

}  // namespace
}  // namespace kavo::translate::test
