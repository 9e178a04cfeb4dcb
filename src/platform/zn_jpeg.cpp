// Baseline JPEG reader: three-component, Huffman-coded, 8-bit samples, decoded from memory in one pass.
// The scan is decoded one row of MCUs at a time into a plane per component, then widened and turned
// into RGB a whole picture row at a time. Huffman codes are looked up by their first bits, the inverse
// DCT is the integer Loeffler-Ligtenberg-Moschytz one (the one reference decoders use by default), and
// the inverse DCT and the colour conversion have SSE2 twins that give the same bytes as the plain code.
#include "zn_jpeg.h"

#include <cstring>

#include "zn_bit_file.h"
#include "zn_mem.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZN_JPEG_SSE2 1
#endif

namespace {

constexpr int32_t tree_nodes = 512;
constexpr int32_t fast_bits = 9;  // the first bits of a code, looked up at once

// An internal node holds the offsets of its 0 and 1 children; a leaf has 0 first and its symbol second.
struct ZN_JPEG_NODE {
  uint16_t first;
  uint16_t second;
};

struct ZN_JPEG_TREE {
  ZN_JPEG_NODE nodes[tree_nodes];
  int32_t used;
  bool defined;
  // By the first fast_bits bits: (length << 8) | symbol for a code that short; (node << 16) for a longer
  // code, the node reached after those bits; 0 for bits that lead off the tree.
  uint32_t fast[1 << fast_bits];
  // AC tables only: a code and the value after it together, when both fit the first bits:
  // (value << 16) | (run << 8) | both lengths; 0 otherwise.
  int32_t fast_ac[1 << fast_bits];
};

struct ZN_JPEG_COMPONENT {
  int32_t h, v;
  int32_t quant, dc, ac;
};

struct ZN_JPEG_DECODER {
  const uint8_t* data;
  size_t length;
  size_t position;
  // The bits not yet taken, first bit at the top; the lowest `padding` of them are zeros put in past a
  // marker or the end of the file, which a sound scan never reaches.
  uint64_t bit_buffer;
  int32_t bits_left;
  int32_t padding;
  bool stopped;  // a marker or the end of the file stands at `position`
  int32_t width, height;
  int32_t max_h, max_v;
  int32_t mcu_width, mcu_height;
  int32_t restart_interval;
  int32_t next_restart;
  int32_t dc_predictor[3];
  uint8_t* image;
  bool frame;
  bool scanned;
  bool rgb;  // an Adobe segment says the components are red, green, blue, not YCbCr
  ZN_JPEG_COMPONENT components[3];
  uint8_t quant[4][64];  // zigzag order
  ZN_JPEG_TREE trees[8];  // DC 0-3, AC 0-3
};

constexpr uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

bool simd = true;

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

int16_t saturate16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

uint8_t clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

int32_t zn_jpeg_simd_set(int32_t on) {
  const int32_t was = simd;
  simd = on != 0;
  return was;
}

static void zn_jpeg_huffman_insert(ZN_JPEG_TREE* tree, uint32_t code, int32_t length, uint8_t symbol, bool* ok) {
  int32_t node = 0;
  for (int32_t bit = length - 1; bit >= 0; bit--) {
    uint16_t& child = (code >> bit) & 1 ? tree->nodes[node].second : tree->nodes[node].first;
    if (child == 0) {
      if (tree->used >= tree_nodes) {
        *ok = false;
        return;
      }
      child = uint16_t(tree->used++);
    }
    node = child;
  }
  tree->nodes[node].first = 0;
  tree->nodes[node].second = symbol;
}

// T.81 EXTEND: an n-bit magnitude whose top bit is 0 is negative.
static int32_t extend(int32_t value, int32_t n) {
  return n > 0 && value < (1 << (n - 1)) ? value - (1 << n) + 1 : value;
}

// The lookup of the first bits, walked from the root as the bit-by-bit decode walks.
static void zn_jpeg_huffman_fast(ZN_JPEG_TREE* tree, bool ac) {
  for (uint32_t bits = 0; bits < (1u << fast_bits); bits++) {
    uint32_t entry = 0;
    int32_t node = 0;
    for (int32_t depth = 1; depth <= fast_bits; depth++) {
      node = (bits >> (fast_bits - depth)) & 1 ? tree->nodes[node].second : tree->nodes[node].first;
      if (node == 0) break;
      if (tree->nodes[node].first == 0) {
        entry = uint32_t(depth << 8) | tree->nodes[node].second;
        break;
      }
      if (depth == fast_bits) entry = uint32_t(node) << 16;
    }
    tree->fast[bits] = entry;
    tree->fast_ac[bits] = 0;
    const int32_t length = int32_t(entry >> 8) & 0xFF, s = int32_t(entry & 15), run = int32_t(entry >> 4) & 15;
    if (ac && length != 0 && s != 0 && length + s <= fast_bits) {
      const int32_t raw = int32_t(bits >> (fast_bits - length - s)) & ((1 << s) - 1);
      tree->fast_ac[bits] = int32_t(uint32_t(extend(raw, s)) << 16) | (run << 8) | (length + s);
    }
  }
}

// Canonical codes: each length's codes count up from the code left by the shorter ones, doubled at
// every length. A table that runs out of codes or of nodes is refused.
static int32_t zn_jpeg_huffman_build(ZN_JPEG_TREE* tree, const uint8_t counts[16], const uint8_t* symbols, bool ac) {
  std::memset(tree, 0, sizeof(*tree));
  tree->used = 1;
  uint32_t code = 0;
  int32_t n = 0;
  bool ok = true;
  for (int32_t length = 1; length <= 16 && ok; length++) {
    for (int32_t i = 0; i < counts[length - 1] && ok; i++) {
      if (code >= (1u << length)) return 0;
      zn_jpeg_huffman_insert(tree, code++, length, symbols[n++], &ok);
    }
    code <<= 1;
  }
  tree->defined = ok && n > 0;
  if (tree->defined) zn_jpeg_huffman_fast(tree, ac);
  return ok;
}

// Tops the bit buffer up to at least 57 bits. Bytes 0xFF 0x00 give 0xFF; at any other 0xFF (a marker)
// or at the end of the file the reading stops and zeros are put in.
static void bits_fill(ZN_JPEG_DECODER* d) {
  if (!d->stopped && d->position + 8 <= d->length) {
    uint64_t v;
    std::memcpy(&v, d->data + d->position, 8);
    // Eight bytes without 0xFF go in at once.
    if (((~v - 0x0101010101010101ull) & v & 0x8080808080808080ull) == 0) {
      v = __builtin_bswap64(v);
      const int32_t bytes = (64 - d->bits_left) >> 3;
      d->bit_buffer |= (v >> (64 - 8 * bytes)) << (64 - d->bits_left - 8 * bytes);
      d->bits_left += 8 * bytes;
      d->position += size_t(bytes);
      return;
    }
  }
  while (d->bits_left <= 56) {
    uint32_t byte = 0;
    if (!d->stopped) {
      if (d->position < d->length && d->data[d->position] != 0xFF) {
        byte = d->data[d->position++];
      } else if (d->position + 1 < d->length && d->data[d->position + 1] == 0x00) {
        byte = 0xFF;
        d->position += 2;
      } else {
        d->stopped = true;
      }
    }
    if (d->stopped) d->padding += 8;
    d->bit_buffer |= uint64_t(byte) << (56 - d->bits_left);
    d->bits_left += 8;
  }
}

static void bits_skip(ZN_JPEG_DECODER* d, int32_t n) {
  d->bit_buffer <<= n;
  d->bits_left -= n;
}

// n up to 16 bits, most significant first; the buffer must hold them.
static int32_t bits_take(ZN_JPEG_DECODER* d, int32_t n) {
  if (n == 0) return 0;
  const int32_t value = int32_t(d->bit_buffer >> (64 - n));
  bits_skip(d, n);
  return value;
}

// The read position back to the byte after the last one bits were taken from, and the buffer emptied:
// restart markers and the segments after the scan are found from there.
static void bits_rewind(ZN_JPEG_DECODER* d) {
  for (int32_t whole = (d->bits_left - d->padding) / 8; whole > 0; whole--) {
    const bool stuffed = d->position >= 2 && d->data[d->position - 1] == 0x00 && d->data[d->position - 2] == 0xFF;
    d->position -= stuffed ? 2 : 1;
  }
  d->bit_buffer = 0;
  d->bits_left = 0;
  d->padding = 0;
  d->stopped = false;
}

// -1 when the code leads off the tree. The buffer is filled first, so the symbol and up to 16 bits
// after it can be taken without looking.
static int32_t symbol_read(ZN_JPEG_DECODER* d, const ZN_JPEG_TREE& tree) {
  if (d->bits_left < 32) bits_fill(d);
  const uint32_t entry = tree.fast[d->bit_buffer >> (64 - fast_bits)];
  if (entry & 0xFF00) {
    bits_skip(d, int32_t(entry >> 8) & 0xFF);
    return int32_t(entry & 0xFF);
  }
  int32_t node = int32_t(entry >> 16);
  if (node == 0) return -1;
  bits_skip(d, fast_bits);
  while (tree.nodes[node].first != 0) {
    node = d->bit_buffer >> 63 ? tree.nodes[node].second : tree.nodes[node].first;
    bits_skip(d, 1);
    if (node == 0) return -1;
  }
  return tree.nodes[node].second;
}

// One block's coefficients, dequantised, in natural order into a zeroed block; the highest zigzag
// index stored, or -1 on a code off the tree.
static int32_t zn_jpeg_coeffs_decode(ZN_JPEG_DECODER* d, int32_t c, int16_t coeffs[64]) {
  const ZN_JPEG_COMPONENT& component = d->components[c];
  const uint8_t* q = d->quant[component.quant];
  const int32_t n = symbol_read(d, d->trees[component.dc]);
  if (n < 0 || n > 16) return -1;
  int32_t predictor = d->dc_predictor[c] + extend(bits_take(d, n), n);
  // Only damaged data leaves the 16-bit range.
  predictor = saturate16(predictor);
  d->dc_predictor[c] = predictor;
  coeffs[0] = saturate16(predictor * q[0]);
  int32_t last = 0;
  const ZN_JPEG_TREE& ac = d->trees[4 + component.ac];
  for (int32_t k = 1; k <= 63;) {
    if (d->bits_left < 32) bits_fill(d);
    const int32_t fast = ac.fast_ac[d->bit_buffer >> (64 - fast_bits)];
    if (fast != 0) {
      bits_skip(d, fast & 0xFF);
      k += (fast >> 8) & 15;
      if (k > 63) break;  // a run past the block's end
      coeffs[zigzag[k]] = saturate16((fast >> 16) * q[k]);
      last = k++;
      continue;
    }
    const int32_t rs = symbol_read(d, ac);
    if (rs < 0) return -1;
    if (rs == 0x00) break;
    if (rs == 0xF0) {
      k += 16;
      continue;
    }
    const int32_t s = rs & 15;
    k += rs >> 4;
    const int32_t value = extend(bits_take(d, s), s);
    if (k > 63) break;
    coeffs[zigzag[k]] = saturate16(value * q[k]);
    last = k++;
  }
  return last;
}

// The integer inverse DCT. Sums are taken modulo 2^32 (as the SIMD registers take them), the first
// pass's results are kept to 16 bits, and the level shift of 128 rides on the last rounding.
namespace {

constexpr int32_t const_bits = 13, pass1_bits = 2;
constexpr uint32_t pass1_round = 1u << (const_bits - pass1_bits - 1);
constexpr uint32_t pass2_round = (1u << (const_bits + pass1_bits + 2)) + (128u << (const_bits + pass1_bits + 3));
constexpr int32_t pass2_shift = const_bits + pass1_bits + 3;

// One transform of eight values (as unsigned, so sums wrap) into eight unscaled results.
inline void idct_1d(const uint32_t in[8], uint32_t out[8]) {
  const uint32_t z1 = (in[2] + in[6]) * 4433u;
  const uint32_t even2 = z1 + in[6] * uint32_t(-15137), even3 = z1 + in[2] * 6270u;
  const uint32_t even0 = (in[0] + in[4]) << const_bits, even1 = (in[0] - in[4]) << const_bits;
  const uint32_t t10 = even0 + even3, t13 = even0 - even3, t11 = even1 + even2, t12 = even1 - even2;
  const uint32_t a = in[7], b = in[5], c = in[3], d = in[1];
  const uint32_t z5 = (a + c + b + d) * 9633u;
  const uint32_t y1 = (a + d) * uint32_t(-7373), y2 = (b + c) * uint32_t(-20995);
  const uint32_t y3 = (a + c) * uint32_t(-16069) + z5, y4 = (b + d) * uint32_t(-3196) + z5;
  const uint32_t o0 = a * 2446u + y1 + y3, o1 = b * 16819u + y2 + y4;
  const uint32_t o2 = c * 25172u + y2 + y3, o3 = d * 12299u + y1 + y4;
  out[0] = t10 + o3, out[7] = t10 - o3;
  out[1] = t11 + o2, out[6] = t11 - o2;
  out[2] = t12 + o1, out[5] = t12 - o1;
  out[3] = t13 + o0, out[4] = t13 - o0;
}

}  // namespace

static void zn_jpeg_idct_plain(const int16_t coeffs[64], uint8_t* out, int32_t stride) {
  int16_t work[64];
  for (int32_t column = 0; column < 8; column++) {
    uint32_t in[8], result[8];
    bool flat = true;
    for (int32_t k = 0; k < 8; k++) {
      in[k] = uint32_t(int32_t(coeffs[8 * k + column]));
      if (k > 0 && in[k] != 0) flat = false;
    }
    if (flat) {
      const int16_t dc = saturate16(int32_t(coeffs[column]) * (1 << pass1_bits));
      for (int32_t k = 0; k < 8; k++) work[8 * k + column] = dc;
      continue;
    }
    idct_1d(in, result);
    for (int32_t k = 0; k < 8; k++)
      work[8 * k + column] = saturate16(int32_t(result[k] + pass1_round) >> (const_bits - pass1_bits));
  }
  for (int32_t row = 0; row < 8; row++, out += stride) {
    uint32_t in[8], result[8];
    for (int32_t k = 0; k < 8; k++) in[k] = uint32_t(int32_t(work[8 * row + k]));
    idct_1d(in, result);
    for (int32_t k = 0; k < 8; k++) out[k] = clamp255(int32_t(result[k] + pass2_round) >> pass2_shift);
  }
}

#if ZN_JPEG_SSE2
namespace {

inline __m128i pair(int16_t a, int16_t b) { return _mm_set_epi16(b, a, b, a, b, a, b, a); }

inline void transpose(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The transform of eight lanes at once, each lane one column of r; the products of pairs give the
// same sums as the plain transform (its constants multiplied out), in 32 bits.
template <int shift>
inline void idct_columns(__m128i r[8], __m128i round) {
  __m128i lo[4], hi[4];
  // Even part, as (in2, in6) and (in0, in4) pairs.
  __m128i e0l, e0h, e1l, e1h, e2l, e2h, e3l, e3h;
  {
    const __m128i p26l = _mm_unpacklo_epi16(r[2], r[6]), p26h = _mm_unpackhi_epi16(r[2], r[6]);
    const __m128i p04l = _mm_unpacklo_epi16(r[0], r[4]), p04h = _mm_unpackhi_epi16(r[0], r[4]);
    const __m128i c3 = pair(4433 + 6270, 4433), c2 = pair(4433, 4433 - 15137);
    const __m128i c0 = pair(1 << const_bits, 1 << const_bits), c1 = pair(1 << const_bits, -(1 << const_bits));
    e3l = _mm_madd_epi16(p26l, c3), e3h = _mm_madd_epi16(p26h, c3);
    e2l = _mm_madd_epi16(p26l, c2), e2h = _mm_madd_epi16(p26h, c2);
    e0l = _mm_madd_epi16(p04l, c0), e0h = _mm_madd_epi16(p04h, c0);
    e1l = _mm_madd_epi16(p04l, c1), e1h = _mm_madd_epi16(p04h, c1);
  }
  // Odd part: each result a sum over (in7, in1) and (in3, in5).
  {
    const __m128i p71l = _mm_unpacklo_epi16(r[7], r[1]), p71h = _mm_unpackhi_epi16(r[7], r[1]);
    const __m128i p35l = _mm_unpacklo_epi16(r[3], r[5]), p35h = _mm_unpackhi_epi16(r[3], r[5]);
    auto odd = [&](int32_t k, int16_t a7, int16_t a1, int16_t a3, int16_t a5) {
      const __m128i ca = pair(a7, a1), cb = pair(a3, a5);
      lo[k] = _mm_add_epi32(_mm_madd_epi16(p71l, ca), _mm_madd_epi16(p35l, cb));
      hi[k] = _mm_add_epi32(_mm_madd_epi16(p71h, ca), _mm_madd_epi16(p35h, cb));
    };
    odd(0, 2446 - 7373 - 16069 + 9633, 9633 - 7373, 9633 - 16069, 9633);
    odd(1, 9633, 9633 - 3196, 9633 - 20995, 16819 - 20995 - 3196 + 9633);
    odd(2, 9633 - 16069, 9633, 25172 - 20995 - 16069 + 9633, 9633 - 20995);
    odd(3, 9633 - 7373, 12299 - 7373 - 3196 + 9633, 9633, 9633 - 3196);
  }
  const __m128i t10l = _mm_add_epi32(e0l, e3l), t10h = _mm_add_epi32(e0h, e3h);
  const __m128i t13l = _mm_sub_epi32(e0l, e3l), t13h = _mm_sub_epi32(e0h, e3h);
  const __m128i t11l = _mm_add_epi32(e1l, e2l), t11h = _mm_add_epi32(e1h, e2h);
  const __m128i t12l = _mm_sub_epi32(e1l, e2l), t12h = _mm_sub_epi32(e1h, e2h);
  auto out = [&](__m128i al, __m128i ah, __m128i bl, __m128i bh, bool plus) {
    __m128i xl = plus ? _mm_add_epi32(al, bl) : _mm_sub_epi32(al, bl);
    __m128i xh = plus ? _mm_add_epi32(ah, bh) : _mm_sub_epi32(ah, bh);
    xl = _mm_srai_epi32(_mm_add_epi32(xl, round), shift);
    xh = _mm_srai_epi32(_mm_add_epi32(xh, round), shift);
    return _mm_packs_epi32(xl, xh);
  };
  const __m128i o3l = lo[3], o3h = hi[3], o2l = lo[2], o2h = hi[2], o1l = lo[1], o1h = hi[1], o0l = lo[0], o0h = hi[0];
  r[0] = out(t10l, t10h, o3l, o3h, true), r[7] = out(t10l, t10h, o3l, o3h, false);
  r[1] = out(t11l, t11h, o2l, o2h, true), r[6] = out(t11l, t11h, o2l, o2h, false);
  r[2] = out(t12l, t12h, o1l, o1h, true), r[5] = out(t12l, t12h, o1l, o1h, false);
  r[3] = out(t13l, t13h, o0l, o0h, true), r[4] = out(t13l, t13h, o0l, o0h, false);
}

}  // namespace

static void zn_jpeg_idct_sse2(const int16_t coeffs[64], uint8_t* out, int32_t stride) {
  __m128i r[8];
  for (int32_t k = 0; k < 8; k++) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * k));
  idct_columns<const_bits - pass1_bits>(r, _mm_set1_epi32(int32_t(pass1_round)));
  transpose(r);
  idct_columns<pass2_shift>(r, _mm_set1_epi32(int32_t(pass2_round)));
  transpose(r);
  for (int32_t k = 0; k < 8; k += 2, out += 2 * stride) {
    const __m128i bytes = _mm_packus_epi16(r[k], r[k + 1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_srli_si128(bytes, 8));
  }
}
#endif

// A block with only its DC coefficient is flat: its one value, as the full transform gives it.
static void zn_jpeg_idct_flat(int16_t dc, uint8_t* out, int32_t stride) {
  const uint32_t work = uint32_t(int32_t(saturate16(int32_t(dc) * (1 << pass1_bits))));
  const uint8_t value = clamp255(int32_t((work << const_bits) + pass2_round) >> pass2_shift);
  for (int32_t row = 0; row < 8; row++, out += stride) std::memset(out, value, 8);
}

static void zn_jpeg_idct_block(const int16_t coeffs[64], int32_t last, uint8_t* out, int32_t stride) {
  if (last == 0) return zn_jpeg_idct_flat(coeffs[0], out, stride);
#if ZN_JPEG_SSE2
  if (simd) return zn_jpeg_idct_sse2(coeffs, out, stride);
#endif
  zn_jpeg_idct_plain(coeffs, out, stride);
}

namespace {

// The buffers of one scan: a row of MCUs per component, each picture row's samples widened to the
// picture's width, and where the sampling factors need it, the sample each picture column takes.
struct ZN_JPEG_PLANES {
  uint8_t* plane[3];
  int32_t stride[3];
  uint8_t* wide[3];
  int32_t* columns[3];  // null: the plane row is taken as it is (same factor) or doubled (half)
  bool same[3];
  uint8_t rows[3][32];  // the plane row of each row of the MCU
};

}  // namespace

// The area of block k of n across an MCU of `size` samples, and the sample of each position in it:
// nearest sample, as the upsampling steps through a block.
static int32_t zn_jpeg_sample_at(int32_t at, int32_t size, int32_t factor, int32_t max_factor) {
  int32_t k = 0;
  while (size * (k + 1) / factor <= at) k++;
  int32_t s = (at - size * k / factor) * factor / max_factor;
  if (s > 7) s = 7;
  return k * 8 + s;
}

static void zn_jpeg_widen(const ZN_JPEG_PLANES& p, int32_t c, const uint8_t* row, int32_t width) {
  uint8_t* out = p.wide[c];
  const int32_t* columns = p.columns[c];
  if (columns != nullptr) {
    for (int32_t x = 0; x < width; x++) out[x] = row[columns[x]];
    return;
  }
  int32_t x = 0;
#if ZN_JPEG_SSE2
  if (simd)
    for (; x + 32 <= width; x += 32) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x / 2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi8(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16), _mm_unpackhi_epi8(v, v));
    }
