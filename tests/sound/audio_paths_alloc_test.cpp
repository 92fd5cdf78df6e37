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

#include "support/allocation_counter.h"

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

// Keeps only a running sum, so the probe itself adds no allocation to the count.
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
    // One fill call pulls through stream.Data into the bridge's getData, whose onEvent reaches
    // doSample, which answers with doData before the pull returns.
    stream.Data.connect(output<&THIEventFromData::getData>(bridge));
    bridge.onEvent.connect(input<&IntegerSamples::doSample>(samples));
    std::vector<std::uint8_t> buffer(4096);

    // Counting starts only after the buffer and the connections are made, so their own allocations
    // stay out of it.
    test::AllocationCount count;
    for (int request = 0; request < 10; ++request) {
        THIBASS_StreamCreate::fill(1, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                   &stream);
    }
    EXPECT_EQ(count.stop(), 0);
    // Each 4096-byte request takes 2048 pulls, one for every 2 bytes, so ten requests make 20480;
    // a fill that pulled nothing would pass the allocation check but fail here.
    EXPECT_EQ(samples.count, 10 * 2048);
}

TEST_F(AudioPathAllocations, RecordCallbackOnceTheStreamHasGrown) {
    THIBASS_RecordStart capture(fake);
    SizeProbe processor;
    capture.onCapture.connect(input<&SizeProbe::doBuffer>(processor));
    TData none;
    capture.doStart(none);
    std::vector<std::uint8_t> big(4096, 1), small(1000, 2);
    // The largest buffer goes through once before counting, so that the stream's growth to 4096
    // bytes is not counted.
    THIBASS_RecordStart::record(1, big.data(), static_cast<std::uint32_t>(big.size()), &capture);

    test::AllocationCount count;
    // Going down to 1000 bytes and back up to 4096 shows that a smaller buffer does not make the
    // next large one allocate again.
    for (int buffer = 0; buffer < 10; ++buffer) {
        THIBASS_RecordStart::record(1, small.data(), static_cast<std::uint32_t>(small.size()),
                                    &capture);
        THIBASS_RecordStart::record(1, big.data(), static_cast<std::uint32_t>(big.size()),
                                    &capture);
    }
    EXPECT_EQ(count.stop(), 0);
    // The first 4096 is the uncounted call; with ten rounds of 5096 the sum is 55056, which a
    // stream keeping its old size for the small buffers would exceed.
    EXPECT_EQ(processor.total, 4096u + 10 * (1000u + 4096u));
}

}  // namespace
}  // namespace kavo
