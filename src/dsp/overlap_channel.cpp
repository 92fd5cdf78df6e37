/*
 * Runs overlap-add translation: the constructor builds the window tables, and each step slides the
 * input history by one hop, makes a translated frame of it and adds that to a running sum whose
 * first hop is then final. History, sum and hop counter carry over between steps, so hops must
 * arrive in stream order.
 */
#include "dsp/overlap_channel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "dsp/bin_moves.h"

namespace kavo {

namespace {

constexpr std::size_t kN = OverlapChannel::kFrameLength;

double analysisAt(OverlapWindow window, std::size_t n) {
    // Dividing by kN rather than kN - 1 makes the window periodic, so squared copies shifted by
    // 512 add up to a constant: at n = 0, 512, 1024 and 1536 they are 0, 0.25, 1 and 0.25,
    // together 1.5.
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kN);
    return window == OverlapWindow::Hann ? hann : std::sqrt(hann);
}

}  // namespace

OverlapChannel::OverlapChannel(OverlapShape shape)
    : hop_(shape.hop),
      analysis_(kN),
      synthesis_(kN),
      through_(kN),
      history_(kN),
      sum_(kN),
      frame_(kN),
      moved_(kN) {
    if (hop_ != 512 && hop_ != 1024) throw std::invalid_argument("overlap hop must be 512 or 1024");
    const auto hop = static_cast<std::size_t>(hop_);
    std::vector<double> overlap(hop, 0.0);
    for (std::size_t n = 0; n < kN; ++n) {
        analysis_[n] = analysisAt(shape.window, n);
        // Frame positions a whole number of hops apart meet at the same output sample, hence the
        // sum by remainder.
        overlap[n % hop] += analysis_[n] * analysis_[n];
    }
    for (std::size_t n = 0; n < kN; ++n) {
        synthesis_[n] = analysis_[n] / overlap[n % hop];
        through_[n] = analysis_[n] * synthesis_[n];
    }
}

void OverlapChannel::reset() noexcept {
    std::fill_n(history_.data(), kN, 0.0);
    std::fill_n(sum_.data(), kN, 0.0);
    hopIndex_ = 0;
}

void OverlapChannel::step(const double* in, double* out, TranslatorPath path,
                          std::int32_t mode) noexcept {
    const auto hop = static_cast<std::size_t>(hop_);
    double* history = history_.data();
    std::copy(history + hop, history + kN, history);
    std::copy(in, in + hop, history + kN - hop);

    double* sum = sum_.data();
    if (path == TranslatorPath::Transmit && carrierOffset(mode) == 0) {
        // Nothing moved or cut: the transforms would give the frame back as it is.
        for (std::size_t n = 0; n < kN; ++n) sum[n] += history[n] * through_[n];
    } else {
        double* frame = frame_.data();
        double* moved = moved_.data();
        for (std::size_t n = 0; n < kN; ++n) frame[n] = history[n] * analysis_[n];
        fft_.forward(frame);
        // Start of this frame in quarter frames, modulo 4: with hop 1024, hopIndex_ 3 gives 6 & 3
        // = 2.
        const std::int32_t hopQuarters = (hopIndex_ * (hop_ / 512)) & 3;
        cleanMove(frame, moved, path, mode, hopQuarters);
        fft_.inverse(moved);
        for (std::size_t n = 0; n < kN; ++n) sum[n] += moved[n] * synthesis_[n];
    }
    // Counted on the unchanged path too, so that a later mode change finds the right turn.
    hopIndex_ = (hopIndex_ + 1) & 3;

    std::copy(sum, sum + hop, out);
    std::copy(sum + hop, sum + kN, sum);
    // The next frame is added with +=, so its new tail must start from zero.
    std::fill(sum + kN - hop, sum + kN, 0.0);
}

}  // namespace kavo
