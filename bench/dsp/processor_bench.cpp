// The processor's costs: one block step, doBuffer on a 4096-byte buffer, one sample pull
// through the whole link chain, and the whole pipeline as a real-time factor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "core/event_from_data.h"
#include "core/memory_stream.h"
#include "core/points.h"
#include "dsp/processor.h"

namespace {

using kavo::TData;
using kavo::ThiInlineCode_3D2D170;

struct IntSource {
    void getValue(TData& result) { result = TData(value); }
    std::int32_t value;
};

// The processor as the main form links it: settings from four sources, onSample into
// the sample bridge, the bridge's onEvent into doSample; the fill callback's pull is a
// read of a data input linked to the bridge's Data output.
struct Rig {
    Rig() {
        kavo::link_dispatch::set(true);
        p.TxMode.connect(kavo::output<&IntSource::getValue>(tx));
        p.RxMode.connect(kavo::output<&IntSource::getValue>(rx));
        p.OutChannel.connect(kavo::output<&IntSource::getValue>(out));
        p.Duplex.connect(kavo::output<&IntSource::getValue>(dup));
        p.onSample.connect(kavo::input<&kavo::THIEventFromData::doData>(bridge));
        bridge.onEvent.connect(kavo::input<&ThiInlineCode_3D2D170::doSample>(p, 2));
        pull.connect(kavo::output<&kavo::THIEventFromData::getData>(bridge));

        // 1024 frames of noise at about half scale: one 4096-byte capture buffer.
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> dist(-16000, 16000);
        for (int i = 0; i < 1024; ++i) {
            const std::int16_t frame[2] = {static_cast<std::int16_t>(dist(rng)),
                                           static_cast<std::int16_t>(dist(rng))};
            stream.write(frame, sizeof frame);
        }
        TData none;
        p.doReset(none);
    }
    void buffer() {
        stream.seek(0);
        TData value(&stream);
        p.doBuffer(value);
    }
    std::int32_t sample() {
        TData none;
        return pull.readInt(none);
    }

    IntSource tx{1}, rx{0}, out{1}, dup{0};
    std::unique_ptr<ThiInlineCode_3D2D170> owner = std::make_unique<ThiInlineCode_3D2D170>();
    ThiInlineCode_3D2D170& p = *owner;
    kavo::THIEventFromData bridge;
    kavo::DataInput pull;
    kavo::MemoryStream stream;
};

void BM_BlockStep(benchmark::State& state) {
    Rig rig;
    rig.buffer();
    rig.buffer();  // a full block collected
    for (auto _ : state) rig.p.blockStep();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockStep);

// Every second call completes a block: the mean of one collecting and one stepping call.
void BM_DoBuffer4096Bytes(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) rig.buffer();
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DoBuffer4096Bytes);

void BM_DoSampleThroughLinkChain(benchmark::State& state) {
    Rig rig;
    rig.buffer();
    rig.buffer();
    std::int32_t sum = 0;
    for (auto _ : state) sum += rig.sample();
    benchmark::DoNotOptimize(sum);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DoSampleThroughLinkChain);

// doSample alone, onSample into a sink that keeps the integer: the processor's own share
// of the chain above.
struct Sink {
    void doValue(TData& v) { last = v.toInt(); }
    std::int32_t last = 0;
};

void BM_DoSampleDirect(benchmark::State& state) {
    Rig rig;
    Sink sink;
    rig.p.onSample.connect(kavo::input<&Sink::doValue>(sink));
    rig.buffer();
    rig.buffer();
    TData none;
    std::int32_t sum = 0;
    for (auto _ : state) {
        rig.p.doSample(none);
        sum += sink.last;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DoSampleDirect);

// One capture buffer of 1024 frames in, 2048 slots pulled out: 1024/96000 s of audio.
void BM_PipelineRealTimeFactor(benchmark::State& state) {
    Rig rig;
    std::int32_t sum = 0;
    for (auto _ : state) {
        rig.buffer();
        for (int i = 0; i < 2048; ++i) sum += rig.sample();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1024.0 / 96000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipelineRealTimeFactor);

}  // namespace

BENCHMARK_MAIN();
