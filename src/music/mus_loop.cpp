// The resampling loops: per frame one value from the sample and its history, scaled by both gains.
#include "mus_loop.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

enum Interp { kNearest = 0, kLinear = 4, kQuadratic = 8, kStepping = 12 };

// The value at fraction f in 16.16 (nearest and stepping: the sample itself, at the gains' own scale).
template <int I>
int64_t value(int32_t s, int32_t p, int32_t q, uint32_t f) {
  if constexpr (I == kLinear) {
    return int64_t{p} * 65536 - int64_t{p - s} * f;
  } else if constexpr (I == kQuadratic) {
    // Through q, p and s at -1, 0 and +1: p + f (s - q) / 2 + f^2 (s - 2p + q) / 2.
    const int64_t ff = f;
    return int64_t{p} * 65536 + ((int64_t{s - q} * ff) >> 1) + ((int64_t{q - 2 * p + s} * ff * ff) >> 17);
  } else {
    return s;
  }
}

template <int I>
int32_t contribution(int32_t gain, int64_t w) {
  if constexpr (I == kLinear || I == kQuadratic) return mus_sat32((int64_t{gain} * w) >> 16);
  else return mus_sat32(int64_t{gain} * w);
}

// A sum past 32 bits clamps to the side it went over; the overflow test is a flag, not two compares.
inline int32_t add_sat(int32_t a, int32_t b) {
  int32_t sum;
  if (__builtin_expect(__builtin_add_overflow(a, b, &sum), 0)) return b > 0 ? INT32_MAX : INT32_MIN;
  return sum;
}

template <bool Add>
void put(int32_t* out, int32_t l, int32_t r) {
  if constexpr (Add) {
    out[0] = add_sat(out[0], l);
    out[1] = add_sat(out[1], r);
  } else {
    out[0] = l;
    out[1] = r;
  }
}

void history_reset(MUS_MIX_ARGS* a, int32_t s) {
  MUS_VOICE_MIX* h = a->history;
  if (h->loop_index == a->index) return;
  h->p = h->q = s;
  h->loop_index = a->index;
}

// What a loop leaves for the next block: its last sample and outputs in the history, and where it
// stopped in the sample. The sample history (p, q) is the caller's, as not every loop keeps one.
inline void loop_end(MUS_MIX_ARGS* a, const int8_t* pos, uint32_t f, int32_t s, int32_t l, int32_t r) {
  MUS_VOICE_MIX* h = a->history;
  h->s = s;
  h->last_left = l;
  h->last_right = r;
  a->position = pos;
  a->fraction = static_cast<uint16_t>(f);
}

template <int I, bool Add>
void block(MUS_MIX_ARGS* a) {
  if (!a->frames) return;
  MUS_VOICE_MIX* h = a->history;
  const int8_t* pos = a->position;
  uint32_t f = a->fraction;
  const uint32_t step_int = a->step >> 16, step_frac = a->step & 0xFFFF;
  int32_t s = pos[0];
  if constexpr (I != kStepping) history_reset(a, s);
  else h->loop_index = a->index;
  int32_t p = h->p, q = h->q, l = 0, r = 0;
  int32_t* out = a->out;
  for (uint32_t i = 0; i < a->frames; ++i, out += 2) {
    s = pos[0];
    const int64_t w = value<I>(s, p, q, f);
    l = contribution<I>(a->gain_left, w);
    r = contribution<I>(a->gain_right, w);
    put<Add>(out, l, r);
    f += step_frac;
    const uint32_t moved = step_int + (f >> 16);
    f &= 0xFFFF;
    if (moved) {
      if constexpr (I == kQuadratic) q = moved > 1 ? pos[moved - 2] : p;
      if constexpr (I == kLinear || I == kQuadratic) p = pos[moved - 1];
      pos += moved;
    }
  }
  h->p = p;
  h->q = q;
  loop_end(a, pos, f, s, l, r);
}

