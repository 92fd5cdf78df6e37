// The audio threads' paths allocate nothing: the fill callback for integer
// samples, and the recording callback once its stream has grown. This binary
// replaces the global operator new to count.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/event_from_data.h"
#include "elements/bass_record_start.h"
#include "elements/bass_stream_create.h"
#include "support/fake_sound_library.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* allocate(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

// Counts the allocations made between its construction and stop().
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

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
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

namespace kavo {
namespace {

// Stands in for the processor: answers each pull with an integer through the bridge.
struct IntegerSamples {
    void doSample(TData&) {
        TData next(static_cast<std::int32_t>(++count));
        bridge->doData(next);
    }
    THIEventFromData* bridge = nullptr;
    std::int32_t count = 0;
};

struct SizeProbe {
    void doBuffer(TData& value) { total += value.toStream()->size(); }
    std::size_t total = 0;
};

class AudioPathAllocations : public ::testing::Test {
  protected:
    void SetUp() override { link_dispatch::set(true); }
    void TearDown() override { link_dispatch::set(false); }
    test::FakeSoundLibrary fake;
};

TEST_F(AudioPathAllocations, FillCallbackWithIntegerSamples) {
    THIBASS_StreamCreate stream(fake);
    THIEventFromData bridge;
    IntegerSamples samples{&bridge};
    stream.Data.connect(output<&THIEventFromData::getData>(bridge));
    bridge.onEvent.connect(input<&IntegerSamples::doSample>(samples));
    std::vector<std::uint8_t> buffer(4096);

    AllocationCount count;
    for (int request = 0; request < 10; ++request) {
        THIBASS_StreamCreate::fill(1, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                   &stream);
    }
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(samples.count, 10 * 2048);
}

TEST_F(AudioPathAllocations, RecordCallbackOnceTheStreamHasGrown) {
    THIBASS_RecordStart capture(fake);
    SizeProbe processor;
    capture.onCapture.connect(input<&SizeProbe::doBuffer>(processor));
    TData none;
    capture.doStart(none);
    std::vector<std::uint8_t> big(4096, 1), small(1000, 2);
    THIBASS_RecordStart::record(1, big.data(), static_cast<std::uint32_t>(big.size()), &capture);

    AllocationCount count;
    for (int buffer = 0; buffer < 10; ++buffer) {
        THIBASS_RecordStart::record(1, small.data(), static_cast<std::uint32_t>(small.size()),
                                    &capture);
        THIBASS_RecordStart::record(1, big.data(), static_cast<std::uint32_t>(big.size()),
                                    &capture);
    }
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(processor.total, 4096u + 10 * (1000u + 4096u));
}

}  // namespace
}  // namespace kavo
