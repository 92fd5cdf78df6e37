/*
 * Separates interleaved stereo samples into two arrays of doubles while tracking both peaks. With
 * SSE2 a vector loop takes groups of four frames and the plain loop finishes the last zero to
 * three; otherwise the plain loop does them all. Both work on the same index and running peaks.
 */
#include "dsp/frame_split.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavo {

namespace {

std::int16_t magnitude(std::int16_t s) noexcept {
    // Negating -32768 gives 32768, which does not fit 16 bits.
    return s == -32768 ? std::int16_t{32767} : static_cast<std::int16_t>(s < 0 ? -s : s);
}

}  // namespace

void splitFrames(const std::int16_t* frames, std::size_t count, double* left, double* right,
                 std::int16_t& leftPeak, std::int16_t& rightPeak) noexcept {
    std::size_t i = 0;
    std::int16_t lp = leftPeak, rp = rightPeak;
#if defined(__SSE2__)
    // Four frames at a time. The peaks run in alternate lanes (left, right, ...); the
    // magnitude saturates, so that -32768 gives 32767.
    const __m128i zero = _mm_setzero_si128();
    // The arguments run from the highest lane down, so lane 0 holds left and lane 1 right.
    __m128i peaks = _mm_set_epi16(rp, lp, rp, lp, rp, lp, rp, lp);
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * i));
        peaks = _mm_max_epi16(peaks, _mm_max_epi16(v, _mm_subs_epi16(zero, v)));
        // L0 R0 L1 R1 L2 R2 L3 R3 -> L0 L1 L2 L3 R0 R1 R2 R3
        __m128i s = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
        s = _mm_shufflehi_epi16(s, _MM_SHUFFLE(3, 1, 2, 0));
        s = _mm_shuffle_epi32(s, _MM_SHUFFLE(3, 1, 2, 0));
        // Pairing a sample with itself and shifting right by 16 sign-extends it: 0xFFFE becomes
        // 0xFFFEFFFE, then -2.
        const __m128i l = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
        const __m128i r = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
        _mm_storeu_pd(left + i, _mm_cvtepi32_pd(l));
        // The conversion reads only the two low integers, so the upper pair is swapped down first.
        _mm_storeu_pd(left + i + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2))));
        _mm_storeu_pd(right + i, _mm_cvtepi32_pd(r));
        _mm_storeu_pd(right + i + 2,
                      _mm_cvtepi32_pd(_mm_shuffle_epi32(r, _MM_SHUFFLE(1, 0, 3, 2))));
    }
    // Both folds move whole left-right pairs, so the channels do not mix and lanes 0 and 1 end
    // with their maxima.
    peaks = _mm_max_epi16(peaks, _mm_shuffle_epi32(peaks, _MM_SHUFFLE(1, 0, 3, 2)));
    peaks = _mm_max_epi16(peaks, _mm_shuffle_epi32(peaks, _MM_SHUFFLE(2, 3, 0, 1)));
    lp = static_cast<std::int16_t>(_mm_extract_epi16(peaks, 0));
    rp = static_cast<std::int16_t>(_mm_extract_epi16(peaks, 1));
#endif
    for (; i < count; ++i) {
        const std::int16_t l = frames[2 * i];
        const std::int16_t r = frames[2 * i + 1];
        lp = std::max(lp, magnitude(l));
        rp = std::max(rp, magnitude(r));
        left[i] = l;
        right[i] = r;
    }
    leftPeak = lp;
    rightPeak = rp;
}

}  // namespace kavo