// Gains below 2^23 keep every contribution of a signed 8-bit sample within 32 bits, so the fast loops
// below need no clamp of the contribution; they give exactly what the general loop gives.
bool small_gains(const MUS_MIX_ARGS* a) {
  const int32_t limit = 1 << 23;
  return a->gain_left > -limit && a->gain_left < limit && a->gain_right > -limit && a->gain_right < limit;
}

// Linear interpolation below one sample per frame, without a branch on the fraction's carry.
template <bool Add>
void linear_below_one(MUS_MIX_ARGS* a) {
  MUS_VOICE_MIX* h = a->history;
  const int8_t* pos = a->position;
  uint32_t f = a->fraction;
  const uint32_t sf = a->step & 0xFFFF;
  int32_t s = pos[0];
  history_reset(a, s);
  int32_t p = h->p, l = 0, r = 0;
  const int64_t gl = a->gain_left, gr = a->gain_right;
  int32_t* out = a->out;
  const uint32_t frames = a->frames;  // out could alias it: keep it out of memory
  for (uint32_t i = 0; i < frames; ++i, out += 2) {
    s = pos[0];
    const int32_t w = p * 65536 - (p - s) * static_cast<int32_t>(f);  // within 2^25
    l = static_cast<int32_t>((gl * w) >> 16);
    r = static_cast<int32_t>((gr * w) >> 16);
    put<Add>(out, l, r);
    f += sf;
    const uint32_t carry = f >> 16;
    f &= 0xFFFF;
    p = carry ? s : p;
    pos += carry;
  }
  h->p = p;
  loop_end(a, pos, f, s, l, r);
}

#if defined(__x86_64__) && defined(__GNUC__)
// A vector loop leaves its last frames to the scalar loop, which goes on from where it stopped.
inline void hand_over(MUS_MIX_ARGS* a, const int8_t* pos, uint32_t f, int32_t* out, uint32_t frames) {
  a->position = pos;
  a->fraction = static_cast<uint16_t>(f);
  a->out = out;
  a->frames = frames;
}

// Four stereo frames stored or added with the scalar loops' clamp.
template <bool Add>
__attribute__((target("avx2"))) inline void put4(int32_t* out, __m256i frames) {
  auto* o = reinterpret_cast<__m256i*>(out);
  if constexpr (Add) {
    const __m256i was = _mm256_loadu_si256(o), sum = _mm256_add_epi32(was, frames);
    // Signed overflow where the sum's sign differs from both inputs': clamp to the side of the addend.
    const __m256i over = _mm256_and_si256(_mm256_xor_si256(was, sum), _mm256_xor_si256(frames, sum));
    const __m256i clamp = _mm256_xor_si256(_mm256_srai_epi32(frames, 31), _mm256_set1_epi32(0x7FFFFFFF));
    _mm256_storeu_si256(o, _mm256_blendv_epi8(sum, clamp, _mm256_srai_epi32(over, 31)));
  } else {
    _mm256_storeu_si256(o, frames);
  }
}

