// PCX and TGA: the readers on hand-made files of every layout, the writer's bytes and round trips,
// and damaged files refused with the reader's message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_state.h"
#include "zn_mem.h"
#include "zn_pal.h"
#include "zn_pcx.h"
#include "zn_tga.h"

namespace {

// Sets the display to 565 before each test, which the 16-bit writer case depends on, and collects
// message boxes so that a test can demand either silence or one exact message.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
  }
  void TearDown() override { dsp_reset(); }
  BoxCapture boxes;
  TempFolder folder;
  IoLibrary lib{0};
};

TEST_F(PictureTest, EightBitPcxRoundTripWithItsRunsAndPalette) {
  ZN_BITMAP b = bitmap_make(10, 2, 8, {5, 5, 5, 200, 7, 7, 7, 7, 7, 9, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 8});
  std::vector<uint8_t> rgb;
  // The three channels follow different patterns, so a swapped or shifted channel cannot pass the
  // comparison.
  for (int i = 0; i < 256; i++) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i)});
  b.palette = palette_make(rgb);
  ASSERT_EQ(zn_bit_save(&b, "pic.pcx", nullptr, 0), 1);
  const std::string file = file_bytes("pic.pcx");
  // Header, row 0 in 7 bytes, row 1 in 11, the palette marker and the palette. Row 1 is C1 C0,
  // then 1 to 7 as single bytes, then C2 08: 2 + 7 + 2.
  ASSERT_EQ(file.size(), 128u + 7 + 11 + 1 + 768);
  // A byte with its two top bits set is a run count, its low six bits the length. So 200, which is
  // 0xC8, cannot stand alone and is written as a run of one, C1 C8, while 9 needs no count.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.begin() + 135),
            (std::vector<uint8_t>{0xC3, 0x05, 0xC1, 0xC8, 0xC5, 0x07, 0x09}));
  EXPECT_EQ(uint8_t(file[128 + 7 + 11]), 0x0C);

  ZN_BITMAP r;
  ASSERT_EQ(zn_bit_pcx_read(&r, "pic.pcx", 1), 1);
  EXPECT_EQ(r.bpp, 8);
  EXPECT_EQ(bitmap_bytes(r), bitmap_bytes(b));
  ASSERT_NE(r.palette, nullptr);
  // Compares the colours as one block of 768 bytes, which relies on the RGB entries lying packed,
  // three bytes each.
  EXPECT_EQ(std::vector<uint8_t>(&r.palette->color[0].red, &r.palette->color[0].red + 768), rgb);
  zn_bit_free(&r);
  // With the last argument 0 the pixels are read and the palette is left out.
  ASSERT_EQ(zn_bit_pcx_read(&r, "pic.pcx", 0), 1);
  EXPECT_EQ(r.palette, nullptr);
  zn_bit_free(&r);

  // A rectangle of the bitmap; one that starts at its right edge is refused.
  const ZN_RECT part = {8, 1, 5, 5}, edge = {10, 0, 1, 1};
  ASSERT_EQ(zn_bit_save(&b, "part.pcx", &part, 0), 1);
  ASSERT_EQ(zn_bit_pcx_read(&r, "part.pcx", 0), 1);
  EXPECT_EQ(bitmap_bytes(r), (std::vector<uint8_t>{8, 8}));
  zn_bit_free(&r);
  EXPECT_EQ(zn_bit_save(&b, "edge.pcx", &edge, 0), 0);
  zn_bit_free(&b);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PictureTest, FourBitPcxRunsGoOnAcrossPlanesAndRows) {
  // 7 x 2, one byte a plane. Row 0: pixels 0..6 = 1, 2, 4, 8, 15, 0, 3; row 1: all 5.
  // Planes of row 0: bit 0 -> 1000 1010 = 0x8A, bit 1 -> 0100 1010 = 0x4A, bit 2 -> 0x28,
  // bit 3 -> 0x18; row 1: 0xFE, 0x00, 0xFE, 0x00.
  PcxSpec s;
  // The header's corners are inclusive, so xmax 6 means a width of 7 and ymax 1 means two rows.
  s.plane_bits = 1, s.planes = 4, s.xmax = 6, s.ymax = 1, s.line = 1;
  for (int i = 0; i < 16; i++) s.header_palette.insert(s.header_palette.end(), {uint8_t(i * 16), uint8_t(i), 9});
  s.data = pcx_literal({0x8A, 0x4A, 0x28, 0x18, 0xFE, 0x00, 0xFE, 0x00});
  file_put("a.pcx", pcx_file(s));
  // Every pixel 15: one run of eight 0xFE bytes through all planes of both rows.
  PcxSpec flat = s;
  flat.data = {0xC8, 0xFE};
  file_put("flat.pcx", pcx_file(flat));

  ZN_BITMAP b;
  ASSERT_EQ(zn_bit_pcx_read(&b, "a.pcx", 1), 1);
  EXPECT_EQ(b.bpp, 4);
  // Seven pixels take four bytes with the left pixel in the high nibble: 1 and 2 give 0x12, and
  // the lone 3 gives 0x30 with an empty low nibble.
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{0x12, 0x48, 0xF0, 0x30, 0x55, 0x55, 0x55, 0x50}));
  ASSERT_NE(b.palette, nullptr);
  EXPECT_EQ(b.palette->entries, 16);
  EXPECT_EQ(b.palette->color[3].red, 48);
  zn_bit_free(&b);
  ASSERT_EQ(zn_bit_pcx_read(&b, "flat.pcx", 0), 1);
  // The lowest bit of each 0xFE is padding beyond the seventh pixel, so the last nibble of a row
  // must stay 0 and not turn into an eighth pixel.
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xF0}));
  zn_bit_free(&b);
}

