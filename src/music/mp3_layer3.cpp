// Layer III granule: Huffman decoding, requantisation and stereo, alias reduction, IMDCT and synthesis.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mp3_internal.h"
#include "mp3_vec.h"

int16_t mp3_granule_out[2][576];

namespace {

uint32_t decoded_count[2];
float xr[2][580];       // requantised, natural line order; room for a quadruple from line 574
float spectrum[2][576];  // after stereo processing, in the transform's order
float mono_hybrid[32][MP3_SLOTS];

inline bool short_granule(uint32_t gr, uint32_t ch) {
  return mp3_side.window_switching_flag[gr][ch] && mp3_side.block_type[gr][ch] == 2;
}
inline bool mixed_granule(uint32_t gr, uint32_t ch) {
  return short_granule(gr, ch) && mp3_side.mixed_block_flag[gr][ch];
}

inline uint32_t long_start(uint32_t b) { return b == 0 ? 0 : mp3_band_long[b - 1] + 1u; }
inline uint32_t short_start(uint32_t b) { return b == 0 ? 0 : mp3_band_short[b - 1] + 1u; }
inline uint32_t short_width(uint32_t b) { return mp3_band_short[b] + 1u - short_start(b); }

}  // namespace

// The reservoir from bit `pos` on, left-aligned: at least 57 valid bits, enough for a pair's code,
// both escapes and both signs. The ring's mirror covers the eight bytes read past its end.
static inline uint64_t bit_window(const uint8_t* ring, uint32_t pos) {
  uint64_t w;
  std::memcpy(&w, ring + (pos >> 3), 8);
  return __builtin_bswap64(w) << (pos & 7);
}

static inline uint32_t advance(uint32_t pos, uint32_t n) { return (pos + n) & (MP3_RING * 8 - 1); }

// The entry of the code at the top of `w`.
static inline uint32_t huff_lookup(const MP3_HUFF_TABLE* table, uint64_t w) {
  uint32_t e = table->lookup[w >> (64 - table->lookup_bits)];
  if (e >> 31) e = table->lookup[(e & 0xFFFF) + uint32_t((w << table->lookup_bits) >> (64 - ((e >> 16) & 31)))];
  return e;
}

uint32_t mp3_huff_decode_pair(MP3_STREAM* stream, uint32_t number, int32_t* x, int32_t* y) {
  const MP3_HUFF_TABLE* table = mp3_huff_table(number);
  if (!table || number == 0) {
    *x = *y = 0;
    return 0;
  }
  uint32_t e = huff_lookup(table, bit_window(stream->reservoir, stream->reservoir_bit));
  uint32_t len = (e >> 8) & 31;
  mp3_reservoir_skipbits(stream, int32_t(len));
  *x = int32_t((e >> 4) & 15);
  *y = int32_t(e & 15);
  return len;
}

// |v|^(4/3) with the sign bit at the top of `w` when v is non-zero; the sign bit is consumed.
static inline float signed_pow43(const float* pow43, uint32_t v, uint64_t& w, uint32_t& n) {
  uint32_t bits;
  std::memcpy(&bits, &pow43[v], 4);
  uint32_t has = v != 0;
  bits |= uint32_t(w >> 63) * has << 31;
  w <<= has;
  n += has;
  float r;
  std::memcpy(&r, &bits, 4);
  return r;
}

