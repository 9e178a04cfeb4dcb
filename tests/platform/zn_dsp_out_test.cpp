// The output routines, the presents and their retries, the refresh and the virtual screen resize.
#include "zn_dsp_out.h"

#include <gtest/gtest.h>

#include <vector>

#include "box_capture.h"
#include "dsp_fixture.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_surface.h"
#include "os_window.h"
#include "zn_bit.h"
#include "zn_dsp_3d.h"
#include "zn_pal.h"
#include "zn_dsp_splash.h"
#include "bit_fixture.h"
#include <cstring>

namespace {

// A positive shift moves a masked channel right to the top of its byte and a negative one moves it
// left. Red 0xF800 >> 8 and blue 0x001F << 3 give 0xF8, while green 0x07E0 >> 3 gives 0xFC, of
// which the routines keep the top five bits.
void format_565() {
  zn_dsp.red_bits = 5;
  zn_dsp.green_bits = 6;
  zn_dsp.blue_bits = 5;
  zn_dsp.red_shift = 8;
  zn_dsp.green_shift = 3;
  zn_dsp.blue_shift = -3;
}

// With five bits a channel, red 0x7C00 >> 7, green 0x03E0 >> 2 and blue 0x001F << 3 give 0xF8. The
// top bit of the pixel belongs to no channel.
void format_555() {
  zn_dsp.red_bits = zn_dsp.green_bits = zn_dsp.blue_bits = 5;
  zn_dsp.red_shift = 7;
  zn_dsp.green_shift = 2;
  zn_dsp.blue_shift = -3;
}

// A 2 × 1 source at (0, 0) and a surface of 3 × 2 pixels with 5 spare bytes a row, prefilled 0xAA.
struct Surface {
  // For 4 bytes a pixel the pitch is 17 and the two rows take 34 bytes. The spare bytes make a
  // routine that ignores the pitch write its second row in the wrong place. pitch must stay
  // declared before mem, whose size is computed from it.
  explicit Surface(int bytes) : pitch(3 * bytes + 5), mem(static_cast<size_t>(pitch) * 2, 0xAA) {}
  int32_t pitch;
  std::vector<uint8_t> mem;
};

// keep owns the bytes and the bitmap points into them, so keep must outlive the bitmap. Passing
// the same keep again replaces the bytes, and a bitmap made earlier from it may no longer be used.
ZN_BITMAP source(int16_t bpp, std::vector<uint8_t> bytes, std::vector<uint8_t>* keep) {
  *keep = std::move(bytes);
  ZN_BITMAP b{};
  b.width = 2;
  b.height = 1;
  b.bpp = bpp;
  b.pixels = keep->data();
  return b;
}

TEST(Routines, SixteenBitPixelsKeepTheTopFiveBitsOfEachChannel) {
  DspFixture f;
  format_565();
  std::vector<uint8_t> keep;
  // Pure red (all five bits), then all six green bits.
  ZN_BITMAP b = source(16, {0x00, 0xF8, 0xE0, 0x07}, &keep);
  Surface s32(4);
  zn_dsp_blit_16_to_32(&b, s32.mem.data(), s32.pitch, 3, 2);
  // Surface pixels run blue, green, red: 0xF800 becomes 0, 0, 248, and the 0xFC of full green is
  // cut to 248. The fourth byte of both pixels keeps its 0xAA, and the ninth byte belongs to the
  // third column, which the source does not reach.
  EXPECT_EQ(std::vector<uint8_t>(s32.mem.begin(), s32.mem.begin() + 9),
            (std::vector<uint8_t>{0, 0, 248, 0xAA, 0, 248, 0, 0xAA, 0xAA}));
  Surface s24(3);
  zn_dsp_blit_16_to_24(&b, s24.mem.data(), s24.pitch, 3, 2);
  EXPECT_EQ(std::vector<uint8_t>(s24.mem.begin(), s24.mem.begin() + 7), (std::vector<uint8_t>{0, 0, 248, 0, 248, 0, 0xAA}));
  EXPECT_EQ(s24.mem[static_cast<size_t>(s24.pitch)], 0xAA) << "the second row is not touched";
}

// A row long enough for the routines' four-pixel steps and a tail: each channel of each pixel, on both
// 16-bit layouts, with the fourth byte of every 32-bit pixel and the bytes past the row left alone.
TEST(Routines, SixteenBitRowsConvertEveryPixelOfABlockAndItsTail) {
  struct Case {
    void (*format)();
    std::vector<uint16_t> pixels;
  };
  // Red, green, blue, white, the top bit of each channel, the lowest bit that survives in each.
  const std::vector<uint8_t> expected = {0,    0,    0xF8, 0,    0xF8, 0,    0xF8, 0,    0,
                                         0xF8, 0xF8, 0xF8, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08};
  // In 5-6-5 the lowest green bit, 0x0020, is dropped, so 0x0841 uses 0x0040 to reach 0x08. In
  // 5-5-5 the five green bits all count, and 0x0421 reaches the same 0x08 with 0x0020. Both
  // layouts can therefore share one expected table.
  const Case cases[] = {{format_565, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, 0x0841}},
                        {format_555, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x4210, 0x0421}}};
  for (const Case& c : cases) {
    DspFixture f;
    c.format();
    std::vector<uint8_t> bytes;
    // The low byte goes first, as a 16-bit pixel lies in memory on a little-endian machine.
    for (uint16_t p : c.pixels) bytes.insert(bytes.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)});
    ZN_BITMAP b{};
    b.width = 6;
    b.height = 1;
    b.bpp = 16;
    b.pixels = bytes.data();
    // The surface is 8 pixels wide and the bitmap 6. The rows hold 32 + 8 and 24 + 6 bytes, so
    // writing past the sixth pixel shows up as a lost 0xAA, both in the two free columns and in
    // the padding.
    std::vector<uint8_t> s32(40, 0xAA), s24(30, 0xAA);
    zn_dsp_blit_16_to_32(&b, s32.data(), 40, 8, 1);
    zn_dsp_blit_16_to_24(&b, s24.data(), 30, 8, 1);
    for (size_t i = 0; i < 6; i++) {
      EXPECT_EQ(std::vector<uint8_t>(s32.begin() + 4 * i, s32.begin() + 4 * i + 4),
                (std::vector<uint8_t>{expected[3 * i], expected[3 * i + 1], expected[3 * i + 2], 0xAA}))
          << "pixel " << i;
      EXPECT_EQ(std::vector<uint8_t>(s24.begin() + 3 * i, s24.begin() + 3 * i + 3),
                std::vector<uint8_t>(expected.begin() + 3 * i, expected.begin() + 3 * i + 3))
          << "pixel " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(s32.begin() + 24, s32.end()), std::vector<uint8_t>(16, 0xAA));
    EXPECT_EQ(std::vector<uint8_t>(s24.begin() + 18, s24.end()), std::vector<uint8_t>(12, 0xAA));
  }
}

