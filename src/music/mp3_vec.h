// Four floats at a time for the decoder's transforms: SSE where the compiler targets it, else plain
// loops of four. Both do the same operations in the same order, so they give the same bits; the
// decoder uses mp3v, the one the target has.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(LORVANE_MP3_PLAIN)
#include <emmintrin.h>
#define MP3_VEC_SSE 1
#endif

namespace mp3v_plain {

struct F4 {
  float v[4];
};
inline F4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* p, F4 a) {
  for (int i = 0; i < 4; ++i) p[i] = a.v[i];
}
inline F4 splat(float x) { return {{x, x, x, x}}; }
inline F4 operator+(F4 a, F4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline F4 operator-(F4 a, F4 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
inline F4 operator*(F4 a, F4 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
// The four lanes in reverse order.
inline F4 reversed(F4 a) { return {{a.v[3], a.v[2], a.v[1], a.v[0]}}; }
// Rows to columns: lane j of a_i becomes lane i of a_j.
inline void transpose(F4& a0, F4& a1, F4& a2, F4& a3) {
  F4* a[4] = {&a0, &a1, &a2, &a3};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      float x = a[i]->v[j];
      a[i]->v[j] = a[j]->v[i];
      a[j]->v[i] = x;
    }
}
// Four samples: above 32767 gives 32767, below -32768 gives -32768, else truncated toward zero.
inline void store_samples(int16_t* out, F4 a) {
  for (int i = 0; i < 4; ++i) {
    float x = a.v[i];
    out[i] = x > 32767.0f    ? int16_t(32767)
             : x < -32768.0f ? int16_t(-32768)
                             : static_cast<int16_t>(static_cast<int32_t>(x));
  }
}

// Eight samples of each of two channels, interleaved.
inline void interleave8(int16_t* out, const int16_t* left, const int16_t* right) {
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

}  // namespace mp3v_plain

#ifdef MP3_VEC_SSE
namespace mp3v_sse {

struct F4 {
  __m128 v;
};
inline F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
inline void store(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
inline F4 splat(float x) { return {_mm_set1_ps(x)}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 reversed(F4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))}; }
inline void transpose(F4& a0, F4& a1, F4& a2, F4& a3) { _MM_TRANSPOSE4_PS(a0.v, a1.v, a2.v, a3.v); }
// Clamped first, so the conversion truncates and the pack never saturates.
inline void store_samples(int16_t* out, F4 a) {
  __m128 c = _mm_max_ps(_mm_min_ps(a.v, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
  __m128i i = _mm_cvttps_epi32(c);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(i, i));
}

inline void interleave8(int16_t* out, const int16_t* left, const int16_t* right) {
  __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
  __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(l, r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi16(l, r));
}

}  // namespace mp3v_sse
namespace mp3v = mp3v_sse;
#else
namespace mp3v = mp3v_plain;
#endif
