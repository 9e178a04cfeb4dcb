// The copy family: placement in the plain, centred, stretched, doubled and half-line modes, the key,
// the same results at every depth, conversions on the way, and that no copy ever touches memory
// outside the destination rectangle or reads outside the source.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "zn_bit.h"
#include "zn_bit_copy.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_state.h"

namespace {

// Also the filler for destinations in other tests here. Case sources count up from 1 and stay far
// below 0xEE, so an untouched pixel can't pass for a copied one.
constexpr uint8_t E = 0xEE;  // destination bytes before the copy

// A row of the placement table. A null rectangle pointer stands for the whole bitmap. The option
// bits used are 1 centred, 2 stretched, 4 half lines, 8 doubled and 16 keep aspect, and they can
// be added together.
struct CopyCase {
  const char* name;
  int16_t sw, sh;
  std::vector<uint8_t> source;  // empty: 1, 2, 3 ... row by row
  int16_t dw, dh;
  const ZN_RECT* drect;
  const ZN_RECT* srect;
  uint32_t options;
  // Chooses the transparent member. Such a case runs only at 8 and 16 bits, where source byte 0 is
  // widened to the key of that depth.
  bool keyed;
  // Holds dw * dh values row by row, with E wherever the copy must leave the destination as it
  // was.
  std::vector<uint8_t> expected;
};

// Covers columns -3 to 0, so three source columns fall off the left edge and only the fourth,
// value 4, lands in column 0.
const ZN_RECT kLeft3 = {-3, 0, 4, 1};
// Two destination columns lost on the left are one source column when doubled: a row 1, 2, 3
// starts with 2, 2 and ends at column 3, leaving two columns of E.
const ZN_RECT kLeft2Double = {-2, 0, 6, 4};
const ZN_RECT kRightOut = {5, 0, 2, 1};
// The scale comes from the full width of the rectangle, not from the visible part: 4 source
// columns onto 4 stay one to one, and columns 2 and 3 show 1 and 2. Scaling to the visible part
// would give 1 and 3.
const ZN_RECT kStretchRight = {2, 0, 4, 1};
const ZN_RECT kStretchLeft = {-2, 0, 4, 1};
const ZN_RECT kMiddle = {1, 0, 2, 1};
// Asks for source columns 2 to 6 of a picture with 4. Columns 2 and 3 are copied and the remaining
// three destination pixels keep E.
const ZN_RECT kPastSource = {2, 0, 5, 1};
// Source column -1 doesn't exist, but it still takes up its place: the result is E, 1, 2 and not
// 1, 2, E.
const ZN_RECT kBeforeSource = {-1, 0, 3, 1};

// The expected values follow from simple index arithmetic. Stretching 4 onto 2 reads source
// columns 0 * 4 / 2 = 0 and 1 * 4 / 2 = 2, giving 1 and 3. Centring 4 in 2 skips (4 - 2) / 2 = 1
// column, giving 2 and 3. Half lines fill rows 0, 2 and so on and leave the rows between them
// alone.
const std::vector<CopyCase> kCases = {
    {"plain into a larger destination", 2, 2, {}, 3, 3, nullptr, nullptr, 0, false, {1, 2, E, 3, 4, E, E, E, E}},
    {"centred smaller source", 2, 2, {}, 4, 4, nullptr, nullptr, 1, false,
     {E, E, E, E, E, 1, 2, E, E, 3, 4, E, E, E, E, E}},
    {"centred larger source", 4, 1, {}, 2, 1, nullptr, nullptr, 1, false, {2, 3}},
    {"left edge cut by three", 4, 1, {}, 4, 1, &kLeft3, nullptr, 0, false, {4, E, E, E}},
    {"stretch 4 onto 8", 4, 1, {}, 8, 1, nullptr, nullptr, 2, false, {1, 1, 2, 2, 3, 3, 4, 4}},
    {"stretch 4 onto 2", 4, 1, {}, 2, 1, nullptr, nullptr, 2, false, {1, 3}},
    {"stretch with half lines", 1, 2, {}, 1, 4, nullptr, nullptr, 2 | 4, false, {1, E, 2, E}},
    {"stretch cut on the right", 4, 1, {}, 4, 1, &kStretchRight, nullptr, 2, false, {E, E, 1, 2}},
    {"stretch cut on the left", 4, 1, {}, 4, 1, &kStretchLeft, nullptr, 2, false, {3, 4, E, E}},
    {"keep aspect stops where the source ends", 2, 2, {}, 4, 2, nullptr, nullptr, 2 | 16, false,
     {1, 2, E, E, 3, 4, E, E}},
    {"double cut on the left by two", 3, 2, {}, 6, 4, &kLeft2Double, nullptr, 8, false,
     {2, 2, 3, 3, E, E, 2, 2, 3, 3, E, E, 5, 5, 6, 6, E, E, 5, 5, 6, 6, E, E}},
    {"double with half lines", 2, 1, {}, 4, 2, nullptr, nullptr, 8 | 4, false, {1, 1, 2, 2, E, E, E, E}},
    {"stretch wins over double", 2, 1, {}, 3, 1, nullptr, nullptr, 2 | 8, false, {1, 1, 2}},
    {"destination rectangle right of the destination", 2, 1, {}, 4, 1, &kRightOut, nullptr, 0, false, {E, E, E, E}},
    {"source rectangle", 4, 1, {}, 2, 1, nullptr, &kMiddle, 0, false, {2, 3}},
    {"source rectangle past the source", 4, 1, {}, 5, 1, nullptr, &kPastSource, 0, false, {3, 4, E, E, E}},
    {"source rectangle before the source", 4, 1, {}, 3, 1, nullptr, &kBeforeSource, 0, false, {E, 1, 2}},
    {"key left alone", 3, 1, {1, 0, 3}, 3, 1, nullptr, nullptr, 0, true, {1, E, 3}},
    {"key in a stretched row", 2, 1, {0, 2}, 4, 1, nullptr, nullptr, 2, true, {E, E, 2, 2}},
    {"key in doubled rows", 2, 1, {1, 0}, 4, 2, nullptr, nullptr, 8, true, {1, 1, E, E, 1, 1, E, E}},
    {"key in repeated stretched rows", 1, 1, {0}, 2, 2, nullptr, nullptr, 2, true, {E, E, E, E}},
};

// One byte of the 8-bit cases as a pixel of n bytes; 0 becomes the display's key at 16 bits.
std::vector<uint8_t> widen(const std::vector<uint8_t>& bytes, int n) {
  std::vector<uint8_t> out;
  for (uint8_t v : bytes) {
    if (n == 1) {
      out.push_back(v);
    } else if (n == 2) {
      // Multiplying by 257 puts the byte in both halves, so 5 becomes 0x0505 and E becomes 0xEEEE.
      // Zero has to become the key, or the keyed cases would test nothing at 16 bits.
      const uint16_t p = v == 0 ? zn_dsp.key_pixel : uint16_t(v * 257);
      out.push_back(uint8_t(p)), out.push_back(uint8_t(p >> 8));
    } else {
      // The bytes of a pixel differ, so 4 becomes 4, 5, 6 at 24 bits. A copy that shifts a row by
      // one byte or swaps bytes within a pixel then fails the comparison.
      for (int k = 0; k < n; k++) out.push_back(uint8_t(v + k));
    }
  }
  return out;
}

struct Member {
  int16_t bpp;
  ZN_BIT_COPY_FUNC opaque, keyed;
};
// The order matters: the test for 24 and 32 bits picks its members by index 2 and 3, and the
// random test walks the table with round % 4.
const Member kMembers[] = {
    {8, zn_bit_copy_soft_8, zn_bit_copy_transp_soft_8},
    {16, zn_bit_copy_soft_16, zn_bit_copy_transp_soft_16},
    {24, zn_bit_copy_soft_24, zn_bit_copy_transp_soft_24},
    {32, zn_bit_copy_soft_32, zn_bit_copy_transp_soft_32},
};

class CopyTest : public ::testing::Test {
 protected:
  // The 5-6-5 format gives the 16-bit tests their key pixel and lets the conversion test turn
  // palette colours into pixels. One test clears the channel widths, so the state is set up anew
  // each time.
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
  }
  void TearDown() override { dsp_reset(); }
  // Collects message boxes, which lets a test demand that the copies raised none.
  BoxCapture boxes;
};

