#pragma once
// ThiInlineCode_3D2D170: the SSB spectral processor component.
//
// Collects captured stereo frames into blocks of 2048; for every full block moves the
// left channel's voice band up to the transmit carrier (transmit ring) and the right
// channel's band at the receive carrier down to the voice band (receive ring), by
// RealFft, a bin move and the inverse RealFft. doSample hands the rings out one 16-bit
// sample per call, alternating receive and transmit slots; the meter events report the
// peak of each input per captured buffer.
//
// Points: inputs doReset (0), doBuffer (1), doSample (2); data inputs Buffer, TxMode,
// RxMode, OutChannel, Duplex; events onLeftPeak, onLeftColor, onRightPeak, onRightColor,
// onSample. doBuffer reads the four settings as integers at its start, an unlinked one
// giving its default (TxMode 7, RxMode 7, OutChannel 1, Duplex 0; the operation's value
// is the buffer, never a setting), then the buffer by the four-step read of Buffer,
// which in the program is unlinked, so the stream comes with the doBuffer value.
// A buffer is a stream of frames (left, right: 16-bit signed little-endian), read from
// its current position, size / 4 frames. Transmit modes zero every index from 2 up
// except the destination band, so nothing else of the left input is transmitted.
//
// Threads:
//   doBuffer   capture thread only (one at a time). Runs the block steps and raises the
//              four meter events in one HandOverBatch: linked to meters that hand their
//              updates to the window thread, doBuffer returns once all four are applied.
//   doSample   playback thread only (one at a time). Raises onSample.
//   doReset    any other thread (the window thread). Zeroes the rings and restores the
//              settings at once; the capture side applies the rest of the reset (block
//              collection, ringWrite) at the start of its next doBuffer, and the playback
//              side resets its read indices at its next frame boundary, so that phase 0
//              stays on the left slot of every frame.
//   accessors  any thread; each returns one whole value.
// Every value two of these threads share is a std::atomic used with relaxed order; no
// path allocates, locks or waits. The object holds the reset state from construction.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/points.h"
#include "core/signal_format.h"
#include "dsp/captured_frames.h"
#include "dsp/output_pump.h"
#include "dsp/real_fft.h"
#include "dsp/voice_tap.h"

namespace kavo {

class ThiInlineCode_3D2D170 {
  public:
    static constexpr std::int32_t kBlockLength = kCapturePeriodFrames;
    static constexpr std::int32_t kRingLength = OutputPump::kRingLength;  // four blocks
    static_assert(kRingLength == 4 * kBlockLength);

    // Meter colours (Windows RGB, red in the lowest byte).
    static constexpr std::int32_t kYellow = kMeterYellow;  // peak up to 21900
    static constexpr std::int32_t kGreen = kMeterGreen;    // up to 31000
    static constexpr std::int32_t kRed = kMeterRed;        // above

    ThiInlineCode_3D2D170();
    ThiInlineCode_3D2D170(const ThiInlineCode_3D2D170&) = delete;
    ThiInlineCode_3D2D170& operator=(const ThiInlineCode_3D2D170&) = delete;

    void doReset(TData& value);
    void doBuffer(TData& value);
    void doSample(TData& value);

    DataInput Buffer;
    DataInput TxMode;
    DataInput RxMode;
    DataInput OutChannel;
    DataInput Duplex;

    Event onLeftPeak;
    Event onLeftColor;
    Event onRightPeak;
    Event onRightColor;
    Event onSample;

    // Read-only views of the state.
    std::int32_t blockFill() const noexcept { return blockFill_.load(kRelaxed); }
    std::int32_t blockLength() const noexcept { return blockLength_; }
    std::int32_t ringWrite() const noexcept { return ringWrite_.load(kRelaxed); }
    std::int32_t rxRead() const noexcept { return pump_.rxRead(); }
    std::int32_t txRead() const noexcept { return pump_.txRead(); }
    std::int32_t phase() const noexcept { return pump_.phase(); }
    std::int32_t txMode() const noexcept { return txMode_.load(kRelaxed); }
    std::int32_t rxMode() const noexcept { return rxMode_.load(kRelaxed); }
    std::int32_t duplex() const noexcept { return pump_.duplex(); }
    std::int32_t outChannel() const noexcept { return pump_.outChannel(); }
    double txRing(std::int32_t index) const noexcept { return pump_.txRing(index); }
    double rxRing(std::int32_t index) const noexcept { return pump_.rxRing(index); }

    // Colour for a peak: red above 31000, green above 21900, else yellow.
    static std::int32_t peakColour(std::int32_t peak) noexcept { return kavo::peakColour(peak); }

    // One block step on the collected block (capture thread); exposed for benchmarks.
    void blockStep() noexcept;

    // The receive voice tap (voice_tap.h): each block's receive voice beside the block's
    // left input, which it answers without delay. Any thread; nullptr detaches.
    void setVoiceSink(VoiceSink* sink) noexcept { voiceTap_.attach(sink); }

  private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;

    void applyCaptureReset() noexcept;

    // Capture thread only.
    std::array<double, kBlockLength> leftBlock_{};
    std::array<double, kBlockLength> rightBlock_{};
    std::array<double, kBlockLength> work_{};
    // The rings, written by the block steps and doReset, read by doSample; with the
    // read indices, phase, duplex and outChannel.
    OutputPump pump_;

    std::atomic<std::int32_t> blockFill_{0};  // capture thread; atomic for the accessors
    std::int32_t blockLength_ = kBlockLength;
    std::atomic<std::int32_t> ringWrite_{0};  // capture thread
    std::atomic<std::int32_t> txMode_{1};     // capture thread and doReset
    std::atomic<std::int32_t> rxMode_{0};     // capture thread and doReset
    std::int32_t fftLength_ = kBlockLength;   // capture thread
    std::uint8_t fftInverse_ = 0;             // capture thread

    // Reset requests raised by doReset and the count the capture side has applied (the
    // pump counts the playback side's).
    std::atomic<std::uint32_t> captureResetRequests_{0};
    std::uint32_t captureResetsApplied_ = 0;  // capture thread

    RealFftPlan fft_{kBlockLength};  // capture thread
    VoiceTap<0, kBlockLength> voiceTap_;
};

}  // namespace kavo