TEST(Routines, EightBitScreenThroughTheTables) {
  DspFixture f;
  format_565();
  ZN_PALETTE* p = palette_make({255, 0, 0, 0, 0, 255});
  zn_dsp_palette_table_16(p);
  zn_dsp_palette_table_24(p);
  zn_dsp_palette_table_32(p);
  EXPECT_EQ(zn_dsp.lut16[0], 0xF800);
  EXPECT_EQ(zn_dsp.lut16[1], 0x001F);
  EXPECT_EQ(zn_dsp.lut32[0], 0xFF0000u);
  // The 16-bit table holds pixels already packed, so a change of layout takes effect once the
  // table is built again: red moves from 0xF800 to 0x7C00.
  format_555();
  zn_dsp_palette_table_16(p);
  EXPECT_EQ(zn_dsp.lut16[0], 0x7C00);
  EXPECT_EQ(zn_dsp.lut16[1], 0x001F);
  // One entry can be replaced without a palette: full green at index 2 packs to 0x03E0 under the
  // 5-5-5 layout set above.
  zn_dsp_palette_entry_16(2, 0, 255, 0);
  EXPECT_EQ(zn_dsp.lut16[2], 0x03E0);
  // The palette goes before the blits below, which shows that the 8-bit routines work from the
  // tables and need no live palette.
  zn_pal_free(p);

  std::vector<uint8_t> keep;
  ZN_BITMAP b = source(8, {0, 1}, &keep);
  Surface s24(3);
  zn_dsp_blit_8_to_24(&b, s24.mem.data(), s24.pitch, 3, 2);
  EXPECT_EQ(std::vector<uint8_t>(s24.mem.begin(), s24.mem.begin() + 7), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0xAA}));
  Surface s16(2);
  zn_dsp_blit_8_to_16(&b, s16.mem.data(), s16.pitch, 3, 2);
  // The table was last built for 5-5-5, so index 0 gives 0x7C00, stored as 00 7C, and index 1
  // gives 0x001F, stored as 1F 00.
  EXPECT_EQ(std::vector<uint8_t>(s16.mem.begin(), s16.mem.begin() + 5), (std::vector<uint8_t>{0x00, 0x7C, 0x1F, 0x00, 0xAA}));
}