#endif
  for (; x < width; x++) out[x] = row[x / 2];
}

static void zn_jpeg_rgb_plain(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int32_t n) {
  for (int32_t x = 0; x < n; x++, out += 3) {
    const int32_t yy = y[x], b = cb[x], r = cr[x];
    out[0] = clamp255(yy + (((r - 128) * 0x166E9) >> 16));
    out[1] = clamp255(yy - ((r * 0xB6D2 - 0x877600 + b * 0x581A) >> 16));
    out[2] = clamp255(yy + (((b - 128) * 0x1C5A2) >> 16));
  }
}

#if ZN_JPEG_SSE2
namespace {

// Four pixels as red, green, blue, 0 words to twelve bytes in the low part of the register.
inline __m128i rgb12(__m128i p) {
  const __m128i low3 = _mm_set1_epi64x(0xFFFFFF), next3 = _mm_set1_epi64x(0xFFFFFF000000);
  const __m128i six = _mm_or_si128(_mm_and_si128(p, low3), _mm_and_si128(_mm_srli_epi64(p, 8), next3));
  return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
}

// Eight samples: the same arithmetic as the plain conversion, its constants split so that 16-bit
// high products give the same floors.
inline void rgb8(__m128i y, __m128i cb, __m128i cr, __m128i* r, __m128i* g, __m128i* b) {
  const __m128i c128 = _mm_set1_epi16(128);
  cb = _mm_sub_epi16(cb, c128);
  cr = _mm_sub_epi16(cr, c128);
  // 91881 = 65536 + 26345; 116130 = 2 x 65536 - 14942; 46802 = 65536 - 18734.
  *r = _mm_add_epi16(y, _mm_add_epi16(cr, _mm_mulhi_epi16(cr, _mm_set1_epi16(26345))));
  *b = _mm_add_epi16(y, _mm_add_epi16(_mm_add_epi16(cb, cb), _mm_mulhi_epi16(cb, _mm_set1_epi16(-14942))));
  const __m128i k = _mm_set_epi16(-18734, 22554, -18734, 22554, -18734, 22554, -18734, 22554);
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), k), 16);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), k), 16);
  *g = _mm_sub_epi16(y, _mm_add_epi16(cr, _mm_packs_epi32(lo, hi)));
}

}  // namespace

