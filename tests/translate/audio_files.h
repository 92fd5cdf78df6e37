#pragma once
// Small audio files for the tests, written and read with libsndfile, and the level of
// a tone judged with the program's own FFT.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/tone_measure.h"

namespace kavo::translate::test {

constexpr int kRate = 96000;
constexpr int kBlock = 2048;

// Interleaved stereo 16-bit samples: left, right, left, ...
using Samples = std::vector<std::int16_t>;

void writeFile(const std::filesystem::path& file, const Samples& samples, int channels = 2,
               int rate = kRate, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16);
// Interleaved stereo samples handed to libsndfile as 32-bit integers (a 24-bit file
// keeps the upper 24 bits) or as floats (kept as they are in a float file).
void writeFileInt(const std::filesystem::path& file, const std::vector<std::int32_t>& samples,
                  int format);
void writeFileFloat(const std::filesystem::path& file, const std::vector<float>& samples,
                    int format);
Samples readFile16(const std::filesystem::path& file);
void writeRaw(const std::filesystem::path& file, const Samples& samples);
Samples readRaw(const std::filesystem::path& file);

// Stereo tones on the bins of 2048-frame blocks (a bin of 0 gives silence), and the
// amplitude of every bin 0..1023 of one block of one channel, in 16-bit units.
using kavo::test::binAmplitudes;
using kavo::test::twoTones;

// Seeded noise, uniform in -limit .. limit, both channels.
Samples noise(int frames, int limit, unsigned seed);

// One channel of samples as doubles.
std::vector<double> channel(const Samples& samples, int which);

}  // namespace kavo::translate::test