TEST(Routines, BitmapsAreClippedToTheSurface) {
  DspFixture f;
  std::vector<uint8_t> keep;
  ZN_BITMAP b = source(32, {1, 2, 3, 4, 5, 6, 7, 8}, &keep);
  b.x = 2;  // only the first pixel lands on the 3-pixel row
  b.y = 1;
  Surface s(4);
  zn_dsp_blit_32_to_32(&b, s.mem.data(), s.pitch, 3, 2);
  // Row 1, column 2 starts at 17 + 2 * 4 = byte 25. The source pixel 1, 2, 3 is in red, green,
  // blue order and lands reversed; its fourth byte, 4, is not copied.
  const size_t at = static_cast<size_t>(s.pitch) + 8;
  EXPECT_EQ(std::vector<uint8_t>(s.mem.begin() + static_cast<long>(at), s.mem.begin() + static_cast<long>(at) + 5),
            (std::vector<uint8_t>{3, 2, 1, 0xAA, 0xAA}));
  // Two pixels starting at column -5 end before column 0, so nothing may be written at all.
  b.x = -5;
  std::vector<uint8_t> before = s.mem;
  zn_dsp_blit_32_to_32(&b, s.mem.data(), s.pitch, 3, 2);
  EXPECT_EQ(s.mem, before);

  // The straight copy of equal depths clips the same way.
  ZN_BITMAP b16 = source(16, {1, 2, 3, 4}, &keep);
  b16.x = -1;
  Surface s16(2);
  zn_dsp_blit_16_to_16(&b16, s16.mem.data(), s16.pitch, 3, 2);
  // With the first pixel left of the edge, the copy must skip two source bytes as well as start at
  // column 0: bytes 3, 4 come first, and column 1 stays as it was.
  EXPECT_EQ(std::vector<uint8_t>(s16.mem.begin(), s16.mem.begin() + 3), (std::vector<uint8_t>{3, 4, 0xAA}));
}

