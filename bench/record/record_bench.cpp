// The recording's writer: the CPU that one second of captured voice frames (96 kHz
// stereo) costs to downsample to 16000 Hz (the fastest sinc that the recorder uses, and
// the medium one for comparison) and to encode as FLAC; and the size of an hour of
// FLAC for voice-like content and for content FLAC cannot compress.

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

#include "record/downsampler.h"
#include "record/record_file.h"

namespace kavo::record {
namespace {

constexpr std::size_t kRun = Downsampler::kMostInput;
constexpr double kInputRate = Downsampler::kInputRate;

// A second of noise at 96000 Hz, interleaved.
std::vector<std::int16_t> noiseSecond() {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> s(2 * Downsampler::kInputRate);
    for (auto& x : s) x = static_cast<std::int16_t>(sample(rng));
    return s;
}

void cpuPerAudioSecond(benchmark::State& state, std::size_t framesPerIteration, double rate) {
    const double seconds = static_cast<double>(state.iterations() * framesPerIteration) / rate;
    // Printed as seconds of CPU per 1000 s of audio: milliseconds per second.
    state.counters["cpu_per_1000s_of_audio"] = benchmark::Counter(
        seconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DownsampleFastestSinc(benchmark::State& state) {
    const auto input = noiseSecond();
    Downsampler downsampler;
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(downsampler.process(input.data() + 2 * at, kRun).data());
        at = (at + kRun) % (input.size() / 2 - kRun);
    }
    cpuPerAudioSecond(state, kRun, kInputRate);
}
BENCHMARK(BM_DownsampleFastestSinc);

void BM_DownsampleMediumSinc(benchmark::State& state) {
    const auto samples = noiseSecond();
    std::vector<float> input(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) input[i] = samples[i] / 32768.0f;
    std::vector<float> output(2 * kRun);
    int error = 0;
    SRC_STATE* converter = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    std::size_t at = 0;
    for (auto _ : state) {
        SRC_DATA data{};
        data.data_in = input.data() + 2 * at;
        data.input_frames = static_cast<long>(kRun);
        data.data_out = output.data();
        data.output_frames = static_cast<long>(kRun);
        data.src_ratio = 1.0 / 6;
        src_process(converter, &data);
        benchmark::DoNotOptimize(output.data());
        at = (at + kRun) % (input.size() / 2 - kRun);
    }
    src_delete(converter);
    cpuPerAudioSecond(state, kRun, kInputRate);
}
BENCHMARK(BM_DownsampleMediumSinc);

// FLAC at 16000 Hz: Arg 0 white noise at full scale, 1 a voice-like signal (two
// syllable-rate formant tones with a little noise, -20 dBFS).
void BM_EncodeFlac(benchmark::State& state) {
    constexpr int kRate = Downsampler::kOutputRate;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::normal_distribution<double> hiss(0, 30);
    std::vector<std::int16_t> second(2 * kRate);
    for (int i = 0; i < kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double syllable = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
        const double voice = 3000 * syllable *
                                 (std::sin(2 * std::numbers::pi * 500 * t) +
                                  0.5 * std::sin(2 * std::numbers::pi * 1500 * t)) +
                             hiss(rng);
        for (int c = 0; c < 2; ++c)
            second[static_cast<std::size_t>(2 * i + c)] =
                state.range(0) == 0 ? static_cast<std::int16_t>(full(rng))
                                    : static_cast<std::int16_t>(std::lround(voice));
    }
    const auto folder = std::filesystem::temp_directory_path() / "kavo-record-bench";
    std::filesystem::create_directories(folder);
    std::tm start{};
    start.tm_year = 100;
    start.tm_mday = 1;
    std::uint64_t seconds = 0;
    std::filesystem::path path;
    {
        RecordFile file(folder, start, kRate, 2);
        path = file.path();
        for (auto _ : state) {
            file.write(second.data(), static_cast<std::size_t>(kRate));
            ++seconds;
        }
        file.close();
    }
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove_all(folder);
    state.counters["MB_per_hour"] = bytes / static_cast<double>(seconds) * 3600 / 1e6;
    cpuPerAudioSecond(state, kRate, kRate);
}
BENCHMARK(BM_EncodeFlac)->Arg(0)->Arg(1);

}  // namespace
}  // namespace kavo::record

BENCHMARK_MAIN();
