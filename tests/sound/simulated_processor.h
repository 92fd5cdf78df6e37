#pragma once
// The real processor driven as the audio threads drive it, for the tests that run the
// sound layer's timing parts on simulated clocks: a capture period of silence handed
// on, one frame read, the reset a capture start brings; and a simulated time as the
// parts' clock takes it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory_stream.h"
#include "core/tdata.h"
#include "dsp/processor.h"

namespace kavo::sound::test {

// `seconds` on a steady clock.
inline std::chrono::steady_clock::time_point at(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

class SimulatedProcessor {
  public:
    static constexpr std::int64_t kPeriod = 2048;  // frames per capture period
    static constexpr std::int32_t kRing = 8192;    // frames in the processor's rings

    void reset() { processor_->doReset(none_); }
    // A capture period of silence, as the recording callback hands it on.
    void handOnPeriod() {
        stream_.setSize(0);
        stream_.write(silence_.data(), silence_.size());
        stream_.seek(0);
        TData buffer(&stream_);
        processor_->doBuffer(buffer);
    }
    // One frame, as the fill callback pulls it (both channels).
    void readFrame() {
        processor_->doSample(none_);
        processor_->doSample(none_);
    }
    // Where the next read in the rings is.
    std::int32_t ringRead() const { return processor_->rxRead(); }

  private:
    std::unique_ptr<ThiInlineCode_3D2D170> processor_ = std::make_unique<ThiInlineCode_3D2D170>();
    MemoryStream stream_;
    const std::vector<std::uint8_t> silence_ = std::vector<std::uint8_t>(kPeriod * 4, 0);
    TData none_;
};

}  // namespace kavo::sound::test