TEST_F(PictureTest, FourBitWriterHandlesAnyWidthAndBitmapsWithoutPalette) {
  dsp_palette_ramp();
  // The widths lie around the byte limits of a plane, which holds eight pixels a byte: 8 just
  // fills one byte, 9 needs a second and 17 a third. The odd ones also leave half a byte over in
  // the bitmap's own rows.
  for (int16_t width : {1, 7, 8, 9, 17}) {
    ZN_BITMAP b = bitmap_make(width, 3, 4);
    // Mixing the width into the pattern makes each picture differ, so a file left from the
    // previous width cannot pass.
    for (int i = 0; i < zn_bit_row_bytes(width, 4) * 3; i++) b.pixels[i] = uint8_t(i * 37 + width);
    // The unused low nibble of an odd row's last byte is not part of the picture.
    if (width & 1)
      for (int y = 0; y < 3; y++) b.pixels[(y + 1) * zn_bit_row_bytes(width, 4) - 1] &= 0xF0;
    ASSERT_EQ(zn_bit_save(&b, "four.pcx", nullptr, 0), 1) << width;
    ZN_BITMAP r;
    ASSERT_EQ(zn_bit_pcx_read(&r, "four.pcx", 1), 1) << width;
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(bitmap_bytes(r), bitmap_bytes(b)) << width;
    // Without a palette of its own the display's colours go into the header.
    EXPECT_EQ(r.palette->color[5].green, 250);
    zn_bit_free(&r);
    zn_bit_free(&b);
  }
}

TEST_F(PictureTest, TwentyFourBitPcxPlanesAreRedGreenBlue) {
  PcxSpec s;
  s.planes = 3, s.xmax = 1, s.ymax = 0, s.line = 2;
  s.data = pcx_literal({10, 11, 20, 21, 30, 31});
  file_put("rgb.pcx", pcx_file(s));
  ZN_BITMAP b;
  ASSERT_EQ(zn_bit_pcx_read(&b, "rgb.pcx", 1), 1);
  EXPECT_EQ(b.bpp, 24);
  // A palette was asked for, but a true-colour picture has none to give.
  EXPECT_EQ(b.palette, nullptr);
  // The file keeps a row as all reds, all greens, then all blues. The reader has to gather byte x
  // of each plane into pixel x, so 10, 20, 30 become the first pixel.
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{10, 20, 30, 11, 21, 31}));
  zn_bit_free(&b);
}