TEST(Routines, EightBitPaletteIsCreatedOnceThenUpdated) {
  DspFixtureOptions o;
  o.virtual_depth = 8;
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  ZN_PALETTE* p = palette_make({10, 20, 30});
  zn_dsp_palette_set_8(p);
  ASSERT_NE(zn_dsp.dd_palette, nullptr);
  // The pointer is kept to prove that the second set fills the existing palette object in place
  // instead of making a new one.
  OS_DDPALETTE* first = zn_dsp.dd_palette;
  OS_PALETTEENTRY e[256];
  os_surface_palette_entries_get(zn_dsp.dd_palette, 0, 256, e);
  EXPECT_EQ(e[0].peRed, 10);
  EXPECT_EQ(e[0].peFlags, PC_NOCOLLAPSE);
  p->color[0] = {40, 50, 60};
  zn_dsp_palette_set_8(p);
  EXPECT_EQ(zn_dsp.dd_palette, first);
  os_surface_palette_entries_get(zn_dsp.dd_palette, 0, 256, e);
  EXPECT_EQ(e[0].peRed, 40);
  zn_dsp_palette_entry_8(5, 1, 2, 3);
  os_surface_palette_entries_get(zn_dsp.dd_palette, 5, 1, e);
  EXPECT_EQ(e[0].peBlue, 3);

  // The system variant keeps the 20 system colours as references.
  os_surface_palette_release(zn_dsp.dd_palette);
  // The set routine creates a palette when this pointer is null. Leaving the released object here
  // would make the next call update it.
  zn_dsp.dd_palette = nullptr;
  zn_dsp_palette_set_8_system(p);
  os_surface_palette_entries_get(zn_dsp.dd_palette, 0, 256, e);
  // An explicit entry carries a palette index in place of a colour, so the red of entry 9 is 9 and
  // that of entry 250 is 250. Entry 10 is just past the low system block and is an ordinary colour
  // again.
  EXPECT_EQ(e[9].peFlags, PC_EXPLICIT);
  EXPECT_EQ(e[9].peRed, 9);
  EXPECT_EQ(e[250].peRed, 250);
  EXPECT_EQ(e[250].peFlags, PC_EXPLICIT);
  EXPECT_EQ(e[10].peFlags, PC_NOCOLLAPSE);
  zn_pal_free(p);
}

struct Started {
  // A fatal assertion cannot be used in a constructor, so a failed start is recorded and the test
  // body still runs. The fixture is built before this body because it is a member.
  explicit Started(DspFixtureOptions o = DspFixtureOptions()) : f(o) {
    EXPECT_EQ(f.ddraw_init(), 1);
    EXPECT_EQ(zn_dsp_start(&f.display), 1);
  }
  DspFixture f;
};

TEST(Present, RetriesWhileDrawingAndRestoresALostSurface) {
  Started s;
  // The blit answers "still drawing" three times and the present keeps trying. The count rises by
  // one, so the refused attempts are not counted as presents.
  os_surface_force(OS_SURFACE_OP_BLT, DDERR_WASSTILLDRAWING, 3);
  const int before = os_surface_present_count();
  EXPECT_EQ(zn_dsp_present_window(), 1);
  EXPECT_EQ(os_surface_present_count(), before + 1);

  os_surface_force(OS_SURFACE_OP_BLT, DDERR_SURFACELOST, 1);
  EXPECT_EQ(zn_dsp_present_window(), 1) << "restored and redrawn";
  EXPECT_EQ(os_surface_present_count(), before + 1) << "no second blit after the restore";

  // When the surface is lost and cannot be restored either, the present gives up and returns 0.
  os_surface_force(OS_SURFACE_OP_BLT, DDERR_SURFACELOST, 1);
  os_surface_force(OS_SURFACE_OP_RESTORE, DDERR_GENERIC, 1);
  EXPECT_EQ(zn_dsp_present_window(), 0);
}

TEST(Present, AFailedLockClosesTheApplicationAndSkipsTheCopy) {
  Started s;
  // Messages left by the start are drained first, so a WM_CLOSE found later can come from the
  // failed lock alone.
  OS_MSG m;
  while (os_msg_peek(&m, PM_REMOVE)) {
  }
  zn_bit_fill(&zn_dsp.screen, nullptr, 0);
  os_surface_force(OS_SURFACE_OP_LOCK, DDERR_GENERIC, 1);
  OS_DDSURFACEDESC d;
  // The odd width shows that the lock clears the description even when it fails: a caller that
  // goes on reads 0 and not an old size.
  d.dwWidth = 77;
  EXPECT_EQ(zn_dsp_surface_lock(zn_dsp.back, &d), 0);
  EXPECT_EQ(d.dwWidth, 0u);
  // The whole queue is read, since the close message may stand behind others.
  bool closed = false;
  while (os_msg_peek(&m, PM_REMOVE)) closed = closed || m.message == WM_CLOSE;
  EXPECT_TRUE(closed);
  // A lock lost once is restored and taken.
  os_surface_force(OS_SURFACE_OP_LOCK, DDERR_SURFACELOST, 1);
  EXPECT_EQ(zn_dsp_surface_lock(zn_dsp.back, &d), 1);
  zn_dsp_surface_unlock(zn_dsp.back);
}