// Huffman decoding of one channel into |x|^(4/3) with the sign, natural line order; the lines past
// the returned count are zero.
static uint32_t mp3_l3_huffman_decode(MP3_STREAM* stream, uint32_t gr, uint32_t ch, uint32_t part2_bits, float* out) {
  const MP3_SIDE_INFO& side = mp3_side;
  const float* pow43 = mp3_tables().pow43;
  const uint8_t* ring = stream->reservoir;
  uint32_t pos = stream->reservoir_bit;
  const int32_t end_bits = int32_t(side.part2_3_length[gr][ch]) - int32_t(part2_bits);
  int32_t used = 0;
  uint32_t big_end = std::min<uint32_t>(side.big_values[gr][ch], 288) * 2;
  uint32_t region1, region2;
  if (side.window_switching_flag[gr][ch]) {
    region1 = (side.block_type[gr][ch] == 2 && !side.mixed_block_flag[gr][ch]) ? 36 : long_start(8);
    region2 = 576;
  } else {
    uint32_t b1 = std::min<uint32_t>(side.region0_count[gr][ch] + 1, 22);
    uint32_t b2 = std::min<uint32_t>(side.region0_count[gr][ch] + side.region1_count[gr][ch] + 2, 22);
    region1 = b1 >= 22 ? 576 : long_start(b1);
    region2 = b2 >= 22 ? 576 : long_start(b2);
  }
  region1 = std::min(region1, big_end);
  region2 = std::min(std::max(region2, region1), big_end);
  uint32_t line = 0;
  const uint32_t region_end[3] = {region1, region2, big_end};
  for (uint32_t r = 0; r < 3; ++r) {
    uint32_t number = side.table_select[gr][ch][r];
    const MP3_HUFF_TABLE* table = number ? mp3_huff_table(number) : nullptr;
    if (!table) {
      // Table 0, and the unused 4 and 14: zeros without bits.
      for (; line < region_end[r]; line += 2) out[line] = out[line + 1] = 0.0f;
      continue;
    }
    const uint32_t linbits = table->linbits;
    for (; line < region_end[r]; line += 2) {
      uint64_t w = bit_window(ring, pos);
      uint32_t e = huff_lookup(table, w);
      uint32_t n = (e >> 8) & 31;
      w <<= n;
      uint32_t x = (e >> 4) & 15, y = e & 15;
      if (linbits && x == 15) x += uint32_t(w >> (64 - linbits)), w <<= linbits, n += linbits;
      out[line] = signed_pow43(pow43, x, w, n);
      if (linbits && y == 15) y += uint32_t(w >> (64 - linbits)), w <<= linbits, n += linbits;
      out[line + 1] = signed_pow43(pow43, y, w, n);
      pos = advance(pos, n);
      used += int32_t(n);
    }
  }
  const MP3_HUFF_TABLE* quad_table = mp3_huff_table(32 + side.count1table_select[gr][ch]);
  while (used < end_bits && line < 576) {
    uint64_t w = bit_window(ring, pos);
    uint32_t e = huff_lookup(quad_table, w);
    uint32_t n = (e >> 8) & 31;
    w <<= n;
    uint32_t vwxy = (e >> 4) & 15;
    for (uint32_t i = 0; i < 4; ++i) out[line + i] = signed_pow43(pow43, (vwxy >> (3 - i)) & 1, w, n);
    pos = advance(pos, n);
    used += int32_t(n);
    line += 4;
  }
  stream->reservoir_bit = pos;
  mp3_reservoir_skipbits(stream, end_bits - used);
  uint32_t count = std::min<uint32_t>(line, 576);
  for (uint32_t i = count; i < 576; ++i) out[i] = 0.0f;
  return count;
}

// 2^(e/4), the gain of a band's exponent; none below -127.
static inline float band_gain(const MP3_TABLES& t, int32_t e) { return e < -127 ? 0.0f : t.gain[e + 127]; }

static inline void scale(float* v, uint32_t from, uint32_t to, float gain) {
  for (uint32_t i = from; i < to; ++i) v[i] *= gain;
}

// Requantises one channel's lines below `count` in place.
static void mp3_l3_requantize(uint32_t gr, uint32_t ch, float* out, uint32_t count) {
  const MP3_SIDE_INFO& side = mp3_side;
  const MP3_TABLES& t = mp3_tables();
  const int32_t gg = int32_t(side.global_gain[gr][ch]) - 210;
  const uint32_t shift = side.scalefac_scale[gr][ch] + 1;
  bool short_blocks = short_granule(gr, ch);
  bool mixed = mixed_granule(gr, ch);
  uint32_t long_end = std::min<uint32_t>(short_blocks ? (mixed ? 36 : 0) : 576, count);
  uint32_t preflag = short_blocks ? 0 : side.preflag[gr][ch];
  for (uint32_t b = 0; b < 22 && long_start(b) < long_end; ++b) {
    int32_t sf = int32_t((mp3_sf.l[gr][ch][b] + preflag * mp3_pretab[b]) << shift);
    scale(out, long_start(b), std::min<uint32_t>(mp3_band_long[b] + 1u, long_end), band_gain(t, gg - sf));
  }
  if (!short_blocks) return;
  for (uint32_t b = mixed ? 3 : 0; b < 13 && 3 * short_start(b) < count; ++b) {
    uint32_t width = short_width(b);
    for (uint32_t w = 0; w < 3; ++w) {
      int32_t e = gg - 8 * int32_t(side.subblock_gain[gr][ch][w]) - int32_t(mp3_sf.s[gr][ch][b][w] << shift);
      uint32_t base = 3 * short_start(b) + w * width;
      scale(out, base, std::min(base + width, count), band_gain(t, e));
    }
  }
}