// Sixteen pixels at a time; each step writes four bytes past its 48, which the caller leaves room for.
static int32_t zn_jpeg_rgb_sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int32_t n) {
  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 16 <= n; x += 16, out += 48) {
    const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
    __m128i rl, gl, bl, rh, gh, bh;
    rgb8(_mm_unpacklo_epi8(yv, zero), _mm_unpacklo_epi8(bv, zero), _mm_unpacklo_epi8(rv, zero), &rl, &gl, &bl);
    rgb8(_mm_unpackhi_epi8(yv, zero), _mm_unpackhi_epi8(bv, zero), _mm_unpackhi_epi8(rv, zero), &rh, &gh, &bh);
    const __m128i red = _mm_packus_epi16(rl, rh), green = _mm_packus_epi16(gl, gh), blue = _mm_packus_epi16(bl, bh);
    const __m128i rg0 = _mm_unpacklo_epi8(red, green), rg1 = _mm_unpackhi_epi8(red, green);
    const __m128i b0 = _mm_unpacklo_epi8(blue, zero), b1 = _mm_unpackhi_epi8(blue, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), rgb12(_mm_unpacklo_epi16(rg0, b0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), rgb12(_mm_unpackhi_epi16(rg0, b0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), rgb12(_mm_unpacklo_epi16(rg1, b1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), rgb12(_mm_unpackhi_epi16(rg1, b1)));
  }
  return x;
}
#endif

// One picture row from its three widened component rows.
static void zn_jpeg_row_to_rgb(const ZN_JPEG_DECODER* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               uint8_t* out, bool last_row) {
  const int32_t n = d->width;
  if (d->rgb) {
    for (int32_t x = 0; x < n; x++, out += 3) out[0] = y[x], out[1] = cb[x], out[2] = cr[x];
    return;
  }
  int32_t x = 0;
#if ZN_JPEG_SSE2
  // The last row of the picture keeps two pixels for the plain code, so nothing is written past it.
  if (simd) x = zn_jpeg_rgb_sse2(y, cb, cr, out, last_row ? n - 2 : n);
#else
  (void)last_row;
#endif
  zn_jpeg_rgb_plain(y + x, cb + x, cr + x, out + 3 * x, n - x);
}

static void zn_jpeg_restart(ZN_JPEG_DECODER* d) {
  d->bit_buffer = 0;
  d->bits_left = 0;
  d->padding = 0;
  d->stopped = false;
  d->next_restart = d->next_restart == 0xD7 ? 0xD0 : d->next_restart + 1;
  d->dc_predictor[0] = d->dc_predictor[1] = d->dc_predictor[2] = 0;
}

// One MCU's blocks into the planes at MCU column `column`; 0 on a damaged code or data run out.
static int32_t zn_jpeg_mcu_decode(ZN_JPEG_DECODER* d, const ZN_JPEG_PLANES& p, int32_t column, int16_t* coeffs) {
  for (int32_t c = 0; c < 3; c++) {
    const ZN_JPEG_COMPONENT& component = d->components[c];
    for (int32_t r = 0; r < component.v; r++)
      for (int32_t k = 0; k < component.h; k++) {
        std::memset(coeffs, 0, 64 * sizeof(int16_t));
        const int32_t last = zn_jpeg_coeffs_decode(d, c, coeffs);
        if (last < 0) return 0;
        uint8_t* out = p.plane[c] + size_t(r) * 8 * p.stride[c] + (size_t(column) * component.h + k) * 8;
        zn_jpeg_idct_block(coeffs, last, out, p.stride[c]);
      }
  }
  return d->bits_left >= d->padding;
}

static int32_t zn_jpeg_planes_make(const ZN_JPEG_DECODER* d, ZN_JPEG_PLANES* p, int32_t across) {
  std::memset(p, 0, sizeof(*p));
  // Room past each row for the 16- and 32-byte steps of the SIMD code.
  constexpr size_t slack = 64;
  for (int32_t c = 0; c < 3; c++) {
    const ZN_JPEG_COMPONENT& component = d->components[c];
    p->stride[c] = across * component.h * 8;
    p->plane[c] = static_cast<uint8_t*>(zn_mem_malloc(size_t(p->stride[c]) * component.v * 8 + slack));
    if (p->plane[c] == nullptr) return 0;
    for (int32_t y = 0; y < d->mcu_height; y++)
      p->rows[c][y] = uint8_t(zn_jpeg_sample_at(y, d->mcu_height, component.v, d->max_v));
    p->same[c] = component.h == d->max_h;
    if (p->same[c]) continue;
    p->wide[c] = static_cast<uint8_t*>(zn_mem_malloc(size_t(d->width) + slack));
    if (p->wide[c] == nullptr) return 0;
    if (2 * component.h == d->max_h) continue;
    p->columns[c] = static_cast<int32_t*>(zn_mem_malloc(size_t(d->width) * sizeof(int32_t)));
    if (p->columns[c] == nullptr) return 0;
    for (int32_t x = 0; x < d->width; x++)
      p->columns[c][x] = x / d->mcu_width * component.h * 8 +
                         zn_jpeg_sample_at(x % d->mcu_width, d->mcu_width, component.h, d->max_h);
  }
  return 1;
}

static void zn_jpeg_planes_free(ZN_JPEG_PLANES* p) {
  for (int32_t c = 0; c < 3; c++) {
    if (p->plane[c] != nullptr) zn_mem_free(p->plane[c]);
    if (p->wide[c] != nullptr) zn_mem_free(p->wide[c]);
    if (p->columns[c] != nullptr) zn_mem_free(p->columns[c]);
  }
}

// The picture rows of one row of MCUs, from the planes.
static void zn_jpeg_rows_to_rgb(ZN_JPEG_DECODER* d, const ZN_JPEG_PLANES& p, int32_t top) {
  const int32_t rows = d->height - top < d->mcu_height ? d->height - top : d->mcu_height;
  for (int32_t y = 0; y < rows; y++) {
    const uint8_t* in[3];
    for (int32_t c = 0; c < 3; c++) {
      const uint8_t* row = p.plane[c] + size_t(p.rows[c][y]) * p.stride[c];
      if (p.same[c]) {
        in[c] = row;
      } else {
        zn_jpeg_widen(p, c, row, d->width);
        in[c] = p.wide[c];
      }
    }
    zn_jpeg_row_to_rgb(d, in[0], in[1], in[2], d->image + size_t(top + y) * d->width * 3, top + y == d->height - 1);
  }
}

// The body after the segment's length field; 0 when the length does not fit the file.
static int32_t segment(ZN_JPEG_DECODER* d, const uint8_t** body, size_t* size) {
  if (d->position + 2 > d->length) return 0;
  const size_t length = be16(d->data + d->position);
  if (length < 2 || d->position + length > d->length) return 0;
  *body = d->data + d->position + 2;
  *size = length - 2;
  d->position += length;
  return 1;
}

static int32_t zn_jpeg_sof_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size) || size < 6) return 0;
  const int32_t height = be16(p + 1), width = be16(p + 3), count = p[5];
  // Greyscale, CMYK and four-component files are not ours to decode.
  if (count != 3 || size < 6 + 3 * 3u) return 0;
  if (width < 1 || width > 32767 || height < 1 || height > 32767) return 0;
  d->width = width;
  d->height = height;
  d->max_h = d->max_v = 1;
  for (int32_t c = 0; c < 3; c++) {
    const uint8_t* f = p + 6 + 3 * c;
    ZN_JPEG_COMPONENT& component = d->components[c];
    component.h = f[1] >> 4;
    component.v = f[1] & 15;
    component.quant = f[2];
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || component.quant > 3) return 0;
    if (component.h > d->max_h) d->max_h = component.h;
    if (component.v > d->max_v) d->max_v = component.v;
  }
  d->mcu_width = 8 * d->max_h;
  d->mcu_height = 8 * d->max_v;
  d->frame = true;
  return 1;
}

