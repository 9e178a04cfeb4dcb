// The mode list and its lookups, the display start, mode sets and switches, 3D entry and the card table.
#include "zn_dsp_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "box_capture.h"
#include "dsp_fixture.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_window.h"
#include "zn_bit.h"
#include "zn_bit_copy.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_out.h"

namespace {

// The slots are plain function pointers with no user argument, so the fakes take their results
// from these globals and count their calls in them.
int g_mode_set_calls = 0;
int32_t g_mode_set_result = 1;
int32_t g_init_result = 0;
const char* g_renderer = nullptr;
int g_flush_calls = 0;
int32_t fake_mode_set(const ZN_VIDEO_MODE*, uint32_t) {
  g_mode_set_calls++;
  return g_mode_set_result;
}
int32_t fake_init(OS_HWND, ZN_RECT, const char** renderer, const char** vendor) {
  *renderer = g_renderer;
  *vendor = "Mesa/X.org";
  return g_init_result;
}
// Serves the slots that take no arguments and whose calls need not be counted.
int32_t fake_none() { return 1; }
ZN_RECT g_viewport{};
int32_t fake_resize(ZN_RECT viewport) {
  g_viewport = viewport;
  return 1;
}
int32_t fake_flush() {
  g_flush_calls++;
  return 1;
}

// Writes straight into the live table instead of going through zn_dsp_3d_interface_set, so the
// three bit_3d slots keep what they held. g_init_result and g_renderer are not reset either; a
// test that depends on them must set them itself.
void install_3d() {
  g_mode_set_calls = 0;
  g_mode_set_result = 1;
  g_flush_calls = 0;
  zn_dsp_3d.init = fake_init;
  zn_dsp_3d.deinit = fake_none;
  zn_dsp_3d.video_mode_set = fake_mode_set;
  zn_dsp_3d.flush = fake_flush;
  zn_dsp_3d.resize = fake_resize;
  zn_dsp_3d.display_update = fake_none;
  zn_dsp_3d.screen_clear = fake_none;
}

// Empties the whole message queue, not just up to the first match, so a second call reports only
// what was posted since. Messages of other kinds are lost.
bool posted_close(OS_HWND h) {
  OS_MSG m;
  bool seen = false;
  while (os_msg_peek(&m, PM_REMOVE)) seen = seen || (m.hwnd == h && m.message == WM_CLOSE);
  return seen;
}

TEST(ModeList, EverySizeAt32And16BitsWithTheDesktopFoundOnce) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  EXPECT_EQ(zn_dsp.mode_count, 8);
  // The list holds pairs: a 32-bit entry at an even index, followed by the 16-bit entry of the
  // same width.
  for (int i = 0; i < zn_dsp.mode_count; i += 2) {
    EXPECT_EQ(zn_dsp.modes[i].depth, 32);
    EXPECT_EQ(zn_dsp.modes[i + 1].depth, 16);
    EXPECT_EQ(zn_dsp.modes[i].width, zn_dsp.modes[i + 1].width);
  }
  EXPECT_EQ(zn_dsp.mode_desktop, f.mode(1024, 768, 32));
  EXPECT_EQ(zn_dsp.mode_current, zn_dsp.mode_desktop);
  EXPECT_EQ(zn_dsp.mode_windowed, zn_dsp.mode_desktop);
  EXPECT_EQ(zn_dsp.mode_fullscreen, zn_dsp.mode_current);
  EXPECT_EQ(zn_dsp.ddraw, nullptr) << "the start releases its DirectDraw object";
}

