// The resampling loops: per frame one value from the sample and its history, scaled by both gains.
#include "mus_loop.h"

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
  h->s = s;
  h->p = p;
  h->q = q;
  h->last_left = l;
  h->last_right = r;
  a->position = pos;
  a->fraction = static_cast<uint16_t>(f);
}

// Gains below 2^23 keep every contribution of a signed 8-bit sample within 32 bits, so the fast loops
// below need no clamp of the contribution; they give exactly what the general loop gives.
bool small_gains(const MUS_MIX_ARGS* a) {
  const int32_t limit = 1 << 23;
  return a->gain_left > -limit && a->gain_left < limit && a->gain_right > -limit && a->gain_right < limit;
}

// Linear interpolation below one sample per frame: between two carries of the fraction the value
// moves by the same amount every frame, so each side's product with its gain does too; it is worked
// out again only when the position moves on.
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
  int32_t* const end = out + 2 * a->frames;
  bool fresh = true;
  int64_t left = 0, right = 0, dleft = 0, dright = 0;
  while (out < end) {
    if (fresh) {
      s = pos[0];
      const int64_t d = int64_t{p - s};
      const int64_t w = int64_t{p} * 65536 - d * f;
      left = gl * w;
      right = gr * w;
      dleft = -gl * d * sf;
      dright = -gr * d * sf;
      fresh = false;
    }
    l = static_cast<int32_t>(left >> 16);
    r = static_cast<int32_t>(right >> 16);
    put<Add>(out, l, r);
    out += 2;
    f += sf;
    if (f >> 16) {
      f &= 0xFFFF;
      p = s;
      ++pos;
      fresh = true;
    } else {
      left += dleft;
      right += dright;
    }
  }
  h->s = s;
  h->p = p;
  h->last_left = l;
  h->last_right = r;
  a->position = pos;
  a->fraction = static_cast<uint16_t>(f);
}

// Stepping: no history and a contribution that fits in 32 bits.
template <bool Add>
void stepping_small(MUS_MIX_ARGS* a) {
  MUS_VOICE_MIX* h = a->history;
  h->loop_index = a->index;
  const int8_t* pos = a->position;
  uint32_t f = a->fraction;
  const uint32_t step_int = a->step >> 16, step_frac = a->step & 0xFFFF;
  const int32_t gl = a->gain_left, gr = a->gain_right;
  int32_t s = pos[0], l = 0, r = 0;
  int32_t* out = a->out;
  for (uint32_t i = 0; i < a->frames; ++i, out += 2) {
    s = pos[0];
    l = s * gl;
    r = s * gr;
    put<Add>(out, l, r);
    f += step_frac;
    pos += step_int + (f >> 16);
    f &= 0xFFFF;
  }
  h->s = s;
  h->last_left = l;
  h->last_right = r;
  a->position = pos;
  a->fraction = static_cast<uint16_t>(f);
}

template <int I, bool Add>
void block_fast(MUS_MIX_ARGS* a) {
  if (a->frames && small_gains(a)) {
    if constexpr (I == kLinear) {
      if (!(a->step >> 16)) return linear_below_one<Add>(a);
    } else if constexpr (I == kStepping) {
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
