#pragma once
// KELV::DSP::AllpassSection: one first-order allpass H(z) = (c + z^-k) /
// (1 + c z^-k) on four lanes at once (left path A, left path B, right path A,
// right path B), the building block of the limiter's 90-degree phase-splitting
// network. It keeps its last four stored values, so the delay unit k is 1..4.
// The stored values sit in a ring of four addressed by the frame number that
// the owner passes, so no values are shifted per frame. analyticMagnitudes()
// turns the network's two paths into the envelope's input.
//
// Rebuilt when the limiter is prepared; process() runs on the audio thread.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

namespace KELV::DSP {

class AllpassSection {
public:
    // Design coefficients for paths A and B (lanes 0/2 and 1/3).
    void setDesign(float pathA, float pathB) { design_ = _mm_setr_ps(pathA, pathB, pathA, pathB); }
    // Clears the history, warps the design by w: (c + w) / (1 + c w), and sets the delay unit.
    void rebuild(float warp, int delayUnit) {
        const __m128 w = _mm_set1_ps(warp);
        coefficient =
            _mm_div_ps(_mm_add_ps(design_, w), _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(design_, w)));
        for (auto& h : history)
            h = _mm_setzero_ps();
        delay = delayUnit < 1 ? 1 : (delayUnit > 4 ? 4 : delayUnit);
    }
    // Uses the design values unwarped (before the first prepare).
    void useDesign() { coefficient = design_; }

    // One frame; `frame` counts the frames since the history was cleared.
    __m128 process(__m128 v, std::uint32_t frame) {
        return process(v, (frame - static_cast<std::uint32_t>(delay)) & 3u, frame & 3u);
    }
    // One frame with the history slots given: `read` holds the value stored k
    // frames ago, `write` takes this frame's. For an owner running sections
    // of one delay unit, which works the slots out once per frame.
    __m128 process(__m128 v, std::uint32_t read, std::uint32_t write) {
        const __m128 h = history[read];
        const __m128 t = _mm_mul_ps(coefficient, _mm_sub_ps(v, h));
        history[write] = _mm_add_ps(v, t);
        return _mm_add_ps(h, t);
    }

    // process() for a delay unit of one frame, with the value stored the
    // frame before kept by the owner in `previous` (which takes this frame's).
    __m128 processAfter(__m128 v, __m128& previous, std::uint32_t write) {
        const __m128 h = previous;
        const __m128 t = _mm_mul_ps(coefficient, _mm_sub_ps(v, h));
        previous = _mm_add_ps(v, t);
        history[write] = previous;
        return _mm_add_ps(h, t);
    }

    __m128 history[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    __m128 coefficient = _mm_setzero_ps();
    std::int32_t delay = 1;

private:
    __m128 design_ = _mm_setzero_ps();
};

// |a + jb| of both channels in lanes 0 and 1, in double precision: a is
// path A of the channel (lanes 0 and 2 of pathA), b its path B (lanes 1 and 3
// of pathB).
inline __m128 analyticMagnitudes(__m128 pathA, __m128 pathB) {
    const __m128d a = _mm_cvtps_pd(_mm_shuffle_ps(pathA, pathA, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128d b = _mm_cvtps_pd(_mm_shuffle_ps(pathB, pathB, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b))));
}

}  // namespace KELV::DSP