// A shift is the position of the mask's top bit minus 7, which lines that bit up with the top of
// an 8-bit colour value. 0xF800 ends at bit 15 and gives 8, 0x07E0 ends at bit 10 and gives 3, and
// 0x001F ends at bit 4 and gives -3. The key is red and blue at full strength: 0xF800 | 0x001F =
// 0xF81F.
TEST(ModeList, SixteenBitMasksGiveThePixelFormatAndKey) {
  struct Case {
    uint32_t masks[3];
    uint8_t bits[3];
    int16_t shift[3];
    uint16_t key;
  };
  const Case cases[] = {
      {{0xF800, 0x07E0, 0x001F}, {5, 6, 5}, {8, 3, -3}, 0xF81F},
      {{0x7C00, 0x03E0, 0x001F}, {5, 5, 5}, {7, 2, -3}, 0x7C1F},
  };
  for (const Case& c : cases) {
    DspFixtureOptions o;
    std::memcpy(o.masks16, c.masks, sizeof(c.masks));
    DspFixture f(o);
    ASSERT_EQ(f.ddraw_init(), 1);
    EXPECT_EQ(zn_dsp.red_bits, c.bits[0]);
    EXPECT_EQ(zn_dsp.green_bits, c.bits[1]);
    EXPECT_EQ(zn_dsp.blue_bits, c.bits[2]);
    EXPECT_EQ(zn_dsp.red_shift, c.shift[0]);
    EXPECT_EQ(zn_dsp.green_shift, c.shift[1]);
    EXPECT_EQ(zn_dsp.blue_shift, c.shift[2]);
    EXPECT_EQ(zn_dsp.key_pixel, c.key);
  }
}

// A configured size is taken only if it is offered at the desktop's refresh rate. In the second
// case 800x600 exists at 60 Hz alone, so the start stays with the 1024x768 desktop at 75 Hz rather
// than change the rate.
TEST(ModeList, ConfiguredResolutionOnlyAtTheDesktopRefresh) {
  struct Case {
    const char* what;
    std::vector<OS_DISPLAY_SIZE> sizes;
    uint32_t config[3];
    uint32_t want[4];  // width, height, depth, refresh of the current mode
  };
  const Case cases[] = {
      {"at the desktop's 75 Hz", {{1024, 768, 75}, {800, 600, 60}, {800, 600, 75}}, {800, 600, 16}, {800, 600, 16, 75}},
      {"only at 60 Hz", {{1024, 768, 75}, {800, 600, 60}}, {800, 600, 16}, {1024, 768, 32, 75}},
      {"not configured", {{1024, 768, 75}, {800, 600, 75}}, {0, 0, 0}, {1024, 768, 32, 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DspFixtureOptions o;
    o.desktop = {1024, 768, 75};
    o.sizes = c.sizes;
    DspFixture f(o);
    // The start itself picks the current mode from these fields, so they must be set before it
    // runs.
    zn_dsp.config_width = c.config[0];
    zn_dsp.config_height = c.config[1];
    zn_dsp.config_depth = c.config[2];
    ASSERT_EQ(f.ddraw_init(), 1);
    const ZN_VIDEO_MODE& m = zn_dsp.modes[zn_dsp.mode_current];
    EXPECT_EQ(m.width, c.want[0]);
    EXPECT_EQ(m.height, c.want[1]);
    EXPECT_EQ(m.depth, c.want[2]);
    EXPECT_EQ(m.refresh, c.want[3]);
  }
}

// 150 sizes at two depths make 300 entries, so the list must grow while it is being filled.
TEST(ModeList, GrowsPastItsFirstHundredWithoutLoss) {
  DspFixtureOptions o;
  o.sizes.clear();
  for (uint32_t i = 0; i < 150; i++) o.sizes.push_back({640 + 8 * i, 480, 60});
  o.desktop = {640, 480, 60};
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp.mode_count, 300);
  EXPECT_GE(zn_dsp.mode_capacity, 300);
  // Index 2 * i + 1 is the 16-bit entry of size i, with widths from 640 up to 640 + 8 * 149 =
  // 1832. Checking them all shows that growing kept both the contents and the order.
  for (int i = 0; i < 150; i++) EXPECT_EQ(zn_dsp.modes[2 * i + 1].width, 640u + 8u * static_cast<uint32_t>(i));
}

TEST(ModeList, EveryFailingDirectDrawStepFailsTheStart) {
  const char* texts[] = {"DirectDraw Init FAILED 01", "DirectDraw Init FAILED 03", "DirectDraw Init FAILED 03A",
                         "DirectDraw Init FAILED 03B", "DirectDraw Init FAILED 03C"};
  for (int step = 0; step < 5; step++) {
    SCOPED_TRACE(step);
    DspFixture f;
    // Same order as the texts above: entry n here must produce text n.
    int32_t* results[] = {&f.fake.create, &f.fake.coop, &f.fake.caps, &f.fake.enumerate, &f.fake.mode_get};
    *results[step] = DDERR_GENERIC;
    os_display_fake_set(&f.fake);
    BoxCapture boxes;
    EXPECT_EQ(f.ddraw_init(), 0);
    // Holds for the later steps too, where the object had already been created: a failed start
    // must release it.
    EXPECT_EQ(zn_dsp.ddraw, nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, texts[step]);
    EXPECT_TRUE(posted_close(zn_dsp.window));
  }
}

TEST(ModeList, FindSkipsStandardVgaModesAndMisses) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  const int32_t i = zn_dsp_mode_find(640, 480, 16);
  ASSERT_GE(i, 0);
  EXPECT_EQ(zn_dsp.modes[i].depth, 16);
  // Size and depth still match after this, so the -1 that follows comes from the flag alone.
  zn_dsp.modes[i].flags = ZN_VIDEO_MODE_STANDARD_VGA;
  EXPECT_EQ(zn_dsp_mode_find(640, 480, 16), -1);
  EXPECT_EQ(zn_dsp_mode_find(640, 480, 24), -1);
  EXPECT_EQ(zn_dsp_mode_find(641, 480, 32), -1);
}