namespace {

struct StereoLine {
  const MP3_TABLES& t;
  bool ms;
  bool mpeg1;
  uint32_t lsf_scale;
  void plain(float& l, float& r) const {
    if (!ms) return;
    float m = l, s = r;
    l = (m + s) * 0.70710677f;
    r = (m - s) * 0.70710677f;
  }
  // Intensity with position p and the band's largest LSF position.
  void intensity(float& l, float& r, uint32_t p, uint32_t largest) const {
    float v = l;
    if (mpeg1) {
      if (p >= 7) return plain(l, r);
      float k = t.is_ratio[p];
      l = (1.0f - k) * v;
      r = k * v;
      return;
    }
    if (p >= largest || p > 31) return plain(l, r);
    if (p & 1) {
      l = v * t.lsf_is[lsf_scale][(p + 1) / 2];
      r = v;
    } else {
      l = v;
      r = v * t.lsf_is[lsf_scale][p / 2];
    }
  }
};

// First line of the long band after the one holding the right channel's last non-zero line below `limit`.
uint32_t long_intensity_start(const float* r, uint32_t limit) {
  int32_t last = -1;
  for (int32_t i = int32_t(limit) - 1; i >= 0; --i)
    if (r[i] != 0.0f) {
      last = i;
      break;
    }
  if (last < 0) return 0;
  uint32_t b = 0;
  while (b < 21 && mp3_band_long[b] < uint32_t(last)) ++b;
  return mp3_band_long[b] + 1u;
}

}  // namespace

void mp3_l3_stereo(const MP3_FRAME_HEADER& h, uint32_t gr, float* l, float* r, uint32_t right_count) {
  StereoLine st{mp3_tables(), (h.mode_extension & 2) != 0, h.id == 1, mp3_sf.intensity_scale & 1};
  bool intensity = (h.mode_extension & 1) != 0;
  if (!intensity) {
    // Mid/side alone takes every line alike, whatever the blocks.
    using namespace mp3v;
    if (!st.ms) return;
    const F4 k = splat(0.70710677f);
    for (uint32_t i = 0; i < 576; i += 4) {
      F4 m = load(l + i), s = load(r + i);
      store(l + i, (m + s) * k);
      store(r + i, (m - s) * k);
    }
    return;
  }
  bool short_blocks = short_granule(gr, 0);
  bool mixed = mixed_granule(gr, 0);
  uint32_t long_end = short_blocks ? (mixed ? 36 : 0) : 576;
  uint32_t is_long = 576;
  uint32_t is_short[3] = {13, 13, 13};  // first intensity short band per window
  if (intensity) {
    if (!short_blocks) {
      is_long = long_intensity_start(r, right_count);
    } else {
      uint32_t low = mixed ? 3 : 0;
      bool any = false;
      bool found[3] = {false, false, false};
      for (uint32_t w = 0; w < 3; ++w) {
        is_short[w] = low;
        for (int32_t b = 12; b >= int32_t(low) && !found[w]; --b) {
          uint32_t width = short_width(uint32_t(b));
          uint32_t base = 3 * short_start(uint32_t(b)) + w * width;
          for (uint32_t j = 0; j < width; ++j)
            if (r[base + j] != 0.0f) {
              is_short[w] = uint32_t(b) + 1;
              found[w] = any = true;
              break;
            }
        }
      }
      if (mixed) is_long = any ? 36 : long_intensity_start(r, 36);
      if (st.mpeg1) {
        uint32_t m = std::max(is_short[0], std::max(is_short[1], is_short[2]));
        is_short[0] = is_short[1] = is_short[2] = m;
      }
    }
  }
  for (uint32_t b = 0; b < 22 && long_start(b) < long_end; ++b) {
    uint32_t end = std::min<uint32_t>(mp3_band_long[b] + 1u, long_end);
    uint32_t p = mp3_sf.l[gr][1][b];
    for (uint32_t i = long_start(b); i < end; ++i) {
      if (i >= is_long) st.intensity(l[i], r[i], p, mp3_sf.l_max[b]);
      else st.plain(l[i], r[i]);
    }
  }
  if (!short_blocks) return;
  for (uint32_t b = mixed ? 3 : 0; b < 13; ++b) {
    uint32_t width = short_width(b);
    for (uint32_t w = 0; w < 3; ++w) {
      uint32_t base = 3 * short_start(b) + w * width;
      uint32_t p = mp3_sf.s[gr][1][b][w];
      for (uint32_t j = 0; j < width; ++j) {
        uint32_t i = base + j;
        if (b >= is_short[w]) st.intensity(l[i], r[i], p, mp3_sf.s_max[b]);
        else st.plain(l[i], r[i]);
      }
    }
  }
}