// The same loop four frames at a time with AVX2, where the processor has it. Frame i of the block
// reads at fraction F = f + i x step: its sample s is source[F >> 16] and the one before, p, is
// source[(F >> 16) - 1], or the history's p while the position has not moved. Both come from a copy of
// the source (with p in front) widened to 32 bits; the products with the gains are 64-bit, and the
// bits 16-47 of each are the frame's contribution, as in the scalar loop. Below one sample per frame
// the source index moves by at most one a frame.
template <bool Add>
__attribute__((target("avx2"))) void linear_below_one_avx2(MUS_MIX_ARGS* a) {
  MUS_VOICE_MIX* h = a->history;
  const int8_t* pos = a->position;
  history_reset(a, pos[0]);
  const uint32_t sf = a->step & 0xFFFF;
  uint32_t f = a->fraction, frames = a->frames;
  int32_t p = h->p, s = pos[0];
  int32_t* out = a->out;
  const __m256i gl = _mm256_set1_epi64x(a->gain_left), gr = _mm256_set1_epi64x(a->gain_right);
  const __m128i steps = _mm_setr_epi32(0, static_cast<int32_t>(sf), static_cast<int32_t>(2 * sf),
                                       static_cast<int32_t>(3 * sf));
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m128i one = _mm_set1_epi32(1);
  alignas(32) int32_t source[256 + 8];
  while (frames > 4) {  // the last one to four frames go through the scalar loop, which leaves the last output
    const uint32_t n = frames <= 256 ? (frames - 1) & ~3u : 256;
    const uint32_t last = (f + (n - 1) * sf) >> 16;
    source[0] = p;
    uint32_t j = 0;
    for (; j + 8 <= last + 1; j += 8)  // whole groups of eight within the sources read
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(source + j + 1),
                          _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pos + j))));
    for (; j <= last; ++j) source[j + 1] = pos[j];
    for (uint32_t j = last + 2; j < last + 9; ++j) source[j] = 0;  // read by the last window, never used
    for (uint32_t i = 0; i < n; i += 4, out += 8) {
      // Four frames span at most five sources from the first frame's: one load and two permutes.
      const uint32_t first = f + i * sf, base = first >> 16;
      const __m128i at = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(first)), steps);
      const __m128i index = _mm_sub_epi32(_mm_srli_epi32(at, 16), _mm_set1_epi32(static_cast<int32_t>(base)));
      const __m128i fraction = _mm_and_si128(at, low16);
      const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + base));
      const __m128i before = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(window, _mm256_castsi128_si256(index)));
      const __m128i here = _mm256_castsi256_si128(
          _mm256_permutevar8x32_epi32(window, _mm256_castsi128_si256(_mm_add_epi32(index, one))));
      // w = p x 65536 - (p - s) x fraction, within 2^25
      const __m128i w = _mm_sub_epi32(_mm_slli_epi32(before, 16),
                                      _mm_mullo_epi32(_mm_sub_epi32(before, here), fraction));
      const __m256i wide = _mm256_cvtepi32_epi64(w);
      const __m256i left = _mm256_srli_epi64(_mm256_mul_epi32(wide, gl), 16);
      const __m256i right = _mm256_srli_epi64(_mm256_mul_epi32(wide, gr), 16);
      const __m256i both = _mm256_or_si256(_mm256_and_si256(left, low32), _mm256_slli_epi64(right, 32));
      put4<Add>(out, both);
    }
    const uint32_t end = f + n * sf, moved = end >> 16;
    s = source[last + 1];
    if (moved) p = source[moved];  // the sample before the new position
    pos += moved;
    f = end & 0xFFFF;
    frames -= n;
  }
  h->p = p;
  h->s = s;
  hand_over(a, pos, f, out, frames);
  linear_below_one<Add>(a);
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// Stepping: no history and a contribution that fits in 32 bits.
template <bool Add>
void stepping_small(MUS_MIX_ARGS* a) {
  a->history->loop_index = a->index;
  const int8_t* pos = a->position;
  uint32_t f = a->fraction;
  const uint32_t step_int = a->step >> 16, step_frac = a->step & 0xFFFF;
  const int32_t gl = a->gain_left, gr = a->gain_right;
  int32_t s = pos[0], l = 0, r = 0;
  int32_t* out = a->out;
  const uint32_t frames = a->frames;  // out could alias it: keep it out of memory
  for (uint32_t i = 0; i < frames; ++i, out += 2) {
    s = pos[0];
    l = s * gl;
    r = s * gr;
    put<Add>(out, l, r);
    f += step_frac;
    pos += step_int + (f >> 16);
    f &= 0xFFFF;
  }
  loop_end(a, pos, f, s, l, r);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The stepping loop four frames at a time: the positions advance as in the scalar loop, the products
// and the sums into the accumulator go by vector.
template <bool Add>
__attribute__((target("avx2"))) void stepping_small_avx2(MUS_MIX_ARGS* a) {
  const int8_t* pos = a->position;
  uint32_t f = a->fraction, frames = a->frames;
  const uint32_t step_int = a->step >> 16, step_frac = a->step & 0xFFFF;
  const __m128i gl = _mm_set1_epi32(a->gain_left), gr = _mm_set1_epi32(a->gain_right);
  int32_t* out = a->out;
  for (; frames > 4; frames -= 4, out += 8) {  // the last one to four go through the scalar loop
    int32_t s[4];
    for (int32_t& x : s) {
      x = pos[0];
      f += step_frac;
      pos += step_int + (f >> 16);
      f &= 0xFFFF;
    }
    // From registers: four small stores read back as one vector would stall the store forwarding.
    const __m128i v = _mm_setr_epi32(s[0], s[1], s[2], s[3]);
    const __m128i l = _mm_mullo_epi32(v, gl), r = _mm_mullo_epi32(v, gr);
    put4<Add>(out, _mm256_set_m128i(_mm_unpackhi_epi32(l, r), _mm_unpacklo_epi32(l, r)));
  }
  hand_over(a, pos, f, out, frames);
  stepping_small<Add>(a);
}
#endif

template <int I, bool Add>
void block_fast(MUS_MIX_ARGS* a) {
  if (a->frames && small_gains(a)) {
    if constexpr (I == kLinear) {
      if (!(a->step >> 16)) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (has_avx2()) return linear_below_one_avx2<Add>(a);
#endif
        return linear_below_one<Add>(a);
      }
    } else if constexpr (I == kStepping) {
#if defined(__x86_64__) && defined(__GNUC__)
      if (has_avx2()) return stepping_small_avx2<Add>(a);
#endif
      return stepping_small<Add>(a);
    }
  }
  block<I, Add>(a);
}