static int32_t zn_jpeg_dht_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size)) return 0;
  while (size > 0) {
    if (size < 17) return 0;
    const int32_t table_class = p[0] >> 4, id = p[0] & 15;
    if (table_class > 1 || id > 3) return 0;
    size_t symbols = 0;
    for (int32_t i = 0; i < 16; i++) symbols += p[1 + i];
    if (symbols > 256 || 17 + symbols > size) return 0;
    if (!zn_jpeg_huffman_build(&d->trees[table_class * 4 + id], p + 1, p + 17, table_class == 1)) return 0;
    p += 17 + symbols;
    size -= 17 + symbols;
  }
  return 1;
}

static int32_t zn_jpeg_dqt_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size)) return 0;
  for (size_t t = 0; t < size / 65; t++, p += 65) {
    // The whole byte is the id, so a 16-bit table (precision nibble 1) is refused here.
    if (p[0] > 3) return 0;
    std::memcpy(d->quant[p[0]], p + 1, 64);
  }
  return 1;
}

static int32_t zn_jpeg_dri_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size) || size < 2) return 0;
  d->restart_interval = be16(p);
  return 1;
}

// APP14 of the Adobe kind: its transform byte 0 means the three components are stored as red, green,
// blue; 1 (or no such segment) means YCbCr.
static int32_t zn_jpeg_app14_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size)) return 0;
  if (size >= 12 && std::memcmp(p, "Adobe", 5) == 0) d->rgb = p[11] == 0;
  return 1;
}

