// The bitmap record: allocation sizes, the reader chosen by name, routing of copies, fill with its
// clipping and byte order, resize, bounding boxes, blend and the display pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_bit_copy.h"
#include "zn_dsp_state.h"

namespace {

// The display gets the 5-6-5 format before each test because fill, bounds and the pixel conversion
// all read it from global state.
class BitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
  }
  void TearDown() override { dsp_reset(); }
  BoxCapture boxes;
};

TEST_F(BitTest, AllocSizesDepthsAndRefusals) {
  // The expected outcome of one allocation. A result of 1 doesn't promise pixels: the 12-bit case
  // succeeds with no bytes and one message box.
  struct Case {
    int16_t w, h;
    uint32_t options;
    int32_t result;
    int16_t bpp;
    size_t bytes;
    bool box;
  };
  // Rows are rounded up to whole bytes: 3 pixels at 4 bits take 2 bytes, so three rows take 6. At
  // 15 bits a pixel takes two bytes, giving 18. Options of 0 mean 8 bits, and in 0x120 the bit
  // 0x100 is ignored for the depth, leaving 32.
  const Case cases[] = {
      {3, 3, 4, 1, 4, 6, false},   {3, 3, 0, 1, 8, 9, false},    {3, 3, 8, 1, 8, 9, false},
      {3, 3, 15, 1, 15, 18, false}, {3, 3, 16, 1, 16, 18, false}, {3, 3, 24, 1, 24, 27, false},
      {3, 3, 32, 1, 32, 36, false}, {3, 3, 0x120, 1, 32, 36, false}, {3, 3, 12, 1, 12, 0, true},
      {0, 5, 8, 0, 0, 0, false},    {5, -1, 8, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    boxes.clear();
    ZN_BITMAP b;
    // Filling the record with junk shows that the allocation sets the checked fields itself, also
    // when it refuses the size.
    std::memset(&b, 0x5A, sizeof(b));
    const ZN_RECT r = {7, 9, c.w, c.h};
    EXPECT_EQ(zn_bit_alloc(&b, &r, c.options), c.result) << c.options;
    EXPECT_EQ(b.bpp, c.bpp);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.palette, nullptr);
    if (c.result) {
      EXPECT_EQ(b.x, 7);
      EXPECT_EQ(b.y, 9);
      // New pixels must be zero, and the byte count checks the row size at the same time.
      EXPECT_EQ(bitmap_bytes(b), std::vector<uint8_t>(c.bytes, 0)) << c.options;
    } else {
      // A refused allocation leaves a record without pixels, so the free at the end of the loop
      // can be called for it as well.
      EXPECT_EQ(b.pixels, nullptr);
      EXPECT_EQ(b.width, 0);
    }
    EXPECT_EQ(boxes.boxes().size(), c.box ? 1u : 0u);
    zn_bit_free(&b);
  }
  // The null record has to be refused before the rectangle, also null here, is looked at.
  EXPECT_EQ(zn_bit_alloc(nullptr, nullptr, 8), 0);
}

TEST_F(BitTest, FreeTwiceAndSharedPalettesAreHarmless) {
  ZN_PALETTE* shared = palette_make({1, 2, 3});
  ZN_BITMAP a = bitmap_make(2, 2, 8), b = bitmap_make(2, 2, 8);
  a.palette = shared;
  b.palette = shared;
  // The palette starts with one user, its maker. The second bitmap's share has to be counted by
  // hand, since the pointer was simply assigned.
  shared->users++;
  zn_bit_free(&a);
  // The second free of the same record must not give up a share again. If it did, the count would
  // fall from 1 to 0 and the other bitmap would be left with a freed palette.
  zn_bit_free(&a);
  EXPECT_EQ(shared->users, 1u);
  // Reads the colour through the shared pointer, which a memory checker would catch if the palette
  // were already gone.
  EXPECT_EQ(shared->color[0].blue, 3);
  zn_bit_free(&b);
  ZN_BITMAP empty{};
  zn_bit_free(&empty);
  zn_bit_free(nullptr);
}

