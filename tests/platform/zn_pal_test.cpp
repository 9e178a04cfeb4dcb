// Palettes: allocation with conversion and grey ramps, loading from a file's tail, reference counts
// across bitmaps and the grey cache, range operations, fades and the display colours.
#include <gtest/gtest.h>

#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

// Reads through zn_pal_rgb_get, so the same helper serves three-byte and four-byte palettes. The
// palette must not be null.
std::vector<int> reds(const ZN_PALETTE* p) {
  std::vector<int> out;
  for (int i = 0; i < p->entries; i++) {
    uint8_t rgb[3];
    zn_pal_rgb_get(p, i, rgb);
    out.push_back(rgb[0]);
  }
  return out;
}

class PalTest : public ::testing::Test {
 protected:
  void SetUp() override { dsp_reset(); }
  void TearDown() override {
    // The grey cache outlives a single test. Without this release a ramp made by one test would be
    // found by the next, and the exact user counts expected below would be off.
    zn_pal_grayscale_free_all();
    dsp_reset();
  }
  BoxCapture boxes;
};

// The five-entry ramp shows the cap: its steps are 64, so the last entry would be 256, which wraps
// to 0 in a byte, and 255 is expected instead. One entry is plain black, with no step to work out.
TEST_F(PalTest, GreyRampsReachWhiteAndNeverWrap) {
  const std::vector<std::pair<int16_t, std::vector<int>>> cases = {
      {1, {0}},
      {2, {0, 255}},
      {4, {0, 85, 170, 255}},
      {5, {0, 64, 128, 192, 255}},
      {16, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
  };
  for (const auto& [n, expected] : cases) {
    // Type 0 is the layout with alpha. It must give the same greys, and its entries must come out
    // opaque.
    for (uint32_t type : {uint32_t(ZN_PAL_RGB), 0u}) {
      ZN_PALETTE* p = zn_pal_alloc(nullptr, n, type | ZN_PAL_GRAY);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reds(p), expected) << n;
      if (!type) {
        EXPECT_EQ(p->color_alpha[0].alpha, 255);
      }
      zn_pal_free(p);
    }
  }
  ZN_PALETTE* p = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB | ZN_PAL_GRAY);
  // With 256 entries the step is 1, so each entry equals its index.
  for (int i = 0; i < 256; i++) ASSERT_EQ(p->color[i].green, i);
  zn_pal_free(p);
  // A count of zero or less gives no palette at all, rather than an empty one.
  EXPECT_EQ(zn_pal_alloc(nullptr, 0, ZN_PAL_RGB), nullptr);
  EXPECT_EQ(zn_pal_alloc(nullptr, -3, 0), nullptr);
}

TEST_F(PalTest, AllocCopiesAndConvertsTheSourceAndZeroesTheRest) {
  ZN_PALETTE* rgb = palette_make({1, 2, 3, 4, 5, 6});
  // Two source entries go into four: entries 0 and 1 are converted and get alpha 255, while 2 and
  // 3 stay zero, alpha included.
  ZN_PALETTE* rgba = zn_pal_alloc(rgb, 4, 0);
  EXPECT_EQ(rgba->type, ZN_PAL_TYPE_RGBA);
  EXPECT_EQ(rgba->users, 1u);
  const ZN_PALETTE_RGBA* c = rgba->color_alpha;
  EXPECT_EQ((std::vector<int>{c[1].red, c[1].green, c[1].blue, c[1].alpha, c[2].red, c[2].alpha, c[3].alpha}),
            (std::vector<int>{4, 5, 6, 255, 0, 0, 0}));
  // The odd alpha tells a conversion from a plain copy: going to RGB drops it, and a copy within
  // RGBA must carry the 77 over instead of setting 255.
  rgba->color_alpha[0].alpha = 77;
  ZN_PALETTE* back = zn_pal_alloc(rgba, 1, ZN_PAL_RGB);
  EXPECT_EQ((std::vector<int>{back->color[0].red, back->color[0].green, back->color[0].blue}),
            (std::vector<int>{1, 2, 3}));
  ZN_PALETTE* same = zn_pal_alloc(rgba, 2, 0);
  EXPECT_EQ(same->color_alpha[0].alpha, 77);
  for (ZN_PALETTE* p : {rgb, rgba, back, same}) zn_pal_free(p);
}

