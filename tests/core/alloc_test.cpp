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

#include "support/allocation_counter.h"

namespace kavo {
namespace {

using test::DispatchOn;

// Keeps just the integer reading, so the sink adds no allocation of its own to the count.
struct IntSink {
    void doValue(TData& v) { last = v.toInt(); }
    std::int32_t last = 0;
};

struct IntSource {
    // Builds a new value on each pull, so the count also covers making an integer value and
    // assigning it to the result.
    void getValue(TData& result) { result = TData(value); }
    std::int32_t value = 0;
};

// The other tests here expect 0, which a counter that sees nothing would also report. This one
// shows that the replaced operator new is really being counted.
TEST(Allocations, CounterSeesAnAllocation) {
    test::AllocationCount count;
    // A direct call of the operator has to happen, while the language lets a compiler drop the
    // allocation of a new-expression whose result is not needed.
    void* p = ::operator new(16);
    const long n = count.stop();
    ::operator delete(p);
    EXPECT_EQ(n, 1);
}

// The link is made before counting starts, so the test measures raising and not connecting. Both
// forms are covered: raise with a plain integer and raise with a ready value.
TEST(Allocations, EventCarryingAnInteger) {
    DispatchOn dispatch;
    IntSink sink;
    Event ev;
    ev.connect(input<&IntSink::doValue>(sink));
    test::AllocationCount count;
    for (std::int32_t i = 1; i <= 100; ++i) ev.raise(i);
    TData value(7);
    ev.raise(value);
    EXPECT_EQ(count.stop(), 0);
    // The loop ends by delivering 100, so 7 shows that the last raise, the one with a TData,
    // arrived.
    EXPECT_EQ(sink.last, 7);
}

TEST(Allocations, HubCarryingAnInteger) {
    DispatchOn dispatch;
    IntSink sinks[3];
    THIHub hub(3);
    // Hub outputs are numbered from 1 and the array from 0, so sinks[2] hangs on output 3, the
    // last to run.
    for (int k = 0; k < 3; ++k) hub.onEvent(k + 1).connect(input<&IntSink::doValue>(sinks[k]));
    test::AllocationCount count;
    TData value(9);
    hub.doEvent(value);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sinks[2].last, 9);
}

// 100 pulls of 123 add up to 12300. Had the reads fallen back to the setting 5, the sum would be
// 500.
TEST(Allocations, ReadIntThroughALink) {
    DispatchOn dispatch;
    IntSource source{.value = 123};
    DataInput in;
    in.connect(output<&IntSource::getValue>(source));
    test::AllocationCount count;
    std::int32_t sum = 0;
    TData op;
    for (int i = 0; i < 100; ++i) sum += in.readInt(op, 5);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sum, 12300);
}

// The playback pull: the bridge raises onEvent, the pump answers with doData.
struct Pump {
    void doSample(TData&) {
        // The value that came with the event is ignored. The counter makes the nth pull yield n,
        // so a stale or repeated sample would show in the result.
        TData sample(next++);
        bridge->doData(sample);
    }
    // Not owned, and it must be set before the first pull, because doSample uses it without a
    // check.
    THIEventFromData* bridge = nullptr;
    std::int32_t next = 1;
};

// One readInt calls getData, which raises onEvent; doSample runs inside that raise and hands its
// sample to doData before getData returns. With the counter starting at 1, the hundredth read must
// give 100.
TEST(Allocations, PullThroughEventFromData) {
    DispatchOn dispatch;
    THIEventFromData bridge;
    Pump pump{.bridge = &bridge};
    bridge.onEvent.connect(input<&Pump::doSample>(pump));
    DataInput in;
    in.connect(output<&THIEventFromData::getData>(bridge));
    test::AllocationCount count;
    TData op;
    std::int32_t last = 0;
    for (int i = 0; i < 100; ++i) last = in.readInt(op);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(last, 100);
}

// A minimal child scheme in which entry 0 writes the memory and data link 0 reads the same memory,
// so a value sent in can be read back out.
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
    // Building allocates the child, so it has to come before the counter.
    container.build([](THIMultiElement& c) { return std::make_unique<MemoryChild>(c); });
    DataInput in;
    in.connect(output<&THIMultiElement::getData>(container, 0));
    test::AllocationCount count;
    TData op;
    std::int32_t sum = 0;
    for (int i = 0; i < 100; ++i) sum += in.readInt(op);
    TData value(-1);
    // Travels through entry 0 into the child's memory, replacing 42. The sum is then 100 * 42 - 1
    // = 4199, which checks the write as well as the reads.
    container.doWork(value, 0);
    sum += in.readInt(op);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sum, 4199);
}

TEST(Allocations, RefillingAnEmptiedStreamToItsOldSize) {
    MemoryStream stream;
    const char bytes[4096] = {};
    stream.write(bytes, sizeof bytes);
    test::AllocationCount count;
    // Emptying also takes the position back to 0, so the second write fills the same 4096 bytes
    // from the front and needs no more room than the first.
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

// The text is long so that a copy into a new string would need heap memory. Its leading 3 is the
// number read, giving 100 * 3 = 300; the setting 7 would give 700.
TEST(Allocations, ReadIntOfALinkedTextValue) {
    DispatchOn dispatch;
    TextSource source{TData("3 and a text too long for any short-string buffer")};
    DataInput in;
    in.connect(output<&TextSource::getValue>(source));
    test::AllocationCount count;
    std::int32_t sum = 0;
    TData op;
    for (int i = 0; i < 100; ++i) sum += in.readInt(op, 7);
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(sum, 300);
}

}  // namespace
}  // namespace kavo