// The reader is found by looking for an extension anywhere in the name, in a fixed order, not by
// the last extension. Names with two extensions show which one is tried first.
TEST_F(BitTest, LoadPicksTheReaderByTheFirstMatchingName) {
  TempFolder folder;
  IoLibrary lib(0);
  // An 8-bit PCX; a TGA that only the TGA reader accepts.
  PcxSpec pcx;
  // In a PCX header xmax is the last column, not the width, so 1 means two pixels a row.
  pcx.xmax = 1, pcx.line = 2, pcx.data = {7, 9}, pcx.palette.assign(768, 0);
  TgaSpec tga;
  tga.width = 1, tga.height = 1, tga.data = {3, 2, 1};
  // Holds PCX data. The ".tga" in the middle doesn't matter, as ".PCX" is tried before it.
  file_put("a.tga.pcx", pcx_file(pcx));
  // A capital name with the other PCX extension must reach the same reader.
  file_put("B.PCC", pcx_file(pcx));
  file_put("c.png.tga", tga_file(tga));
  file_put("d.pcx.tga", tga_file(tga));

  ZN_BITMAP b;
  ASSERT_EQ(zn_bit_load(&b, "a.tga.pcx", 0), 1);
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{7, 9}));
  zn_bit_free(&b);
  ASSERT_EQ(zn_bit_load(&b, "B.PCC", 0), 1);
  zn_bit_free(&b);
  EXPECT_TRUE(boxes.boxes().empty());

  // ".PNG" comes before ".TGA": the PNG reader refuses the TGA bytes, without a message.
  EXPECT_EQ(zn_bit_load(&b, "c.png.tga", 0), 0);
  // ".PCX" comes before ".TGA": the PCX reader refuses the TGA bytes in its own words.
  EXPECT_EQ(zn_bit_load(&b, "d.pcx.tga", 0), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "PCX format not supported yet. (File d.pcx.tga)");
  boxes.clear();

  // Neither an extension without a reader nor a name of 304 characters may raise a message; both
  // just return 0.
  EXPECT_EQ(zn_bit_load(&b, "y.bmp", 0), 0);
  EXPECT_EQ(zn_bit_load(&b, std::string(300, 'a').append(".pcx").c_str(), 0), 0);
  EXPECT_TRUE(boxes.boxes().empty());
}

// Names of the routines reached, in call order. The four fakes copy nothing and only add their
// name, so the log shows the routing alone.
std::vector<const char*> routed;
void fake_copy(ZN_BITMAP*, ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t) { routed.push_back("current"); }
void fake_copy_transp(ZN_BITMAP*, ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t) {
  routed.push_back("current transparent");
}
void fake_soft(ZN_BITMAP*, ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t) { routed.push_back("soft"); }
void fake_soft_transp(ZN_BITMAP*, ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t) {
  routed.push_back("soft transparent");
}

