#pragma once
// OverlappedTranslator: the SSB spectral processor component with a clean transmit
// signal. It has the block translator's points (ThiInlineCode_3D2D170: doReset,
// doBuffer, doSample, the settings inputs, the meter events) and does the same with
// them: the left input's voice band goes to the transmit carrier and sideband (TxMode),
// the band at the receive carrier and sideband of the right input comes down to the
// voice band (RxMode); the output pump (output_pump.h) puts them on the output channels
// by OutChannel and Duplex; the meters get the peak of each input per buffer. Only the
// translation differs: overlapped, windowed frames instead of blocks laid end to end.
//
// Translation (overlap_channel.h, clean_moves.h):
//   frames of 2048, Hann window for analysis and synthesis, hop 512 (75 % overlap);
//   moved bins turned so that their phase runs on from hop to hop; the lower sideband a
//   true mirror (each bin's complex conjugate); the voice band with raised-cosine
//   edges: half amplitude at 281.25 Hz and 3000 Hz, full level (within 0.01 dB) from
//   about 460 Hz to 2820 Hz; nothing else is sent or received, the terms of 0 Hz and
//   half the sample rate included. A TxMode outside 0 .. 9 sends the left input
//   unchanged (only delayed); an RxMode outside 0 .. 9 keeps the right input's weighted
//   voice band.
//   Delay: kDelay = 1536 frames (16 ms at 96000 Hz) more than the block translator:
//   the output that answers input frame k (counted from the reset) is in ring entry
//   k + kDelay + 1 (the block translator's is in entry k + 1).
//   Measured (tests/dsp/overlapped_figures_test.cpp: a voice-like signal; on the
//   receive path another voice in the opposite sideband and two in the channels beside;
//   every carrier and sideband): the unwanted sideband 95 dB (transmit) and 88 dB
//   (receive) below the wanted band, everything outside +-3.1 kHz of the carrier 84 dB
//   (transmit) and 86 dB (receive) below it; a steady tone anywhere from 281.25 Hz to
//   3000 Hz comes out as one tone with everything else at least 75 dB below it. The
//   block translator, measured the same way: the unwanted sideband 24 dB (transmit) and
//   28 dB (receive) down, outside +-3.1 kHz 24 dB (transmit) and 21 dB (receive) down,
//   a tone's products 19 dB down (its lower sideband splits a tone between two bins).
//   Why this shape, measured the same way (transmit, 25.0 kHz): square-root Hann at
//   hop 1024 (50 %) keeps the unwanted sideband 69 dB and the outside 79 dB down but a
//   tone's products only 35 dB (its window spreads a tone too far for the band's
//   edges); square-root Hann at hop 512, 72, 81 and 43 dB; Hann both ways at hop 1024
//   is worse (a tone's products 15 dB down); Hann both ways at hop 512: 95, 84 and 76 dB.
//   Cost (bench/dsp/translators_bench.cpp): four transforms of 2048 per 512 frames
//   instead of per 2048, with the windows and the overlap-add about five times the
//   block translator's: 5 to 6 ms of one core per second of stereo audio against 1 ms.
//
// A live program drives it as the window program drives the block translator: doReset
// when a recording starts; doBuffer with each captured buffer, of any number of frames,
// on the capture thread; doSample once per 16-bit output slot, left first, on the
// playback thread, reading the rings a steady distance behind the capture (the output
// frame of ring entry e is complete once e <= ringWrite()). Frames are translated every
// kHop input frames.
//
// Threads (as the block translator):
//   doBuffer   capture thread only (one at a time); the hops and the four meter events
//              (in one HandOverBatch).
//   doSample   playback thread only (one at a time). Raises onSample.
//   doReset    any other thread. Zeroes the rings and restores the settings at once;
//              the capture side applies the rest (frames, ringWrite) at its next
//              doBuffer, the playback side its read indices at its next frame boundary.
//   accessors  any thread; each returns one whole value.
// Every value two threads share is a std::atomic with relaxed order; no path allocates,
// locks or waits. The object holds the reset state from construction.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/points.h"
#include "dsp/output_pump.h"
#include "dsp/overlap_channel.h"
#include "dsp/voice_tap.h"

namespace kavo {

class OverlappedTranslator {
  public:
    static constexpr OverlapShape kShape{OverlapWindow::Hann, 512};
    static constexpr std::int32_t kHop = kShape.hop;
    static constexpr std::int32_t kDelay = OverlapChannel::kFrameLength - kHop;
    static constexpr double kDelayMs = kDelay * 1000.0 / 96000.0;
    static constexpr std::int32_t kRingLength = OutputPump::kRingLength;

    OverlappedTranslator();
    OverlappedTranslator(const OverlappedTranslator&) = delete;
    OverlappedTranslator& operator=(const OverlappedTranslator&) = delete;

    void doReset(TData& value);
    void doBuffer(TData& value);
    void doSample(TData& value);

    // Read at the start of every doBuffer as integers, an unlinked one giving its
    // default: TxMode 7, RxMode 7, OutChannel 1, Duplex 0. The buffer comes with the
    // doBuffer value (Buffer is unlinked in the programs).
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

    std::int32_t hopFill() const noexcept { return hopFill_.load(kRelaxed); }
    std::int32_t ringWrite() const noexcept { return ringWrite_.load(kRelaxed); }
    std::int32_t txMode() const noexcept { return txMode_.load(kRelaxed); }
    std::int32_t rxMode() const noexcept { return rxMode_.load(kRelaxed); }
    std::int32_t duplex() const noexcept { return pump_.duplex(); }
    std::int32_t outChannel() const noexcept { return pump_.outChannel(); }
    std::int32_t rxRead() const noexcept { return pump_.rxRead(); }
    std::int32_t txRead() const noexcept { return pump_.txRead(); }
    std::int32_t phase() const noexcept { return pump_.phase(); }
    double txRing(std::int32_t index) const noexcept { return pump_.txRing(index); }
    double rxRing(std::int32_t index) const noexcept { return pump_.rxRing(index); }

    // One hop on the collected frames (capture thread); exposed for benchmarks.
    void hopStep() noexcept;

    // The receive voice tap (voice_tap.h): each hop's receive voice beside the left
    // input kDelay frames earlier, which it answers. Any thread; nullptr detaches.
    void setVoiceSink(VoiceSink* sink) noexcept { voiceTap_.attach(sink); }

  private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;

    void applyCaptureReset() noexcept;

    // Capture thread only.
    std::array<double, kHop> leftHop_{};
    std::array<double, kHop> rightHop_{};
    std::array<double, kHop> out_{};
    OverlapChannel transmit_{kShape};
    OverlapChannel receive_{kShape};

    OutputPump pump_;
    std::atomic<std::int32_t> hopFill_{0};    // capture thread; atomic for the accessors
    std::atomic<std::int32_t> ringWrite_{0};  // capture thread
    std::atomic<std::int32_t> txMode_{1};     // capture thread and doReset
    std::atomic<std::int32_t> rxMode_{0};     // capture thread and doReset
    std::atomic<std::uint32_t> captureResetRequests_{0};
    std::uint32_t captureResetsApplied_ = 0;  // capture thread
    VoiceTap<kDelay, kHop> voiceTap_;
};

}  // namespace kavo