// The table is searched in order and the first hit wins, so its order matters: "Voodoo5 Banshee
// mix" gives 6, and "GeForce 256" gets its own number 33 while "GeForce2" gets 32. An unknown or
// null renderer matches nothing.
TEST(CardTable, FirstMatchOfTheUpperCasedRenderer) {
  struct Case {
    const char* renderer;
    uint32_t number, value_1, value_2;
  };
  const Case cases[] = {
      {"3Dfx Voodoo3 (tm)", 4, 8, 16},   {"Voodoo5 Banshee mix", 6, 16, 32}, {"RIVA TNT2/AGP", 32, 16, 32},
      {"GeForce 256/AGP", 33, 16, 32},   {"NVIDIA GeForce2 MX", 32, 16, 32}, {"Rage 128 Pro", 61, 16, 32},
      {"llvmpipe (LLVM 15.0.6)", 0, 0, 77}, {nullptr, 0, 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer ? c.renderer : "none");
    DspFixture f;
    zn_dsp.display_desc = &f.display;
    f.mode_out = ZN_VIDEO_MODE{};
    // Stale values show what a miss does: the number and the first value are cleared to 0, while
    // the second keeps its 77.
    f.mode_out.card_number = 9;
    f.mode_out.card_value_1 = 9;
    f.mode_out.card_value_2 = 77;
    zn_dsp.renderer = c.renderer;
    zn_dsp_3d_card_identify();
    EXPECT_EQ(f.mode_out.card_number, c.number);
    EXPECT_EQ(f.mode_out.card_value_1, c.value_1);
    EXPECT_EQ(f.mode_out.card_value_2, c.value_2);
  }
}