TEST_F(CopyTest, PlacesPixelsAsTheModeSaysAtEveryDepth) {
  for (const Member& m : kMembers) {
    const int n = m.bpp / 8;
    for (const CopyCase& c : kCases) {
      // 24- and 32-bit pictures have no key: their transparent member copies everything.
      if (c.keyed && n > 2) continue;
      std::vector<uint8_t> src = c.source;
      // Counting from 1 keeps the value 0, which is the key, out of a source unless a case lists
      // it.
      if (src.empty())
        for (int i = 0; i < c.sw * c.sh; i++) src.push_back(uint8_t(i + 1));
      ZN_BITMAP s = bitmap_make(c.sw, c.sh, m.bpp, widen(src, n));
      // The destination and the expected bytes both go through widen, so a pixel left alone
      // compares equal at each depth without a table of its own.
      ZN_BITMAP d = bitmap_make(c.dw, c.dh, m.bpp, widen(std::vector<uint8_t>(c.dw * c.dh, E), n));
      (c.keyed ? m.keyed : m.opaque)(&d, &s, c.drect, c.srect, c.options);
      EXPECT_EQ(bitmap_bytes(d), widen(c.expected, n)) << c.name << " at " << m.bpp << " bits";
      zn_bit_free(&s);
      zn_bit_free(&d);
    }
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// The source is all zero bytes, which would be the key at 8 bits. The transparent members of the
// two deeper formats must still write it over the E bytes.
TEST_F(CopyTest, TransparentMembersAt24And32BitsCopyEveryPixel) {
  for (int16_t bpp : {24, 32}) {
    const Member& m = kMembers[bpp == 24 ? 2 : 3];
    ZN_BITMAP s = bitmap_make(2, 1, bpp, std::vector<uint8_t>(8, 0));
    ZN_BITMAP d = bitmap_make(2, 1, bpp, std::vector<uint8_t>(8, E));
    m.keyed(&d, &s, nullptr, nullptr, 0);
    // Two pixels are 2 * 24 / 8 = 6 bytes at 24 bits and 8 bytes at 32.
    EXPECT_EQ(bitmap_bytes(d), std::vector<uint8_t>(2 * bpp / 8, 0)) << bpp;
    zn_bit_free(&s);
    zn_bit_free(&d);
  }
}

TEST_F(CopyTest, SixteenBitMemberConvertsOnlyWhatIsNotAlready16Bits) {
  ZN_BITMAP s = bitmap_make(2, 1, 8, {1, 5});
  // Six entries of three bytes. Source pixel 1 is white and source pixel 5 is magenta, the colour
  // that turns into the 16-bit key on conversion.
  s.palette = palette_make({0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255});
  ZN_BITMAP d8 = bitmap_make(2, 1, 8);
  // With an 8-bit source and an 8-bit destination the 16-bit member copies the palette indices as
  // they are. The source must stay 8-bit, and index 5 isn't skipped, since magenta is the key only
  // after conversion.
  zn_bit_copy_transp_soft_16(&d8, &s, nullptr, nullptr, 0);
  EXPECT_EQ(s.bpp, 8);
  EXPECT_EQ(bitmap_bytes(d8), (std::vector<uint8_t>{1, 5}));

  // Before the display knows its format nothing can be converted, so nothing is copied.
  ZN_BITMAP d16 = bitmap_make(2, 1, 16, {0x11, 0x11, 0x22, 0x22});
  // Channel widths of zero stand for a display whose format isn't known yet. The source must come
  // out unconverted, because the second attempt below needs its indices and palette.
  zn_dsp.red_bits = zn_dsp.green_bits = zn_dsp.blue_bits = 0;
  zn_bit_copy_transp_soft_16(&d16, &s, nullptr, nullptr, 0);
  EXPECT_EQ(s.bpp, 8);
  EXPECT_EQ(bitmap_bytes(d16), (std::vector<uint8_t>{0x11, 0x11, 0x22, 0x22}));

  // With the format the sprite becomes 16-bit for good; its magenta entry is the key.
  dsp_format_565();
  // The member converts the source bitmap itself, not a temporary: its depth becomes 16 and its
  // palette is let go. White arrives as 0xFFFF in the first pixel, while the magenta one is
  // skipped and keeps 0x2222.
  zn_bit_copy_transp_soft_16(&d16, &s, nullptr, nullptr, 0);
  EXPECT_EQ(s.bpp, 16);
  EXPECT_EQ(s.palette, nullptr);
  EXPECT_EQ(bitmap_bytes(d16), (std::vector<uint8_t>{0xFF, 0xFF, 0x22, 0x22}));
  zn_bit_free(&s);
  zn_bit_free(&d8);
  zn_bit_free(&d16);
}

// Five calls that must do nothing: a source or a destination of the wrong depth, a 24-bit source
// on an 8-bit destination, and a source without pixels in two members. A copy made anyway would
// use the wrong row size or a null pointer.
TEST_F(CopyTest, MismatchedDepthsAndEmptyBitmapsAreLeftAlone) {
  ZN_BITMAP s4 = bitmap_make(4, 2, 4, {0x12, 0x34, 0x56, 0x78});
  ZN_BITMAP d8 = bitmap_make(4, 2, 8, std::vector<uint8_t>(8, E));
  ZN_BITMAP d4 = bitmap_make(4, 2, 4, {0xEE, 0xEE, 0xEE, 0xEE});
  ZN_BITMAP s24 = bitmap_make(4, 2, 24);
  ZN_BITMAP freed = bitmap_make(4, 2, 8);
  zn_bit_free(&freed);  // keeps its size, loses its pixels
  zn_bit_copy_soft_8(&d8, &s4, nullptr, nullptr, 0);
  // Here d8 is the source, so the refusal has to come from the depth of the destination.
  zn_bit_copy_soft_8(&d4, &d8, nullptr, nullptr, 0);
  zn_bit_copy_soft_24(&d8, &s24, nullptr, nullptr, 2);
  zn_bit_copy_transp_soft_8(&d8, &freed, nullptr, nullptr, 0);
  zn_bit_copy_soft_16(&d8, &freed, nullptr, nullptr, 0);
  EXPECT_EQ(bitmap_bytes(d8), std::vector<uint8_t>(8, E));
  EXPECT_EQ(bitmap_bytes(d4), std::vector<uint8_t>(4, 0xEE));
  for (ZN_BITMAP* b : {&s4, &d8, &d4, &s24}) zn_bit_free(b);
}

// Long rows go through the word-wide path: every lane and every bit of a pixel must count, so the
// sources hold keys and near-keys (one bit away) at every position.
TEST_F(CopyTest, KeyIsSkippedAtEveryPositionOfALongRow) {
  for (int16_t bpp : {8, 16}) {
    // At 8 bits the key is index 0; at 16 bits it depends on the display format chosen in SetUp.
    const uint16_t key = bpp == 8 ? 0 : zn_dsp.key_pixel;
    const ZN_BIT_COPY_FUNC copy = bpp == 8 ? zn_bit_copy_transp_soft_8 : zn_bit_copy_transp_soft_16;
    // 23 pixels aren't a whole number of four- or eight-byte words at either depth, so each row
    // also ends in a tail. Shifting the pattern puts a key at each position in some round.
    for (int shift = 0; shift < 23; shift++) {
      std::vector<uint16_t> src(23), dst(23);
      for (int i = 0; i < 23; i++) {
        const int bit = (i + shift) % (bpp == 8 ? 8 : 16);
        // When i + shift is 3 the pixel is the key; when it is 4 the pixel is the key with bit 4
        // flipped. A test that looks at part of the pixel would wrongly skip the second one.
        src[i] = ((i + shift) % 3 == 0) ? key : uint16_t(key ^ (1u << bit));
        // Destination pixels differ from column to column, so a neighbour's old value written back
        // in the wrong place is noticed.
        dst[i] = uint16_t(0x5A5A + i);
        if (bpp == 8) dst[i] &= 0xFF;
      }
      auto bytes = [bpp](const std::vector<uint16_t>& v) {
        std::vector<uint8_t> out;
        for (uint16_t p : v) {
          out.push_back(uint8_t(p));
          if (bpp == 16) out.push_back(uint8_t(p >> 8));
        }
        return out;
      };
      ZN_BITMAP s = bitmap_make(23, 1, bpp, bytes(src)), d = bitmap_make(23, 1, bpp, bytes(dst));
      copy(&d, &s, nullptr, nullptr, 0);
      // A plain pixel-by-pixel model of the keyed copy, against which the word-wide result is
      // compared.
      std::vector<uint16_t> expected = dst;
      for (int i = 0; i < 23; i++)
        if (src[i] != key) expected[i] = src[i];
      EXPECT_EQ(bitmap_bytes(d), bytes(expected)) << bpp << " bits, shift " << shift;
      zn_bit_free(&s);
      zn_bit_free(&d);
    }
  }
}

// Random rectangles, options and sizes at every member: nothing outside the destination rectangle
// changes, and the sanitizers see every read outside the source's exact buffer.
TEST_F(CopyTest, NeverTouchesAnythingOutsideTheDestinationRectangle) {
  // The fixed seed makes a failing round number come up again on a rerun with the same standard
  // library.
  std::mt19937 rng(4);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 3000; round++) {
    // 3000 rounds over four members give each depth 750 rounds.
    const Member& m = kMembers[round % 4];
    const int n = m.bpp / 8;
    const int16_t sw = int16_t(pick(1, 9)), sh = int16_t(pick(1, 9)), dw = int16_t(pick(1, 9)), dh = int16_t(pick(1, 9));
    std::vector<uint8_t> src(size_t(sw * sh * n)), dst(size_t(dw * dh * n));
    // Few distinct values make index 0, the 8-bit key, frequent: about one pixel in four.
    for (auto& b : src) b = uint8_t(pick(0, 3));
    for (auto& b : dst) b = uint8_t(pick(0, 255));
    ZN_BITMAP s = bitmap_make(sw, sh, m.bpp, src);
    ZN_BITMAP d = bitmap_make(dw, dh, m.bpp, dst);
    // The ranges reach past both sides of bitmaps of at most 9 pixels, and sizes from -2 to 14
    // include negative and zero ones, which the copies must accept without writing anything
    // outside.
    ZN_RECT dr = {int16_t(pick(-12, 12)), int16_t(pick(-12, 12)), int16_t(pick(-2, 14)), int16_t(pick(-2, 14))};
    ZN_RECT sr = {int16_t(pick(-4, 10)), int16_t(pick(-4, 10)), int16_t(pick(-2, 14)), int16_t(pick(-2, 14))};
    const bool whole_d = pick(0, 3) == 0, whole_s = pick(0, 3) == 0;
    // 0 to 31 covers every combination of the five placement bits, including ones that contradict
    // each other, such as centred with stretched.
    const uint32_t options = uint32_t(pick(0, 31));
    (pick(0, 1) ? m.keyed : m.opaque)(&d, &s, whole_d ? nullptr : &dr, whole_s ? nullptr : &sr, options);
    // The check uses the rectangle as it was passed, before clipping. With a zero or negative size
    // no pixel lies inside it, so the whole destination must be unchanged.
    const ZN_RECT r = whole_d ? ZN_RECT{0, 0, dw, dh} : dr;
    const std::vector<uint8_t> after = bitmap_bytes(d);
    for (int y = 0; y < dh; y++)
      for (int x = 0; x < dw; x++) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) continue;
        for (int k = 0; k < n; k++) {
          const size_t i = size_t((y * dw + x) * n + k);
          ASSERT_EQ(after[i], dst[i]) << "round " << round << " pixel " << x << "," << y;
        }
      }
    zn_bit_free(&s);
    zn_bit_free(&d);
  }
}

