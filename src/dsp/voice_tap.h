#pragma once
// The receive voice tap: what a recording of the contact takes from a translator.
//
// After each translated run (a block of the block translator, a hop of the overlapped
// one) the translator hands a listening VoiceSink the frames of that run, interleaved:
//   first  the receive path's voice, what RxMode brings down, whatever OutChannel and
//          Duplex choose to play; rounded and limited as the output pump plays it
//          (OutputPump::sampleOf), so that it equals the played samples where the
//          receive voice is played;
//   second the left input as captured, delayed by the translator's own delay (0 frames
//          for the block translator, kDelay for the overlapped one), so that both
//          samples of a frame belong to the same moment.
// A run of frames i = 0 .. n-1 answers the ring entries base + i that the run stored.
//
// Threads: attach from any thread; the frames reach the sink on the capture thread,
// inside doBuffer. Nothing here allocates, locks or waits, and with no sink attached a
// run costs one atomic load. The delay line is kept only while a sink listens: a sink
// attached anew, and a reset, start it from silence.
// A sink detached (attach(nullptr)) may still get the frames of a doBuffer already
// running; it may go once the capture thread has left doBuffer (e.g. once the capture
// has stopped).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/output_pump.h"

namespace kavo {

class VoiceSink {
  public:
    // Capture thread. `frames` holds `count` frames (received voice, own voice); the
    // sink must not allocate, lock or wait.
    virtual void voiceFrames(const std::int16_t* frames, std::int32_t count) noexcept = 0;

  protected:
    ~VoiceSink() = default;
};

// A translator's side of the tap: the sink, the delay line of the left input and the
// frames of one run. Delay and Run in frames.
template <std::int32_t Delay, std::int32_t Run>
class VoiceTap {
  public:
    // Any thread.
    void attach(VoiceSink* sink) noexcept { sink_.store(sink, std::memory_order_release); }

    // Capture thread: the sink that listens now, or none; a sink new since the last run
    // starts the delay line from silence.
    VoiceSink* listener() noexcept {
        VoiceSink* sink = sink_.load(std::memory_order_acquire);
        if (sink != heard_) [[unlikely]] {
            heard_ = sink;
            clear();
        }
        return sink;
    }

    // Capture thread: silence in the delay line (a capture reset).
    void clear() noexcept {
        delayLine_.fill(0);
        delayAt_ = 0;
    }

    // Capture thread: hands `sink` the run's Run frames, the receive voice `received`
    // beside the left input `left` (whole numbers, as captured) delayed by Delay.
    void hand(VoiceSink& sink, const double* received, const double* left) noexcept {
        for (std::int32_t i = 0; i < Run; ++i) {
            const auto own = static_cast<std::int16_t>(left[i]);
            std::int16_t delayed = own;
            if constexpr (Delay > 0) {
                delayed = delayLine_[static_cast<std::size_t>(delayAt_)];
                delayLine_[static_cast<std::size_t>(delayAt_)] = own;
                delayAt_ = delayAt_ + 1 == Delay ? 0 : delayAt_ + 1;
            }
            frames_[2 * static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(OutputPump::sampleOf(received[i]));
            frames_[2 * static_cast<std::size_t>(i) + 1] = delayed;
        }
        sink.voiceFrames(frames_.data(), Run);
    }

  private:
    std::atomic<VoiceSink*> sink_{nullptr};
    // Capture thread only.
    VoiceSink* heard_ = nullptr;
    std::array<std::int16_t, std::max<std::int32_t>(Delay, 1)> delayLine_{};
    std::int32_t delayAt_ = 0;
    std::array<std::int16_t, 2 * Run> frames_{};
};

}  // namespace kavo
