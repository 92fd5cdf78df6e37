// An integer through a link allocates nothing: events, data pulls, the sample
// bridge and container points. This binary replaces the global operator new to count.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/event_from_data.h"
#include "core/hub.h"
#include "core/memory.h"
#include "core/memory_stream.h"
#include "core/multi_element.h"
#include "probes.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* allocate(std::size_t size, std::size_t alignment) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

// Counts the allocations made while it lives.
class AllocationCount {
  public:
    AllocationCount() {
        g_allocations.store(0);
        g_counting.store(true);
    }
    ~AllocationCount() { g_counting.store(false); }
    long stop() {
        g_counting.store(false);
        return g_allocations.load();
    }
};

}  // namespace

// The replacements below pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t al) {
    if (void* p = allocate(size, static_cast<std::size_t>(al))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) {
    if (void* p = allocate(size, static_cast<std::size_t>(al))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace kavo {
namespace {

using test::DispatchOn;

struct IntSink {
    void doValue(TData& v) { last = v.toInt(); }
    std::int32_t last = 0;
};

struct IntSource {
    void getValue(TData& result) { result = TData(value); }
    std::int32_t value = 0;
};

TEST(Allocations, CounterSeesAnAllocation) {
    AllocationCount count;
    void* p = ::operator new(16);
    const long n = count.stop();
    ::operator delete(p);
    EXPECT_EQ(n, 1);
}

TEST(Allocations, EventCarryingAnInteger) {
    DispatchOn dispatch;
    IntSink sink;
    Event ev;
    ev.connect(input<&IntSink::doValue>(sink));
    AllocationCount count;
    for (std::int32_t i = 1; i <= 100; ++i) ev.raise(i);
    TData value(7);
    ev.raise(value);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sink.last, 7);
}

TEST(Allocations, HubCarryingAnInteger) {
    DispatchOn dispatch;
    IntSink sinks[3];
    THIHub hub(3);
    for (int k = 0; k < 3; ++k) hub.onEvent(k + 1).connect(input<&IntSink::doValue>(sinks[k]));
    AllocationCount count;
    TData value(9);
    hub.doEvent(value);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sinks[2].last, 9);
}

TEST(Allocations, ReadIntThroughALink) {
    DispatchOn dispatch;
    IntSource source{.value = 123};
    DataInput in;
    in.connect(output<&IntSource::getValue>(source));
    AllocationCount count;
    std::int32_t sum = 0;
    TData op;
    for (int i = 0; i < 100; ++i) sum += in.readInt(op, 5);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sum, 12300);
}

// The playback pull: the bridge raises onEvent, the pump answers with doData.
struct Pump {
    void doSample(TData&) {
        TData sample(next++);
        bridge->doData(sample);
    }
    THIEventFromData* bridge = nullptr;
    std::int32_t next = 1;
};

TEST(Allocations, PullThroughEventFromData) {
    DispatchOn dispatch;
    THIEventFromData bridge;
    Pump pump{.bridge = &bridge};
    bridge.onEvent.connect(input<&Pump::doSample>(pump));
    DataInput in;
    in.connect(output<&THIEventFromData::getData>(bridge));
    AllocationCount count;
    TData op;
    std::int32_t last = 0;
    for (int i = 0; i < 100; ++i) last = in.readInt(op);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(last, 100);
}

class MemoryChild : public TClassMultiBase {
  public:
    explicit MemoryChild(THIMultiElement& c)
        : TClassMultiBase(c), points(c, 1, 1), memory(TData(42)) {
        setPoints(points);
        points.entry(0).connect(input<&THIMemory::doValue>(memory));
        points.data(0).connect(output<&THIMemory::getValue>(memory));
    }
    THIEditMulti points;
    THIMemory memory;
};

TEST(Allocations, PullThroughAContainerDataOutput) {
    DispatchOn dispatch;
    THIMultiElement container(0, 0);
    container.build([](THIMultiElement& c) { return std::make_unique<MemoryChild>(c); });
    DataInput in;
    in.connect(output<&THIMultiElement::getData>(container, 0));
    AllocationCount count;
    TData op;
    std::int32_t sum = 0;
    for (int i = 0; i < 100; ++i) sum += in.readInt(op);
    TData value(-1);
    container.doWork(value, 0);
    sum += in.readInt(op);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sum, 4199);
}

TEST(Allocations, RefillingAnEmptiedStreamToItsOldSize) {
    MemoryStream stream;
    const char bytes[4096] = {};
    stream.write(bytes, sizeof bytes);
    AllocationCount count;
    stream.setSize(0);
    stream.write(bytes, sizeof bytes);
    EXPECT_EQ(count.stop(), 0);
}

// A selector holding the text of a stored setting is read by the processor on the
// capture thread: copying a text value, and reading its number, must not allocate.
struct TextSource {
    void getValue(TData& result) const { result = value; }
    TData value;
};

TEST(Allocations, ReadIntOfALinkedTextValue) {
    DispatchOn dispatch;
    TextSource source{TData("3 and a text too long for any short-string buffer")};
    DataInput in;
    in.connect(output<&TextSource::getValue>(source));
    AllocationCount count;
    std::int32_t sum = 0;
    TData op;
    for (int i = 0; i < 100; ++i) sum += in.readInt(op, 7);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sum, 300);
}

}  // namespace
}  // namespace kavo