// Natural order to the transform's order: short windows interleaved per subband.
static void reorder(const MP3_STREAM* stream, uint32_t gr, uint32_t ch) {
  float* out = spectrum[ch];
  const float* in = xr[ch];
  if (!short_granule(gr, ch)) {
    std::memcpy(out, in, sizeof spectrum[ch]);
    return;
  }
  const uint16_t* map = mp3_tables().reorder[stream->header.id * 3 + stream->header.sampling_frequency];
  uint32_t from = mixed_granule(gr, ch) ? 36 : 0;
  for (uint32_t i = 0; i < from; ++i) out[i] = in[i];
  for (uint32_t i = from; i < 576; ++i) out[map[i]] = in[i];
}

static void mp3_l3_antialias(const MP3_TABLES& t, float* v) {
  for (uint32_t b = 1; b < 32; ++b)
    for (uint32_t i = 0; i < 8; ++i) {
      float upper = v[18 * b - 1 - i];
      float lower = v[18 * b + i];
      v[18 * b - 1 - i] = upper * t.cs[i] - lower * t.ca[i];
      v[18 * b + i] = lower * t.cs[i] + upper * t.ca[i];
    }
}

// The 36-point IMDCT of the standard (or three 12-point ones) of one subband, windowed and overlapped.
// Each comes from a DCT-IV of half its length: output i of the long transform is z[i + 9] for i < 9,
// -z[26 - i] up to 26 and -z[i - 27] above, the short one likewise with z[i + 3], -z[8 - i], -z[i - 9].
static void mp3_l3_imdct(MP3_STREAM* stream, const MP3_TABLES& t, const float* in, uint32_t block_type, uint32_t sb,
                         uint32_t ch, float (*hybrid)[MP3_SLOTS]) {
  using namespace mp3v;
  float result[36];
  if (block_type == 2) {
    for (uint32_t i = 0; i < 36; ++i) result[i] = 0.0f;
    for (uint32_t w = 0; w < 3; ++w) {
      const float* x = in + 6 * w;
      F4 z0 = splat(0.0f), z1 = z0;
      for (uint32_t k = 0; k < 6; ++k) {
        F4 xk = splat(x[k]);
        z0 = z0 + xk * load(t.imdct12[k]);
        z1 = z1 + xk * load(t.imdct12[k] + 4);
      }
      float z[8];
      store(z, z0);
      store(z + 4, z1);
      float* r = result + 6 + 6 * w;
      const float* win = t.win[2];
      for (uint32_t i = 0; i < 3; ++i) r[i] += z[i + 3] * win[i];
      for (uint32_t i = 3; i < 9; ++i) r[i] -= z[8 - i] * win[i];
      for (uint32_t i = 9; i < 12; ++i) r[i] -= z[i - 9] * win[i];
    }
  } else {
    F4 z0 = splat(0.0f), z1 = z0, z2 = z0, z3 = z0, z4 = z0;
    for (uint32_t k = 0; k < 18; ++k) {
      F4 xk = splat(in[k]);
      const float* m = t.imdct36[k];
      z0 = z0 + xk * load(m);
      z1 = z1 + xk * load(m + 4);
      z2 = z2 + xk * load(m + 8);
      z3 = z3 + xk * load(m + 12);
      z4 = z4 + xk * load(m + 16);
    }
    float z[20];
    store(z, z0);
    store(z + 4, z1);
    store(z + 8, z2);
    store(z + 12, z3);
    store(z + 16, z4);
    const float* win = t.win[block_type & 3];
    for (uint32_t i = 0; i < 9; ++i) result[i] = z[i + 9] * win[i];
    for (uint32_t i = 9; i < 27; ++i) result[i] = -z[26 - i] * win[i];
    for (uint32_t i = 27; i < 36; ++i) result[i] = -z[i - 27] * win[i];
  }
  float* overlap = stream->overlap[ch][sb];
  for (uint32_t i = 0; i < 18; ++i) {
    float v = result[i] + overlap[i];
    hybrid[sb][i] = ((sb & 1) && (i & 1)) ? -v : v;
    overlap[i] = result[18 + i];
  }
}