TEST_F(PalTest, SharedPalettesLiveUntilTheirLastUser) {
  ZN_PALETTE* a = zn_pal_grayscale_get(16);
  ZN_PALETTE* b = zn_pal_grayscale_get(16);
  EXPECT_EQ(a, b);
  // One user is the cache itself and the other two are the calls above.
  EXPECT_EQ(a->users, 3u);
  ZN_PALETTE* big = zn_pal_grayscale_get(256);
  EXPECT_NE(big, a);
  zn_pal_free(big);
  zn_pal_free(a);
  zn_pal_free(b);
  // This call takes a reference too, so the ramp now has two users. The bitmap below takes over
  // the caller's one by plain assignment, without raising the count.
  EXPECT_EQ(zn_pal_grayscale_get(16), a);  // the cache still holds it

  // A bitmap that still holds a ramp keeps it through the release of the cache.
  ZN_BITMAP bitmap = bitmap_make(2, 2, 8);
  bitmap.palette = a;
  zn_pal_grayscale_free_all();
  // The cache gave up its reference and the bitmap's remains, so the colours must still be
  // readable.
  EXPECT_EQ(a->users, 1u);
  EXPECT_EQ(a->color[15].red, 255);
  zn_bit_free(&bitmap);
  ZN_PALETTE* again = zn_pal_grayscale_get(16);
  // The old ramp went with the bitmap, so this is a newly built one, counted once for the cache
  // and once for the caller.
  EXPECT_EQ(again->users, 2u);
  zn_pal_free(again);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PalTest, FreeOfAnUnknownTypeSaysSo) {
  ZN_PALETTE* p = zn_pal_alloc(nullptr, 4, ZN_PAL_RGB);
  // Kept aside because the record holding this pointer is gone after the free.
  ZN_PALETTE_RGB* colors = p->color;
  p->type = 7;
  zn_pal_free(p);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Wrong palette type");
  // Only the record went; the colours are this test's to free.
  zn_mem_free(colors);
}

TEST_F(PalTest, RangeFillAndCopy) {
  ZN_PALETTE* p = zn_pal_alloc(nullptr, 4, 0);
  // The range runs from entry 2 to 9, but the palette ends at 3, so the fill is cut there and
  // entries 0 and 1 keep their zeroes.
  const ZN_PALETTE_RANGE fill = {2, 9, 10, 20, 30, 40};
  zn_pal_range_fill(p, &fill);
  EXPECT_EQ((std::vector<int>{p->color_alpha[1].red, p->color_alpha[2].red, p->color_alpha[3].alpha}),
            (std::vector<int>{0, 10, 40}));
  // A start below zero, a start behind the end, and a start just past the last entry. If one of
  // them were written, a red of 1 would show up in the check below.
  const ZN_PALETTE_RANGE refused[] = {{-1, 2, 1, 1, 1, 1}, {3, 2, 1, 1, 1, 1}, {4, 5, 1, 1, 1, 1}};
  for (const ZN_PALETTE_RANGE& r : refused) zn_pal_range_fill(p, &r);
  EXPECT_EQ(reds(p), (std::vector<int>{0, 0, 10, 10}));

  // A 100-entry source over the 256-entry display palette leaves 100 .. 255 in the range colour.
  ZN_PALETTE* display = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB | ZN_PAL_GRAY);
  ZN_PALETTE* source = zn_pal_alloc(nullptr, 100, ZN_PAL_RGB);
  for (int i = 0; i < 100; i++) source->color[i].red = 1;
  const ZN_PALETTE_RANGE all = {0, 300, 0, 0, 0, 0};
  zn_pal_range_copy(display, source, &all);
  std::vector<int> expected(256, 0);
  std::fill(expected.begin(), expected.begin() + 100, 1);
  EXPECT_EQ(reds(display), expected);

  // Without a range every entry gets black and the blend alpha.
  zn_bit_blend_set(40);
  zn_pal_range_copy(p, nullptr, nullptr);
  EXPECT_EQ((std::vector<int>{p->color_alpha[3].red, p->color_alpha[3].alpha}), (std::vector<int>{0, 102}));
  zn_bit_blend_set(0);
  for (ZN_PALETTE* q : {p, display, source}) zn_pal_free(q);
}

