#include "dsp/clean_moves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/bin_moves.h"

namespace kavo {

namespace {

constexpr std::int32_t kEdgeWidth = 4;
constexpr std::int32_t kLowEdge = 6;    // bin of half amplitude
constexpr std::int32_t kHighEdge = 64;  // bin of half amplitude

// Rising raised-cosine edge at distance d (bins) from its centre.
double edge(double d) noexcept {
    if (d <= -kEdgeWidth / 2.0) return 0.0;
    if (d >= kEdgeWidth / 2.0) return 1.0;
    return 0.5 + 0.5 * std::sin(std::numbers::pi * d / kEdgeWidth);
}

// Built before main, so that no audio thread ever meets a first-use guard.
const std::array<double, kCleanLastBin + 1> kWeights = [] {
    std::array<double, kCleanLastBin + 1> w{};
    for (std::int32_t k = kCleanFirstBin; k <= kCleanLastBin; ++k)
        w[static_cast<std::size_t>(k)] = edge(k - kLowEdge) * edge(kHighEdge - k);
    return w;
}();

// One complex value times (-i)^quarters.
void store(double* to, std::int32_t bin, double re, double im, std::int32_t quarters) noexcept {
    double* v = to + 2 * bin;
    switch (quarters & 3) {
        case 0:
            v[0] = re, v[1] = im;
            break;
        case 1:
            v[0] = im, v[1] = -re;
            break;
        case 2:
            v[0] = -re, v[1] = -im;
            break;
        default:
            v[0] = -im, v[1] = re;
            break;
    }
}

}  // namespace

void cleanMove(const double* from, double* to, TranslatorPath path, std::int32_t mode,
               std::int32_t hopQuarters) noexcept {
    const std::int32_t m = carrierOffset(mode) / 2;
    if (m == 0 && path == TranslatorPath::Transmit) {
        std::copy(from, from + kMoveLength, to);
        return;
    }
    std::fill(to, to + kMoveLength, 0.0);
    const bool lower = m != 0 && mode % 2 == 1;
    // The move's D (destination - source, or destination + source for the mirror) turns
    // the moved values by D * hopQuarters quarter turns; only D mod 4 matters.
    const std::int32_t d = lower ? m : path == TranslatorPath::Transmit ? m : -m;
    const std::int32_t quarters = ((d % 4 + 4) % 4) * hopQuarters;
    for (std::int32_t band = kCleanFirstBin; band <= kCleanLastBin; ++band) {
        const double weight = kWeights[static_cast<std::size_t>(band)];
        // The voice-band bin is the source when transmitting, the destination when
        // receiving.
        std::int32_t source, destination;
        if (path == TranslatorPath::Transmit) {
            source = band;
            destination = lower ? m - band : band + m;
        } else {
            destination = band;
            source = lower ? m - band : band + m;
        }
        const double re = weight * from[2 * source];
        const double im = weight * from[2 * source + 1];
        store(to, destination, re, lower ? -im : im, quarters);
    }
}

}  // namespace kavo
