#pragma once
// One channel of the overlapped block translator: a stream of samples in, the same
// stream translated out, hop by hop.
//
// Every hop of H new samples completes a frame of the last 2048 input samples. The frame
// is weighted by the analysis window, transformed (RealFft), its voice band moved,
// weighted and turned (cleanMove), transformed back and weighted by the synthesis window,
// and added to the frames before it. The first H samples of that sum are then final:
// each output sample is the sum of 2048 / H overlapping frames, and answers the input
// sample delay() = 2048 - H samples earlier.
//
// The synthesis window is the analysis window divided by the sum of the squared analysis
// windows of all frames that overlap at that sample, so that a frame passed unchanged
// gives back the input exactly (perfect reconstruction; the transmit path with a mode
// outside 0 .. 9 does so without transforming at all).
//
// Shapes (window, hop):
//   Hann, 512 (75 %)      the translator's own: Hann analysis and Hann / 1.5 synthesis.
//   SqrtHann, 1024 (50 %) square-root Hann both ways.
//   SqrtHann, 512; Hann, 1024   also accepted, for comparisons.
//
// Life cycle: construct (allocates every table and buffer), step once per hop, reset
// to silence. One thread at a time; step allocates nothing, takes no lock and does not
// wait.

#include <cstdint>

#include "dsp/aligned_doubles.h"
#include "dsp/clean_moves.h"
#include "dsp/real_fft.h"

namespace kavo {

enum class OverlapWindow { Hann, SqrtHann };

struct OverlapShape {
    OverlapWindow window = OverlapWindow::Hann;
    std::int32_t hop = 512;  // 512 or 1024
};

class OverlapChannel {
  public:
    static constexpr std::int32_t kFrameLength = 2048;

    // Refuses a hop other than 512 or 1024 with std::invalid_argument.
    explicit OverlapChannel(OverlapShape shape = {});

    std::int32_t hop() const noexcept { return hop_; }
    std::int32_t delay() const noexcept { return kFrameLength - hop_; }
    // The windows, for comparisons with a direct computation.
    double analysisWindow(std::int32_t n) const noexcept { return analysis_[n]; }
    double synthesisWindow(std::int32_t n) const noexcept { return synthesis_[n]; }

    // Silence before the next hop; the next step is hop 0 again.
    void reset() noexcept;

    // Takes hop() input samples from `in` and writes hop() output samples to `out`.
    void step(const double* in, double* out, TranslatorPath path, std::int32_t mode) noexcept;

  private:
    std::int32_t hop_;
    std::int32_t hopIndex_ = 0;  // hops since the reset, modulo 4
    AlignedDoubles analysis_;
    AlignedDoubles synthesis_;
    AlignedDoubles through_;  // analysis times synthesis: a frame passed unchanged
    AlignedDoubles history_;  // the last kFrameLength input samples
    AlignedDoubles sum_;      // overlap-add, from the oldest unfinished output sample
    AlignedDoubles frame_;
    AlignedDoubles moved_;
    RealFftPlan fft_{kFrameLength};
};

}  // namespace kavo
