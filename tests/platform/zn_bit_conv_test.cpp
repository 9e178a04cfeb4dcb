// Depth conversions: every supported pair on a small picture holding one key pixel, with and
// without the key bit, the palette kept, dropped or replaced, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_state.h"
#include "zn_error.h"

namespace {

// The conversions read the global display state, so it is reset on both sides of a test. Tests
// start from a 5-6-5 display; one that needs another format switches it in its own body.
class ConvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
  }
  void TearDown() override { dsp_reset(); }
  BoxCapture boxes;
};

// Lays 16-bit pixels out low byte first, as the bitmaps hold them in memory: 0xCB26 becomes 0x26,
// 0xCB.
std::vector<uint8_t> px16(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
  return out;
}

// Palette of the indexed sources: 0 black (the transparent index), 1 (200, 100, 50), 2 magenta.
const std::vector<uint8_t> kPalette = {0, 0, 0, 200, 100, 50, 255, 0, 255};

// One conversion: source depth and bytes, then the depth, bytes and transparency flag it must
// leave.
struct ConvCase {
  const char* name;
  int16_t bpp;
  std::vector<uint8_t> pixels;  // 3 x 1
  // The wanted depth, with 64 added to ask for keying: 32 | 64 means 32 bits with keyed pixels
  // made transparent.
  uint32_t target;
  int16_t bpp_after;
  std::vector<uint8_t> expected;
  bool flagged;
};