static int32_t zn_jpeg_sos_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size) || size < 1) return 0;
  // One interleaved scan of the three components of a baseline frame; anything else is refused.
  if (!d->frame || p[0] != 3 || size < 1 + 2 * 3u) return 0;
  for (int32_t c = 0; c < 3; c++) {
    ZN_JPEG_COMPONENT& component = d->components[c];
    component.dc = p[2 + 2 * c] >> 4;
    component.ac = p[2 + 2 * c] & 15;
    if (component.dc > 3 || component.ac > 3 || !d->trees[component.dc].defined ||
        !d->trees[4 + component.ac].defined)
      return 0;
  }
  const int32_t across = (d->width + d->mcu_width - 1) / d->mcu_width;
  const int32_t down = (d->height + d->mcu_height - 1) / d->mcu_height;
  int32_t blocks_per_mcu = 0;
  for (const ZN_JPEG_COMPONENT& component : d->components) blocks_per_mcu += component.h * component.v;
  // Every block takes at least two bits (a DC and an AC code): a picture larger than its data can hold
  // is refused before its memory is taken.
  if (uint64_t(across) * down * blocks_per_mcu * 2 > uint64_t(d->length - d->position) * 8) return 0;

  if (d->image != nullptr) zn_mem_free(d->image);
  d->image = static_cast<uint8_t*>(zn_mem_malloc(size_t(d->width) * d->height * 3));
  ZN_JPEG_PLANES planes;
  std::memset(&planes, 0, sizeof(planes));
  int32_t ok = d->image != nullptr && zn_jpeg_planes_make(d, &planes, across);
  alignas(16) int16_t coeffs[64];
  d->bit_buffer = 0;
  d->bits_left = d->padding = 0;
  d->stopped = false;
  d->next_restart = 0xD0;
  d->dc_predictor[0] = d->dc_predictor[1] = d->dc_predictor[2] = 0;
  const int32_t total = across * down;
  for (int32_t done = 0; ok && done < total;) {
    if (!zn_jpeg_mcu_decode(d, planes, done % across, coeffs)) {
      ok = 0;
      break;
    }
    done++;
    if (done % across == 0) zn_jpeg_rows_to_rgb(d, planes, (done / across - 1) * d->mcu_height);
    if (d->restart_interval != 0 && done < total && done % d->restart_interval == 0) {
      // The marker is not compared: its two bytes are passed over.
      bits_rewind(d);
      d->position += 2;
      zn_jpeg_restart(d);
    }
  }
  zn_jpeg_planes_free(&planes);
  bits_rewind(d);
  if (!ok) {
    if (d->image != nullptr) zn_mem_free(d->image);
    d->image = nullptr;
    return 0;
  }
  d->scanned = true;
  return 1;
}

