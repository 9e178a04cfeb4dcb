/*
 * Fills the global display state by hand, with descriptors, palette, screen bitmap and window, so
 * that display tests can start without the program's own startup. The system layer is started once
 * per process and kept, while the rest is built for each fixture and released in its destructor.
 * The descriptors and the fake mode list point into the fixture itself, so it must outlive every
 * use of zn_dsp. The mode list is read only when a test calls ddraw_init.
 */
#include "dsp_fixture.h"

#include <gtest/gtest.h>

#include "os_const_win.h"
#include "os_display.h"
#include "os_surface.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_bit.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_rect.h"
#include "zn_mem.h"
#include "zn_pal.h"

OS_LRESULT dsp_fixture_proc(OS_HWND h, uint32_t m, OS_WPARAM wp, OS_LPARAM lp) { return os_window_def_proc(h, m, wp, lp); }

namespace {
bool g_sys_up = false;
bool g_video = false;
}  // namespace

DspFixture::DspFixture(const DspFixtureOptions& o) {
  // The first fixture in the process decides whether the layer starts headless; later ones keep
  // that start.
  if (!g_sys_up) {
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    g_sys_up = os_sys_init(1, argv, o.real_window ? 0 : OS_INIT_HEADLESS);
  }
  if (o.real_window && !g_video) g_video = os_video_open();
  static const OS_WNDCLASS cls{CS_VREDRAW | CS_HREDRAW, dsp_fixture_proc, nullptr, nullptr, nullptr, BLACK_BRUSH,
                               nullptr, "dsp fixture"};
  os_window_class_register(&cls);
  // The fake list points at this copy, so the vector must not be resized while the fake is
  // installed.
  sizes = o.sizes;
  fake.desktop = o.desktop;
  fake.sizes = sizes.data();
  fake.count = static_cast<int>(sizes.size());
  for (int i = 0; i < 3; i++) fake.masks16[i] = o.masks16[i];
  fake.with_24 = o.with_24;
  // With a null pointer no fake is installed, and the mode list is the real one.
  os_display_fake_set(o.fake ? &fake : nullptr);

  zn_dsp = ZN_DSP_STATE{};
  // Zero is a valid mode index, so -1 stands for no mode.
  zn_dsp.mode_current = zn_dsp.mode_desktop = zn_dsp.mode_fullscreen = zn_dsp.mode_windowed = -1;
  zn_dsp.preset_low = zn_dsp.preset_high = -1;
  window.resolutions = resolutions;
  window.width = o.width;
  window.height = o.height;
  window.min_width = 320;
  window.min_height = 240;
  window.active = &active;
  window.display_ready = &display_ready;
  window.fullscreen = &fullscreen;
  window.preset_low = &preset_low;
  window.preset_high = &preset_high;
  window.show_command = SW_SHOW;
  display.mode_out = &mode_out;
  display.screen_out = &screen_out;
  display.virtual_depth = o.virtual_depth;
  display.use_3d = o.use_3d;
  display.keep_aspect = o.keep_aspect;
  zn_dsp.window_desc = &window;
  // The state starts at 8 bits to match the screen bitmap made below; the option's depth goes only
  // into the display descriptor.
  zn_dsp.virtual_depth = 8;
  zn_dsp.virtual_bytes = 1;
  zn_dsp.palette_default = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB);
  zn_dsp.palette = zn_dsp.palette_default;
  // Two pointers now hold the same palette. The second is counted because the destructor frees
  // through both.
  if (zn_dsp.palette != nullptr) zn_dsp.palette->users++;
  ZN_RECT r{0, 0, o.width, o.height};
  zn_bit_alloc(&zn_dsp.screen, &r, 8);
  zn_dsp.window = os_window_create(0, "dsp fixture", "dsp fixture", WS_OVERLAPPEDWINDOW, 0, 0, o.width, o.height,
                                   nullptr, nullptr, nullptr, nullptr);
  window.window = zn_dsp.window;
  if (zn_dsp.window != nullptr) os_window_show(zn_dsp.window, SW_SHOW);
  zn_dsp.box_owner = zn_dsp.window;
  zn_dsp.rect_window = {0, 0, o.width, o.height};
  zn_dsp.rect_client = {0, 0, o.width, o.height};
}

int32_t DspFixture::ddraw_init() { return zn_dsp_ddraw_init(); }

int16_t DspFixture::mode(uint32_t width, uint32_t height, uint16_t depth) const {
  return static_cast<int16_t>(zn_dsp_mode_find(width, height, depth));
}

DspFixture::~DspFixture() {
  zn_dsp_ddraw_release();
  zn_mem_free(zn_dsp.modes);
  zn_dsp_resize_lists_destroy();
  // Detached first, so that freeing the bitmap leaves the palette to the two calls below.
  zn_dsp.screen.palette = nullptr;
  zn_bit_free(&zn_dsp.screen);
  zn_pal_free(zn_dsp.palette);
  zn_pal_free(zn_dsp.palette_default);
  zn_mem_free(zn_dsp.scale_line);
  if (zn_dsp.window != nullptr) os_window_destroy(zn_dsp.window);
  zn_dsp = ZN_DSP_STATE{};
  zn_dsp_3d = ZN_DSP_3D_INTERFACE{};
  zn_dsp_3d_interface_set(nullptr);
  // The fake is a member, so its address is withdrawn before the fixture goes away.
  os_display_fake_set(nullptr);
  // Results forced for surface operations are not part of zn_dsp, so they are cleared separately
  // to keep them from the next test.
  os_surface_force(OS_SURFACE_OP_LOCK, 0, 0);
  os_surface_force(OS_SURFACE_OP_BLT, 0, 0);
  os_surface_force(OS_SURFACE_OP_FLIP, 0, 0);
  os_surface_force(OS_SURFACE_OP_RESTORE, 0, 0);
}
