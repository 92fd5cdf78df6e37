// kavo-translate's speed as a multiple of real time: a ten-minute stereo recording
// at 96000 frames/s, WAV to WAV and FLAC to FLAC, through the whole program (file
// reading, the processor's links from capture to playback, file writing). Prints the
// factor by wall clock and by the process's CPU time; KAVO_BENCH_SECONDS sets
// another length.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "translate/command_line.h"
#include "translate/translation_run.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRate = 96000;

double lengthSeconds() {
    const char* text = std::getenv("KAVO_BENCH_SECONDS");
    return text ? std::atof(text) : 600.0;
}

// A folder with the recording as WAV and as FLAC: a voice-band tone on the left, a
// tone at a carrier on the right, both with some noise. Made once.
struct Recordings {
    Recordings() {
        std::string pattern = (fs::temp_directory_path() / "kavo-translate-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        const auto frames = static_cast<sf_count_t>(lengthSeconds() * kRate);
        for (const auto& [name, format] :
             {std::pair{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
              std::pair{"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
            SF_INFO info{};
            info.samplerate = kRate;
            info.channels = 2;
            info.format = format;
            SNDFILE* file = sf_open((folder / name).c_str(), SFM_WRITE, &info);
            std::mt19937 random(1);
            std::normal_distribution<double> noise(0.0, 300.0);
            std::vector<short> chunk(2 * 65536);
            for (sf_count_t done = 0; done < frames;) {
                const sf_count_t count = std::min<sf_count_t>(65536, frames - done);
                for (sf_count_t j = 0; j < count; ++j) {
                    const double t = static_cast<double>(done + j) / kRate;
                    chunk[2 * j] = static_cast<short>(std::lround(
                        6000 * std::sin(2 * std::numbers::pi * 937.5 * t) + noise(random)));
                    chunk[2 * j + 1] = static_cast<short>(std::lround(
                        6000 * std::sin(2 * std::numbers::pi * 25921.875 * t) + noise(random)));
                }
                sf_writef_short(file, chunk.data(), count);
                done += count;
            }
            sf_close(file);
        }
    }
    ~Recordings() { fs::remove_all(folder); }
    fs::path folder;
};

Recordings& recordings() {
    static Recordings r;
    return r;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void translateFile(benchmark::State& state, const char* input, const char* output) {
    const fs::path folder = recordings().folder;
    kavo::translate::TranslateOptions options;
    options.input = (folder / input).string();
    options.output = (folder / output).string();
    options.force = true;
    options.quiet = true;
    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        if (kavo::translate::runTranslation(options) != 0)
            state.SkipWithError("translation failed");
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double audio = lengthSeconds() * static_cast<double>(state.iterations());
    state.counters["x_real_time_wall"] = audio / wall;
    state.counters["x_real_time_cpu"] = audio / cpu;
    state.counters["audio_s"] = lengthSeconds();
}

void BM_TranslateWav(benchmark::State& state) {
    translateFile(state, "in.wav", "out.wav");
}
void BM_TranslateFlac(benchmark::State& state) {
    translateFile(state, "in.flac", "out.flac");
}
BENCHMARK(BM_TranslateWav)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TranslateFlac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