// Entering succeeds either way. The result of the init slot decides between hardware, which flags
// the mode and identifies the card, and software, which shows a warning instead.
TEST(Enter3d, HardwareFlagsTheModeAndSoftwareWarns) {
  for (int32_t result : {int32_t{ZN_DSP_3D_HARDWARE}, int32_t{0}}) {
    SCOPED_TRACE(result);
    DspFixture f;
    zn_dsp.display_desc = &f.display;
    install_3d();
    g_init_result = result;
    g_renderer = "GeForce 256";
    BoxCapture boxes;
    EXPECT_EQ(zn_dsp_3d_enter(), result);
    EXPECT_EQ(zn_dsp.mode_3d, 1u);
    EXPECT_EQ(zn_dsp.hardware_3d, result ? 1u : 0u);
    EXPECT_EQ((f.mode_out.flags & ZN_VIDEO_MODE_3D) != 0, result != 0);
    // In software mode the number is 0 even though the renderer string names a card the table
    // knows.
    EXPECT_EQ(f.mode_out.card_number, result ? 33u : 0u);
    if (result) {
      EXPECT_TRUE(boxes.boxes().empty());
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].caption.value_or(""), "Warning!");
      EXPECT_EQ(boxes.boxes()[0].type & MB_ICONMASK, MB_ICONHAND);
      EXPECT_EQ(boxes.boxes()[0].text.rfind("You are running in 3D software mode.", 0), 0u);
    }
    EXPECT_EQ(zn_dsp.copy, zn_bit_copy_3d);
    EXPECT_EQ(zn_dsp.copy_transp, zn_bit_copy_transp_3d);
    boxes.clear();
    // mode_3d is still set from the first entry, so this call must not warn again. Only
    // zn_dsp_3d_leave clears it.
    zn_dsp_3d_enter();
    EXPECT_TRUE(boxes.boxes().empty()) << "one warning per entry into 3D mode";
    zn_dsp_3d_leave();
    EXPECT_EQ(zn_dsp.mode_3d, 0u);
  }
}

TEST(Start, TwoDimensionalStartRaisesTheModeToTheVirtualDepthAndPublishes) {
  DspFixtureOptions o;
  o.virtual_depth = 32;
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  // Set after the driver start, which would otherwise put the desktop mode back. The display start
  // then has to swap this 16-bit entry for the 32-bit one of the same size.
  zn_dsp.mode_current = f.mode(1024, 768, 16);
  zn_dsp.preset_low = 0;
  zn_dsp.preset_high = 1;
  // A wrong width on purpose, so that 1024 below proves the start wrote the application's record.
  f.mode_out.width = 1;
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  EXPECT_EQ(zn_dsp.mode_current, f.mode(1024, 768, 32));
  EXPECT_EQ(zn_dsp.virtual_depth, 32);
  EXPECT_EQ(zn_dsp.screen.bpp, 32);
  EXPECT_EQ(f.mode_out.width, 1024u);
  EXPECT_EQ(f.mode_out.depth, 32);
  EXPECT_EQ(f.screen_out.pixels, zn_dsp.screen.pixels);
  EXPECT_EQ(f.screen_out.width, zn_dsp.screen.width);
  EXPECT_EQ(f.display_ready, 1);
  EXPECT_EQ(f.preset_low, 0);
  EXPECT_EQ(f.preset_high, 1);
  EXPECT_EQ(zn_dsp.mode_set, 1u);
  EXPECT_EQ(zn_dsp.output_set, 1u);
  EXPECT_EQ(zn_dsp.colors_64k, 1u);
  EXPECT_EQ(zn_dsp.blit, zn_dsp_blit_32_to_32);
  EXPECT_EQ(zn_dsp.copy, zn_bit_copy_soft_32);
  EXPECT_NE(zn_dsp.primary, nullptr);
  EXPECT_NE(zn_dsp.back, nullptr);
  EXPECT_EQ(zn_dsp.mode_windowed, zn_dsp.mode_current);
}

// The depth is raised to the virtual depth but not lowered to it: a 16-bit screen stays on the
// 32-bit desktop mode, and the blit routine converts while copying.
TEST(Start, AShallowerScreenKeepsTheDesktopDepth) {
  DspFixture f;  // virtual depth 16 on the 32-bit desktop
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  EXPECT_EQ(zn_dsp.mode_current, f.mode(1024, 768, 32));
  EXPECT_EQ(zn_dsp.blit, zn_dsp_blit_16_to_32);
  EXPECT_EQ(zn_dsp.colors_64k, 0u);
  EXPECT_EQ(zn_dsp.key_pixel, 0xF81F) << "the key pixel from the driver's 16-bit modes";
}

