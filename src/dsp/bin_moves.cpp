#include "dsp/bin_moves.h"

#include <algorithm>

namespace kavo {

namespace {

constexpr std::int32_t kBandOffset[5] = {1066, 1216, 1334, 1398, 854};

bool isUpper(std::int32_t mode) noexcept {
    return mode % 2 == 0;
}

void zero(double* work, std::int32_t first, std::int32_t last) noexcept {
    if (first <= last) std::fill(work + first, work + last + 1, 0.0);
}

}  // namespace

std::int32_t carrierOffset(std::int32_t mode) noexcept {
    return mode >= 0 && mode <= 9 ? kBandOffset[mode / 2] : 0;
}

void transmitMove(double* work, std::int32_t mode) noexcept {
    const std::int32_t k = carrierOffset(mode);
    if (k == 0) return;
    // Source 12 .. 129 and destination never overlap, so the order of copies is free.
    std::int32_t first, last;
    if (isUpper(mode)) {
        for (std::int32_t i = kVoiceFirst; i <= kVoiceLast; ++i) work[i + k] = work[i];
        first = kVoiceFirst + k;
        last = kVoiceLast + k;
    } else {
        for (std::int32_t i = kVoiceFirst; i <= kVoiceLast; ++i) work[k - i] = work[i];
        first = k - kVoiceLast;
        last = k - kVoiceFirst;
    }
    // Everything else above the 0 Hz / Nyquist pair goes, so no left-input content
    // outside the voice band rides along with the transmit signal.
    zero(work, 2, first - 1);
    zero(work, last + 1, kMoveLength - 1);
}

void receiveMove(double* work, std::int32_t mode) noexcept {
    const std::int32_t k = carrierOffset(mode);
    if (k != 0) {
        if (isUpper(mode)) {
            for (std::int32_t i = kVoiceFirst; i <= kVoiceLast; ++i) work[i] = work[i + k];
        } else {
            for (std::int32_t i = kVoiceFirst; i <= kVoiceLast; ++i) work[i] = work[k - i];
        }
    }
    zero(work, 2, kVoiceFirst - 1);
    zero(work, kVoiceLast + 1, kMoveLength - 1);
}

}  // namespace kavo