// The current routines are used only when a mode is set and option 128 is absent; in the other
// three combinations the soft ones are.
TEST_F(BitTest, CopiesGoToTheCurrentRoutineOnlyWhileAModeIsSetWithoutOption128) {
  ZN_BITMAP s = bitmap_make(1, 1, 8, {4}), d = bitmap_make(1, 1, 8);
  zn_dsp.copy = fake_copy, zn_dsp.copy_transp = fake_copy_transp;
  zn_dsp.copy_soft = fake_soft, zn_dsp.copy_transp_soft = fake_soft_transp;
  struct Case {
    uint32_t mode_set, options;
    const char* plain;
    const char* transparent;
  };
  const Case cases[] = {
      {1, 0, "current", "current transparent"},
      {1, 128, "soft", "soft transparent"},
      {0, 0, "soft", "soft transparent"},
      {0, 128, "soft", "soft transparent"},
  };
  for (const Case& c : cases) {
    routed.clear();
    // The dispatchers read this flag on each call, so it can be changed between cases without
    // installing the routines again.
    zn_dsp.mode_set = c.mode_set;
    zn_bit_copy(&d, &s, nullptr, nullptr, c.options);
    zn_bit_copy_transp(&d, &s, nullptr, nullptr, c.options);
    EXPECT_EQ(routed, (std::vector<const char*>{c.plain, c.transparent})) << c.mode_set << " " << c.options;
  }
  // Before the display start the dispatchers pick the member of the source's depth.
  zn_dsp = ZN_DSP_STATE{};
  zn_bit_copy(&d, &s, nullptr, nullptr, 0);
  EXPECT_EQ(bitmap_bytes(d), std::vector<uint8_t>{4});
  // The traced form copies as well, and leaves the caller's file and line in the error detail text
  // for a later report.
  zn_bit_copy_traced("game.cpp", 12, &d, &s, nullptr, nullptr, 0);
  EXPECT_STREQ(zn_error_detail_text, "zn_bit_copy (), file game.cpp, line 12");
  EXPECT_TRUE(boxes.boxes().empty());

  ZN_BITMAP s4 = bitmap_make(2, 1, 4), s12 = bitmap_make(1, 1, 8);
  // The bitmap is allocated at 8 bits and only then relabelled, which gives the dispatchers a
  // depth they don't know while the pixel block stays valid for the free.
  s12.bpp = 12;
  zn_bit_copy(&d, &s4, nullptr, nullptr, 0);
  zn_bit_copy(&d, &s12, nullptr, nullptr, 0);
  zn_bit_copy_transp(&d, &s12, nullptr, nullptr, 0);
  // The boxes are read by index below, so a wrong count has to end the test here.
  ASSERT_EQ(boxes.boxes().size(), 3u);
  EXPECT_EQ(boxes.boxes()[0].text, "ZN_BIT_BPP4 isn't implemented yet in zn_bit_copy ()");
  EXPECT_EQ(boxes.boxes()[1].text, "Unknown bitmap type in zn_bit_copy_soft_bitmap ()");
  EXPECT_EQ(boxes.boxes()[2].text, "Unknown bitmap type in zn_bit_copy_transp_soft_bitmap ()");
  for (ZN_BITMAP* b : {&s, &d, &s4, &s12}) zn_bit_free(b);
}

