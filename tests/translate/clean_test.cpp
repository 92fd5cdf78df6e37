// kavo-translate --clean: the overlapped translator, on files and pipes, against a direct
// computation of it, and against the translator driven as a live program drives it.
// Output frame k answers input frame k: the translator's delay is taken out.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "audio_files.h"
#include "core/link_dispatch.h"
#include "core/memory_stream.h"
#include "core/points.h"
#include "dsp/overlapped_model.h"
#include "dsp/overlapped_translator.h"
#include "program_run.h"
#include "support/frame_bytes.h"

namespace kavo::translate::test {
namespace {

constexpr int kDelay = OverlappedTranslator::kDelay;
using kavo::test::ModelShape;
using kavo::test::overlappedModel;

struct Choice {
    const char* options;  // separated by blanks
    int rxMode, txMode;
    bool transmitOnLeft;             // --out L
    bool hearReceive, hearTransmit;  // --listen
};

// One path of the direct computation, as 16-bit output frames 0 .. frames - 1: output
// frame k is the computation's sample k + kDelay (which answers input frame k).
std::vector<double> modelPath(const std::vector<double>& input, int mode, TranslatorPath path) {
    const ModelShape shape{OverlappedTranslator::kShape};
    const std::size_t hops =
        (input.size() + kDelay + OverlappedTranslator::kHop - 1) / OverlappedTranslator::kHop;
    std::vector<double> out = overlappedModel(shape, input, std::vector<int>(hops, mode), path);
    out.erase(out.begin(), out.begin() + kDelay);
    out.resize(input.size());
    return out;
}

// Every output sample must be the model's value rounded (to within the model's own
// rounding at a half) and limited to -32767 .. 32767.
void expectModel(const Samples& out, const Samples& input, const Choice& c) {
    const auto tx = modelPath(channel(input, 0), c.txMode, TranslatorPath::Transmit);
    const auto rx = modelPath(channel(input, 1), c.rxMode, TranslatorPath::Receive);
    ASSERT_EQ(out.size(), input.size());
    std::size_t wrong = 0, first = out.size();
    for (std::size_t k = 0; k < tx.size(); ++k) {
        const double left =
            c.transmitOnLeft ? (c.hearTransmit ? tx[k] : 0.0) : (c.hearReceive ? rx[k] : 0.0);
        const double right =
            c.transmitOnLeft ? (c.hearReceive ? rx[k] : 0.0) : (c.hearTransmit ? tx[k] : 0.0);
        for (int side = 0; side < 2; ++side) {
            const double v = std::clamp(side == 0 ? left : right, -32767.0, 32767.0);
            if (std::abs(out[2 * k + static_cast<std::size_t>(side)] - v) > 0.5 + 1e-6) {
                ++wrong;
                first = std::min(first, 2 * k + static_cast<std::size_t>(side));
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << first << " of " << out.size();
}

// The options, and what they choose.
const Choice kChoices[] = {
    {"--rx 31.25l --tx 31.25u --listen S --out L", 5, 4, true, true, true},
    {"--rx 0 --tx 20.0l --listen S --out R", 0, 9, false, true, true},
    {"--rx 7 --tx 2 --listen R --out L", 7, 2, true, true, false},
    // The settings file (below) gives transmit mode 12, which no option can: nothing
    // is translated.
    {"--settings settings.ini --rx 3 --listen T --out R", 3, 12, false, false, true},
};

TEST(TranslateClean, FilesAndPipesGiveTheDirectComputation) {
    // Loud noise on both inputs: every bin of the band carries something. Not a whole
    // number of hops, so that the end is completed with silence.
    const Samples input = noise(2 * kBlock + 555, 20000, 9);
    for (const Choice& c : kChoices) {
        SCOPED_TRACE(c.options);
        TempFolder dir;
        writeFile(dir / "in.wav", input);
        writeRaw(dir / "in.raw", input);
        std::ofstream(dir / "settings.ini", std::ios::binary) << "0;12;1;0\r\n";
        std::istringstream words(c.options);
        std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
        args.insert(args.end(), {"--clean", "in.wav", "out.wav"});
        const RunResult r = runProgram(dir.path(), args);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const Samples fromFile = readFile16(dir / "out.wav");
        expectModel(fromFile, input, c);

        // Both ends real pipes.
        std::string command = "cd '" + dir.path().string() + "' && cat in.raw | timeout " +
                              std::to_string(kavo::test::scaled(std::chrono::seconds(60)).count()) +
                              " " + kProgram + " --clean";
        command += std::string(" ") + c.options + " --raw - - | cat > out.raw";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(readRaw(dir / "out.raw"), fromFile);
    }
}

struct Constant {
    std::int32_t value;
    void get(TData& result) { result = TData(value); }
};

struct Collector {
    Samples samples;
    void doSample(TData& value) { samples.push_back(static_cast<std::int16_t>(value.toInt())); }
};

// The translator as a live program drives it: a reset, then each captured period of
// 2048 frames handed to doBuffer and 2048 frames played right after it, from ring entry
// 0 on. Played frame j + 1 answers input frame j - kDelay.
Samples playedLive(const Samples& recording, int rx, int tx, int channel, int duplex) {
    link_dispatch::set(true);
    auto p = std::make_unique<OverlappedTranslator>();
    Constant rxMode{rx}, txMode{tx}, outChannel{channel}, duplexMode{duplex};
    p->RxMode.connect(output<&Constant::get>(rxMode));
    p->TxMode.connect(output<&Constant::get>(txMode));
    p->OutChannel.connect(output<&Constant::get>(outChannel));
    p->Duplex.connect(output<&Constant::get>(duplexMode));
    Collector played;
    p->onSample.connect(input<&Collector::doSample>(played));
    TData none;
    p->doReset(none);
    MemoryStream stream;
    const std::size_t frames = recording.size() / 2 + kDelay + kBlock;
    for (std::size_t start = 0; start < frames; start += kBlock) {
        Samples period(2 * kBlock, 0);
        for (std::size_t i = 0; i < 2 * kBlock && 2 * start + i < recording.size(); ++i)
            period[i] = recording[2 * start + i];
        stream.setSize(0);
        const std::vector<std::uint8_t> bytes = kavo::test::sampleBytes(period);
        stream.write(bytes.data(), bytes.size());
        stream.seek(0);
        TData buffer(&stream);
        p->doBuffer(buffer);
        for (int slot = 0; slot < 2 * kBlock; ++slot) p->doSample(none);
    }
    return played.samples;
}

TEST(TranslateClean, OutputIsWhatLivePlaybackPlaysAfterTheDelay) {
    const Samples input = noise(9 * kBlock + 100, 30000, 4);
    TempFolder dir;
    writeFile(dir / "in.wav", input);
    const RunResult r = runProgram(
        dir.path(), {"--clean", "--rx", "2", "--tx", "1", "--out", "R", "in.wav", "out.wav"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Samples out = readFile16(dir / "out.wav");
    const Samples live = playedLive(input, 2, 1, 0, 0);
    ASSERT_EQ(out.size(), input.size());
    // Output frame k is played frame k + kDelay + 1 (frame 0 comes from ring entry 0).
    std::size_t differing = 0;
    for (std::size_t i = 0; i < out.size(); ++i) differing += out[i] != live[i + 2 * (kDelay + 1)];
    EXPECT_EQ(differing, 0u) << "of " << out.size() << " samples";
}

// Shorter than the delay and than a hop: still one output frame per input frame.
TEST(TranslateClean, ShortInputsKeepTheirLength) {
    for (const int frames : {0, 1, 511, 1537}) {
        SCOPED_TRACE(frames);
        TempFolder dir;
        const Samples input = noise(frames, 20000, 2);
        writeFile(dir / "in.wav", input);
        // Transmit mode 12, transmit on the left, transmit only.
        std::ofstream(dir / "settings.ini", std::ios::binary) << "0;12;1;2\r\n";
        const RunResult r =
            runProgram(dir.path(), {"--clean", "--settings", "settings.ini", "in.wav", "out.wav"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const Samples out = readFile16(dir / "out.wav");
        ASSERT_EQ(out.size(), input.size());
        // Nothing translated: the left input comes back on the left.
        EXPECT_EQ(channel(out, 0), channel(input, 0));
    }
}

}  // namespace
}  // namespace kavo::translate::test