TEST_F(ConvTest, EveryPairConvertsPixelsAndFlagsKeys) {
  // (200, 100, 50) in 5-6-5 is 11001 011001 00110.
  const uint16_t c16 = 0xCB26, key = zn_dsp.key_pixel;
  // k15 is magenta, 31-0-31. The 5-bit channels of p15 widen by eight: 25, 12 and 6 give 200, 96
  // and 48. In 5-6-5 its green 12 becomes 24, hence 0xCB06 below and not c16.
  const uint16_t k15 = 0x7C1F, p15 = (25 << 10) | (12 << 5) | 6;  // widens to (200, 96, 48)
  // 4-bit pixels are packed high nibble first, so 0x12, 0x00 is indices 1, 2, 0 and one unused
  // nibble. Without the key bit, index 0 still flags an 8 to 16 conversion but keeps pixel value
  // 0; with it, the pixel becomes the key. Keyed 32-bit pixels get alpha 0: from 4 bits they keep
  // their colour, from 8 bits they turn 127 grey. From 15 and 24 bits only magenta is keyed and
  // black stays opaque. 32 to 32 changes nothing, even alpha 9.
  const std::vector<ConvCase> cases = {
      {"4 to 8", 4, {0x12, 0x00}, 8, 8, {1, 2, 0}, true},
      {"4 to 24", 4, {0x12, 0x00}, 24, 24, {200, 100, 50, 255, 0, 255, 0, 0, 0}, true},
      {"4 to 32", 4, {0x12, 0x00}, 32, 32, {200, 100, 50, 255, 255, 0, 255, 255, 0, 0, 0, 255}, false},
      {"4 to 32 key", 4, {0x12, 0x00}, 32 | 64, 32, {200, 100, 50, 255, 255, 0, 255, 0, 0, 0, 0, 0}, true},
      {"8 to 16", 8, {1, 2, 0}, 16, 16, px16({c16, key, 0}), true},
      {"8 to 16 magenta only", 8, {1, 2, 1}, 16, 16, px16({c16, key, c16}), false},
      {"8 to 16 key", 8, {1, 2, 0}, 16 | 64, 16, px16({c16, key, key}), true},
      {"8 to 24", 8, {1, 2, 1}, 24, 24, {200, 100, 50, 255, 0, 255, 200, 100, 50}, true},
      {"8 to 32", 8, {1, 2, 0}, 32, 32, {200, 100, 50, 255, 255, 0, 255, 255, 0, 0, 0, 255}, false},
      {"8 to 32 key", 8, {1, 2, 0}, 32 | 64, 32, {200, 100, 50, 255, 127, 127, 127, 0, 127, 127, 127, 0}, true},
      {"8 to 8", 8, {1, 2, 0}, 8 | 64, 8, {1, 2, 0}, false},
      {"15 to 16", 15, px16({p15, k15, 0}), 16, 16,
       px16({0xCB06, 0xF81F, 0}), false},
      {"15 to 24", 15, px16({p15, k15, 0}), 24, 24, {200, 96, 48, 255, 0, 255, 0, 0, 0}, true},
      {"15 to 32", 15, px16({p15, k15, 0}), 32, 32, {200, 96, 48, 255, 255, 0, 255, 255, 0, 0, 0, 255}, false},
      {"15 to 32 key", 15, px16({p15, k15, 0}), 32 | 64, 32, {200, 96, 48, 255, 255, 0, 255, 0, 0, 0, 0, 255}, true},
      {"24 to 16", 24, {200, 100, 50, 255, 0, 255, 0, 0, 0}, 16, 16, px16({c16, key, 0}), false},
      {"24 to 32", 24, {200, 100, 50, 255, 0, 255, 0, 0, 0}, 32, 32,
       {200, 100, 50, 255, 255, 0, 255, 255, 0, 0, 0, 255}, false},
      {"24 to 32 key", 24, {200, 100, 50, 255, 0, 255, 0, 0, 0}, 32 | 64, 32,
       {200, 100, 50, 255, 255, 0, 255, 0, 0, 0, 0, 255}, true},
      {"32 to 16", 32, {200, 100, 50, 9, 255, 0, 255, 9, 0, 0, 0, 9}, 16, 16, px16({c16, key, 0}), false},
      {"32 to 24", 32, {200, 100, 50, 9, 255, 0, 255, 9, 0, 0, 0, 9}, 24, 24,
       {200, 100, 50, 255, 0, 255, 0, 0, 0}, true},
      {"32 to 32 key", 32, {200, 100, 50, 9, 255, 0, 255, 9, 0, 0, 0, 9}, 32 | 64, 32,
       {200, 100, 50, 9, 255, 0, 255, 9, 0, 0, 0, 9}, false},
  };
  for (const ConvCase& c : cases) {
    ZN_BITMAP b = bitmap_make(3, 1, c.bpp, c.pixels);
    ZN_PALETTE* palette = nullptr;
    // The second pointer allows an identity check later: 8 to 8 must keep this very palette
    // object, not an equal copy.
    if (c.bpp <= 8) palette = b.palette = palette_make(kPalette);
    ASSERT_EQ(zn_bit_convert(&b, c.target), 1) << c.name;
    EXPECT_EQ(b.bpp, c.bpp_after) << c.name;
    EXPECT_EQ(bitmap_bytes(b), c.expected) << c.name;
    EXPECT_EQ((b.flags & ZN_BIT_FLAG_TRANSPARENT) != 0, c.flagged) << c.name;
    if (c.bpp == 4 && c.bpp_after == 8) {
      // The new indices get a 256-entry RGBA copy of the old colours.
      ASSERT_NE(b.palette, nullptr);
      EXPECT_EQ(b.palette->type, ZN_PAL_TYPE_RGBA);
      EXPECT_EQ(b.palette->entries, 256);
      EXPECT_EQ(b.palette->color_alpha[1].red, 200);
      EXPECT_EQ(b.palette->color_alpha[1].alpha, 255);
    } else if (c.bpp <= 8 && c.bpp_after != 8) {
      // True-colour results no longer index anything, so the palette must be gone from the bitmap.
      EXPECT_EQ(b.palette, nullptr) << c.name;
    } else if (c.bpp == 8) {
      EXPECT_EQ(b.palette, palette);
    }
    zn_bit_free(&b);
  }
  // The boxes are not cleared between cases, so this covers the whole table: no supported pair may
  // report an error.
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ConvTest, FifteenBitsStayAsTheyAreOnAFiveFiveFiveDisplay) {
  dsp_format_555();
  ZN_BITMAP b = bitmap_make(2, 1, 15, px16({0x7C1F, 0x1234}));
  // Taken before the call to show that the pixels are not reallocated: both layouts are 5-5-5, so
  // only the depth number changes.
  uint8_t* pixels = b.pixels;
  ASSERT_EQ(zn_bit_convert(&b, 16), 1);
  EXPECT_EQ(b.bpp, 16);
  EXPECT_EQ(b.pixels, pixels);
  EXPECT_EQ(bitmap_bytes(b), px16({0x7C1F, 0x1234}));
  zn_bit_free(&b);
}

