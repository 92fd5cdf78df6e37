// Damaged inputs: cut short, with headers that lie about the size of the data, with
// flipped bytes in headers and data. Each either translates what the file holds (and
// says so in one line where the file holds fewer frames than its header gives) or
// ends with status 1 and one line; none leaves an output or a temporary file, or
// harms the output that was there. Pipes of raw frames and FIFOs keep working.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "audio_files.h"
#include "program_run.h"

namespace kavo::translate::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 3 * kBlock + 100;
// Long enough that its coded data is many times what the decoder reads ahead, so that
// damage in the middle is met long before the end of the file.
constexpr int kFlacFrames = 40 * kBlock;
using Bytes = std::string;

Bytes fileBytes(int major, int frames) {
    TempFolder dir;
    const char* name = major == SF_FORMAT_FLAC ? "made.flac" : "made.wav";
    writeFile(dir / name, noise(frames, 12000, 17), 2, kRate, major | SF_FORMAT_PCM_16);
    return readFile(dir / name);
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void putLe32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Where the size of the WAV data chunk stands; the data follows it.
std::size_t wavDataSize(const Bytes& wav) {
    return wav.find("data") + 4;
}

// Where a FLAC file's first audio frame starts: after "fLaC" and its metadata blocks,
// each a byte of flags and type (the top bit marks the last) and a 24-bit length.
std::size_t flacFirstFrame(const Bytes& flac) {
    std::size_t at = 4;
    for (;;) {
        const auto flags = static_cast<unsigned char>(flac[at]);
        const std::size_t length = static_cast<unsigned char>(flac[at + 1]) << 16 |
                                   static_cast<unsigned char>(flac[at + 2]) << 8 |
                                   static_cast<unsigned char>(flac[at + 3]);
        at += 4 + length;
        if (flags & 0x80) return at;
    }
}

Bytes flipped(Bytes b, std::size_t at, unsigned char mask = 0xFF) {
    b[at] = static_cast<char>(b[at] ^ mask);
    return b;
}

// Every 97th byte from `from` on flipped.
Bytes flippedFrom(Bytes b, std::size_t from) {
    for (std::size_t at = from; at < b.size(); at += 97) b[at] = static_cast<char>(~b[at]);
    return b;
}

struct DamagedCase {
    const char* what;
    const char* name;  // the input file
    std::function<Bytes(const Bytes& wav, const Bytes& flac)> make;
    // Translated: the output's frames (-1: fewer than the header gives, as many as the
    // line says) and the line on standard error ("" for none).
    // Refused: status 1 and `line`, of which `prefix` says whether it is only the start
    // (libsndfile's own reason follows).
    int status;
    int frames;
    std::string line;
    bool prefix = false;
};

std::vector<DamagedCase> damagedCases() {
    const std::string wavShort = "in.wav: premature end of file: ";
    return {
        {"a WAV cut inside its header", "in.wav",
         [](const Bytes& wav, const Bytes&) { return wav.substr(0, 30); }, 1, 0,
         "in.wav: not an audio file libsndfile reads", true},
        {"a WAV cut after 1000 frames and a half", "in.wav",
         [](const Bytes& wav, const Bytes&) { return wav.substr(0, wavDataSize(wav) + 4 + 4002); },
         0, 1000, wavShort + "1000 of " + std::to_string(kFrames) + " frames"},
        {"a WAV without its last byte", "in.wav",
         [](const Bytes& wav, const Bytes&) { return wav.substr(0, wav.size() - 1); }, 0,
         kFrames - 1,
         wavShort + std::to_string(kFrames - 1) + " of " + std::to_string(kFrames) + " frames"},
        {"a WAV whose data size is twice its data", "in.wav",
         [](Bytes wav, const Bytes&) {
             putLe32(wav, wavDataSize(wav), 2 * le32(wav, wavDataSize(wav)));
             return wav;
         },
         0, kFrames,
         wavShort + std::to_string(kFrames) + " of " + std::to_string(2 * kFrames) + " frames"},
        {"a WAV whose data size is half its data", "in.wav",
         [](Bytes wav, const Bytes&) {
             putLe32(wav, wavDataSize(wav), le32(wav, wavDataSize(wav)) / 2);
             return wav;
         },
         0, kFrames / 2, ""},
        {"a WAV whose RIFF size says 4 GB", "in.wav",
         [](Bytes wav, const Bytes&) {
             putLe32(wav, 4, 0xFFFFFFF0u);
             return wav;
         },
         0, kFrames, ""},
        {"a WAV with a flipped channel count", "in.wav",
         [](const Bytes& wav, const Bytes&) { return flipped(wav, 22); }, 1, 0,
         "in.wav: 253 channels, need 2 channels; convert with: sox in.wav in-stereo.wav remix 1 "
         "2"},
        {"a WAV with a flipped format tag", "in.wav",
         [](const Bytes& wav, const Bytes&) { return flipped(wav, 20, 0x02); }, 1, 0,
         "in.wav: not an audio file libsndfile reads", true},
        {"a WAV with a flipped data chunk name", "in.wav",
         [](const Bytes& wav, const Bytes&) { return flipped(wav, wav.find("data")); }, 1, 0,
         "in.wav: not an audio file libsndfile reads", true},
        {"a WAV with flipped bytes in its data", "in.wav",
         [](const Bytes& wav, const Bytes&) { return flippedFrom(wav, wavDataSize(wav) + 4); }, 0,
         kFrames, ""},
        {"a FLAC file cut inside its header", "in.flac",
         [](const Bytes&, const Bytes& flac) { return flac.substr(0, 20); }, 1, 0,
         "in.flac: not an audio file libsndfile reads", true},
        {"a FLAC file cut after its header", "in.flac",
         [](const Bytes&, const Bytes& flac) { return flac.substr(0, flacFirstFrame(flac)); }, 0, 0,
         "in.flac: premature end of file: 0 of " + std::to_string(kFlacFrames) + " frames"},
        {"a FLAC file cut inside its audio", "in.flac",
         [](const Bytes&, const Bytes& flac) {
             const std::size_t first = flacFirstFrame(flac);
             return flac.substr(0, first + (flac.size() - first) / 2);
         },
         0, -1, "in.flac: premature end of file: ", true},
        {"a FLAC file without its last five bytes", "in.flac",
         [](const Bytes&, const Bytes& flac) { return flac.substr(0, flac.size() - 5); }, 0, -1,
         "in.flac: premature end of file: ", true},
        {"a FLAC file whose frame count is too big", "in.flac",
         // The count's upper bits in the last four bits of byte 21 of the stream info.
         [](const Bytes&, const Bytes& flac) { return flipped(flac, 21, 0x01); }, 0, kFlacFrames,
         "in.flac: premature end of file: " + std::to_string(kFlacFrames) + " of " +
             std::to_string(kFlacFrames + (std::int64_t{1} << 32)) + " frames"},
        {"a FLAC file with a flipped sample rate", "in.flac",
         [](const Bytes&, const Bytes& flac) { return flipped(flac, 18, 0x80); }, 1, 0,
         "in.flac: ", true},
        {"a FLAC file with flipped bytes in its audio", "in.flac",
         [](const Bytes&, const Bytes& flac) {
             return flippedFrom(flac, flacFirstFrame(flac) + 20);
         },
         1, 0, "in.flac: ", true},
    };
}

TEST(TranslateDamagedInput, TranslatesWhatTheFileHoldsOrEndsWithOneLine) {
    const Bytes wav = fileBytes(SF_FORMAT_WAV, kFrames);
    const Bytes flac = fileBytes(SF_FORMAT_FLAC, kFlacFrames);
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::ofstream(dir / c.name, std::ios::binary) << c.make(wav, flac);
        std::ofstream(dir / "out.wav") << "precious";
        const RunResult r = runProgram(dir.path(), {"--force", c.name, "out.wav"});
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.line.empty() ? 0 : 1) << r.err;
        if (c.prefix) {
            EXPECT_TRUE(r.err.starts_with("kavo-translate: " + c.line)) << r.err;
        } else if (!c.line.empty()) {
            EXPECT_EQ(r.err, "kavo-translate: " + c.line + "\n");
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{c.name, "out.wav"}))
            << "no temporary file left";
        if (c.status == 0 && c.frames < 0) {
            const std::size_t frames = readFile16(dir / "out.wav").size() / 2;
            EXPECT_LT(frames, std::size_t{kFlacFrames});
            EXPECT_EQ(r.err, "kavo-translate: " + c.line + std::to_string(frames) + " of " +
                                 std::to_string(kFlacFrames) + " frames\n");
        } else if (c.status == 0) {
            EXPECT_EQ(readFile16(dir / "out.wav").size(), 2 * static_cast<std::size_t>(c.frames));
        } else {
            EXPECT_EQ(readFile(dir / "out.wav"), "precious");
        }
    }
}

