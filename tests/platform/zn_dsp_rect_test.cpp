// Resize lists rescale what callers registered at the nominal size; snapshots go to the next free name.
#include "zn_dsp_rect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "dsp_fixture.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_dsp_3d.h"
#include "zn_list.h"
#include "zn_pcx.h"
#include "zn_dsp_snap.h"
#include "zn_tga.h"

namespace {

// Nominal 800 x 600 with a screen of the given size.
struct Lists {
  Lists(int16_t w, int16_t h) {
    DspFixtureOptions o;
    o.width = 800;
    o.height = 600;
    f = std::make_unique<DspFixture>(o);
    // There is no display start here, so the descriptor with the nominal size is linked by hand.
    // It points into the fixture and is valid as long as f is.
    zn_dsp.display_desc = &f->display;
    zn_dsp.screen.width = w;
    zn_dsp.screen.height = h;
  }
  // The body runs before f is destroyed, so the fixture is taken down with the screen back at its
  // nominal size.
  ~Lists() {
    zn_dsp.screen.width = 800;
    zn_dsp.screen.height = 600;
  }
  std::unique_ptr<DspFixture> f;
};

TEST(RectList, ScaledAtOnceAndOnEveryResize) {
  struct Case {
    int16_t w, h;
    int16_t want[4];
  };
  // Width and height scale separately and fractions are cut off. At 1000 x 750 the factor is 1.25
  // and 50 becomes 62.5, stored as 62. At 800 x 700 the columns stay and 250 rows become 291.
  const Case cases[] = {
      {400, 300, {50, 25, 150, 125}},
      {1000, 750, {125, 62, 375, 312}},
      {800, 700, {100, 58, 300, 291}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    Lists l(c.w, c.h);
    int16_t r[4] = {100, 50, 300, 250};
    ASSERT_EQ(zn_dsp_rect_add(r), 1);
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), std::vector<int16_t>(c.want, c.want + 4));
    zn_dsp.screen.width = 800;
    zn_dsp.screen.height = 600;
    zn_dsp_rect_resize_all();
    // The return to 50 is exact because scaling starts from the stored reference. Working back
    // from the cut value would give 62 / 1.25 = 49.6, hence 49.
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), (std::vector<int16_t>{100, 50, 300, 250}));
    EXPECT_EQ(zn_dsp_rect_remove(r), 1);
  }
}

TEST(RectList, SingleFloatScaleOfTheHeight) {
  // 700 / 600 held in a float: 300 rows become 350 in float arithmetic, 349 in double.
  Lists l(800, 700);
  int16_t r[4] = {0, 300, 0, 300};
  ASSERT_EQ(zn_dsp_rect_add(r), 1);
  // The float nearest to 7 / 6 is slightly too small, but its product with 300 lies so close to
  // 350 that float rounds it up before the fraction is cut.
  EXPECT_EQ(r[1], 350);
  zn_dsp_rect_remove(r);
}

TEST(RectList, ModifyStoresReferencesOrRescalesThem) {
  Lists l(400, 300);
  int16_t r[4] = {100, 50, 300, 250};
  ASSERT_EQ(zn_dsp_rect_add(r), 1);
  r[0] = 60;
  r[1] = 30;
  ASSERT_EQ(zn_dsp_rect_modify(r, 0), 1);  // the caller moved the on-screen values
  zn_dsp.screen.width = 800;
  zn_dsp.screen.height = 600;
  zn_dsp_rect_resize_all();
  // At half size the on-screen 60 was turned back into the reference 60 / 0.5 = 120, which the
  // nominal size shows unchanged.
  EXPECT_EQ(r[0], 120);
  EXPECT_EQ(r[1], 60);
  r[0] = 10;  // new reference values
  zn_dsp.screen.width = 400;
  zn_dsp.screen.height = 300;
  // With this flag the values in r are taken as nominal ones and scaled on the spot, so 10 becomes
  // 5 at half size.
  ASSERT_EQ(zn_dsp_rect_modify(r, ZN_DSP_MODIFY_REFERENCE), 1);
  EXPECT_EQ(r[0], 5);
  int16_t stranger[4] = {};
  EXPECT_EQ(zn_dsp_rect_modify(stranger, 0), 0);
  EXPECT_EQ(zn_dsp_rect_remove(stranger), 0);
  EXPECT_EQ(zn_dsp_rect_remove(r), 1);
}