// Alias reduction and IMDCT of one channel's spectrum into `hybrid`.
static void hybrid_transform(MP3_STREAM* stream, uint32_t gr, uint32_t ch, float (*hybrid)[MP3_SLOTS]) {
  const MP3_TABLES& t = mp3_tables();
  float* v = spectrum[ch];
  bool short_blocks = short_granule(gr, ch);
  bool mixed = mixed_granule(gr, ch);
  if (!short_blocks) mp3_l3_antialias(t, v);
  // Subbands above the last non-zero line only carry the overlap out.
  int32_t last = 575;
  while (last >= 0 && v[last] == 0.0f) --last;
  uint32_t limit = last < 0 ? 1 : uint32_t(last) / 18 + 1;
  uint32_t bt = mp3_side.window_switching_flag[gr][ch] ? mp3_side.block_type[gr][ch] : 0;
  for (uint32_t sb = 0; sb < 32; ++sb) {
    uint32_t type = (sb < 2 && (!mp3_side.window_switching_flag[gr][ch] || mixed)) ? 0 : bt;
    if (sb >= std::max<uint32_t>(2, limit)) {
      float* overlap = stream->overlap[ch][sb];
      for (uint32_t i = 0; i < 18; ++i) {
        hybrid[sb][i] = ((sb & 1) && (i & 1)) ? -overlap[i] : overlap[i];
        overlap[i] = 0.0f;
      }
      continue;
    }
    mp3_l3_imdct(stream, t, v + 18 * sb, type, sb, ch, hybrid);
  }
}

namespace {

using mp3v::F4;

// X[m] = sum_k x[k] cos(m (2k + 1) pi / 2N) for m < N, by halving: the even outputs are the half-size
// transform of the folded sums x[k] + x[N-1-k], the odd ones the sums of neighbouring outputs of the
// half-size transform of the folded differences, each scaled by 1 / (2 cos((2k + 1) pi / 2N)). Each
// lane is a time slot of its own.
template <uint32_t N>
inline void dct2(const F4* x, F4* out, const float* scales) {
  using namespace mp3v;
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    const float* scale = scales + 32 - N;
    F4 a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
    for (uint32_t k = 0; k < N / 2; ++k) {
      a[k] = x[k] + x[N - 1 - k];
      b[k] = (x[k] - x[N - 1 - k]) * splat(scale[k]);
    }
    dct2<N / 2>(a, ea, scales);
    dct2<N / 2>(b, eb, scales);
    for (uint32_t m = 0; m + 1 < N / 2; ++m) {
      out[2 * m] = ea[m];
      out[2 * m + 1] = eb[m] + eb[m + 1];
    }
    out[N - 2] = ea[N / 2 - 1];
    out[N - 1] = eb[N / 2 - 1];
  }
}

// Outputs j and 32 - j of four slots read the same stored values, even ages from `even` (null: none)
// and odd ages from `odd`; `at` is the position of the newest slot. Even and odd ages are summed
// apart, each in age order.
template <bool Pair>
inline void window(const float* even, const float* odd, uint32_t at, const float (*wa)[4], const float (*wb)[4],
                   F4& out_a, F4& out_b) {
  using namespace mp3v;
  F4 ea = splat(0.0f), oa = ea, eb = ea, ob = ea;
  for (uint32_t i = 0; i < 8; ++i) {
    if (even) {
      F4 h = load(even + at - 2 * i);
      ea = ea + h * load(wa[2 * i]);
      if (Pair) eb = eb + h * load(wb[2 * i]);
    }
    F4 h = load(odd + at - 2 * i - 1);
    oa = oa + h * load(wa[2 * i + 1]);
    if (Pair) ob = ob + h * load(wb[2 * i + 1]);
  }
  out_a = ea + oa;
  if (Pair) out_b = eb + ob;
}

}  // namespace

