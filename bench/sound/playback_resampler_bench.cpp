// The playback's resampler: the CPU one second of 96 kHz stereo costs, in requests of
// 7.5 ms, at ratio 1 (frames passed through, as on one clock) and resampled at the ends
// of the range with the ratio changed before every request, as a clock match steers it;
// through the converter the playback uses and, beside it, libsamplerate's other sinc
// converters. The source is a counter, so the figure is the resampler's alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/sound/playback_resampler.h"

namespace kavo::sound {
namespace {

constexpr std::size_t kRequest = 720;
constexpr double kRate = 96000.0;

std::size_t counter(std::int16_t* out, std::size_t frames, void* user) {
    auto& next = *static_cast<std::int16_t*>(user);
    for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = next++;
    return frames;
}

// Args: the clocks' difference in ppm (0 passes frames through); the converter
// (0 fastest, 1 medium, 2 best).
void BM_PlaybackResampler(benchmark::State& state) {
    std::int16_t next = 0;
    PlaybackResampler resampler(&counter, &next,
                                static_cast<PlaybackResampler::Converter>(state.range(1)));
    state.SetLabel(state.range(1) == static_cast<int>(PlaybackResampler::kConverter)
                       ? "the playback's converter"
                       : "");
    std::vector<std::int16_t> request(kRequest * 2);
    const double offset = static_cast<double>(state.range(0)) * 1e-6;
    std::size_t k = 0;
    for (auto _ : state) {
        const double ratio = offset == 0 ? 1.0 : 1.0 + offset + (k++ % 2 == 0 ? 2e-6 : -2e-6);
        resampler.write(request.data(), kRequest, ratio);
        benchmark::DoNotOptimize(request.data());
    }
    const double seconds = static_cast<double>(state.iterations() * kRequest) / kRate;
    // Printed as seconds of CPU per 1000 s of audio: milliseconds per second.
    state.counters["cpu_per_1000s_of_audio"] = benchmark::Counter(
        seconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRequest));
}
BENCHMARK(BM_PlaybackResampler)
    ->ArgNames({"ppm", "converter"})
    ->ArgsProduct({{0, 1000, -1000, 100}, {0, 1, 2}});

}  // namespace
}  // namespace kavo::sound

BENCHMARK_MAIN();