TEST(Present, FullscreenBlitFailureIsReportedOnce) {
  DspFixtureOptions o;
  Started s(o);
  zn_dsp.fullscreen = 1;
  // The switch picks the present routine from the fullscreen flag, so the flag has to be set
  // first.
  ASSERT_EQ(zn_dsp_video_mode_switch(zn_dsp.mode_current), 1);
  EXPECT_EQ(zn_dsp.present, zn_dsp_present_full);
  BoxCapture boxes;
  // Two failures are queued and each present uses up one. Both calls return 0 but a single box
  // appears, and the third call finds the blit working again.
  os_surface_force(OS_SURFACE_OP_BLT, DDERR_GENERIC, 2);
  EXPECT_EQ(zn_dsp_present_full(), 0);
  EXPECT_EQ(zn_dsp_present_full(), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "DDRVAL!=DD_OK");
  EXPECT_EQ(zn_dsp_present_full(), 1);
}

TEST(Present, FullscreenFlipChainShowsThePictureCentredOnBlack) {
  DspFixtureOptions o;
  o.desktop = {640, 480, 0};
  o.sizes = {{640, 480, 0}};
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  zn_dsp.fullscreen = 1;
  f.window.margin_x = 320;  // the picture keeps its 320 x 240 in the 640 x 480 mode
  f.window.margin_y = 240;
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  // Start chose the fullscreen present because the flag was set before it ran.
  ASSERT_EQ(zn_dsp.present, zn_dsp_present_full);
  ASSERT_EQ(zn_dsp.screen.width, 320);
  const uint16_t red = zn_bit_rgb_to_16(255, 0, 0);
  for (int i = 0; i < 320 * 240; i++) std::memcpy(zn_dsp.screen.pixels + 2 * i, &red, 2);
  ASSERT_EQ(zn_dsp_display_update(), 1);
  OS_DDSURFACEDESC d{};
  ASSERT_EQ(os_surface_lock(zn_dsp.primary, nullptr, &d, 0), DD_OK);
  // Reads the blue, green and red bytes of a 32-bit surface pixel, stepping rows by the locked
  // pitch. It is valid until the unlock, as it uses the locked pointer.
  auto px = [&](int x, int y) {
    const uint8_t* p = static_cast<uint8_t*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch + x * 4;
    return std::vector<uint8_t>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(d.dwWidth, 640u);
  EXPECT_EQ(px(320, 240), (std::vector<uint8_t>{0, 0, 248})) << "centred";
  // The picture starts at (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120, so its last pixel is
  // (479, 359). The two black points lie one step outside these corners. Red 255 comes back as 248
  // after passing through five bits.
  EXPECT_EQ(px(160, 120), (std::vector<uint8_t>{0, 0, 248}));
  EXPECT_EQ(px(479, 359), (std::vector<uint8_t>{0, 0, 248}));
  EXPECT_EQ(px(159, 119), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(px(480, 360), (std::vector<uint8_t>{0, 0, 0}));
  os_surface_unlock(zn_dsp.primary, nullptr);
}

int g_updates = 0;
int32_t count_update() {
  g_updates++;
  return 1;
}

TEST(Present, DisplayUpdateCentresTheScreenOutside3d) {
  Started s;
  zn_dsp.screen.x = zn_dsp.screen.y = 0;
  zn_dsp.rect_client = {0, 0, 400, 300};
  EXPECT_EQ(zn_dsp_display_update(), 1);
  EXPECT_EQ(zn_dsp.screen.x, (400 - 320) / 2);
  EXPECT_EQ(zn_dsp.screen.y, (300 - 240) / 2);

  g_updates = 0;
  zn_dsp_3d.display_update = count_update;
  zn_dsp.mode_3d = 1;
  zn_dsp.present = zn_dsp_present_3d;
  // Centring in the 400-wide client area would give 40 again, so a zero that survives shows that
  // the 3D path leaves the position alone.
  zn_dsp.screen.x = 0;
  EXPECT_EQ(zn_dsp_display_update(), 1);
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(zn_dsp.screen.x, 0) << "in 3D the screen is not put";
  zn_dsp.mode_3d = 0;
}

int g_redraws = 0;
void count_redraw() { g_redraws++; }
ZN_RECT g_viewport{};
int32_t keep_viewport(ZN_RECT r) {
  g_viewport = r;
  return 1;
}

TEST(Resize, WidensCentredUntilTheModeMinusTheMargin) {
  Started s;
  zn_dsp.fullscreen = 1;
  s.f.window.margin_x = 64;
  s.f.window.margin_y = 0;
  zn_dsp.mode_current = s.f.mode(640, 480, 32);
  OS_RECT picture{};
  // A resize by nothing still places the screen in the newly chosen mode and fills in the picture
  // rectangle.
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 0, 0, &picture);
  const int16_t x0 = zn_dsp.screen.x;
  EXPECT_EQ(x0, (640 - 320) / 2);
  for (int i = 0; i < 4; i++) zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 12, 0, &picture);
  EXPECT_EQ(zn_dsp.screen.width, 320 + 48);
  // Four steps of 12 add 48 columns, half of them on either side, so the left edge moves from 160
  // to 136.
  EXPECT_EQ(zn_dsp.screen.x, x0 - 24);
  EXPECT_EQ(picture.left, zn_dsp.screen.x);
  EXPECT_EQ(picture.right - picture.left, 368);
  EXPECT_EQ(s.f.screen_out.width, 368);
  for (int i = 0; i < 30; i++) zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 12, 0, &picture);
  // The limit is 640 - 64 = 576. From 368, seventeen steps reach 572 and the next would need 584.
  // The two bounds together say that growth stays within the limit and stops less than one step
  // short of it.
  EXPECT_LE(zn_dsp.screen.width, 640 - 64);
  EXPECT_GT(zn_dsp.screen.width, 640 - 64 - 12);
}