// Writes one picture in six arrangements and expects identical pixels from each, so an error in
// row order, direction or packets shows up as a single differing name.
TEST_F(PictureTest, TgaRowOrdersAndPacketsGiveTheSamePicture) {
  // 3 x 2 at 24 bits, stored blue, green, red; top row A B C, bottom row D E F.
  const std::vector<uint8_t> A = {1, 2, 3}, B = {4, 5, 6}, C = {7, 8, 9}, D = {10, 11, 12}, F = {16, 17, 18};
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  TgaSpec top;
  // The two id bytes sit between the header and the pixels. A reader that did not skip them would
  // shift the whole picture by two bytes.
  top.width = 3, top.height = 2, top.top_down = true, top.id = {'h', 'i'};
  top.data = cat({A, B, C, D, D, F});
  TgaSpec bottom = top;
  bottom.top_down = false, bottom.data = cat({D, D, F, A, B, C});
  // Run-length packets, bottom row first: a run of two D, a raw F A B, a run of one C.
  TgaSpec rle = bottom;
  // The top bit of a packet byte marks a run and the low seven bits hold the count less one: 0x81
  // is a run of two, 0x02 three raw pixels, 0x80 a run of one. The raw packet starts in the bottom
  // row and ends in the top one, so packets have to continue over a row's end.
  rle.type = 10, rle.data = cat({{0x81}, D, {0x02}, F, A, B, {0x80}, C});
  // Rows stored from the right edge, top-down and bottom-up, plain and packed.
  TgaSpec top_rtl = top;
  // Each row is mirrored in the file, C B A for A B C, and the reader has to turn it back.
  top_rtl.right_to_left = true, top_rtl.data = cat({C, B, A, F, D, D});
  TgaSpec bottom_rtl = top_rtl;
  bottom_rtl.top_down = false, bottom_rtl.data = cat({F, D, D, C, B, A});
  TgaSpec rle_rtl = bottom_rtl;
  rle_rtl.type = 10, rle_rtl.data = cat({{0x80}, F, {0x81}, D, {0x02}, C, B, A});
  file_put("top_rtl.tga", tga_file(top_rtl));
  file_put("bottom_rtl.tga", tga_file(bottom_rtl));
  file_put("rle_rtl.tga", tga_file(rle_rtl));
  // A run that crosses the end of a row: rows C C C / C C C.
  TgaSpec cross = top;
  // 0x83 repeats C four times, one pixel more than a row holds, and 0x81 adds the last two of the
  // six.
  cross.type = 10, cross.data = cat({{0x83}, C, {0x81}, C});
  file_put("top.tga", tga_file(top));
  file_put("bottom.tga", tga_file(bottom));
  file_put("rle.tga", tga_file(rle));
  file_put("cross.tga", tga_file(cross));

  // Top row first and red first, whatever the file's order: A is stored as 1, 2, 3 and comes out
  // as 3, 2, 1.
  const std::vector<uint8_t> expected = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 12, 11, 10, 18, 17, 16};
  for (const char* name : {"top.tga", "bottom.tga", "rle.tga", "top_rtl.tga", "bottom_rtl.tga", "rle_rtl.tga"}) {
    ZN_BITMAP b;
    ASSERT_EQ(zn_bit_tga_read(&b, name, 0), 1) << name;
    EXPECT_EQ(b.bpp, 24);
    EXPECT_EQ(bitmap_bytes(b), expected) << name;
    zn_bit_free(&b);
  }
  ZN_BITMAP b;
  ASSERT_EQ(zn_bit_tga_read(&b, "cross.tga", 0), 1);
  std::vector<uint8_t> six;
  for (int i = 0; i < 6; i++) six.insert(six.end(), {9, 8, 7});
  EXPECT_EQ(bitmap_bytes(b), six);
  zn_bit_free(&b);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PictureTest, SixteenBitAndColourMappedTga) {
  TgaSpec s;
  s.depth = 16, s.width = 2, s.height = 1;
  s.data = {0x1F, 0xFC, 0x34, 0x12};  // the key with the attribute bit, and 0x1234
  file_put("hi.tga", tga_file(s));
  ZN_BITMAP b;
  ASSERT_EQ(zn_bit_tga_read(&b, "hi.tga", 1), 1);
  EXPECT_EQ(b.bpp, 15);
  // The first word is 0xFC1F. Its top bit is no colour, so it is cleared to 0x7C1F, while 0x1234
  // has that bit clear and passes unchanged.
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{0x1F, 0x7C, 0x34, 0x12}));
  zn_bit_free(&b);

  TgaSpec m;
  m.type = 1, m.depth = 8, m.width = 3, m.height = 1, m.top_down = true;
  // The map starts at index 1, so its two colours belong to entries 1 and 2. Entry 0 is not in the
  // file and must be black. Colours are stored blue first, so 30, 20, 10 has red 10.
  m.map_type = 1, m.map_first = 1, m.map_length = 2, m.map_bits = 24;
  m.map = {30, 20, 10, 60, 50, 40};
  m.data = {1, 2, 0};
  file_put("map.tga", tga_file(m));
  ASSERT_EQ(zn_bit_tga_read(&b, "map.tga", 1), 1);
  EXPECT_EQ(b.bpp, 8);
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{1, 2, 0}));
  ASSERT_NE(b.palette, nullptr);
  EXPECT_EQ((std::vector<int>{b.palette->color[1].red, b.palette->color[1].blue, b.palette->color[2].red,
                              b.palette->color[0].red}),
            (std::vector<int>{10, 30, 40, 0}));
  zn_bit_free(&b);
  ASSERT_EQ(zn_bit_tga_read(&b, "map.tga", 0), 1);
  EXPECT_EQ(b.palette, nullptr);
  zn_bit_free(&b);
}