TEST(RectList, TracedTwinsWarnAndRemovalTakesEveryEntry) {
  Lists l(400, 300);
  l.f->display.report = 1;
  BoxCapture boxes;
  int16_t r[4] = {100, 50, 300, 250};
  ASSERT_EQ(zn_dsp_rect_add_traced("menu.cpp", 12, r), 1);
  // The traced add looks for the rectangle first and refuses a second entry, naming the caller's
  // file and line in the box.
  EXPECT_EQ(zn_dsp_rect_add_traced("menu.cpp", 13, r), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Warning: Rectangle already added to the resize list. file menu.cpp, line 13");
  EXPECT_EQ(boxes.boxes()[0].caption.value_or(""), "in zn_dsp_rect_add ()");
  int16_t stranger[4] = {};
  EXPECT_EQ(zn_dsp_rect_modify_traced("menu.cpp", 20, stranger, 0), 0);
  EXPECT_EQ(boxes.boxes().back().text, "Warning: Rectangle not in the resize list. file menu.cpp, line 20");
  EXPECT_EQ(boxes.boxes().back().caption.value_or(""), "in zn_dsp_rect_modify ()");

  // The plain add takes a second entry; one removal must leave none behind.
  ASSERT_EQ(zn_dsp_rect_add(r), 1);
  EXPECT_EQ(zn_dsp_rect_remove(r), 1);
  // The list writes through the caller's pointer, so an entry left behind would let a later resize
  // write to an array that may be gone.
  EXPECT_EQ(zn_list_count(zn_dsp.rect_list), 0);
}

TEST(RectList, NoScaleWithoutAScreenOrNominalSize) {
  Lists l(0, 300);
  int16_t r[4] = {100, 50, 300, 250};
  ASSERT_EQ(zn_dsp_rect_add(r), 1);
  // A factor of 0 / 800 would flatten the rectangle, so a zero width stops the scaling. Adding and
  // modifying still succeed.
  EXPECT_EQ(r[0], 100);
  EXPECT_EQ(zn_dsp_rect_modify(r, 0), 1);
  zn_dsp_rect_resize_all();
  EXPECT_EQ(r[2], 300);
  zn_dsp_rect_list_free();
  // Freeing the list drops its entries, so the rectangle is no longer found.
  EXPECT_EQ(zn_dsp_rect_remove(r), 0);
}

TEST(PointList, SameRulesOnTwoFloatsRescaledByTheirOwner) {
  Lists l(400, 300);
  l.f->display.report = 1;
  BoxCapture boxes;
  float p[2] = {100.5f, 51.0f};
  ASSERT_EQ(zn_dsp_point_float_add_traced("hud.cpp", 3, p), 1);
  // Floats keep their fractions: 100.5 halves to 50.25, where a rectangle would be cut to a whole
  // number.
  EXPECT_FLOAT_EQ(p[0], 50.25f);
  EXPECT_FLOAT_EQ(p[1], 25.5f);
  EXPECT_EQ(zn_dsp_point_float_add_traced("hud.cpp", 4, p), 0);
  EXPECT_EQ(boxes.boxes().back().text, "Warning: Point_float already added to the resize list. file hud.cpp, line 4");
  EXPECT_EQ(boxes.boxes().back().caption.value_or(""), "in zn_dsp_point_float_add ()");
  zn_dsp.screen.width = 800;
  zn_dsp.screen.height = 600;
  zn_dsp_rect_resize_all();
  EXPECT_FLOAT_EQ(p[0], 50.25f) << "the display's resize leaves the points alone";
  // Points have their own resize call, which their owner must make after the size has changed.
  zn_dsp_point_float_resize_all();
  EXPECT_FLOAT_EQ(p[0], 100.5f);
  float q[2] = {};
  EXPECT_EQ(zn_dsp_point_float_modify_traced("hud.cpp", 9, q, 0), 0);
  EXPECT_EQ(boxes.boxes().back().caption.value_or(""), "in zn_dsp_point_float_modify ()");
  EXPECT_EQ(zn_dsp_point_float_remove(p), 1);
  EXPECT_EQ(zn_dsp_point_float_remove(p), 0);
}

// A screen of the given depth with a recognisable pattern, as the display start leaves it.
struct SnapScreen {
  explicit SnapScreen(int16_t bpp) {
    zn_bit_free(&zn_dsp.screen);
    std::vector<uint8_t> bytes(static_cast<size_t>(8 * 4 * ((bpp + 7) / 8)));
    // The factor 37 is odd, so the values do not repeat within 256 bytes, and the largest screen
    // here has 128. Shifted or swapped bytes therefore show up.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 37 + 5);
    if (bpp == 16)
      for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] &= 0x7F;  // 5-5-5 pixels
    zn_dsp.screen = bitmap_make(8, 4, bpp, bytes);
    zn_dsp.virtual_depth = bpp;
    if (bpp == 8) zn_dsp.screen.palette = palette_make({1, 2, 3, 200, 100, 50});
    if (bpp == 16) {
      zn_dsp.red_bits = zn_dsp.green_bits = zn_dsp.blue_bits = 5;
      zn_dsp.red_shift = 7;
      zn_dsp.green_shift = 2;
      zn_dsp.blue_shift = -3;
    }
  }
  // The tests declare this after the fixture, so it is destroyed first, while the fixture still
  // exists.
  ~SnapScreen() { zn_bit_free(&zn_dsp.screen); }
};