TEST(Resize, KeepAspectBackToTheOldSizeChangesNothing) {
  DspFixtureOptions o;
  o.keep_aspect = 1;
  o.sizes.push_back({320, 480, 60});
  Started s(o);
  zn_dsp.mode_current = s.f.mode(320, 480, 32);
  // The low minimum leaves room for the 240 x 180 asked for at the end.
  s.f.window.min_width = s.f.window.min_height = 100;
  std::memset(zn_dsp.screen.pixels, 7, 2);
  uint8_t* pixels = zn_dsp.screen.pixels;
  // One more row asks for 321 columns, which the mode cannot take: the ratio brings back 320 x 240.
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 0, 1, nullptr);
  EXPECT_EQ(zn_dsp.screen.width, 320);
  EXPECT_EQ(zn_dsp.screen.height, 240);
  // The address and the marked first byte are both compared, because a new buffer could differ in
  // one and a cleared buffer in the other.
  EXPECT_EQ(zn_dsp.screen.pixels, pixels);
  EXPECT_EQ(zn_dsp.screen.pixels[0], 7) << "not reallocated nor cleared";
  // Taking 60 rows off 240 leaves 180, and the 4:3 ratio then sets the width to 180 * 4 / 3 = 240.
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 0, -60, nullptr);
  EXPECT_EQ(zn_dsp.screen.height, 180);
  EXPECT_EQ(zn_dsp.screen.width, 240);
}

