// The two translators side by side: the CPU that one second of stereo 96000 Hz audio
// costs on the capture thread (doBuffer in periods of 2048 frames, as the sound layer
// hands them over: frame collection, translation of both channels, meters), and the
// delay each adds. The output pump is the same for both (output_pump.h).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "core/link_dispatch.h"
#include "core/memory_stream.h"
#include "core/points.h"
#include "dsp/overlapped_translator.h"
#include "dsp/processor.h"

namespace {

using kavo::TData;

struct IntSource {
    void getValue(TData& result) { result = TData(value); }
    std::int32_t value;
};

constexpr int kRate = 96000;
constexpr int kPeriod = 2048;

template <class Translator>
struct Rig {
    Rig() {
        kavo::link_dispatch::set(true);
        p->TxMode.connect(kavo::output<&IntSource::getValue>(tx));
        p->RxMode.connect(kavo::output<&IntSource::getValue>(rx));
        p->OutChannel.connect(kavo::output<&IntSource::getValue>(out));
        p->Duplex.connect(kavo::output<&IntSource::getValue>(dup));
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> dist(-16000, 16000);
        for (int i = 0; i < kPeriod; ++i) {
            const std::int16_t frame[2] = {static_cast<std::int16_t>(dist(rng)),
                                           static_cast<std::int16_t>(dist(rng))};
            stream.write(frame, sizeof frame);
        }
        TData none;
        p->doReset(none);
    }
    void period() {
        stream.seek(0);
        TData value(&stream);
        p->doBuffer(value);
    }
    IntSource tx{1}, rx{0}, out{1}, dup{0};
    std::unique_ptr<Translator> p = std::make_unique<Translator>();
    kavo::MemoryStream stream;
};

// One iteration: 46 periods, 0.98 s of audio.
template <class Translator>
void BM_CaptureSecond(benchmark::State& state, double delayMs) {
    Rig<Translator> rig;
    constexpr int kPeriods = kRate / kPeriod;
    constexpr double kSeconds = static_cast<double>(kPeriods) * kPeriod / kRate;
    for (auto _ : state)
        for (int i = 0; i < kPeriods; ++i) rig.period();
    // Seconds of audio per second of CPU: 1000 / realtime_x is the CPU in ms that one
    // second of audio costs.
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
    state.counters["added_delay_ms"] = delayMs;
}
void BM_CaptureSecondBlockTranslator(benchmark::State& state) {
    BM_CaptureSecond<kavo::ThiInlineCode_3D2D170>(state, 0.0);
}
BENCHMARK(BM_CaptureSecondBlockTranslator)->Unit(benchmark::kMillisecond);

void BM_CaptureSecondOverlappedTranslator(benchmark::State& state) {
    BM_CaptureSecond<kavo::OverlappedTranslator>(state, kavo::OverlappedTranslator::kDelayMs);
}
BENCHMARK(BM_CaptureSecondOverlappedTranslator)->Unit(benchmark::kMillisecond);

// The translation steps alone: a block of 2048 frames, and the four hops of 512 that
// cover the same frames.
void BM_BlockStep(benchmark::State& state) {
    Rig<kavo::ThiInlineCode_3D2D170> rig;
    rig.period();
    for (auto _ : state) rig.p->blockStep();
    state.SetItemsProcessed(state.iterations() * kPeriod);
}
BENCHMARK(BM_BlockStep);

void BM_FourHopSteps(benchmark::State& state) {
    Rig<kavo::OverlappedTranslator> rig;
    rig.period();
    for (auto _ : state)
        for (int i = 0; i < kPeriod / kavo::OverlappedTranslator::kHop; ++i) rig.p->hopStep();
    state.SetItemsProcessed(state.iterations() * kPeriod);
}
BENCHMARK(BM_FourHopSteps);

}  // namespace

BENCHMARK_MAIN();