// Raw frames on a pipe: a partial frame at the end is dropped without a word.
TEST(TranslateDamagedInput, ATrailingPartialFrameOnARawPipeIsDropped) {
    TempFolder dir;
    const Samples input = noise(2 * kBlock + 7, 12000, 19);
    writeRaw(dir / "in.raw", input);
    std::ofstream(dir / "in.raw", std::ios::binary | std::ios::app) << "abc";
    const std::string command =
        "cd '" + dir.path().string() + "' && cat in.raw | timeout " +
        std::to_string(kavo::test::scaled(std::chrono::seconds(60)).count()) + " " + kProgram +
        " --raw - out.raw 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "err.txt");
    EXPECT_EQ(readFile(dir / "err.txt"), "");
    EXPECT_EQ(readRaw(dir / "out.raw").size(), input.size());
}

// A FIFO named as the input: a WAV file is read as it comes, raw frames too.
TEST(TranslateDamagedInput, AFifoAsInputIsReadToItsEnd) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw frames on standard input" : "a WAV file by name");
        TempFolder dir;
        const Samples input = noise(2 * kBlock + 7, 12000, 23);
        writeFile(dir / "in.wav", input);
        writeRaw(dir / "in.raw", input);
        const fs::path fifo = dir.path().string() + ".fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO for writing waits for its reader, the program.
        std::thread writer([&] {
            std::ofstream(fifo, std::ios::binary) << readFile(dir / (raw ? "in.raw" : "in.wav"));
        });
        const RunResult r =
            raw ? runProgram(dir.path(), {"--raw", "-", "out.wav"}, RunOptions{.stdinFile = fifo})
                : runProgram(dir.path(), {fifo.string(), "out.wav"});
        // A writer still waiting for a reader (the program ended before it opened the
        // FIFO) gets one here.
        const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (unblock >= 0) ::close(unblock);
        fs::remove(fifo);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile16(dir / "out.wav").size(), input.size());
    }
}

}  // namespace
}  // namespace kavo::translate::test