template <int I, bool Add>
void frame(MUS_MIX_ARGS* a) {
  MUS_VOICE_MIX* h = a->history;
  const int32_t s = a->position[0];
  history_reset(a, s);
  h->s = s;
  constexpr int J = I == kStepping ? kNearest : I;
  const int64_t w = value<J>(s, h->p, h->q, a->fraction);
  h->last_left = contribution<J>(a->gain_left, w);
  h->last_right = contribution<J>(a->gain_right, w);
  put<Add>(a->out, h->last_left, h->last_right);
}

void stub_loop(MUS_MIX_ARGS*) {}
void hist_none(MUS_VOICE_MIX*) {}
void hist_linear(MUS_VOICE_MIX* h) { h->p = h->s; }
void hist_quadratic(MUS_VOICE_MIX* h) {
  h->q = h->p;
  h->p = h->s;
}

}  // namespace

#define MUS_FORMATS(...) __VA_ARGS__, stub_loop, stub_loop, stub_loop
const MUS_MIX_LOOP mus_mixloop_add[16] = {MUS_FORMATS(block<kNearest, true>), MUS_FORMATS(block_fast<kLinear, true>),
                                          MUS_FORMATS(block<kQuadratic, true>),
                                          MUS_FORMATS(block_fast<kStepping, true>)};
const MUS_MIX_LOOP mus_mixloop_set[16] = {MUS_FORMATS(block<kNearest, false>), MUS_FORMATS(block_fast<kLinear, false>),
                                          MUS_FORMATS(block<kQuadratic, false>),
                                          MUS_FORMATS(block_fast<kStepping, false>)};
const MUS_MIX_FRAME mus_mixframe_add[16] = {MUS_FORMATS(frame<kNearest, true>), MUS_FORMATS(frame<kLinear, true>),
                                            MUS_FORMATS(frame<kQuadratic, true>),
                                            MUS_FORMATS(frame<kStepping, true>)};
const MUS_MIX_FRAME mus_mixframe_set[16] = {MUS_FORMATS(frame<kNearest, false>), MUS_FORMATS(frame<kLinear, false>),
                                            MUS_FORMATS(frame<kQuadratic, false>),
                                            MUS_FORMATS(frame<kStepping, false>)};
#undef MUS_FORMATS
const MUS_MIX_HIST mus_mixhist[16] = {hist_none,   hist_none, hist_none, hist_none, hist_linear, hist_none,
                                      hist_none,   hist_none, hist_quadratic, hist_none, hist_none, hist_none,
                                      hist_none,   hist_none, hist_none, hist_none};