TEST_F(BitTest, FillClipsAndWritesTheColourInTheRecordsByteOrder) {
  dsp_palette_ramp();
  struct Case {
    ZN_RECT r;
    std::vector<uint8_t> expected;  // 3 x 3 at 8 bits, filled with 9
  };
  // The second rectangle spans rows -1 and 0 and columns 1 to 5; what remains is row 0, columns 1
  // and 2. The third spans columns -2 to 0 from row 2 down, which leaves a single pixel. The last
  // ends at column -1 and so touches nothing.
  const Case cases[] = {
      {{3, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},   // x = width: accepted, nothing to fill
      {{1, -1, 5, 2}, {0, 9, 9, 0, 0, 0, 0, 0, 0}},  // partly above the top
      {{-2, 2, 3, 9}, {0, 0, 0, 0, 0, 0, 9, 0, 0}},
      {{0, 0, 3, 3}, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
      {{-3, 0, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ZN_BITMAP b = bitmap_make(3, 3, 8);
    zn_bit_fill(&b, &c.r, 9);
    EXPECT_EQ(bitmap_bytes(b), c.expected) << c.r.x << "," << c.r.y;
    zn_bit_free(&b);
  }
  // Entry 200 of the display palette is (200, 55, 100): 11001 001101 01100 in 5-6-5.
  const uint16_t p16 = 0xC9AC;
  // The deeper formats store red first, and at 32 bits the fourth byte is written as 255.
  const std::vector<std::pair<int16_t, std::vector<uint8_t>>> depths = {
      {16, {uint8_t(p16), uint8_t(p16 >> 8)}}, {24, {200, 55, 100}}, {32, {200, 55, 100, 255}}};
  for (const auto& [bpp, pixel] : depths) {
    ZN_BITMAP b = bitmap_make(2, 1, bpp);
    // A null rectangle fills the whole bitmap. The colour is an index into the display palette,
    // which the fill turns into a pixel of the bitmap's depth.
    zn_bit_fill(&b, nullptr, 200);
    std::vector<uint8_t> expected = pixel;
    expected.insert(expected.end(), pixel.begin(), pixel.end());
    EXPECT_EQ(bitmap_bytes(b), expected) << bpp;
    zn_bit_free(&b);
  }
}

TEST_F(BitTest, ResizeKeepsRecordAndPaletteAndTakesEveryOtherPixel) {
  ZN_BITMAP b = bitmap_make(100, 50, 8);
  // The value depends on both coordinates, so a wrong row or column is noticed. After halving,
  // pixel (x, y) comes from (2x, 2y): for (10, 4) that is 20 + 24 = 44.
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++) b.pixels[y * 100 + x] = uint8_t(x + 3 * y);
  b.palette = palette_make({1, 2, 3});
  ZN_PALETTE* palette = b.palette;
  // A non-zero value to start with, since the resize is expected to clear the flags.
  b.flags = 2;
  const ZN_RECT to = {4, 5, 50, 25};
  ASSERT_EQ(zn_bit_resize(&b, &to, nullptr), 1);
  EXPECT_EQ(b.width, 50);
  EXPECT_EQ(b.height, 25);
  EXPECT_EQ(b.x, 4);
  EXPECT_EQ(b.y, 5);
  EXPECT_EQ(b.flags, 0);
  EXPECT_EQ(b.palette, palette);
  // The record keeps the same palette with the same single share: the resize neither frees it with
  // the old pixels nor counts it twice.
  EXPECT_EQ(palette->users, 1u);
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 50; x++) ASSERT_EQ(b.pixels[y * 50 + x], uint8_t(2 * x + 6 * y)) << x << "," << y;

  // One rectangle has no width; the other starts at column 60 of a bitmap that is by now 50 wide,
  // so clipping leaves no source.
  const ZN_RECT empty = {0, 0, 0, 4}, outside = {60, 0, 4, 4};
  EXPECT_EQ(zn_bit_resize(nullptr, &to, nullptr), 0);
  EXPECT_EQ(zn_bit_resize(&b, nullptr, nullptr), 0);
  EXPECT_EQ(zn_bit_resize(&b, &empty, nullptr), 0);
  EXPECT_EQ(zn_bit_resize(&b, &to, &outside), 0);
  ASSERT_EQ(boxes.boxes().size(), 4u);
  EXPECT_EQ(boxes.boxes()[0].text, "Invalid bitmap pointer in zn_bit_resize\n");
  EXPECT_EQ(boxes.boxes()[1].text, "Invalid rectangle pointers in zn_bit_resize\n");
  EXPECT_EQ(boxes.boxes()[2].text, "Invalid rectangle destination size in zn_bit_resize\n");
  EXPECT_EQ(boxes.boxes()[3].text, "Invalid rectangle source size in zn_bit_resize\n");
  // A refused resize leaves the bitmap as the successful one made it.
  EXPECT_EQ(b.width, 50);
  zn_bit_free(&b);
}

TEST_F(BitTest, BoundsCoverEveryOpaquePixel) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> opaque;  // in a 10 x 12 8-bit bitmap
    const ZN_RECT* region;
    ZN_RECT expected;
  };
  // Columns 1 to 6 and rows 2 to 6. Results stay in bitmap coordinates and aren't relative to the
  // region.
  static const ZN_RECT kRegion = {1, 2, 6, 5};
  // The size counts both ends: columns 2 to 6 are 5 wide and rows 3 to 9 are 7 high. When the
  // rightmost pixel comes first, later rows must still move the left edge from 8 to 3 without
  // pulling the right one in. When nothing is opaque the result is the whole area searched, not an
  // empty rectangle.
  const Case cases[] = {
      {"two pixels", {{2, 3}, {6, 9}}, nullptr, {2, 3, 5, 7}},
      {"rightmost pixel first", {{8, 2}, {3, 5}, {4, 6}}, nullptr, {3, 2, 6, 5}},
      {"single pixel", {{5, 7}}, nullptr, {5, 7, 1, 1}},
      {"one column at the left edge", {{0, 1}, {0, 4}}, nullptr, {0, 1, 1, 4}},
      {"one row", {{1, 11}, {9, 11}}, nullptr, {1, 11, 9, 1}},
      {"nothing opaque", {}, nullptr, {0, 0, 10, 12}},
      {"nothing opaque in the region", {{9, 0}}, &kRegion, {1, 2, 6, 5}},
      {"only the region counts", {{9, 0}, {3, 4}}, &kRegion, {3, 4, 1, 1}},
  };
  for (const Case& c : cases) {
    ZN_BITMAP b = bitmap_make(10, 12, 8);
    for (auto [x, y] : c.opaque) b.pixels[y * 10 + x] = 1;
    ZN_RECT out;
    ASSERT_EQ(zn_bit_bounds_get(&b, &out, c.region), 1) << c.name;
    EXPECT_EQ((std::vector<int>{out.x, out.y, out.width, out.height}),
              (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
        << c.name;
    zn_bit_free(&b);
  }
}

TEST_F(BitTest, BoundsKnowTheKeyOfEachDepthAndFillTheDerivedRectangles) {
  // One opaque pixel at (1, 1) of 3 x 3, every other pixel the depth's key.
  struct Case {
    int16_t bpp;
    std::vector<uint8_t> key, opaque;
  };
  const uint16_t k16 = zn_dsp.key_pixel;
  // The opaque pixels are chosen close to a key. At 15 bits 0x7D1F is one bit away from 0x7C1F,
  // and at 16 bits the 15-bit key itself counts as opaque. At 32 bits the fourth byte of the key
  // pixel is 7, which shows that only the three colour bytes are compared.
  const Case cases[] = {
      {8, {0}, {1}},
      {15, {0x1F, 0x7C}, {0x1F, 0x7D}},
      {16, {uint8_t(k16), uint8_t(k16 >> 8)}, {0x1F, 0x7C}},
      {24, {255, 0, 255}, {255, 1, 255}},
      {32, {255, 0, 255, 7}, {255, 0, 254, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // Index 4 is the centre of the 3 x 3 bitmap.
    for (int i = 0; i < 9; i++) bytes.insert(bytes.end(), (i == 4 ? c.opaque : c.key).begin(), (i == 4 ? c.opaque : c.key).end());
    ZN_BITMAP b = bitmap_make(3, 3, c.bpp, bytes);
    // Reaches past the right and lower edges and must be clipped to the bitmap before the search
    // reads any pixel.
    const ZN_RECT region = {0, 1, 9, 9};
    ASSERT_EQ(zn_bit_bounds_set(&b, &region), 1);
    EXPECT_EQ((std::vector<int>{b.bounds.x, b.bounds.y, b.bounds.width, b.bounds.height}),
              (std::vector<int>{1, 1, 1, 1}))
        << c.bpp;
    EXPECT_EQ((std::vector<int>{b.bounds_columns.x, b.bounds_columns.y, b.bounds_columns.width, b.bounds_columns.height}),
              (std::vector<int>{1, 1, 1, 3}));
    // The row rectangle spans the full width of the bitmap at the height of the opaque pixel.
    EXPECT_EQ((std::vector<int>{b.bounds_rows.x, b.bounds_rows.y, b.bounds_rows.width, b.bounds_rows.height}),
              (std::vector<int>{0, 1, 3, 1}));
    zn_bit_free(&b);
  }
  // The search has no key for 4-bit pixels and returns 0, as it does below for a region wholly
  // outside the bitmap.
  ZN_BITMAP b4 = bitmap_make(2, 2, 4);
  ZN_RECT out;
  EXPECT_EQ(zn_bit_bounds_get(&b4, &out, nullptr), 0);
  const ZN_RECT outside = {5, 0, 1, 1};
  ZN_BITMAP b8 = bitmap_make(2, 2, 8);
  EXPECT_EQ(zn_bit_bounds_get(&b8, &out, &outside), 0);
  zn_bit_free(&b4);
  zn_bit_free(&b8);
}

TEST_F(BitTest, BlendIsKeptWithinZeroToHundred) {
  const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {1, 1}, {99, 99}, {100, 100}, {250, 100}};
  for (auto [in, out] : cases) {
    zn_bit_blend_set(in);
    EXPECT_EQ(zn_bit_blend_get(), out) << in;
  }
  // The blend is global and would otherwise reach copies in later tests.
  zn_bit_blend_set(0);
}

TEST_F(BitTest, RgbTo16FollowsTheDisplayFormat) {
  EXPECT_EQ(zn_bit_rgb_to_16(255, 0, 255), 0xF81F);
  // Red 0x12 >> 3 is 2, green 0x34 >> 2 is 13 and blue 0x56 >> 3 is 10. Put in place they are
  // 0x1000 + 0x01A0 + 0x000A = 0x11AA.
  EXPECT_EQ(zn_bit_rgb_to_16(0x12, 0x34, 0x56), 0x11AA) << "the low bits of each channel are dropped";
  dsp_format_555();
  EXPECT_EQ(zn_bit_rgb_to_16(255, 0, 255), 0x7C1F);
  // With five bits each, 8, 16 and 24 become 1, 2 and 3, which gives 0x0400 + 0x0040 + 0x0003.
  EXPECT_EQ(zn_bit_rgb_to_16(8, 16, 24), 0x0443);
}

// The pixel-format helpers the conversions, the picture writer and the display's output share.
TEST(BitFormat, ChannelWidthsOutsideOneToEightGiveNothingAndOnlyTrue555IsNative) {
  // A mask decoded to no bits or to more than a byte holds leaves its channel empty, never shifts by a
  // negative count.
  for (uint8_t bits : {uint8_t(0), uint8_t(9), uint8_t(16)}) EXPECT_EQ(zn_bit_channel_to_16(255, bits, 3), 0) << int(bits);
  EXPECT_EQ(zn_bit_channel_to_16(255, 8, 8), 0xFF00);
  // A negative shift moves the channel down: with one bit kept, 0xFF ends as 1.
  EXPECT_EQ(zn_bit_channel_to_16(0xFF, 1, -7), 1);

  const struct {
    // Holds the channel widths, then the shifts that take an 8-bit channel to its place. In 5-5-5
    // red 0xF8 shifted up by 7 is 0x7C00, and blue 0xF8 shifted down by 3 is 0x1F.
    ZN_BIT_FORMAT format;
    bool native;
  } formats[] = {
      {{{5, 5, 5}, {7, 2, -3}, 0}, true},
      {{{5, 6, 5}, {8, 3, -3}, 0}, false},   // 5-6-5
      {{{5, 5, 5}, {-3, 2, 7}, 0}, false},   // blue on top
      {{{5, 5, 5}, {7, 2, -2}, 0}, false},
  };
  for (const auto& f : formats) EXPECT_EQ(zn_bit_format_is_555(f.format), f.native);

  // Widening and the way back are exact on the five bits a 5-5-5 pixel keeps.
  const ZN_BIT_FORMAT f555 = formats[0].format;
  // Besides black, white and the key, 0x0421 has just the lowest bit of each channel set and
  // 0x5294 has the value 20 in all three.
  for (uint32_t v : {0x0000u, 0x7FFFu, uint32_t(ZN_BIT_KEY_15), 0x0421u, 0x5294u}) {
    uint8_t rgb[3];
    zn_bit_widen_15(uint16_t(v), rgb);
    // The five bits sit at the top of the byte and aren't repeated below, so 0x0421 widens to (8,
    // 8, 8).
    for (uint8_t c : rgb) EXPECT_EQ(c & 7, 0) << v;
    EXPECT_EQ(zn_bit_format_pixel(f555, rgb[0], rgb[1], rgb[2]), v);
    for (int i = 0; i < 3; i++) EXPECT_EQ(zn_bit_channel_from_16(uint16_t(v), f555.shift[i]), rgb[i]) << v << " channel " << i;
  }
  // Widened, the 15-bit key is (248, 0, 248), not the key of the deeper pixels: the conversions write
  // magenta for it themselves.
  uint8_t widened_key[3];
  zn_bit_widen_15(ZN_BIT_KEY_15, widened_key);
  EXPECT_FALSE(zn_bit_rgb_is_key(widened_key));
  const uint8_t key[3] = {255, 0, 255}, almost[3] = {255, 1, 255};
  EXPECT_TRUE(zn_bit_rgb_is_key(key));
  EXPECT_FALSE(zn_bit_rgb_is_key(almost));
}

}  // namespace
