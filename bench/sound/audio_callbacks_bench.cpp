// The two audio callbacks of the component kinds, without a server: the fill
// callback's pull per 16-bit slot through the sample bridge, and the recording
// callback's hand-over of one buffer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/event_from_data.h"
#include "elements/bass_record_start.h"
#include "elements/bass_stream_create.h"
#include "platform/sound/pulse/pulse_sound_library.h"

namespace kavo {
namespace {

// Stands in for the processor: one integer per pull.
struct Samples {
    void doSample(TData&) {
        TData next(static_cast<std::int32_t>(++count & 0x7FFF));
        bridge->doData(next);
    }
    THIEventFromData* bridge = nullptr;
    std::int32_t count = 0;
};

struct Reader {
    void doBuffer(TData& value) { benchmark::DoNotOptimize(value.toStream()->size()); }
};

// n bytes per request; items are slots.
void BM_FillCallback(benchmark::State& state) {
    link_dispatch::set(true);
    sound::PulseSoundLibrary unused;  // never initialised: only its type is needed
    THIBASS_StreamCreate stream(unused);
    THIEventFromData bridge;
    Samples samples{&bridge};
    stream.Data.connect(output<&THIEventFromData::getData>(bridge));
    bridge.onEvent.connect(input<&Samples::doSample>(samples));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        THIBASS_StreamCreate::fill(1, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                   &stream);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) / 2);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    link_dispatch::set(false);
}
BENCHMARK(BM_FillCallback)->Arg(3840)->Arg(7680);

void BM_RecordCallback(benchmark::State& state) {
    link_dispatch::set(true);
    sound::PulseSoundLibrary unused;
    THIBASS_RecordStart capture(unused);
    Reader reader;
    capture.onCapture.connect(input<&Reader::doBuffer>(reader));
    TData none;
    capture.doStart(none);  // fails without a server; the callback works all the same
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 7);
    for (auto _ : state) {
        THIBASS_RecordStart::record(1, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                    &capture);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    link_dispatch::set(false);
}
BENCHMARK(BM_RecordCallback)->Arg(3840)->Arg(4096);

}  // namespace
}  // namespace kavo

BENCHMARK_MAIN();
