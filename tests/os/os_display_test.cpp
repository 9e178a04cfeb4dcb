// Display modes, memory surfaces and GDI painting of the layer, without a display.
#include "os_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_display_settings.h"
#include "os_paint.h"
#include "os_surface.h"
#include "os_sys.h"
#include "os_window.h"

namespace {

// Collects an enumeration. The callback is a plain function, so the object travels through the
// context pointer, and returning DDENUMRET_OK asks for the next mode.
struct Listed {
  std::vector<OS_DDSURFACEDESC> modes;
  static int add(const OS_DDSURFACEDESC* d, void* self) {
    static_cast<Listed*>(self)->modes.push_back(*d);
    return DDENUMRET_OK;
  }
};

// Puts a made-up desktop and mode list in place for its lifetime. The record points into the sizes
// vector, so the vector must not grow or move afterwards. A test that edits f has to call apply to
// hand it over again.
struct Fake {
  explicit Fake(OS_DISPLAY_SIZE desktop, std::vector<OS_DISPLAY_SIZE> list) : sizes(std::move(list)) {
    f.desktop = desktop;
    f.sizes = sizes.data();
    f.count = static_cast<int>(sizes.size());
    os_display_fake_set(&f);
  }
  ~Fake() { os_display_fake_set(nullptr); }
  void apply() { os_display_fake_set(&f); }
  std::vector<OS_DISPLAY_SIZE> sizes;
  OS_DISPLAY_FAKE f{};
};

std::vector<OS_DDSURFACEDESC> enumerate(OS_DDRAW* dd) {
  Listed l;
  EXPECT_EQ(os_ddraw_modes_enum(dd, DDEDM_REFRESHRATES, Listed::add, &l), DD_OK);
  return l.modes;
}

TEST(DisplayModes, EverySizeTwiceWithTheDesktopListedOnceExactly) {
  Fake fake({1024, 768, 60}, {{1280, 1024, 60}, {1024, 768, 60}, {800, 600, 75}});
  OS_DDRAW* dd = nullptr;
  ASSERT_EQ(os_ddraw_create(&dd), DD_OK);
  auto modes = enumerate(dd);
  // Three sizes at two depths each, 32 bits before 16, so index 5 is 800 x 600 in 16 bits.
  ASSERT_EQ(modes.size(), 6u);
  EXPECT_EQ(modes[0].ddpfPixelFormat.dwRGBBitCount, 32u);
  EXPECT_EQ(modes[0].ddpfPixelFormat.dwRBitMask, 0xFF0000u);
  EXPECT_EQ(modes[1].ddpfPixelFormat.dwRGBBitCount, 16u);
  // The middle six bits, green in a 5-6-5 pixel.
  EXPECT_EQ(modes[1].ddpfPixelFormat.dwGBitMask, 0x07E0u);
  EXPECT_EQ(modes[5].dwRefreshRate, 75u);
  OS_DDSURFACEDESC desktop{};
  ASSERT_EQ(os_ddraw_mode_get(dd, &desktop), DD_OK);
  // Depth is part of the comparison because each size is listed twice; without it the desktop
  // would match two entries.
  int same = 0;
  for (const auto& m : modes)
    same += m.dwWidth == desktop.dwWidth && m.dwHeight == desktop.dwHeight && m.dwRefreshRate == desktop.dwRefreshRate &&
            m.ddpfPixelFormat.dwRGBBitCount == desktop.ddpfPixelFormat.dwRGBBitCount;
  EXPECT_EQ(same, 1);
  OS_DDCAPS caps{};
  ASSERT_EQ(os_ddraw_caps_get(dd, &caps), DD_OK);
  EXPECT_EQ(caps.ddsCaps.dwCaps & DDSCAPS_STANDARDVGAMODE, 0u);
  os_ddraw_release(dd);
}

TEST(DisplayModes, AMissingDesktopComesFirst) {
  Fake fake({1366, 768, 0}, {{1024, 768, 60}});
  OS_DDRAW* dd = nullptr;
  ASSERT_EQ(os_ddraw_create(&dd), DD_OK);
  auto modes = enumerate(dd);
  // The desktop is absent from the list and is added in both depths, which makes four modes and
  // moves the listed size to index 2.
  ASSERT_EQ(modes.size(), 4u);
  EXPECT_EQ(modes[0].dwWidth, 1366u);
  EXPECT_EQ(modes[2].dwWidth, 1024u);
  os_ddraw_release(dd);
}

TEST(DisplayModes, WantedModeOnlyListedOnesAndNullRestores) {
  Fake fake({1024, 768, 60}, {{1024, 768, 60}, {800, 600, 60}});
  OS_DDRAW* dd = nullptr;
  ASSERT_EQ(os_ddraw_create(&dd), DD_OK);
  EXPECT_EQ(os_ddraw_mode_set(dd, 640, 480, 16, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(os_ddraw_mode_set(dd, 800, 600, 16, 0, 0), DD_OK);
  EXPECT_EQ(os_display_mode_wanted().width, 800u);
  EXPECT_EQ(os_display_mode_wanted().masks[1], 0x07E0u) << "a 16-bit mode carries its masks";
  // Both size fields are marked valid, so this fails only because 640 x 480 is not listed. With
  // the width alone marked, the request itself is malformed and gets a different error.
  OS_DEVMODE dm{DM_PELSWIDTH | DM_PELSHEIGHT, 0, 640, 480, 0};
  EXPECT_EQ(os_display_settings_change(&dm, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  dm.dmFields = DM_PELSWIDTH;
  EXPECT_EQ(os_display_settings_change(&dm, CDS_FULLSCREEN), DISP_CHANGE_BADPARAM);
  // Without a mode the desktop's own comes back, replacing the 800 x 600 set through the other
  // interface; both share one wanted mode.
  EXPECT_EQ(os_display_settings_change(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(os_display_mode_wanted().width, 1024u);
  OS_DEVMODE current{};
  ASSERT_TRUE(os_display_settings_get(ENUM_CURRENT_SETTINGS, &current));
  EXPECT_EQ(current.dmPelsWidth, 1024u);
  EXPECT_EQ(current.dmBitsPerPel, 32u);
  os_ddraw_release(dd);
}

TEST(DisplayModes, ForcedResultsReachTheCaller) {
  Fake fake({1024, 768, 60}, {});
  fake.f.create = DDERR_GENERIC;
  fake.apply();
  // A non-null start value shows that a failed create clears the pointer.
  OS_DDRAW* dd = reinterpret_cast<OS_DDRAW*>(1);
  EXPECT_EQ(os_ddraw_create(&dd), DDERR_GENERIC);
  EXPECT_EQ(dd, nullptr);
  // Creation has to work again before the enumeration failure can be reached.
  fake.f.create = 0;
  fake.f.enumerate = DDERR_OUTOFMEMORY;
  fake.apply();
  ASSERT_EQ(os_ddraw_create(&dd), DD_OK);
  Listed l;
  EXPECT_EQ(os_ddraw_modes_enum(dd, 0, Listed::add, &l), DDERR_OUTOFMEMORY);
  EXPECT_TRUE(l.modes.empty());
  os_ddraw_release(dd);
}

// Memory surfaces in the format of the wanted mode.
struct Surfaces : ::testing::Test {
  // The mode is set before a surface exists, because a primary surface takes its size and pixel
  // format from it.
  void SetUp() override {
    ASSERT_EQ(os_ddraw_create(&dd), DD_OK);
    ASSERT_EQ(os_ddraw_mode_set(dd, 64, 32, bpp, 0, 0), DD_OK);
  }
  // Surfaces go before the object that made them. A test that made no chain leaves both pointers
  // null, so the release has to accept null.
  void TearDown() override {
    os_surface_release(primary);
    os_surface_release(back);
    os_ddraw_release(dd);
  }
  // Builds a primary surface with one back buffer. The back buffer comes from the primary and is
  // not created separately, and TearDown releases both.
  void chain() {
    OS_DDSURFACEDESC d{};
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    d.dwBackBufferCount = 1;
    ASSERT_EQ(os_surface_create(dd, &d, &primary), DD_OK);
    ASSERT_EQ(os_surface_attached_get(primary, DDSCAPS_BACKBUFFER, &back), DD_OK);
  }
  // As a member, the fake is in place before SetUp sets the mode and stays until TearDown is done.
  Fake fake{{64, 32, 0}, {{64, 32, 0}}};
  uint32_t bpp = 32;
  OS_DDRAW* dd = nullptr;
  OS_SURFACE* primary = nullptr;
  OS_SURFACE* back = nullptr;
};

TEST_F(Surfaces, PitchAndFormatOfEachDepth) {
  struct Case {
    uint32_t bpp;
    int32_t pitch;
  };
  // The pitch is 64 pixels times 2, 3 or 4 bytes, with no padding at this width.
  for (const Case& c : {Case{16, 128}, Case{24, 192}, Case{32, 256}}) {
    SCOPED_TRACE(c.bpp);
    // 24-bit modes are refused unless the fake offers them.
    fake.f.with_24 = true;
    fake.apply();
    ASSERT_EQ(os_ddraw_mode_set(dd, 64, 32, c.bpp, 0, 0), DD_OK);
    OS_DDSURFACEDESC d{};
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = 64;
    d.dwHeight = 32;
    OS_SURFACE* s = nullptr;
    ASSERT_EQ(os_surface_create(dd, &d, &s), DD_OK);
    OS_DDSURFACEDESC got{};
    ASSERT_EQ(os_surface_lock(s, nullptr, &got, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(got.lPitch, c.pitch);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, c.bpp);
    EXPECT_NE(got.lpSurface, nullptr);
    EXPECT_EQ(os_surface_unlock(s, nullptr), DD_OK);
    // The first unlock ended the lock, so a second has nothing to undo.
    EXPECT_EQ(os_surface_unlock(s, nullptr), DDERR_NOTLOCKED);
    os_surface_release(s);
  }
}

TEST_F(Surfaces, FillBlitAndFlip) {
  chain();
  // In memory the colour lies low byte first: 33, 22, 11, 00.
  OS_DDBLTFX fx{sizeof(OS_DDBLTFX), 0x00112233};
  // Right and bottom are exclusive, so this covers columns 2 and 3 of rows 1 and 2.
  OS_RECT part{2, 1, 4, 3};
  ASSERT_EQ(os_surface_blt(back, &part, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  OS_DDSURFACEDESC d{};
  ASSERT_EQ(os_surface_lock(back, nullptr, &d, 0), DD_OK);
  auto* px = static_cast<uint8_t*>(d.lpSurface);
  EXPECT_EQ(px[1 * d.lPitch + 2 * 4], 0x33);
  EXPECT_EQ(px[1 * d.lPitch + 2 * 4 + 2], 0x11);
  EXPECT_EQ(px[1 * d.lPitch + 1 * 4], 0) << "outside the rectangle";
  EXPECT_EQ(px[3 * d.lPitch + 2 * 4], 0);
  os_surface_unlock(back, nullptr);

  // A 1:1 blit of the same rectangle, then a size mismatch.
  ASSERT_EQ(os_surface_blt(primary, &part, back, &part, DDBLT_WAIT, nullptr), DD_OK);
  // Five columns do not fit into two, and the blit refuses instead of stretching.
  OS_RECT wide{0, 0, 5, 2};
  EXPECT_EQ(os_surface_blt(primary, &part, back, &wide, DDBLT_WAIT, nullptr), DDERR_INVALIDPARAMS);
  ASSERT_EQ(os_surface_lock(primary, nullptr, &d, 0), DD_OK);
  // Row 2, column 3 is the last pixel of the rectangle, so the copy reached its far corner.
  EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface)[2 * d.lPitch + 3 * 4], 0x33);
  os_surface_unlock(primary, nullptr);

  // The flip swaps the two memories.
  ASSERT_EQ(os_surface_blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // Before the flip the primary's top-left pixel is still 0, as only the small rectangle was
  // copied there. Finding 0x33 on the primary and 0 on the back buffer proves an exchange, where a
  // copy would leave 0x33 on both.
  ASSERT_EQ(os_surface_flip(primary, nullptr, DDFLIP_WAIT), DD_OK);
  ASSERT_EQ(os_surface_lock(primary, nullptr, &d, 0), DD_OK);
  EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface)[0], 0x33);
  os_surface_unlock(primary, nullptr);
  ASSERT_EQ(os_surface_lock(back, nullptr, &d, 0), DD_OK);
  EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface)[0], 0);
  os_surface_unlock(back, nullptr);
}

TEST_F(Surfaces, ForcedResultsThenTheirOwn) {
  chain();
  // The forced result is used up by three calls, after which the fourth does the real blit.
  os_surface_force(OS_SURFACE_OP_BLT, DDERR_WASSTILLDRAWING, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(os_surface_blt(primary, nullptr, back, nullptr, 0, nullptr), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(os_surface_blt(primary, nullptr, back, nullptr, 0, nullptr), DD_OK);
  // Lock has its own forced result, and one failed call uses it up, so the lock after the restore
  // succeeds.
  os_surface_force(OS_SURFACE_OP_LOCK, DDERR_SURFACELOST, 1);
  OS_DDSURFACEDESC d{};
  EXPECT_EQ(os_surface_lock(back, nullptr, &d, 0), DDERR_SURFACELOST);
  EXPECT_EQ(os_surface_restore(primary), DD_OK);
  EXPECT_EQ(os_surface_lock(back, nullptr, &d, 0), DD_OK);
  os_surface_unlock(back, nullptr);
}

TEST_F(Surfaces, ClippedPrimaryTakesScreenCoordinatesOfTheClient) {
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  // Headless start-up gives the test real window objects without a display.
  os_sys_init(1, argv, OS_INIT_HEADLESS);
  static const OS_WNDCLASS cls{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "surface test"};
  os_window_class_register(&cls);
  OS_HWND w = os_window_create(0, "surface test", "", WS_OVERLAPPEDWINDOW, 100, 50, 8, 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  OS_DDSURFACEDESC d{};
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(os_surface_create(dd, &d, &primary), DD_OK);
  OS_DDCLIPPER* clip = nullptr;
  ASSERT_EQ(os_surface_clipper_create(0, &clip), DD_OK);
  ASSERT_EQ(os_surface_clipper_window_set(clip, 0, w), DD_OK);
  ASSERT_EQ(os_surface_clipper_set(primary, clip), DD_OK);
  // The clipper may be released straight after it is attached; the surface goes on clipping to the
  // window.
  os_surface_clipper_release(clip);
  ASSERT_EQ(os_surface_desc_get(primary, &d), DD_OK);
  // With a window attached, the primary shrinks from the mode's 64 x 32 to the 8-pixel client.
  EXPECT_EQ(d.dwWidth, 8u) << "the client's size";
  // The description was just filled by the query, so it is cleared before it serves as a request
  // again.
  d = OS_DDSURFACEDESC{};
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 64;
  d.dwHeight = 32;
  ASSERT_EQ(os_surface_create(dd, &d, &back), DD_OK);
  OS_DDBLTFX fx{sizeof(OS_DDBLTFX), 0x00ABCDEF};
  ASSERT_EQ(os_surface_blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  OS_POINT o{0, 0};
  // Asking for the client's origin keeps the test independent of the window frame.
  os_window_client_to_screen(w, &o);
  // Half of the rectangle hangs off the client's left edge.
  OS_RECT dst{o.x - 2, o.y, o.x + 2, o.y + 1}, src{0, 0, 4, 1};
  // The target is four columns wide and starts two left of the client, so its last two land on
  // client columns 0 and 1, at bytes 0 and 4.
  ASSERT_EQ(os_surface_blt(primary, &dst, back, &src, DDBLT_WAIT, nullptr), DD_OK);
  ASSERT_EQ(os_surface_lock(primary, nullptr, &d, 0), DD_OK);
  auto* px = static_cast<uint8_t*>(d.lpSurface);
  EXPECT_EQ(px[0], 0xEF);
  EXPECT_EQ(px[4], 0xEF);
  EXPECT_EQ(px[8], 0) << "only the two columns that land on the client";
  os_surface_unlock(primary, nullptr);
  os_window_destroy(w);
}

TEST(Paint, PaletteBitmapBlitAndColourOrder) {
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  os_sys_init(1, argv, OS_INIT_HEADLESS);
  static const OS_WNDCLASS cls{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "paint test"};
  os_window_class_register(&cls);
  OS_HWND w = os_window_create(0, "paint test", "", WS_POPUP, 0, 0, 8, 2, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  OS_BITMAPINFO256 info{};
  // The negative height marks the rows as top-down, and 8 bits per pixel makes each byte an index
  // into bmiColors.
  info.bmiHeader = {40, 5, -2, 1, 8, BI_RGB, 10, 0, 0, 0, 0};
  info.bmiColors[1] = {10, 20, 30, 0};  // blue, green, red
  info.bmiColors[2] = {200, 0, 0, 0};
  // Five pixels per row are padded to 8 bytes, since DIB rows end on a multiple of four.
  const uint8_t bits[] = {1, 1, 2, 2, 1, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0};  // rows of 8 bytes
  OS_HDC dc = os_paint_dc_get(w);
  ASSERT_NE(dc, nullptr);
  OS_HBITMAP dib = os_paint_dib_create(dc, &info, bits);
  ASSERT_NE(dib, nullptr);
  OS_HDC mem = os_paint_dc_compatible(dc);
  // The blit reads from whatever bitmap is selected into the memory context, so this has to come
  // first.
  os_paint_select(mem, dib);
  ASSERT_TRUE(os_paint_blit(dc, 1, 0, 5, 2, mem, 0, 0));
  uint8_t rgb[3];
  ASSERT_TRUE(os_paint_window_pixel_get(w, 1, 0, rgb));
  // Palette entry 1 is stored blue first as 10, 20, 30, and the pixel is read back red first.
  EXPECT_EQ((std::vector<uint8_t>{rgb[0], rgb[1], rgb[2]}), (std::vector<uint8_t>{30, 20, 10}));
  // Window column 3 is picture column 2, because the blit starts at column 1. It is the first
  // pixel with index 2.
  ASSERT_TRUE(os_paint_window_pixel_get(w, 3, 0, rgb));
  EXPECT_EQ(rgb[2], 200);
  ASSERT_TRUE(os_paint_window_pixel_get(w, 1, 1, rgb));
  // Read bottom-up, this pixel would have index 1 and a blue of 10.
  EXPECT_EQ(rgb[2], 200) << "the second row is the picture's second";
  ASSERT_TRUE(os_paint_window_pixel_get(w, 0, 0, rgb));
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "left of the blit";
  // The memory context goes before the bitmap, as GDI does not allow deleting a bitmap that is
  // still selected.
  EXPECT_TRUE(os_paint_dc_delete(mem));
  EXPECT_TRUE(os_paint_object_delete(dib));
  EXPECT_FALSE(os_paint_object_delete(dib)) << "a stale handle";
  os_paint_dc_release(w, dc);
  os_window_destroy(w);
}

}  // namespace