TEST_F(PalTest, FadesStepTowardTheTargetAndCountChangedEntries) {
  ZN_PALETTE* p = palette_make({0, 100, 200, 5, 5, 5});
  const uint8_t target[3] = {10, 100, 190};
  std::vector<std::vector<int>> seen;
  for (int i = 0; i < 4; i++) {
    // With a step of 4, red goes 0, 4, 8 and then stops at 10 instead of 12, while blue falls 200,
    // 196, 192, 190. The result counts entries, not channels: two channels move, yet it is 1, and
    // 0 once the target is reached.
    const int changed = zn_pal_fade_to_color(p, 0, 1, target, 4);
    seen.push_back({p->color[0].red, p->color[0].green, p->color[0].blue, changed});
  }
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{4, 100, 196, 1}, {8, 100, 192, 1}, {10, 100, 190, 1}, {10, 100, 190, 0}}));
  EXPECT_EQ(p->color[1].red, 5);

  // A range past the palette stops at its end; an RGBA palette steps by its own entries.
  ZN_PALETTE* rgba = zn_pal_alloc(p, 2, 0);
  ZN_PALETTE* goal = palette_make({0, 0, 0, 9, 9, 9});
  // The step of 100 is larger than either red's distance, so 10 lands on 0 and 5 on 9 without
  // overshooting. Alpha takes no part in the fade.
  EXPECT_EQ(zn_pal_fade_to_palette(rgba, 0, 200, goal, 100), 2);
  EXPECT_EQ((std::vector<int>{rgba->color_alpha[0].red, rgba->color_alpha[0].alpha, rgba->color_alpha[1].red,
                              rgba->color_alpha[1].alpha}),
            (std::vector<int>{0, 255, 9, 255}));
  // A missing goal, a missing palette and an empty range each report that nothing changed.
  EXPECT_EQ(zn_pal_fade_to_palette(rgba, 0, 2, nullptr, 1), 0);
  EXPECT_EQ(zn_pal_fade_to_color(nullptr, 0, 2, target, 1), 0);
  EXPECT_EQ(zn_pal_fade_to_color(p, 0, 0, target, 1), 0);
  for (ZN_PALETTE* q : {p, rgba, goal}) zn_pal_free(q);
}

// Both fakes write to one list, so it shows the order of the calls as well as their number. A
// whole-table call leaves the red of entry 1, a single-entry call index * 1000 + red.
std::vector<int> table_calls;
void fake_table(const ZN_PALETTE* p) { table_calls.push_back(p->color[1].red); }
void fake_entry(int32_t index, uint8_t r, uint8_t, uint8_t) { table_calls.push_back(index * 1000 + r); }

TEST_F(PalTest, DisplayColoursGoIntoTheDisplayPaletteAndItsTables) {
  zn_dsp.palette = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB);
  zn_dsp.palette_table = fake_table;
  zn_dsp.palette_entry = fake_entry;
  table_calls.clear();
  ZN_PALETTE* p = palette_make({1, 1, 1, 50, 60, 70});
  zn_pal_set(p);
  EXPECT_EQ(zn_dsp.palette->color[1].red, 50);
  EXPECT_EQ(zn_dsp.palette->color[2].red, 0);
  EXPECT_EQ(zn_dsp.palette_changed, 1u);
  zn_pal_color_set(7, 9, 8, 7);
  // 256 and -1 lie just outside the palette. They must not reach the entry hook, so the list ends
  // with 7009, from entry 7 with red 9.
  zn_pal_color_set(256, 9, 8, 7);
  zn_pal_color_set(-1, 9, 8, 7);
  EXPECT_EQ(zn_dsp.palette->color[7].green, 8);
  EXPECT_EQ(table_calls, (std::vector<int>{50, 7009}));
  zn_pal_set(nullptr);
  zn_pal_free(p);
}

TEST_F(PalTest, LoadTakesTheLast768BytesAndLeavesMissingOnesBlack) {
  TempFolder folder;
  IoLibrary lib(0);
  std::vector<uint8_t> long_file(1000, 0);
  // The palette is the last 768 of 1000 bytes, so it starts at 232. Entry 1 begins at its byte 3,
  // and the final byte, 767, is stored as 255.
  for (int i = 0; i < 768; i++) long_file[232 + i] = uint8_t(i);
  file_put("long.pal", long_file);
  // Four bytes fill entry 0 and the red of entry 1.
  file_put("short.pal", {7, 8, 9, 10});
  ZN_PALETTE* p = zn_pal_load("long.pal");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->entries, 256);
  EXPECT_EQ((std::vector<int>{p->color[0].red, p->color[1].red, p->color[255].blue}), (std::vector<int>{0, 3, 255}));
  ZN_PALETTE* q = zn_pal_load("short.pal");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ((std::vector<int>{q->color[0].red, q->color[1].red, q->color[1].green, q->color[200].red}),
            (std::vector<int>{7, 10, 0, 0}));
  zn_pal_free(p);
  zn_pal_free(q);
  EXPECT_EQ(zn_pal_load("none.pal"), nullptr);
}

}  // namespace
