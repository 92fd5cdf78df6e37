/*
 * Writes and reads the sample files that tests pass to a program and get back, either through
 * libsndfile or as headerless bytes converted by the frame_bytes helpers. A libsndfile file that
 * can't be opened throws, which ends the test at that point. The integer and float writers share
 * one opener fixed at stereo and kRate, while writeFile takes both from its caller. Seeded noise
 * supplies repeatable input, and single channels are split out as doubles for comparison.
 */
#include "audio_files.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/frame_bytes.h"

namespace kavo::translate::test {

void writeFile(const std::filesystem::path& file, const Samples& samples, int channels, int rate,
               int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    // A failed open leaves no handle, so null asks libsndfile for the error of that open.
    if (!f) throw std::runtime_error(sf_strerror(nullptr));
    // The writef calls count frames, not samples: 4096 interleaved stereo samples are 2048 frames.
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(f);
}

namespace {
// The caller owns the handle and must pass it to sf_close, which also completes the header.
SNDFILE* openForWriting(const std::filesystem::path& file, int format) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(sf_strerror(nullptr));
    return f;
}
}  // namespace

void writeFileInt(const std::filesystem::path& file, const std::vector<std::int32_t>& samples,
                  int format) {
    SNDFILE* f = openForWriting(file, format);
    sf_writef_int(f, samples.data(), static_cast<sf_count_t>(samples.size()) / 2);
    sf_close(f);
}

void writeFileFloat(const std::filesystem::path& file, const std::vector<float>& samples,
                    int format) {
    SNDFILE* f = openForWriting(file, format);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()) / 2);
    sf_close(f);
}

Samples readFile16(const std::filesystem::path& file) {
    // Reading needs a zeroed format; sf_open then fills in the frame and channel counts that size
    // the buffer.
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error(file.string() + ": " + sf_strerror(nullptr));
    Samples s(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, s.data(), info.frames);
    sf_close(f);
    return s;
}

void writeRaw(const std::filesystem::path& file, const Samples& samples) {
    const std::vector<std::uint8_t> bytes = kavo::test::sampleBytes(samples);
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Samples readRaw(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    return kavo::test::samplesOf(bytes);
}

Samples noise(int frames, int limit, unsigned seed) {
    std::mt19937 random(seed);
    // Both ends are included, so limit may be at most 32767 for the cast below to keep each value.
    std::uniform_int_distribution<int> value(-limit, limit);
    Samples s(static_cast<std::size_t>(frames) * 2);
    for (auto& v : s) v = static_cast<std::int16_t>(value(random));
    return s;
}

std::vector<double> channel(const Samples& samples, int which) {
    std::vector<double> c;
    for (std::size_t i = static_cast<std::size_t>(which); i < samples.size(); i += 2)
        c.push_back(samples[i]);
    return c;
}

}  // namespace kavo::translate::test
