// The 2D display path on a real window under Xvfb: the virtual screen at every depth, through every
// surface format, read back from the window; and the splash window shown and removed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bit_fixture.h"
#include "box_capture.h"
#include "dsp_fixture.h"
#include "io_fixture.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_paint.h"
#include "os_surface.h"
#include "os_window.h"
#include "zn_bit.h"
#include "zn_dsp_out.h"
#include "zn_dsp_window.h"
#include "zn_pal.h"
#include "zn_pcx.h"
#include "zn_dsp_splash.h"
#include "zn_tga.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};
// The index is 1 for the right half plus 2 for the lower half: red top left, green top right, blue
// bottom left, white bottom right. Single-channel colours reveal swapped channels, which white
// would hide.
constexpr Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Each quadrant of the screen in its own colour, in the screen's depth.
void paint_quadrants() {
  ZN_BITMAP& s = zn_dsp.screen;
  // Rounding up gives whole bytes: 8 bits take 1, 16 take 2, 24 take 3 and 32 take 4.
  const int bytes = (s.bpp + 7) / 8;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      // For a 320 x 240 screen, (240, 180) is in both the right and the lower half, so q is 1 + 2
      // = 3, white.
      const int q = (x >= s.width / 2 ? 1 : 0) + (y >= s.height / 2 ? 2 : 0);
      const Rgb c = kQuadrants[q];
      uint8_t* p = s.pixels + (static_cast<size_t>(y) * s.width + x) * bytes;
      switch (s.bpp) {
        // Indices run from 1 to 4 and must match the entries that palette_quadrants fills.
        case 8: *p = static_cast<uint8_t>(q + 1); break;
        case 16: {
          uint16_t v = zn_bit_rgb_to_16(c.r, c.g, c.b);
          std::memcpy(p, &v, 2);
          break;
        }
        default:
          // The virtual screen stores red first, whereas the 24- and 32-bit surfaces store blue
          // first.
          p[0] = c.r;
          p[1] = c.g;
          p[2] = c.b;
          // A 24-bit pixel has no fourth byte; writing one for the last pixel would run past the
          // buffer.
          if (bytes == 4) p[3] = 255;
      }
    }
}

void palette_quadrants() {
  // The shift by one leaves entry 0 alone, so a pixel that was never painted does not pass for a
  // quadrant.
  for (int q = 0; q < 4; q++) zn_dsp.palette->color[q + 1] = {kQuadrants[q].r, kQuadrants[q].g, kQuadrants[q].b};
}

Rgb captured(int x, int y) {
  int w = 0, h = 0;
  const uint8_t* rgb = os_surface_capture_get(&w, &h);
  // Without a capture, or outside it, the answer is a colour that near rejects for all four
  // quadrants. Negative coordinates are not checked, so callers must pass none.
  if (rgb == nullptr || x >= w || y >= h) return {1, 2, 3};
  const uint8_t* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
  return {p[0], p[1], p[2]};
}

