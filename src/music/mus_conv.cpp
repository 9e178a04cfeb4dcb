/*
 * Turns the 32-bit stereo accumulator into one of 32 output formats, with the format fixed at
 * compile time so the sample loops carry no format tests. The five index bits reach each template
 * as I: the frame loops pick or mix the two sides, side or mono scales and clamps them, and put
 * writes the bytes. Two tables, one interleaved and one split, hold the instances in index order,
 * so a caller needs one lookup per chunk.
 */
#include "mus_conv.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

int32_t clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)); }

// One output sample of the format from a value at its own width (8 or 16 bits, signed).
template <int I>
uint8_t* put(uint8_t* out, int32_t v) {
  // Index 7, for example, is wide, stereo and signed. The swapped bit matters to wide samples
  // alone, as 8-bit output writes a single byte.
  constexpr bool wide = I & 1, is_signed = I & 4, swapped = I & 8;
  if constexpr (wide) {
    // Unsigned output moves the midpoint: -32768 becomes 0 and 0 becomes 32768. The 8-bit branch
    // does the same with 128.
    const uint32_t u = static_cast<uint32_t>(v + (is_signed ? 0 : 32768)) & 0xFFFF;
    out[swapped ? 1 : 0] = static_cast<uint8_t>(u);
    out[swapped ? 0 : 1] = static_cast<uint8_t>(u >> 8);
    return out + 2;
  } else {
    out[0] = static_cast<uint8_t>(v + (is_signed ? 0 : 128));
    return out + 1;
  }
}

template <int I>
int32_t mono(const int32_t* a) {
  // The shift by 9 halves the sum and drops the 8 extra bits in one step; adding in 64 bits keeps
  // two loud sides from overflowing.
  const int32_t m = clamp((int64_t{a[0]} + a[1]) >> 9, -32768, 32767);
  return (I & 1) ? m : (m >> 8);
}

template <int I>
int32_t side(int32_t v) {
  // Clamping comes before narrowing: 8388608 would give 32768, one too many for 16 bits, but is
  // held to 8388607 and gives 32767.
  if constexpr (I & 1) return clamp(v, -8388608, 8388607) >> 8;
  else return clamp(v >> 16, -128, 127);
}

// Signed 16-bit stereo in the machine's own little-endian order, the sound module's format: clamping to
// 24 bits and dropping 8 is the same as dropping 8 and clamping to 16, which SSE2 does four samples at a
// time with a saturating pack.
void conv_s16_stereo(const int32_t* a, uint8_t* out, uint32_t frames) {
  uint32_t i = 0;
  const uint32_t samples = 2 * frames;
#ifdef __SSE2__
  // Each pass turns eight samples into 16 bytes; the loop below finishes the last samples when
  // fewer than eight remain.
  for (; i + 8 <= samples; i += 8) {
    const __m128i x = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), 8);
    const __m128i y = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 4)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(x, y));
  }
#endif
  for (; i < samples; ++i) {
    const int32_t v = a[i] >> 8;
    const int16_t c = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    std::memcpy(out + 2 * i, &c, 2);
  }
}

template <int I>
void conv(const int32_t* a, void* buffer, uint32_t frames) {
  auto* out = static_cast<uint8_t*>(buffer);
  if constexpr (I == 7 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    conv_s16_stereo(a, out, frames);
    return;
  }
  // Swapping sides needs two sides, so mono formats ignore bit 16 of the index.
  constexpr bool stereo = I & 2, lr = (I & 16) && stereo;
  for (uint32_t i = 0; i < frames; ++i, a += 2) {
    if constexpr (stereo) {
      out = put<I>(out, side<I>(a[lr ? 1 : 0]));
      out = put<I>(out, side<I>(a[lr ? 0 : 1]));
    } else {
      out = put<I>(out, mono<I>(a));
    }
  }
}

template <int I>
void conv_split(const int32_t* a, void* left, void* right, uint32_t frames) {
  auto* l = static_cast<uint8_t*>(left);
  auto* r = static_cast<uint8_t*>(right);
  constexpr bool stereo = I & 2, lr = (I & 16) && stereo;
  for (uint32_t i = 0; i < frames; ++i, a += 2) {
    if constexpr (stereo) {
      l = put<I>(l, side<I>(a[lr ? 1 : 0]));
      r = put<I>(r, side<I>(a[lr ? 0 : 1]));
    } else {
      // Mono output in split form still fills both buffers, with the same value.
      const int32_t m = mono<I>(a);
      l = put<I>(l, m);
      r = put<I>(r, m);
    }
  }
}

template <int... I>
struct Tables {
  // The pack expands in order, so entry n is the instance for index n; the list in All must stay 0
  // to 31 without gaps.
  static constexpr MUS_CONV interleaved[32] = {conv<I>...};
  static constexpr MUS_CONV_SPLIT split[32] = {conv_split<I>...};
};
using All = Tables<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                   27, 28, 29, 30, 31>;

}  // namespace

const MUS_CONV mus_conv[32] = {
#define E(i) All::interleaved[i]
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13), E(14), E(15),
    E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27), E(28), E(29), E(30), E(31)};
#undef E
const MUS_CONV_SPLIT mus_conv_split[32] = {
#define E(i) All::split[i]
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13), E(14), E(15),
    E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27), E(28), E(29), E(30), E(31)};
#undef E