void mp3_synth_granule(MP3_STREAM* stream, uint32_t ch) {
  using namespace mp3v;
  const MP3_TABLES& t = mp3_tables();
  float (*history)[16 + MP3_SLOTS] = stream->synth[ch];
  for (uint32_t k = 0; k < 32; ++k)
    for (uint32_t i = 0; i < 16; i += 4) store(history[k] + i, load(history[k] + 18 + i));
  uint32_t outputs = 1;
  float gain[2] = {stream->volume, 0.0f};
  int16_t* dest[2] = {mp3_granule_out[0], mp3_granule_out[1]};
  if (stream->output_channels == 2) {
    if (stream->stream_channels == 1) {
      outputs = 2;
      gain[0] = stream->left_gain;
      gain[1] = stream->right_gain;
    } else {
      gain[0] = ch == 0 ? stream->left_gain : stream->right_gain;
      dest[0] = mp3_granule_out[ch];
    }
  }
  for (uint32_t first = 0; first < 18; first += 4) {
    F4 x[32];
    {
      F4 s[32];
      for (uint32_t k = 0; k < 32; ++k) s[k] = load(stream->hybrid[k] + first);
      dct2<32>(s, x, t.dct_scale);
    }
    const uint32_t at = 16 + first;
    for (uint32_t k = 0; k < 32; ++k) store(history[k] + at, x[k]);
    // The matrixed slot of the standard is V[i] = x[16 + i] (i < 16), 0, -x[48 - i] (17..32),
    // -x[48 - i] (33..47) and -x[i - 48] (48..63); the window takes V[j] of the slots at even ages
    // and V[32 + j] at odd ones, which come to x[16 + v] and x[16 - v], v = min(j, 32 - j).
    F4 out[32];
    window<false>(history[16], history[16], at, t.synth_win[0], nullptr, out[0], out[0]);
    for (uint32_t v = 1; v < 16; ++v)
      window<true>(history[16 + v], history[16 - v], at, t.synth_win[v], t.synth_win[32 - v], out[v], out[32 - v]);
    window<false>(nullptr, history[0], at, t.synth_win[16], nullptr, out[16], out[16]);
    const uint32_t slots = std::min<uint32_t>(4, 18 - first);
    for (uint32_t o = 0; o < outputs; ++o) {
      F4 g = splat(gain[o]);
      for (uint32_t j = 0; j < 32; j += 4) {
        F4 a[4] = {out[j] * g, out[j + 1] * g, out[j + 2] * g, out[j + 3] * g};
        transpose(a[0], a[1], a[2], a[3]);
        for (uint32_t l = 0; l < slots; ++l) store_samples(dest[o] + 32 * (first + l) + j, a[l]);
      }
    }
  }
}

void mp3_l3_decode_granule(MP3_STREAM* stream, uint32_t gr) {
  uint32_t channels = stream->stream_channels;
  for (uint32_t ch = 0; ch < channels; ++ch) {
    uint32_t part2 = mp3_l3_read_scalefactors(stream, &mp3_side, gr, ch);
    decoded_count[ch] = mp3_l3_huffman_decode(stream, gr, ch, part2, xr[ch]);
  }
  for (uint32_t ch = 0; ch < channels; ++ch) mp3_l3_requantize(gr, ch, xr[ch], decoded_count[ch]);
  // Joint stereo needs one block layout for both channels; a stream that breaks this is decoded plain.
  bool same_layout = channels == 2 && mp3_side.window_switching_flag[gr][0] == mp3_side.window_switching_flag[gr][1] &&
                     mp3_side.block_type[gr][0] == mp3_side.block_type[gr][1] &&
                     mp3_side.mixed_block_flag[gr][0] == mp3_side.mixed_block_flag[gr][1];
  if (channels == 2 && stream->header.mode == 1 && stream->header.mode_extension && same_layout)
    mp3_l3_stereo(stream->header, gr, xr[0], xr[1], decoded_count[1]);
  for (uint32_t ch = 0; ch < channels; ++ch) reorder(stream, gr, ch);
  if (channels == 2 && stream->output_channels == 1) {
    // Mix-down after the transform, so channels with different block types mix correctly.
    hybrid_transform(stream, gr, 0, stream->hybrid);
    hybrid_transform(stream, gr, 1, mono_hybrid);
    for (uint32_t sb = 0; sb < 32; ++sb)
      for (uint32_t i = 0; i < 18; ++i) stream->hybrid[sb][i] = (stream->hybrid[sb][i] + mono_hybrid[sb][i]) * 0.5f;
    mp3_synth_granule(stream, 0);
  } else {
    for (uint32_t ch = 0; ch < channels; ++ch) {
      hybrid_transform(stream, gr, ch, stream->hybrid);
      mp3_synth_granule(stream, ch);
    }
  }
  mp3_pcm_sink(stream);
}

void mp3_l3_reset(MP3_STREAM* stream) {
  std::memset(stream->overlap, 0, sizeof stream->overlap);
  std::memset(stream->hybrid, 0, sizeof stream->hybrid);
  std::memset(stream->synth, 0, sizeof stream->synth);
}