// In 3D the mode is set through the renderer's slot. If that slot returns 0, the start fails after
// the one call, 3D mode is not entered and the display is not reported ready.
TEST(Start, ThreeDimensionalStartMakesNoSurfacesAndEnters3d) {
  DspFixtureOptions o;
  o.use_3d = 1;
  for (int32_t set_result : {1, 0}) {
    SCOPED_TRACE(set_result);
    DspFixture f(o);
    ASSERT_EQ(f.ddraw_init(), 1);
    install_3d();
    g_mode_set_result = set_result;
    g_init_result = ZN_DSP_3D_HARDWARE;
    g_renderer = "llvmpipe";
    EXPECT_EQ(zn_dsp_start(&f.display), set_result);
    EXPECT_EQ(g_mode_set_calls, 1);
    EXPECT_EQ(zn_dsp.primary, nullptr) << "the 3D path never refreshes through surfaces";
    EXPECT_EQ(zn_dsp.mode_3d, set_result ? 1u : 0u);
    EXPECT_EQ(f.display_ready, set_result);
    if (set_result) {
      EXPECT_NE(f.mode_out.flags & ZN_VIDEO_MODE_3D, 0u);
      EXPECT_EQ(zn_dsp.present, zn_dsp_present_3d);
      EXPECT_EQ(zn_dsp.blit, zn_dsp_blit_none);
    }
  }
}

// The list's entry knows nothing of the card: a later set of the same mode must not take the hardware
// flag and the card's values from the application's record.
TEST(Start, LaterModeSetsInHardware3dKeepTheFlagAndTheCard) {
  DspFixtureOptions o;
  o.use_3d = 1;
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  install_3d();
  g_init_result = ZN_DSP_3D_HARDWARE;
  g_renderer = "GeForce 256 DDR";
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  // The record is checked before the set in each pass: the first pass sees what the start left,
  // the second what a further mode set left.
  for (int set = 0; set < 2; set++) {
    SCOPED_TRACE(set);
    EXPECT_NE(f.mode_out.flags & ZN_VIDEO_MODE_3D, 0u);
    EXPECT_EQ(f.mode_out.card_number, 33u);
    EXPECT_EQ(f.mode_out.card_value_1, 16u);
    EXPECT_EQ(f.mode_out.card_value_2, 32u);
    ASSERT_EQ(zn_dsp_video_mode_set(), 1);
  }
  EXPECT_EQ(zn_dsp.output_set, 1u) << "the 3D routines are chosen too: the display follows its window";
}

TEST(Switch, BelowTheMinimumIsRefused) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  f.window.min_width = 640;
  f.window.min_height = 480;
  BoxCapture boxes;
  EXPECT_EQ(zn_dsp_video_mode_switch(f.mode(320, 240, 32)), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "New video mode resolution must be at least equal to 640x480.");
  EXPECT_FALSE(boxes.boxes()[0].caption.has_value());
  // Valid indices run from 0 to mode_count - 1; the values just outside both ends are refused.
  EXPECT_EQ(zn_dsp_video_mode_switch(-1), 0);
  EXPECT_EQ(zn_dsp_video_mode_switch(zn_dsp.mode_count), 0);
}

// A failed switch is repaired, not just reported: the desktop mode is set, fullscreen is dropped
// and the window gets its frame back. The call therefore still returns 1.
TEST(Switch, ARefusedModeFallsBackToTheDesktopInAWindow) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  // A mode the driver does not offer.
  zn_dsp.modes[zn_dsp.mode_count] = ZN_VIDEO_MODE{1600, 1200, 16, 60, 0, 0, 0, 0};
  // Takes the index of the entry just written and raises the count to include it, so the lookup
  // accepts it and the failure comes from the driver. The write needs spare capacity behind the
  // last entry.
  const int16_t bad = zn_dsp.mode_count++;
  zn_dsp.fullscreen = 1;
  BoxCapture boxes;
  EXPECT_EQ(zn_dsp_video_mode_switch(bad), 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "An error occured while switching video mode. Using default video mode.");
  EXPECT_EQ(zn_dsp.mode_current, zn_dsp.mode_desktop);
  EXPECT_EQ(zn_dsp.mode_windowed, zn_dsp.mode_desktop);
  EXPECT_EQ(zn_dsp.fullscreen, 0u);
  EXPECT_EQ(f.fullscreen, 0);
  EXPECT_EQ(static_cast<uint32_t>(os_window_long_get(zn_dsp.window, GWL_STYLE)), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(zn_dsp.mode_set, 1u);
}