void touch(const char* name) {
  // An empty file is enough, because the search for a free name looks at existence and not at
  // content.
  FILE* f = std::fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(Snapshot, NextFreeNameReadsBackEqualToTheScreen) {
  struct Case {
    int16_t bpp;
    std::vector<const char*> present;
    const char* written;
  };
  // Each file type is numbered on its own: an existing Snap0000.pcx does not keep a 16-bit screen
  // from taking Snap0000.tga.
  const Case cases[] = {
      {8, {"Snap0000.pcx", "Snap0001.pcx"}, "Snap0002.pcx"},
      {16, {"Snap0000.pcx"}, "Snap0000.tga"},
      {24, {}, "Snap0000.tga"},
      {32, {"Snap0000.tga"}, "Snap0001.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    TempFolder folder;
    IoLibrary lib{0};
    DspFixture f;
    SnapScreen s(c.bpp);
    for (const char* name : c.present) touch(name);
    ASSERT_EQ(zn_dsp_snapshot(), 1);
    ZN_BITMAP back{};
    const bool pcx = c.bpp == 8;
    ASSERT_EQ(pcx ? zn_bit_pcx_read(&back, c.written, 1) : zn_bit_tga_read(&back, c.written, 0), 1);
    EXPECT_EQ(back.width, 8);
    EXPECT_EQ(back.height, 4);
    // A 16-bit screen in 5-5-5 is read back as 15 bits, with the same two bytes a pixel, so the
    // pixels can be compared directly.
    const int16_t want_bpp = c.bpp == 16 ? 15 : c.bpp;
    EXPECT_EQ(back.bpp, want_bpp);
    if (back.bpp == want_bpp) {
      EXPECT_EQ(bitmap_bytes(back), bitmap_bytes(zn_dsp.screen));
    }
    if (pcx) {
      ASSERT_NE(back.palette, nullptr);
      EXPECT_EQ(back.palette->color[1].red, 200);
    }
    zn_bit_free(&back);
  }
}

// Plays the 3D interface's read-back: it allocates a 24-bit bitmap of the requested size and fills
// it with a running count. A failed allocation returns 0.
int32_t frame_get(ZN_BITMAP* out, const ZN_RECT* rect, uint32_t) {
  ZN_RECT r{0, 0, rect->width, rect->height};
  if (!zn_bit_alloc(out, &r, 24)) return 0;
  for (int i = 0; i < rect->width * rect->height * 3; i++) out->pixels[i] = static_cast<uint8_t>(i);
  return 1;
}

TEST(Snapshot, In3dTheNextFrameIsReadBackThroughTheInterface) {
  TempFolder folder;
  IoLibrary lib{0};
  DspFixture f;
  SnapScreen s(16);
  zn_dsp.mode_3d = 1;
  zn_dsp_3d.bit_3d_get = frame_get;
  EXPECT_EQ(zn_dsp_snapshot_take(), 0) << "nothing asked for";
  // In 3D this call just records the request; the take, made when a frame is ready, writes the
  // file and clears it.
  ASSERT_EQ(zn_dsp_snapshot(), 1);
  EXPECT_TRUE(zn_dsp_snapshot_pending());
  EXPECT_EQ(folder.read("Snap0000.tga"), std::nullopt) << "between frames there is nothing to read";
  ASSERT_EQ(zn_dsp_snapshot_take(), 1);
  EXPECT_FALSE(zn_dsp_snapshot_pending());
  ZN_BITMAP back{};
  ASSERT_EQ(zn_bit_tga_read(&back, "Snap0000.tga", 0), 1);
  // The virtual screen has 16 bits, so 24 here proves that the picture came from frame_get.
  EXPECT_EQ(back.bpp, 24);
  EXPECT_EQ(back.pixels[4], 4);
  zn_bit_free(&back);

  zn_dsp.vendor = "SGI";
  zn_dsp.renderer = "Generic";
  BoxCapture boxes;
  EXPECT_EQ(zn_dsp_snapshot(), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // Searching at position 0 alone tests that the text starts with these words. The refusal depends
  // on the vendor and renderer names set above.
  EXPECT_EQ(boxes.boxes()[0].text.rfind("Sorry, it's not possible to take a snapshot under SGI's", 0), 0u);
  zn_dsp.mode_3d = 0;
}

TEST(Snapshot, TenThousandTakenNamesGiveUp) {
  TempFolder folder;
  DspFixture f;
  SnapScreen s(8);
  // Four digits allow the numbers 0 to 9999. With all of them taken, the snapshot returns 0 and
  // shows one box instead of overwriting a file.
  for (int n = 0; n < 10000; n++) {
    char name[16];
    std::snprintf(name, sizeof(name), "Snap%04d.pcx", n);
    touch(name);
  }
  BoxCapture boxes;
  EXPECT_EQ(zn_dsp_snapshot(), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "Sorry, there are already 10000 snapshots in this directory. Please delete a few of them if you want to "
            "take new ones.");
}

}  // namespace