TEST_F(ConvTest, ShortPalettesReadAsBlackAndTheScreenUsesTheDisplayPalette) {
  // Indices past a 2-entry palette are black and never the key.
  ZN_BITMAP b = bitmap_make(3, 1, 8, {1, 7, 255});
  b.palette = palette_make({0, 0, 0, 10, 20, 30});
  // Index 9 does not occur in the pixels, so nothing is keyed in spite of the key bit, and the
  // flags stay 0.
  b.transparent_index = 9;
  ASSERT_EQ(zn_bit_convert(&b, 32 | 64), 1);
  EXPECT_EQ(bitmap_bytes(b), (std::vector<uint8_t>{10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(b.flags, 0);
  zn_bit_free(&b);

  dsp_palette_ramp();
  // The screen gets no palette of its own, which for an ordinary 8-bit bitmap is a refusal. The
  // colours come from the ramp, where entry 3 is 3, 252, 1.
  zn_dsp.screen = bitmap_make(2, 1, 8, {3, 4});
  ASSERT_EQ(zn_bit_convert(&zn_dsp.screen, 24), 1);
  EXPECT_EQ(bitmap_bytes(zn_dsp.screen), (std::vector<uint8_t>{3, 252, 1, 4, 251, 2}));
}

// Global because the hook is a plain function pointer and cannot carry state; it is cleared before
// use.
std::vector<ZN_BITMAP*> freed_textures;
// Leaves the texture field alone, so the zeros checked below are written by the conversion and by
// zn_bit_free themselves.
int32_t record_free(ZN_BITMAP* bitmap) {
  freed_textures.push_back(bitmap);
  return 1;
}

TEST_F(ConvTest, AChangeOfDepthReleasesTheTextureAndNothingElseDoes) {
  // The interface table is shared by the whole program; the copy puts the real hook back at the
  // end.
  const ZN_DSP_3D_INTERFACE saved = zn_dsp_3d;
  zn_dsp_3d.bit_3d_free = record_free;
  freed_textures.clear();
  ZN_BITMAP b = bitmap_make(2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8});
  b.texture = 7;
  // Same depth, so the key bit alone must not cost the bitmap its texture.
  ASSERT_EQ(zn_bit_convert(&b, 32 | 64), 1);
  EXPECT_EQ(b.texture, 7u);
  EXPECT_TRUE(freed_textures.empty());
  ASSERT_EQ(zn_bit_convert(&b, 24), 1);
  EXPECT_EQ(b.texture, 0u);
  EXPECT_EQ(freed_textures, std::vector<ZN_BITMAP*>{&b});
  // The conversion has zeroed the handle, so a new one is set to give zn_bit_free something to
  // release.
  b.texture = 3;
  zn_bit_free(&b);
  EXPECT_EQ(b.texture, 0u);
  EXPECT_EQ(freed_textures.size(), 2u);
  // With the texture already 0, a second free must not call the hook again: the count stays at 2.
  zn_bit_free(&b);
  EXPECT_EQ(freed_textures.size(), 2u);
  zn_dsp_3d = saved;
}

TEST_F(ConvTest, RefusalsLeaveTheBitmapAsItWas) {
  struct Case {
    int16_t bpp;
    uint32_t target;
    bool palette;
    // Box texts in the order they appear; the comparison also fails on an extra box.
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {4, 16, true, {"4->16 BPP conversion parameter in function zn_bit_convert isn't supported yet."}},
      {4, 12, true, {"Invalid BPP conversion parameter in function zn_bit_convert."}},
      {4, 8, false, {"Can't convert from 4 bpp without a palette"}},
      {8, 24, false, {"Can't convert from 8 bpp without a palette"}},
      {8, 5, true, {"Invalid BPP conversion parameter in function zn_bit_convert."}},
      {15, 8, false, {"15->8 BPP conversion parameter in function zn_bit_convert isn't supported yet."}},
      {24, 8, false, {"24->8 BPP conversion parameter in function zn_bit_convert isn't supported yet."}},
      {32, 8, false, {"32 -> 8 BPP conversion parameter in function zn_bit_convert isn't supported yet."}},
      {24, 40, false, {"Invalid BPP conversion parameter in function zn_bit_convert."}},
      {16, 32, false, {"previous detail", "Invalid conversion from 16 to 32 BPP in function zn_bit_convert."}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    // Seeds the shared error detail. Only the 16 to 32 refusal shows it, in a box before its own
    // message; in the other rows it must not surface.
    std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "previous detail");
    ZN_BITMAP b = bitmap_make(3, 1, c.bpp, {1, 2, 3});
    if (c.palette) b.palette = palette_make(kPalette);
    // A shallow copy: it shares the buffers with b, so equal pointers prove nothing was replaced.
    // Only b is freed.
    const ZN_BITMAP before = b;
    EXPECT_EQ(zn_bit_convert(&b, c.target), 0) << c.bpp << " to " << c.target;
    EXPECT_EQ(b.pixels, before.pixels);
    EXPECT_EQ(b.bpp, before.bpp);
    EXPECT_EQ(b.palette, before.palette);
    std::vector<std::string> texts;
    for (const CapturedBox& box : boxes.boxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, c.texts) << c.bpp << " to " << c.target;
    zn_bit_free(&b);
  }
  ZN_BITMAP one = bitmap_make(3, 1, 8);
  // The bitmap is allocated at 8 bits and merely relabelled as 1 bit; the depth is set back before
  // the free so that it matches the allocation.
  one.bpp = 1;
  boxes.clear();
  EXPECT_EQ(zn_bit_convert(&one, 4), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "1->4, 8, 16, 24, 32 BPP conversion parameter in function zn_bit_convert isn't supported yet.");
  one.bpp = 8;
  zn_bit_free(&one);
  EXPECT_EQ(zn_bit_convert(nullptr, 8), 0);
}

}  // namespace
