#include "audio_files.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

#include "dsp/real_fft.h"

namespace kavo::translate::test {

void writeFile(const std::filesystem::path& file, const Samples& samples, int channels, int rate,
               int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(sf_strerror(nullptr));
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(f);
}

namespace {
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
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error(file.string() + ": " + sf_strerror(nullptr));
    Samples s(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, s.data(), info.frames);
    sf_close(f);
    return s;
}

void writeRaw(const std::filesystem::path& file, const Samples& samples) {
    std::ofstream out(file, std::ios::binary);
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        const char bytes[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        out.write(bytes, 2);
    }
}

Samples readRaw(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    Samples s;
    unsigned char bytes[2];
    while (in.read(reinterpret_cast<char*>(bytes), 2))
        s.push_back(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8))));
    return s;
}

Samples twoTones(int leftBin, int rightBin, double amplitude, int frames) {
    Samples s;
    s.reserve(static_cast<std::size_t>(frames) * 2);
    for (int j = 0; j < frames; ++j) {
        for (int bin : {leftBin, rightBin}) {
            const double angle = 2.0 * std::numbers::pi *
                                 static_cast<double>((std::int64_t{j} * bin) % kBlock) / kBlock;
            s.push_back(bin == 0
                            ? std::int16_t{0}
                            : static_cast<std::int16_t>(std::lround(amplitude * std::cos(angle))));
        }
    }
    return s;
}

Samples noise(int frames, int limit, unsigned seed) {
    std::mt19937 random(seed);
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

std::vector<double> binAmplitudes(const Samples& samples, int which, int start) {
    std::vector<double> block(kBlock);
    for (int j = 0; j < kBlock; ++j)
        block[static_cast<std::size_t>(j)] =
            samples[static_cast<std::size_t>((start + j) * 2 + which)];
    RealFft(block.data(), kBlock, 0);
    std::vector<double> amplitude(kBlock / 2);
    amplitude[0] = std::abs(block[0]) / kBlock;
    for (std::size_t k = 1; k < amplitude.size(); ++k)
        amplitude[k] = std::hypot(block[2 * k], block[2 * k + 1]) * 2.0 / kBlock;
    return amplitude;
}

}  // namespace kavo::translate::test