::testing::AssertionResult near(Rgb got, Rgb want) {
  // A channel cut to five bits turns 255 into 248, a difference of 7, so 8 lets every surface
  // format pass. The bytes are widened to int, so the differences can go negative without
  // wrapping.
  auto close = [](int a, int b) { return a - b <= 8 && b - a <= 8; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                       << "), want (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b)
                                       << ")";
}

TEST(Present2d, EveryDepthThroughEverySurfaceFormatReadsBackFromTheWindow) {
  struct Case {
    uint32_t virtual_depth;
    uint16_t surface;  // 15: a 16-bit surface in 5-5-5
  };
  const Case cases[] = {
      {8, 32}, {8, 24}, {8, 16}, {8, 15}, {16, 32}, {16, 24}, {16, 16}, {16, 15}, {24, 32}, {24, 24}, {32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.virtual_depth) + " on " + std::to_string(c.surface));
    DspFixtureOptions o;
    o.real_window = true;
    o.virtual_depth = c.virtual_depth;
    o.with_24 = true;
    // Both 16-bit layouts have depth 16 and differ in their masks alone, so the made-up depth 15
    // selects the masks here and is turned back into 16 when the mode is looked up.
    if (c.surface == 15) {
      o.masks16[0] = 0x7C00;
      o.masks16[1] = 0x03E0;
      o.masks16[2] = 0x001F;
    }
    DspFixture f(o);
    ASSERT_NE(os_window_sdl(zn_dsp.window), nullptr) << "needs a display (xvfb-run)";
    ASSERT_EQ(f.ddraw_init(), 1);
    // The mode fixes the surface depth that the start will use, so it has to be chosen first;
    // mode_out confirms it below.
    zn_dsp.mode_current = f.mode(1024, 768, c.surface == 15 ? 16 : c.surface);
    palette_quadrants();
    // Capturing is switched on before anything is drawn, so that the update below leaves an image
    // to read.
    os_surface_capture_enable(true);
    ASSERT_EQ(zn_dsp_start(&f.display), 1);
    ASSERT_EQ(f.mode_out.depth, c.surface == 15 ? 16 : c.surface);
    // Painting waits for the start, which prepares the screen buffer and its depth.
    paint_quadrants();
    ASSERT_EQ(zn_dsp_display_update(), 1);
    int w = 0, h = 0;
    ASSERT_NE(os_surface_capture_get(&w, &h), nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // The sample points are the quadrant centres, such as 320 / 4 = 80 and 240 / 4 = 60, far from
    // the borders where two colours meet.
    EXPECT_TRUE(near(captured(80, 60), kQuadrants[0]));
    EXPECT_TRUE(near(captured(240, 60), kQuadrants[1]));
    EXPECT_TRUE(near(captured(80, 180), kQuadrants[2]));
    EXPECT_TRUE(near(captured(240, 180), kQuadrants[3]));
    os_surface_capture_enable(false);
  }
}

// The colour of a snapshot's pixel, decoded from the picture file as the reader gives it.
Rgb snapshot_pixel(const ZN_BITMAP& b, int x, int y) {
  // A 15-bit pixel takes (15 + 7) / 8 = 2 bytes. Rows are taken as tightly packed, with no padding
  // after the width.
  const uint8_t* p = b.pixels + (static_cast<size_t>(y) * b.width + x) * ((b.bpp + 7) / 8);
  switch (b.bpp) {
    case 8: {
      const ZN_PALETTE_RGB c = b.palette->color[*p];
      return {c.red, c.green, c.blue};
    }
    case 15: {
      // The two bytes are joined low byte first, then five bits are taken per channel. Pure red
      // 0x7C00 gives 31 << 3 = 248, close enough to 255 for near.
      const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
      return {static_cast<uint8_t>((v >> 10 & 31) << 3), static_cast<uint8_t>((v >> 5 & 31) << 3),
              static_cast<uint8_t>((v & 31) << 3)};
    }
    default: return {p[0], p[1], p[2]};
  }
}

// The display brought up in 2D (no 3D interface) on a real window at each virtual depth: F9 writes
// the screen at once, and the picture holds what the window shows.
TEST(Snapshot2d, F9WritesWhatTheWindowShowsAtEveryVirtualDepth) {
  const uint32_t depths[] = {8, 16, 24, 32};
  for (uint32_t depth : depths) {
    SCOPED_TRACE(depth);
    // A new folder in each round makes the numbering start again at Snap0000; the 24- and 32-bit
    // rounds would otherwise find that name taken.
    TempFolder folder;
    IoLibrary io(0);
    DspFixtureOptions o;
    o.real_window = true;
    o.virtual_depth = depth;
    o.with_24 = true;
    DspFixture f(o);
    ASSERT_NE(os_window_sdl(zn_dsp.window), nullptr) << "needs a display (xvfb-run)";
    ASSERT_EQ(f.ddraw_init(), 1);
    // The surface is 32 bits deep in all rounds, so what varies is the virtual depth the snapshot
    // is made from.
    zn_dsp.mode_current = f.mode(1024, 768, 32);
    palette_quadrants();
    os_surface_capture_enable(true);
    ASSERT_EQ(zn_dsp_start(&f.display), 1);
    ASSERT_EQ(zn_dsp.mode_3d, 0u);
    paint_quadrants();
    ASSERT_EQ(zn_dsp_display_update(), 1);
    // The key goes straight to the window procedure. In 2D the file is complete when the call
    // returns, so it can be read at once without another frame.
    zn_dsp_window_proc(zn_dsp.window, WM_KEYDOWN, VK_F9, 0);
    // An 8-bit screen is saved as PCX with its palette, the deeper ones as TGA.
    const bool pcx = depth == 8;
    ZN_BITMAP shot{};
    ASSERT_EQ(pcx ? zn_bit_pcx_read(&shot, "Snap0000.pcx", 1) : zn_bit_tga_read(&shot, "Snap0000.tga", 0), 1);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    const int points[4][2] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};
    for (int q = 0; q < 4; q++) {
      // The file is compared with the window and then with the intended colours. The first check
      // alone would also pass if both were wrong in the same way.
      EXPECT_TRUE(near(snapshot_pixel(shot, points[q][0], points[q][1]), captured(points[q][0], points[q][1])))
          << "quadrant " << q;
      EXPECT_TRUE(near(snapshot_pixel(shot, points[q][0], points[q][1]), kQuadrants[q])) << "quadrant " << q;
    }
    zn_bit_free(&shot);
    os_surface_capture_enable(false);
  }
}