static int32_t zn_jpeg_decode(ZN_JPEG_DECODER* d) {
  if (d->length < 2 || d->data[0] != 0xFF || d->data[1] != 0xD8) return 0;
  d->position = 2;
  while (d->position + 2 <= d->length) {
    // Any number of 0xFF fill bytes may stand before a marker.
    while (d->position + 2 < d->length && d->data[d->position] == 0xFF && d->data[d->position + 1] == 0xFF)
      d->position++;
    // The byte after the next one is the marker, whatever the next one is.
    const uint8_t marker = d->data[d->position + 1];
    d->position += 2;
    int32_t ok = 1;
    switch (marker) {
      case 0xD9: return d->scanned;
      case 0xC0: ok = zn_jpeg_sof_read(d); break;
      case 0xC4: ok = zn_jpeg_dht_read(d); break;
      case 0xDB: ok = zn_jpeg_dqt_read(d); break;
      case 0xDD: ok = zn_jpeg_dri_read(d); break;
      case 0xDA: ok = zn_jpeg_sos_read(d); break;
      case 0xEE: ok = zn_jpeg_app14_read(d); break;
      default: {
        // Progressive, lossless, arithmetic-coded and extended frames are refused.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return 0;
        const uint8_t* body;
        size_t size;
        ok = segment(d, &body, &size);
      }
    }
    if (!ok) return 0;
  }
  // A file that ends after a whole scan without its end marker still holds the picture.
  return d->scanned;
}

int32_t zn_jpeg_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t) {
  uint8_t* data;
  size_t length;
  if (!zn_bit_file_load(bitmap, file_name, &data, &length)) return 0;
  auto* d = static_cast<ZN_JPEG_DECODER*>(zn_mem_calloc(1, sizeof(ZN_JPEG_DECODER)));
  int32_t result = 0;
  if (d != nullptr) {
    d->data = data;
    d->length = length;
    if (zn_jpeg_decode(d)) {
      bitmap->width = int16_t(d->width);
      bitmap->height = int16_t(d->height);
      bitmap->bpp = 24;
      bitmap->pixels = d->image;
      zn_bit_file_names(file_name, bitmap->pixels, nullptr);
      result = 1;
    } else if (d->image != nullptr) {
      zn_mem_free(d->image);
    }
    zn_mem_free(d);
  }
  zn_mem_free(data);
  return result;
}