TEST(Resize, KeepAspectNeverGrowsPastTheMode) {
  DspFixtureOptions o;
  o.keep_aspect = 1;
  o.width = 400;
  o.height = 300;
  o.sizes = {{1024, 768, 60}, {800, 450, 60}};
  Started s(o);
  zn_dsp.fullscreen = 1;
  zn_dsp.mode_current = s.f.mode(800, 450, 32);
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 400, 0, nullptr);  // 800 wide would need 600 rows
  EXPECT_LE(zn_dsp.screen.height, 450);
  EXPECT_LE(zn_dsp.screen.width, 800);
  // The ratio is checked exactly, in whole numbers: a size such as 600 x 450 passes, as 600 * 3 =
  // 450 * 4.
  EXPECT_EQ(zn_dsp.screen.width * 3, zn_dsp.screen.height * 4);
  // A screen larger than the mode would be centred at a negative offset; 600 rows in 450 would
  // start at -75.
  EXPECT_GE(zn_dsp.screen.x, 0);
  EXPECT_GE(zn_dsp.screen.y, 0);
}

TEST(Resize, CallbackAfterTheStartAnd3dViewport) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  f.display.redraw = count_redraw;
  // The descriptor is set by hand so that the callback is within reach before the start, and its
  // silence is due to the display not having started.
  zn_dsp.display_desc = &f.display;
  g_redraws = 0;
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 10, 0, nullptr);
  EXPECT_EQ(g_redraws, 0) << "not before the display start";
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  // The counter is cleared again so that redraws made by the start itself do not count.
  g_redraws = 0;
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 10, 0, nullptr);
  EXPECT_EQ(g_redraws, 1);

  zn_dsp_3d.resize = keep_viewport;
  zn_dsp.mode_3d = 1;
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 0, 20, nullptr);
  EXPECT_EQ(g_viewport.width, zn_dsp.screen.width);
  // The 240 rows plus 20 reach the 3D interface as a viewport of 260. With the hardware flag set
  // below, the same request leaves the height at 260 instead of 280.
  EXPECT_EQ(g_viewport.height, 260);
  zn_dsp.hardware_3d = 1;
  zn_dsp_virtual_buffer_resize(&zn_dsp.screen, 0, 20, nullptr);
  EXPECT_EQ(zn_dsp.screen.height, 260) << "nothing in hardware 3D";
  zn_dsp.mode_3d = 0;
  zn_dsp.hardware_3d = 0;
}

TEST(Refresh, FullscreenSplashKeepsItsPalette) {
  Started s;  // virtual depth 16: the splash picture is converted on the way
  zn_dsp.fullscreen = 1;
  ASSERT_EQ(zn_dsp_video_mode_switch(zn_dsp.mode_current), 1);
  ZN_BITMAP& pic = zn_dsp_splash.picture;
  // All eight pixels use index 1, which the palette makes red, so a wrong palette or a lost
  // picture changes the centre pixel.
  pic = bitmap_make(4, 2, 8, {1, 1, 1, 1, 1, 1, 1, 1});
  pic.palette = palette_make({0, 0, 0, 255, 0, 0});
  zn_dsp_splash.shown = 1;
  EXPECT_EQ(zn_dsp_refresh(), 1);
  // The conversion to 16 bits must not touch the stored picture: it keeps its palette and its
  // 8-bit depth for the next refresh.
  EXPECT_NE(pic.palette, nullptr);
  EXPECT_EQ(pic.bpp, 8);
  const int cx = zn_dsp.screen.width / 2, cy = zn_dsp.screen.height / 2;
  uint16_t centre;
  std::memcpy(&centre, zn_dsp.screen.pixels + (static_cast<size_t>(cy) * zn_dsp.screen.width + cx) * 2, 2);
  EXPECT_EQ(centre, 0xF800) << "the picture's red, centred";
  EXPECT_EQ(zn_dsp.lut32[1], 0xFF0000u) << "tables from the splash palette";
  zn_bit_free(&pic);
  // The splash state is global. It is reset after the pixels are freed, since the reset drops the
  // pointer to them.
  zn_dsp_splash = ZN_DSP_SPLASH{};
}

}  // namespace