// The splash section and its picture in a temporary folder.
struct SplashFiles {
  // Writes a 150 x 60 picture, left half colour 1 and right half colour 2, and a section naming
  // it. text_keys is appended to that section, and an empty string leaves the bitmap alone in it.
  explicit SplashFiles(const std::string& text_keys) {
    ZN_BITMAP pic = bitmap_make(150, 60, 8);
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 150; x++) pic.pixels[y * 150 + x] = static_cast<uint8_t>(x < 75 ? 1 : 2);
    pic.palette = palette_make({0, 0, 0, 0, 200, 100, 30, 60, 220});
    EXPECT_EQ(zn_bit_save(&pic, "splash.pcx", nullptr, 0), 1);
    zn_bit_free(&pic);
    FILE* t = std::fopen("texts.txt", "wb");
    std::string body = "[Splash_ENG]\nBitmap=splash.pcx\n" + text_keys;
    std::fwrite(body.data(), 1, body.size(), t);
    std::fclose(t);
  }
};

TEST(Splash, ShownCentredOnTopWithItsPictureAndRedText) {
  TempFolder folder;
  IoLibrary lib{0};
  DspFixtureOptions o;
  o.real_window = true;
  DspFixture f(o);
  ASSERT_NE(os_window_sdl(zn_dsp.window), nullptr);
  SplashFiles files("Text=Starting\nPosX=2\nPosY=2\nColorR=255\nColorG=0\nColorB=0\n");
  ASSERT_EQ(zn_dsp_splash_on("texts.txt", "Splash_ENG", &f.window), 1);
  OS_HWND splash = os_window_find("Splash Screen");
  ASSERT_NE(splash, nullptr);
  // While the splash is up it owns the message boxes; the main window takes them back when it
  // goes.
  EXPECT_EQ(zn_dsp.box_owner, splash);
  // The width of 150 is rounded up to the next multiple of 4, which adds columns 150 and 151.
  EXPECT_EQ(zn_dsp_splash.picture.width, 152);
  OS_RECT r;
  ASSERT_TRUE(os_window_rect_get(splash, &r));
  EXPECT_EQ(r.right - r.left, 152);
  EXPECT_EQ(r.left, (os_display_metric_get(SM_CXSCREEN) - 152) >> 1);
  EXPECT_EQ(r.top, (os_display_metric_get(SM_CYSCREEN) - 60) >> 1);
  uint8_t rgb[3];
  // Row 45 lies below the text, so the picture shows through: x = 40 falls in the left half and x
  // = 120 in the right.
  ASSERT_TRUE(os_paint_window_pixel_get(splash, 40, 45, rgb));
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 200);
  EXPECT_EQ(rgb[2], 100);
  ASSERT_TRUE(os_paint_window_pixel_get(splash, 120, 45, rgb));
  EXPECT_EQ(rgb[2], 220);
  ASSERT_TRUE(os_paint_window_pixel_get(splash, 151, 45, rgb));
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "the widened columns are colour 0";
  // Red pixels are counted, not compared one by one, since the exact shapes depend on the font.
  // The picture cannot add to the count, as its colours have red values of 0 and 30 in this area.
  int red = 0;
  for (int y = 2; y < 18; y++)
    for (int x = 2; x < 80; x++)
      if (os_paint_window_pixel_get(splash, x, y, rgb) && rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60) red++;
  EXPECT_GT(red, 10) << "the text in red";

  // A second show replaces the first.
  ASSERT_EQ(zn_dsp_splash_on("texts.txt", "Splash_ENG", &f.window), 1);
  // The first window must be gone by its handle, since a search by title would find the new one.
  EXPECT_FALSE(os_window_is(splash));
  ASSERT_NE(os_window_find("Splash Screen"), nullptr);
  zn_dsp_splash_off();
  EXPECT_EQ(os_window_find("Splash Screen"), nullptr);
  EXPECT_EQ(zn_dsp_splash.shown, 0u);
  EXPECT_EQ(zn_dsp.box_owner, zn_dsp.window);
  zn_dsp_splash_off();  // without a splash only the main window is shown
  EXPECT_FALSE(os_window_is_minimised(zn_dsp.window));
}

TEST(Splash, WithoutTextOnlyThePictureAndWithoutBitmapNothing) {
  TempFolder folder;
  IoLibrary lib{0};
  DspFixtureOptions o;
  o.real_window = true;
  DspFixture f(o);
  SplashFiles files("");
  ASSERT_EQ(zn_dsp_splash_on("texts.txt", "Splash_ENG", &f.window), 1);
  EXPECT_EQ(zn_dsp_splash.text, nullptr);
  OS_HWND splash = os_window_find("Splash Screen");
  uint8_t rgb[3];
  // This point lies where the other test puts its text, and here it must show the plain left
  // colour.
  ASSERT_TRUE(os_paint_window_pixel_get(splash, 5, 5, rgb));
  EXPECT_EQ(rgb[1], 200);
  zn_dsp_splash_off();
  BoxCapture boxes;
  // An unknown section makes the call return 0 and leaves no window behind.
  EXPECT_EQ(zn_dsp_splash_on("texts.txt", "Missing", &f.window), 0);
  EXPECT_EQ(os_window_find("Splash Screen"), nullptr);
}

}  // namespace
