// Layer III tables: the code tables are typed, everything defined by a formula is computed once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mp3_internal.h"

#include "mp3_huff_codes.inc"

// Supplies the constant data a Layer III decoder reads: header rates, band limits, scalefactor
// layouts, Huffman tables and the float tables of its transforms. The typed arrays are used as
// they stand, while two stores build the rest in their constructors from the code lists and from
// formulas. Each accessor keeps its store as a function-local static, so the first call pays for
// the build and later calls return the same memory. The transform store also reads the short band
// limits, which must therefore stay inclusive last lines.
const uint16_t mp3_bitrate[2][4][16] = {
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
};

// The fourth entry of both rows is 0, so a caller has to reject that index before dividing by the
// rate.
const uint32_t mp3_sampling_rate[2][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

// Last line of each band, by ID x 3 + sampling_frequency.
const uint16_t mp3_band_long_table[6][22] = {
    {5, 11, 17, 23, 29, 35, 43, 53, 65, 79, 95, 115, 139, 167, 199, 237, 283, 335, 395, 463, 521, 575},
    {5, 11, 17, 23, 29, 35, 43, 53, 65, 79, 95, 113, 135, 161, 193, 231, 277, 331, 393, 463, 539, 575},
    {5, 11, 17, 23, 29, 35, 43, 53, 65, 79, 95, 115, 139, 167, 199, 237, 283, 335, 395, 463, 521, 575},
    {3, 7, 11, 15, 19, 23, 29, 35, 43, 51, 61, 73, 89, 109, 133, 161, 195, 237, 287, 341, 417, 575},
    {3, 7, 11, 15, 19, 23, 29, 35, 41, 49, 59, 71, 87, 105, 127, 155, 189, 229, 275, 329, 383, 575},
    {3, 7, 11, 15, 19, 23, 29, 35, 43, 53, 65, 81, 101, 125, 155, 193, 239, 295, 363, 447, 549, 575},
};
// Lines are counted within one of the three windows, so every row ends at 191 and 3 x 192 gives
// 576. The reorder map relies on that end to fill all of its slots.
const uint16_t mp3_band_short_table[6][13] = {
    {3, 7, 11, 17, 23, 31, 41, 55, 73, 99, 131, 173, 191},
    {3, 7, 11, 17, 25, 35, 47, 61, 79, 103, 135, 179, 191},
    {3, 7, 11, 17, 25, 35, 47, 61, 79, 103, 133, 173, 191},
    {3, 7, 11, 15, 21, 29, 39, 51, 65, 83, 105, 135, 191},
    {3, 7, 11, 15, 21, 27, 37, 49, 63, 79, 99, 125, 191},
    {3, 7, 11, 15, 21, 29, 41, 57, 77, 103, 137, 179, 191},
};

// Both rows take the same index and give a pair of bit widths: index 11 gives 3 and 1.
const uint8_t mp3_slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                 {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// The four counts add up to 21, 36 or 33 for the first, second and third block kind: 21 long
// bands, 12 short bands in 3 windows, or 6 long bands plus 9 short ones in 3 windows. An edit has
// to keep these sums.
const uint8_t mp3_nr_of_sfb[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

const uint8_t mp3_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Synthesis window D[0..256] in units of 2^-16; the rest follows by symmetry.
static const int32_t synth_window_half[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038};

namespace {

struct CodeSource {
  const uint8_t* hlen;
  const uint16_t* hcod;
  uint32_t size;  // values per coordinate; 0 for the quadruple tables
};

// Entries 4 and 14 have no codes and end up with a count of 0. Tables with the same codes must
// stay next to each other, because the search for a shared lookup only walks back over neighbours
// with the same hlen pointer.
const CodeSource code_source[34] = {
    {nullptr, nullptr, 0}, {hlen1, hcod1, 2},   {hlen2, hcod2, 3},   {hlen3, hcod3, 3},
    {nullptr, nullptr, 0}, {hlen5, hcod5, 4},   {hlen6, hcod6, 4},   {hlen7, hcod7, 6},
    {hlen8, hcod8, 6},     {hlen9, hcod9, 6},   {hlen10, hcod10, 8}, {hlen11, hcod11, 8},
    {hlen12, hcod12, 8},   {hlen13, hcod13, 16}, {nullptr, nullptr, 0}, {hlen15, hcod15, 16},
    {hlen16, hcod16, 16},  {hlen16, hcod16, 16}, {hlen16, hcod16, 16}, {hlen16, hcod16, 16},
    {hlen16, hcod16, 16},  {hlen16, hcod16, 16}, {hlen16, hcod16, 16}, {hlen16, hcod16, 16},
    {hlen24, hcod24, 16},  {hlen24, hcod24, 16}, {hlen24, hcod24, 16}, {hlen24, hcod24, 16},
    {hlen24, hcod24, 16},  {hlen24, hcod24, 16}, {hlen24, hcod24, 16}, {hlen24, hcod24, 16},
    {hlen32, hcod32, 0},   {hlen33, hcod33, 0},
};

// Extra bits that extend a coordinate of 15. With 13 bits the largest value is 15 + 8191 = 8206,
// which is why pow43 has 8207 entries.
const uint8_t linbits[34] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                             2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13, 0, 0};

// Width of the first lookup of a code; longer codes take a second lookup, sized by the longest code
// under their prefix.
constexpr uint32_t kLookupBits = 8;

// The tables point into entries and lookups of the same object, so a copy would still refer to the
// original. The single static instance also starts zeroed, which leaves lookup null for tables 0,
// 4 and 14.
struct HuffStore {
  uint32_t entries[34][256];
  MP3_HUFF_TABLE tables[34];
  std::vector<uint32_t> lookups[34];
  HuffStore() {
    for (uint32_t t = 0; t < 34; ++t) {
      const CodeSource& src = code_source[t];
      MP3_HUFF_TABLE& table = tables[t];
      table.entries = entries[t];
      table.linbits = linbits[t];
      uint32_t n = 0;
      if (t == 0) {
        entries[t][n++] = 0;
      } else if (src.hlen) {
        uint32_t values = src.size ? src.size * src.size : 16;
        for (uint32_t v = 0; v < values; ++v) {
          uint32_t len = src.hlen[v];
          // Pairs pack x in the high four bits and y in the low four: with size 6, v = 20 gives 3
          // and 2, so 0x32. Quadruples put their four bits in the high half, so v = 5 gives 0x50.
          uint32_t xy = src.size ? ((v / src.size) << 4 | (v % src.size)) : v << 4;
          // The code sits at the top of the word, the length in bits 8 to 12 and the values in
          // bits 0 to 7. Lengths must be 1 to 19: zero would shift by 32, and a longer code would
          // run into the length field.
          entries[t][n++] = (uint32_t(src.hcod[v]) << (32 - len)) | (len << 8) | xy;
        }
        // With the code in the top bits, a plain integer sort orders by code, which build_lookup
        // needs to find prefixes in runs.
        std::sort(entries[t], entries[t] + n);
      }
      table.count = n;
      if (t == 0 || n == 0) continue;
      // Tables that share their codes share the lookup.
      uint32_t same = t;
      while (same > 0 && code_source[same - 1].hlen == src.hlen) --same;
      // Tables 17 to 23 borrow from 16, and 25 to 31 from 24; only their linbits differ. The
      // lender has a lower number, so its lookup is already built.
      if (same != t) {
        table.lookup = tables[same].lookup;
        table.lookup_bits = tables[same].lookup_bits;
        continue;
      }
      build_lookup(entries[t], n, lookups[t], &table.lookup_bits);
      // The pointer is taken after build_lookup returns, because the vector may move its memory
      // while second-level blocks are appended.
      table.lookup = lookups[t].data();
    }
  }
  static uint32_t length(uint32_t e) { return (e >> 8) & 31; }
  // Fills a first level indexed by the next w bits, then appends one block for each prefix that
  // longer codes share. The input must be sorted and must not be empty.
  static void build_lookup(const uint32_t* e, uint32_t n, std::vector<uint32_t>& out, uint32_t* bits) {
    uint32_t longest = 0;
    for (uint32_t k = 0; k < n; ++k) longest = std::max(longest, length(e[k]));
    const uint32_t w = std::min(longest, kLookupBits);
    *bits = w;
    // A slot no code reaches (none in a complete code) reads as a zero pair one bit long.
    out.assign(size_t(1) << w, 1u << 8);
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t len = length(e[k]);
      if (len > w) continue;
      uint32_t first = e[k] >> (32 - w);
      // A short code owns every slot that begins with it: with w = 8, the code 101 starts at 160
      // and fills 32 slots, up to 191. The mask keeps just length and values, so bit 31 stays
      // clear.
      for (uint32_t s = 0; s < (1u << (w - len)); ++s) out[first + s] = e[k] & 0x1FFF;
    }
    // Sorted, so the codes under one prefix are neighbours.
    for (uint32_t k = 0; k < n;) {
      if (length(e[k]) <= w) {
        ++k;
        continue;
      }
      uint32_t prefix = e[k] >> (32 - w), stop = k, deepest = 0;
      while (stop < n && length(e[stop]) > w && (e[stop] >> (32 - w)) == prefix) deepest = std::max(deepest, length(e[stop++]));
      // The block is sized by the longest code under this prefix: if that has 11 bits and w is 8,
      // sub is 3 and the block has 8 slots. A 9-bit code there fills 4 of them.
      uint32_t sub = deepest - w;
      uint32_t offset = uint32_t(out.size());
      out.resize(out.size() + (size_t(1) << sub), 1u << 8);
      for (; k < stop; ++k) {
        uint32_t len = length(e[k]);
        // Shifting left by w drops the prefix, and the next sub bits are the position inside the
        // block.
        uint32_t first = (e[k] << w) >> (32 - sub);
        for (uint32_t s = 0; s < (1u << (deepest - len)); ++s) out[offset + first + s] = e[k] & 0x1FFF;
      }
      // Bit 31 marks a link instead of a code, followed by the number of further bits and the
      // block's start. The start has to fit in 16 bits.
      out[prefix] = 1u << 31 | sub << 16 | offset;
    }
  }
};

struct TableStore {
  MP3_TABLES t;
  TableStore() {
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < 8207; ++i) t.pow43[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
    for (uint32_t k = 0; k < 4; ++k) {
      t.pow2_pos[k] = static_cast<float>(std::pow(2.0, k / 4.0));
      t.pow2_neg[k] = static_cast<float>(std::pow(2.0, -(k / 4.0)));
    }
    // Gives 2^(e/4) at index e + 127, from a fractional power and an exact power of two. Negative
    // e is split by magnitude: e = -5 takes 2^-0.25 and exponent -1, giving 2^-1.25. The two pow2
    // tables must be filled first.
    for (int32_t e = -127; e <= 45; ++e)
      t.gain[e + 127] = e >= 0 ? std::ldexp(t.pow2_pos[e & 3], e >> 2) : std::ldexp(t.pow2_neg[-e & 3], -(-e >> 2));
    for (uint32_t p = 0; p < 7; ++p) {
      // At p = 6 the tangent has no finite value, so a huge number stands in and the ratio becomes
      // 0. At p = 3 the tangent is 1 and the ratio 0.5.
      double tn = p == 6 ? 1e300 : std::tan(p * pi / 12.0);
      t.is_ratio[p] = static_cast<float>(1.0 / (1.0 + tn));
    }
    for (uint32_t n = 0; n < 17; ++n) {
      t.lsf_is[0][n] = static_cast<float>(std::pow(2.0, -0.25 * n));
      t.lsf_is[1][n] = static_cast<float>(std::pow(2.0, -0.5 * n));
    }
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t i = 0; i < 8; ++i) {
      // Dividing by this root makes cs² + ca² equal 1, so each butterfly is a rotation and keeps
      // the energy of its two lines.
      double sq = std::sqrt(1.0 + c[i] * c[i]);
      t.cs[i] = static_cast<float>(1.0 / sq);
      t.ca[i] = static_cast<float>(c[i] / sq);
    }
    for (uint32_t i = 0; i < 36; ++i) {
      double s36 = std::sin(pi / 36.0 * (i + 0.5));
      t.win[0][i] = static_cast<float>(s36);
      // Start block (type 1).
      double w1 = i < 18 ? s36 : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5)) : 0.0;
      t.win[1][i] = static_cast<float>(w1);
      // Stop block (type 3).
      double w3 = i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : s36;
      t.win[3][i] = static_cast<float>(w3);
      // Short blocks use a 12-point sine; the remaining 24 entries are zero.
      t.win[2][i] = i < 12 ? static_cast<float>(std::sin(pi / 12.0 * (i + 0.5))) : 0.0f;
    }
    // The rows have 18 useful terms and are padded with zeros to 20, a multiple of four, so they
    // can be read in whole vectors. The 6-term rows below are padded to 8 likewise.
    for (uint32_t k = 0; k < 18; ++k)
      for (uint32_t n = 0; n < 20; ++n)
        t.imdct36[k][n] = n < 18 ? static_cast<float>(std::cos(pi / 72.0 * (2 * n + 1) * (2 * k + 1))) : 0.0f;
    for (uint32_t k = 0; k < 6; ++k)
      for (uint32_t n = 0; n < 8; ++n)
        t.imdct12[k][n] = n < 6 ? static_cast<float>(std::cos(pi / 24.0 * (2 * n + 1) * (2 * k + 1))) : 0.0f;
    // The stages lie one after another: 16 factors at 0, 8 at 16, 4 at 24, 2 at 28 and 1 at 30.
    for (uint32_t n = 32; n >= 2; n /= 2)
      for (uint32_t k = 0; k < n / 2; ++k)
        t.dct_scale[32 - n + k] = static_cast<float>(1.0 / (2.0 * std::cos((2 * k + 1) * pi / (2.0 * n))));
    for (uint32_t i = 0; i <= 256; ++i) {
      double d = synth_window_half[i] / 65536.0 * 16384.0;
      t.synth_d[i] = static_cast<float>(d);
      // Mirrors the half window with its sign flipped, except at multiples of 64: entry 1 is -0.25
      // and entry 511 is 0.25, while 64 and 448 are both 53.25. Entry 0 has no partner and 256 is
      // its own.
      if (i > 0 && i < 256) t.synth_d[512 - i] = static_cast<float>(i % 64 == 0 ? d : -d);
    }
    // A slot of age a enters the sum of output j through window entry 64 (a / 2) + j for even ages and
    // 64 (a / 2) + 32 + j for odd ones. The stored values are the transform's outputs 16 + v (even
    // ages) and 16 - v (odd ages) with v = j for j <= 16 and 32 - j above; the matrixed values they
    // stand for carry the signs folded in here.
    for (uint32_t j = 0; j < 32; ++j)
      for (uint32_t a = 0; a < 16; ++a) {
        uint32_t i = a / 2;
        float w;
        if (a % 2 == 0) w = j < 16 ? t.synth_d[64 * i + j] : j == 16 ? 0.0f : -t.synth_d[64 * i + j];
        else w = -t.synth_d[64 * i + 32 + j];
        // Each weight is repeated in four lanes, so one load multiplies four values by it.
        for (uint32_t l = 0; l < 4; ++l) t.synth_win[j][a][l] = 2.0f * w;
      }
    // Short-block reorder: window line 6 s + i of window w goes to 18 s + 6 w + i.
    for (uint32_t r = 0; r < 6; ++r) {
      uint32_t start = 0;
      for (uint32_t b = 0; b < 13; ++b) {
        uint32_t end = mp3_band_short_table[r][b] + 1u;
        uint32_t width = end - start;
        for (uint32_t w = 0; w < 3; ++w)
          for (uint32_t j = 0; j < width; ++j) {
            uint32_t line = start + j;
            t.reorder[r][3 * start + w * width + j] = static_cast<uint16_t>(18 * (line / 6) + 6 * w + line % 6);
          }
        start = end;
      }
    }
  }
};

}  // namespace

// Returns null for numbers from 34 up and for tables 4 and 14. Table 0 is valid but has a null
// lookup, so callers must handle it before decoding bits.
const MP3_HUFF_TABLE* mp3_huff_table(uint32_t number) {
  static const HuffStore store;
  if (number >= 34 || (number != 0 && store.tables[number].count == 0)) return nullptr;
  return &store.tables[number];
}

const MP3_TABLES& mp3_tables() {
  static const TableStore store;
  return store.t;
}