TEST(Switch, WhenEvenTheDesktopFailsTheApplicationCloses) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  // Called only to drain the queue, so that a close message found later must come from the failed
  // switch.
  posted_close(zn_dsp.window);
  // Mode sets now fail whatever the mode, so the fallback to the desktop fails as well.
  f.fake.mode_set = DDERR_INVALIDMODE;
  os_display_fake_set(&f.fake);
  BoxCapture boxes;
  // The result is 1 even here. The failure shows in the cleared display_ready and the posted
  // WM_CLOSE, not in the return value.
  EXPECT_EQ(zn_dsp_video_mode_switch(f.mode(800, 600, 16)), 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Error switching mode, Quitting!");
  EXPECT_EQ(boxes.boxes()[0].caption.value_or(""), "Fatal Error");
  EXPECT_TRUE(posted_close(zn_dsp.window));
  EXPECT_EQ(f.display_ready, 0);
}

TEST(Switch, FullscreenIn3dFlushesAndTakesTheMenuAndCaptionAway) {
  DspFixtureOptions o;
  o.use_3d = 1;
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  install_3d();
  g_init_result = ZN_DSP_3D_HARDWARE;
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  zn_dsp.fullscreen = 1;
  const int16_t target = f.mode(800, 600, 16);
  EXPECT_EQ(zn_dsp_video_mode_switch(target), 1);
  // The switch flushes the renderer exactly once; install_3d set the counter to zero.
  EXPECT_EQ(g_flush_calls, 1);
  EXPECT_EQ(zn_dsp.mode_fullscreen, target);
  EXPECT_EQ(zn_dsp.mode_current, target);
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask asks
  // that the full caption is gone, though one of the bits may remain.
  EXPECT_NE(static_cast<uint32_t>(os_window_long_get(zn_dsp.window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(f.mode_out.width, 800u);
  EXPECT_EQ(f.fullscreen, 1);
}

// Of the 16 pairs 13 have routines; 16, 24 and 32 on an 8-bit surface return 0.
TEST(OutputRoutines, VirtualAndSurfaceDepthPairs) {
  DspFixture f;
  const int depths[] = {8, 16, 24, 32};
  for (int v : depths)
    for (int s : depths) {
      SCOPED_TRACE(std::to_string(v) + " on " + std::to_string(s));
      // Deeper screens never go onto an 8-bit surface; the rest have a routine.
      const bool shown = !(v > 8 && s == 8);
      EXPECT_EQ(zn_dsp_output_routines_choose(v, s), shown ? 1 : 0);
    }
  zn_dsp_output_routines_choose(16, 32);
  EXPECT_EQ(zn_dsp.blit, zn_dsp_blit_16_to_32);
  EXPECT_EQ(zn_dsp.palette_table, zn_dsp_palette_table_32);
  zn_dsp_output_routines_choose(8, 8);
  EXPECT_EQ(zn_dsp.palette_table, zn_dsp_palette_set_8);
  // Depth 0 selects the routines that do nothing, so the pointers can still be called when there
  // is no surface to draw on.
  zn_dsp_output_routines_choose(0, 0);
  EXPECT_EQ(zn_dsp.put_pixel, zn_dsp_put_pixel_none);
}

}  // namespace

namespace {

// With the slots empty, the default for the mode set shows its box and returns 0, which the start
// takes as a failed mode set. It stops before entering 3D mode.
TEST(Table3d, WithoutARendererTheFirstSetShowsTheDefaultAndFails) {
  DspFixtureOptions o;
  o.use_3d = 1;
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  zn_dsp_3d_interface_set(nullptr);
  BoxCapture boxes;
  EXPECT_EQ(zn_dsp_start(&f.display), 0);
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_EQ(boxes.boxes()[0].text, "zn_dsp_3d_video_mode_set_default called before calling zn_dsp_3d_interface_set ()");
  EXPECT_EQ(f.display_ready, 0);
  EXPECT_EQ(zn_dsp.mode_3d, 0u);
}

// The flush, resize and screen_clear slots are left null and so get their defaults. A missing
// flush is reported, but its result does not stop the switch.
TEST(Table3d, AnEmptyFlushSlotSaysSoAndTheSwitchGoesOn) {
  DspFixtureOptions o;
  o.use_3d = 1;
  DspFixture f(o);
  ASSERT_EQ(f.ddraw_init(), 1);
  ZN_DSP_3D_INTERFACE table{};
  table.init = fake_init;
  table.deinit = fake_none;
  table.video_mode_set = fake_mode_set;
  table.display_update = fake_none;
  zn_dsp_3d_interface_set(&table);
  // install_3d is not used here, so a 0 left by an earlier test would make the start fail.
  g_mode_set_result = 1;
  g_init_result = 0;  // software 3D: boxes are shown, not only logged
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  // Created after the start, so the software mode warning is not recorded and the first box
  // belongs to the switch.
  BoxCapture boxes;
  EXPECT_EQ(zn_dsp_video_mode_switch(f.mode(800, 600, 16)), 1);
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_EQ(boxes.boxes()[0].text, "zn_dsp_3d_flush_default called before calling zn_dsp_3d_interface_set ()");
  EXPECT_EQ(f.mode_out.width, 800u);
}

// The result tells whether the display is windowed now, not whether the call worked. Going back
// must restore the mode the window had before.
TEST(Toggle, FullscreenAndBackIn2d) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  const int16_t windowed = zn_dsp.mode_current;
  EXPECT_EQ(zn_dsp_fullscreen_toggle(), 0) << "now fullscreen";
  EXPECT_EQ(zn_dsp.fullscreen, 1u);
  EXPECT_EQ(f.fullscreen, 1);
  EXPECT_EQ(zn_dsp.present, zn_dsp_present_full);
  EXPECT_EQ(zn_dsp.mode_set, 1u);
  EXPECT_EQ(zn_dsp_fullscreen_toggle(), 1) << "windowed again";
  EXPECT_EQ(zn_dsp.present, zn_dsp_present_window);
  EXPECT_EQ(zn_dsp.mode_current, windowed);
  EXPECT_EQ(f.fullscreen, 0);
}

// The presets choose a size, 640x480 or 1024x768, and go fullscreen. The two flags exclude each
// other, and the application's copies follow at each switch.
TEST(Toggle, PresetsSwitchToTheirSizeAtTheVirtualDepth) {
  DspFixture f;
  ASSERT_EQ(f.ddraw_init(), 1);
  ASSERT_EQ(zn_dsp_start(&f.display), 1);
  zn_dsp.preset_low = 0;
  zn_dsp.preset_high = 1;
  EXPECT_EQ(zn_dsp_preset_high(), 1);
  EXPECT_EQ(zn_dsp.fullscreen, 1u);
  // The start ran on the 32-bit desktop mode, but a preset looks for its size at the virtual depth
  // of 16.
  EXPECT_EQ(zn_dsp.mode_current, f.mode(1024, 768, 16));
  EXPECT_EQ(f.preset_high, 1);
  EXPECT_EQ(f.preset_low, 0);
  // The virtual screen is resized along with the mode, and the application's screen record must
  // follow it.
  EXPECT_EQ(zn_dsp.screen.width, 1024);
  EXPECT_EQ(f.screen_out.width, 1024);
  EXPECT_EQ(zn_dsp_preset_low(), 1);
  EXPECT_EQ(zn_dsp.mode_current, f.mode(640, 480, 16));
  EXPECT_EQ(f.preset_low, 1);
  EXPECT_EQ(f.preset_high, 0);
  EXPECT_EQ(zn_dsp.screen.height, 480);
}

}  // namespace