TEST_F(PictureTest, TgaWriterRoundTripsAtEveryDepth) {
  struct Case {
    int16_t bpp;
    std::vector<uint8_t> pixels;  // 2 x 2
    int16_t bpp_read;
    std::vector<uint8_t> read;
  };
  const uint16_t p = zn_bit_rgb_to_16(0xF8, 0x44, 0x18);  // 565: green keeps 6 bits, the file 5
  // At 565 the first 16-bit pixel is 0xFA23: red 31, green 17, blue 3. The file's five-bit green
  // halves 17 to 8, which gives 0x7D03, or the bytes 03 7D read back at 15 bits.
  const std::vector<Case> cases = {
      {24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 32,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {16, {uint8_t(p), uint8_t(p >> 8), 0, 0, 0xFF, 0xFF, 0x1F, 0xF8}, 15,
       {0x03, 0x7D, 0, 0, 0xFF, 0x7F, 0x1F, 0x7C}},
      {15, {0x34, 0x12, 0, 0, 0xFF, 0x7F, 0x1F, 0x7C}, 15, {0x34, 0x12, 0, 0, 0xFF, 0x7F, 0x1F, 0x7C}},
  };
  for (const Case& c : cases) {
    ZN_BITMAP b = bitmap_make(2, 2, c.bpp, c.pixels);
    ASSERT_EQ(zn_bit_save(&b, "out.tga", nullptr, 0), 1) << c.bpp;
    const std::string file = file_bytes("out.tga");
    EXPECT_EQ(uint8_t(file[2]), 2);
    // Byte 2 is the image type, uncompressed true colour, and byte 16 the depth. A 15-bit picture
    // is declared as 16 because its pixels take two bytes.
    EXPECT_EQ(uint8_t(file[16]), c.bpp == 15 ? 16 : c.bpp);
    ZN_BITMAP r;
    ASSERT_EQ(zn_bit_tga_read(&r, "out.tga", 0), 1);
    EXPECT_EQ(r.bpp, c.bpp_read);
    EXPECT_EQ(bitmap_bytes(r), c.read) << c.bpp;
    // The writer swaps a copy of each row, never the caller's pixels.
    EXPECT_EQ(bitmap_bytes(b), c.pixels);
    zn_bit_free(&r);
    zn_bit_free(&b);
  }
  ZN_BITMAP odd = bitmap_make(2, 2, 8);
  // The depth is changed on an existing bitmap to reach the writer's refusal, and put back before
  // the bitmap is freed.
  odd.bpp = 12;
  EXPECT_EQ(zn_bit_save(&odd, "odd.tga", nullptr, 0), 0);
  odd.bpp = 8;
  zn_bit_free(&odd);
}

TEST_F(PictureTest, TracedTwinsNameTheirBlocksForTheLeakReport) {
  using ::testing::HasSubstr;
  PcxSpec s;
  s.xmax = 1, s.line = 2, s.data = {1, 2}, s.palette.assign(768, 0);
  file_put("named.pcx", pcx_file(s));
  ZN_BITMAP b;
  // The name has to identify both the picture and the calling source, so a leaked block can be
  // traced to either.
  ASSERT_EQ(zn_bit_load_traced("game.cpp", 42, &b, "named.pcx", 1), 1);
  EXPECT_THAT(zn_mem_name_get(b.pixels), HasSubstr("named.pcx"));
  EXPECT_THAT(zn_mem_name_get(b.pixels), HasSubstr("game.cpp"));
  ASSERT_EQ(zn_bit_convert_traced("game.cpp", 43, &b, 24), 1);
  // The name is read after the conversion, when b.pixels is the 24-bit block. It must carry the
  // converter's call and not the name given by the load.
  EXPECT_STREQ(zn_mem_name_get(b.pixels), "zn_bit_convert () from game.cpp, line 43\n");
  zn_bit_free(&b);
  ZN_PALETTE* p = zn_pal_alloc_traced("game.cpp", 44, nullptr, 4, ZN_PAL_RGB);
  // A palette is two blocks, the record and its colours, and each has a name of its own.
  EXPECT_THAT(zn_mem_name_get(p), HasSubstr("zn_pal_alloc (ZN_PALETTE *)"));
  EXPECT_THAT(zn_mem_name_get(p->color), HasSubstr("zn_pal_alloc (ZN_PALETTE_RGB *)"));
  EXPECT_THAT(zn_mem_name_get(p->color), HasSubstr("44"));
  zn_pal_free(p);
}

std::vector<std::vector<int>> gets;
// Stands in for the screen grab: it notes the rectangle it was asked for and returns a 24-bit
// picture whose bytes count up from 1, so the saved file can be recognised as the screen and not
// the bitmap passed in.
int32_t fake_get(ZN_BITMAP* out, const ZN_RECT* r, uint32_t) {
  gets.push_back({r->x, r->y, r->width, r->height});
  const ZN_RECT size = {0, 0, r->width, r->height};
  if (!zn_bit_alloc(out, &size, 24)) return 0;
  for (int i = 0; i < r->width * r->height * 3; i++) out->pixels[i] = uint8_t(i + 1);
  return 1;
}

TEST_F(PictureTest, InThreeDModeTheScreenIsSavedUnlessOption128) {
  // The interface table is global, so a copy is kept and put back at the end.
  const ZN_DSP_3D_INTERFACE saved = zn_dsp_3d;
  zn_dsp_3d.bit_3d_get = fake_get;
  zn_dsp.mode_3d = 1;
  ZN_BITMAP b = bitmap_make(4, 4, 8);
  const ZN_RECT r = {1, 2, 2, 9};
  ASSERT_EQ(zn_bit_save(&b, "shot.pcx", &r, 0), 1);
  // The rectangle is cut to the 4 x 4 bitmap before the hook sees it: from row 2 there are two
  // rows left, not nine.
  EXPECT_EQ(gets, (std::vector<std::vector<int>>{{1, 2, 2, 2}}));
  ZN_BITMAP read;
  // The name ends in .pcx, yet the TGA reader accepts the file: the grabbed picture has 24 bits,
  // and the extension does not decide the format.
  ASSERT_EQ(zn_bit_tga_read(&read, "shot.pcx", 0), 1);
  EXPECT_EQ(read.bpp, 24);
  EXPECT_EQ(bitmap_bytes(read), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  zn_bit_free(&read);
  // With this option the 8-bit bitmap itself is written, even in 3D mode, so the PCX reader takes
  // it.
  ASSERT_EQ(zn_bit_save(&b, "self.pcx", nullptr, ZN_BIT_SAVE_BITMAP), 1);
  ASSERT_EQ(zn_bit_pcx_read(&read, "self.pcx", 0), 1);
  EXPECT_EQ(read.width, 4);
  zn_bit_free(&read);
  zn_dsp_3d.bit_3d_get = nullptr;
  // Without a grab hook the save fails. It does not fall back to the bitmap.
  EXPECT_EQ(zn_bit_save(&b, "none.pcx", nullptr, 0), 0);
  zn_bit_free(&b);
  zn_dsp_3d = saved;
}

TEST_F(PictureTest, DamagedFilesAreRefusedWithTheReadersMessage) {
  // A valid 4 x 2 picture. Each case below changes a copy of it in one respect, so a refusal can
  // be put down to that change.
  PcxSpec good;
  good.xmax = 3, good.ymax = 1, good.line = 4;
  good.data = pcx_literal({1, 2, 3, 4, 5, 6, 7, 8});
  good.palette.assign(768, 1);
  const std::vector<uint8_t> good_file = pcx_file(good);
  auto pcx_with = [&](auto change) {
    PcxSpec s = good;
    change(s);
    return pcx_file(s);
  };
  TgaSpec tga;
  tga.width = 2, tga.height = 2, tga.data.assign(12, 7);
  auto tga_with = [&](auto change) {
    TgaSpec s = tga;
    change(s);
    return tga_file(s);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The limits are worked out from the header: xmax 40000 means a width of 40001, and a line of 3
  // bytes cannot hold 4 pixels. The file cut at 500 bytes cannot even hold the 768 of its palette.
  const std::vector<Case> pcx_cases = {
      {"version 3", pcx_with([](PcxSpec& s) { s.version = 3; })},
      {"not a PCX", pcx_with([](PcxSpec& s) { s.manufacturer = 9; })},
      {"two planes of 8 bits", pcx_with([](PcxSpec& s) { s.planes = 2; })},
      {"four planes of 2 bits", pcx_with([](PcxSpec& s) { s.plane_bits = 2, s.planes = 2; })},
      {"lines shorter than the width", pcx_with([](PcxSpec& s) { s.line = 3; })},
      {"width past 32767", pcx_with([](PcxSpec& s) { s.xmax = 40000; })},
      {"xmin past xmax", pcx_with([](PcxSpec& s) { s.xmin = 5; })},
      {"shorter than its header", std::vector<uint8_t>(good_file.begin(), good_file.begin() + 60)},
      {"shorter than its palette", std::vector<uint8_t>(good_file.begin(), good_file.begin() + 500)},
      {"rows missing", pcx_with([](PcxSpec& s) { s.data.resize(5); })},
      {"run without its byte", pcx_with([](PcxSpec& s) { s.plane_bits = 1, s.planes = 4, s.line = 1, s.data = {0xC4}; })},
  };
  // The four pixels need 12 bytes. Eleven is one short, 0x82 with one colour yields three pixels,
  // and 0x03 announces four raw pixels with just five bytes behind it. A map of 500 colours at 24
  // bits would take 1500 bytes.
  const std::vector<Case> tga_cases = {
      {"image type 3", tga_with([](TgaSpec& s) { s.type = 3; })},
      {"depth 12", tga_with([](TgaSpec& s) { s.depth = 12; })},
      {"true colour at 8 bits", tga_with([](TgaSpec& s) { s.depth = 8; })},
      {"colour map of 24 bits without a map", tga_with([](TgaSpec& s) { s.type = 1, s.depth = 8; })},
      {"zero width", tga_with([](TgaSpec& s) { s.width = 0; })},
      {"pixels missing", tga_with([](TgaSpec& s) { s.data.resize(11); })},
      {"colour map past the end", tga_with([](TgaSpec& s) { s.map_type = 1, s.map_length = 500, s.map_bits = 24; })},
      {"packets missing", tga_with([](TgaSpec& s) { s.type = 10, s.data = {0x82, 1, 2, 3}; })},
      {"raw packet cut short", tga_with([](TgaSpec& s) { s.type = 10, s.data = {0x03, 1, 2, 3, 4, 5}; })},
      {"header cut short", std::vector<uint8_t>{0, 0, 2, 0, 0}},
  };
  using Reader = int32_t (*)(ZN_BITMAP*, const char*, uint32_t);
  const std::tuple<const std::vector<Case>*, Reader, const char*> readers[] = {
      {&pcx_cases, zn_bit_pcx_read, "PCX"}, {&tga_cases, zn_bit_tga_read, "TGA"}};
  for (const auto& [cases, reader, kind] : readers) {
    for (const Case& c : *cases) {
      // Cleared for each case, so the single box counted below comes from this file.
      boxes.clear();
      file_put("bad.pic", c.bytes);
      ZN_BITMAP b;
      // The bitmap starts as rubbish, so null pointers afterwards prove that the reader set them
      // on its failure path. A caller may then look at the bitmap after a refusal.
      std::memset(&b, 0x5A, sizeof(b));
      EXPECT_EQ(reader(&b, "bad.pic", 1), 0) << c.name;
      EXPECT_EQ(b.pixels, nullptr) << c.name;
      EXPECT_EQ(b.palette, nullptr) << c.name;
      ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
      EXPECT_EQ(boxes.boxes()[0].text, std::string(kind) + " format not supported yet. (File bad.pic)") << c.name;
    }
  }
  file_put("good.pcx", good_file);
  ZN_BITMAP b;
  // The unchanged base file must load, or the refusals above would prove nothing.
  ASSERT_EQ(zn_bit_pcx_read(&b, "good.pcx", 1), 1);
  zn_bit_free(&b);
}

TEST_F(PictureTest, AHeaderPromisingMoreThanTheFileHoldsIsRefusedBeforeThePixelsAreTaken) {
  PcxSpec pcx;
  // The header promises 32001 x 20001 pixels, about 640 million bytes, while each 0xFF is a run of
  // 63, so the two runs give 126.
  pcx.xmax = 32000, pcx.ymax = 20000, pcx.line = 32002, pcx.data = {0xFF, 1, 0xFF, 1}, pcx.palette.assign(768, 1);
  TgaSpec rle;
  // The promise is 540 million bytes of pixels, but a 0xFF packet covers 128 pixels, so the two
  // give 256.
  rle.type = 10, rle.width = 30000, rle.height = 6000, rle.data = {0xFF, 1, 2, 3, 0xFF, 1, 2, 3};
  TgaSpec raw;
  raw.width = 30000, raw.height = 6000, raw.data.assign(300, 7);
  using Reader = int32_t (*)(ZN_BITMAP*, const char*, uint32_t);
  const std::tuple<const char*, std::vector<uint8_t>, Reader> cases[] = {
      {"PCX runs", pcx_file(pcx), zn_bit_pcx_read},
      {"TGA packets", tga_file(rle), zn_bit_tga_read},
      {"TGA pixels", tga_file(raw), zn_bit_tga_read},
  };
  for (const auto& [name, bytes, reader] : cases) {
    boxes.clear();
    file_put("big.pic", bytes);
    // The peak is compared, not the present use: a huge block taken and given back within the call
    // would leave the present use unchanged but still raise the peak.
    const int32_t before = zn_mem_used_max_get();
    ZN_BITMAP b;
    EXPECT_EQ(reader(&b, "big.pic", 1), 0) << name;
    EXPECT_EQ(b.pixels, nullptr) << name;
    // The reader may use up to 1 MiB for its own work, far below what any of these headers ask
    // for.
    EXPECT_LT(zn_mem_used_max_get() - before, 1 << 20) << name;
    EXPECT_EQ(boxes.boxes().size(), 1u) << name;
  }
}

}  // namespace
