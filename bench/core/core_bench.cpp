// The cost of the link model's basic moves with an integer value, in ns each:
// one event raise, one data pull, one pull through the sample bridge, one hub with
// three outputs, and one pull through a container data output.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/event_from_data.h"
#include "core/hub.h"
#include "core/memory.h"
#include "core/multi_element.h"
#include "core/points.h"

namespace kavo {
namespace {

// Measures single passes through linked components. Each benchmark turns link dispatch on, wires
// its objects on the stack and only then enters the timed loop, so connecting is not part of the
// figure. Pushed values end in a sink that keeps the integer; pulled ones start at a DataInput,
// whose readInt reaches the linked getter. DoNotOptimize keeps the result alive in both cases.
struct IntSink {
    void doValue(TData& v) { last = v.toInt(); }
    std::int32_t last = 0;
};

struct IntSource {
    void getValue(TData& result) { result = TData(++value); }
    std::int32_t value = 0;
};

struct Pump {
    // Answers through the bridge rather than through its argument, which it ignores. bridge is
    // dereferenced unchecked, so it must be set before the event can fire.
    void doSample(TData&) {
        TData sample(++next);
        bridge->doData(sample);
    }
    THIEventFromData* bridge = nullptr;
    std::int32_t next = 0;
};

class MemoryChild : public TClassMultiBase {
  public:
    explicit MemoryChild(THIMultiElement& c)
        : TClassMultiBase(c), points(c, 0, 1), memory(TData(42)) {
        // The link below needs both members constructed, so it is made in the body.
        setPoints(points);
        points.data(0).connect(output<&THIMemory::getValue>(memory));
    }
    THIEditMulti points;
    THIMemory memory;
};

void BM_EventRaiseInt(benchmark::State& state) {
    link_dispatch::set(true);
    IntSink sink;
    Event ev;
    ev.connect(input<&IntSink::doValue>(sink));
    std::int32_t i = 0;
    for (auto _ : state) {
        ev.raise(++i);
        benchmark::DoNotOptimize(sink.last);
    }
}
BENCHMARK(BM_EventRaiseInt);

void BM_ReadIntThroughLink(benchmark::State& state) {
    link_dispatch::set(true);
    IntSource source;
    DataInput in;
    in.connect(output<&IntSource::getValue>(source));
    TData op;
    for (auto _ : state) benchmark::DoNotOptimize(in.readInt(op));
}
BENCHMARK(BM_ReadIntThroughLink);

void BM_PullThroughEventFromData(benchmark::State& state) {
    link_dispatch::set(true);
    THIEventFromData bridge;
    Pump pump{.bridge = &bridge};
    bridge.onEvent.connect(input<&Pump::doSample>(pump));
    DataInput in;
    in.connect(output<&THIEventFromData::getData>(bridge));
    TData op;
    for (auto _ : state) benchmark::DoNotOptimize(in.readInt(op));
}
BENCHMARK(BM_PullThroughEventFromData);

void BM_Hub3Outputs(benchmark::State& state) {
    link_dispatch::set(true);
    IntSink sinks[3];
    THIHub hub(3);
    // Hub outputs count from 1 and sinks from 0: k = 2 links output 3 to sinks[2].
    for (int k = 0; k < 3; ++k) hub.onEvent(k + 1).connect(input<&IntSink::doValue>(sinks[k]));
    std::int32_t i = 0;
    for (auto _ : state) {
        // Built inside the loop, so the TData construction is timed along with the hub.
        TData value(++i);
        hub.doEvent(value);
        benchmark::DoNotOptimize(sinks[2].last);
    }
}
BENCHMARK(BM_Hub3Outputs);

void BM_PullThroughContainer(benchmark::State& state) {
    link_dispatch::set(true);
    THIMultiElement container(0, 0);
    container.build([](THIMultiElement& c) { return std::make_unique<MemoryChild>(c); });
    DataInput in;
    // Index 0 is the data point that MemoryChild links to its memory, so these reads should yield
    // 42.
    in.connect(output<&THIMultiElement::getData>(container, 0));
    TData op;
    for (auto _ : state) benchmark::DoNotOptimize(in.readInt(op));
}
BENCHMARK(BM_PullThroughContainer);

}  // namespace
}  // namespace kavo

BENCHMARK_MAIN();