// The rectangles are stored by value, because the put receives them by pointer and the test looks
// at them after the copy has returned.
struct Put {
  ZN_BITMAP* bitmap;
  std::vector<int> destination, source;
  uint32_t options;
};
std::vector<Put> puts;
// Stands in for the put of the 3D interface. It reads both rectangles without a check, so the
// members must pass real ones even when their caller gave null.
int32_t record_put(ZN_BITMAP* bitmap, const ZN_RECT* d, const ZN_RECT* s, uint32_t options) {
  puts.push_back({bitmap, {d->x, d->y, d->width, d->height}, {s->x, s->y, s->width, s->height}, options});
  return 1;
}

TEST_F(CopyTest, ThreeDMembersHandTheClippedRectanglesToThePut) {
  // The interface is global, so the put is restored at the end for the tests that follow.
  const ZN_DSP_3D_INTERFACE saved = zn_dsp_3d;
  zn_dsp_3d.bit_3d_put = record_put;
  ZN_BITMAP screen = bitmap_make(20, 20, 16, std::vector<uint8_t>(800, E));
  ZN_BITMAP wide = bitmap_make(10, 4, 8, std::vector<uint8_t>(40, 1));
  ZN_BITMAP small = bitmap_make(4, 4, 8, std::vector<uint8_t>(16, 1));
  ZN_BITMAP sprite = bitmap_make(3, 2, 8, std::vector<uint8_t>(6, 1));
  const ZN_RECT left = {-3, 5, 10, 10}, stretch_left = {-5, 0, 20, 10}, double_left = {-2, 0, 6, 4};
  struct Case {
    const char* name;
    ZN_BITMAP* source;
    const ZN_RECT* destination;
    uint32_t options;
    std::vector<int> d, s;
  };
  // For the plain cut, 3 of 10 columns are lost: the put gets 7 columns at x 0 from source column
  // 3, and the height is the source's 4, not the rectangle's 10. Centring gives (20 - 4) / 2 = 8.
  // For the doubled sprite, 2 lost destination columns are 1 source column, so 2 x 2 source pixels
  // fill 4 x 4.
  const Case cases[] = {
      {"plain cut on the left", &wide, &left, 0, {0, 5, 7, 4}, {3, 0, 7, 4}},
      {"half lines mean nothing here", &wide, &left, 4, {0, 5, 7, 4}, {3, 0, 7, 4}},
      {"centred", &small, nullptr, 1, {8, 8, 4, 4}, {0, 0, 4, 4}},
      {"stretch cut on the left", &wide, &stretch_left, 2, {0, 0, 15, 10}, {3, 0, 7, 4}},
      {"stretch keeping aspect", &wide, &stretch_left, 2 | 16, {0, 0, 15, 10}, {3, 0, 1, 4}},
      {"double cut on the left", &sprite, &double_left, 8, {0, 0, 4, 4}, {1, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    for (bool transparent : {false, true}) {
      puts.clear();
      (transparent ? zn_bit_copy_transp_3d : zn_bit_copy_3d)(&screen, c.source, c.destination, nullptr,
                                                           c.options | 0x10000);
      ASSERT_EQ(puts.size(), 1u) << c.name;
      EXPECT_EQ(puts[0].bitmap, c.source);
      EXPECT_EQ(puts[0].destination, c.d) << c.name;
      EXPECT_EQ(puts[0].source, c.s) << c.name;
      // The placement bits reach the put unchanged and the transparent member adds 256. The bit
      // 0x10000 that the call carries must not arrive.
      EXPECT_EQ(puts[0].options, c.options | (transparent ? 256u : 0u)) << c.name;
    }
  }
  // Blend at 100 draws nothing, at 99 it draws; the destination bitmap is never touched.
  puts.clear();
  // The blend value counts only together with option 64, so of the next three copies the first
  // draws nothing and the other two each reach the put.
  zn_bit_blend_set(100);
  zn_bit_copy_3d(&screen, &small, nullptr, nullptr, 64);
  EXPECT_TRUE(puts.empty());
  zn_bit_copy_3d(&screen, &small, nullptr, nullptr, 0);
  zn_bit_blend_set(99);
  zn_bit_copy_transp_3d(&screen, &small, nullptr, nullptr, 64);
  EXPECT_EQ(puts.size(), 2u);
  zn_bit_blend_set(0);
  // Column 20 is the first one past a screen 20 wide. Nothing is left after clipping, so the put
  // must not be called with an empty rectangle.
  const ZN_RECT outside = {20, 0, 4, 4};
  zn_bit_copy_3d(&screen, &small, &outside, nullptr, 0);
  EXPECT_EQ(puts.size(), 2u);
  EXPECT_EQ(bitmap_bytes(screen), std::vector<uint8_t>(800, E));
  for (ZN_BITMAP* b : {&screen, &wide, &small, &sprite}) zn_bit_free(b);
  zn_dsp_3d = saved;
}

}  // namespace
