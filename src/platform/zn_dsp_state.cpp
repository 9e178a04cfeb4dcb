// The display's shared state: set-up, the [Display] settings, the shut-down and the quit request.
#include "zn_dsp_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "os_const_win.h"
#include "os_display.h"
#include "os_display_settings.h"
#include "os_menu.h"
#include "os_surface.h"
#include "os_window.h"
#include "zn_dsp_box.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_out.h"
#include "zn_dsp_rect.h"
#include "zn_dsp_snap.h"
#include "zn_dsp_window.h"
#include "zn_io_ini.h"
#include "zn_lang.h"
#include "zn_mem.h"
#include "zn_pal.h"

// Holds the one record that the display code shares and takes it from set-up to shut-down.
// zn_dsp_state_init allocates the mode list, the default palette, the virtual screen and the scale
// line. zn_dsp_config_read turns the [Display] settings into rectangles and the fullscreen flag,
// and needs the window descriptor to be in place. zn_dsp_shutdown saves the settings, restores the
// desktop mode, then releases the DirectDraw objects and the memory. zn_dsp_quit frees nothing: it
// lowers the running flags and posts WM_CLOSE.
ZN_DSP_STATE zn_dsp;

constexpr int32_t kScaleLineSize = 3000;

static void block_name(void* block, const char* name) {
  if (block && zn_dsp.window_desc && zn_dsp.window_desc->debug) zn_mem_name(block, name);
}

bool zn_dsp_3d_asked() { return zn_dsp.display_desc != nullptr && zn_dsp.display_desc->use_3d != 0; }

bool zn_dsp_3d_on_or_asked() { return zn_dsp.mode_3d != 0 || zn_dsp_3d_asked(); }

int32_t zn_dsp_state_init() {
  zn_dsp.mode_count = 0;
  // Index 0 is a real mode, so -1 stands for none until the list is filled.
  zn_dsp.mode_current = zn_dsp.mode_desktop = zn_dsp.mode_fullscreen = zn_dsp.mode_windowed = -1;
  zn_dsp.modes = static_cast<ZN_VIDEO_MODE*>(zn_mem_calloc(100, sizeof(ZN_VIDEO_MODE)));
  if (!zn_dsp.modes) return 0;
  zn_dsp.mode_capacity = 100;
  zn_dsp.palette_default = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB);
  if (!zn_dsp.palette_default) return 0;
  zn_dsp.palette = zn_dsp.palette_default;
  // A depth chosen before this call is kept; only an unset one becomes 8 bits with one byte per
  // pixel.
  if (zn_dsp.virtual_depth == 0) {
    zn_dsp.virtual_depth = 8;
    zn_dsp.virtual_bytes = 1;
  }
  std::memset(&zn_dsp.screen, 0, sizeof zn_dsp.screen);
  const ZN_DSP_WINDOW_DESC* w = zn_dsp.window_desc;
  zn_dsp.screen.width = w ? w->width : 0;
  zn_dsp.screen.height = w ? w->height : 0;
  zn_dsp.screen.bpp = static_cast<int16_t>(zn_dsp.virtual_depth);
  // Negative sizes count as 0 and the product is made in size_t. A 640 x 480 screen at one byte
  // takes 307200 bytes; without a descriptor the size is 0 and one byte is allocated, so the
  // pointer is still valid.
  size_t bytes = static_cast<size_t>(zn_dsp.screen.width > 0 ? zn_dsp.screen.width : 0) *
                 static_cast<size_t>(zn_dsp.screen.height > 0 ? zn_dsp.screen.height : 0) *
                 static_cast<size_t>(zn_dsp.virtual_bytes > 0 ? zn_dsp.virtual_bytes : 1);
  zn_dsp.screen.pixels = static_cast<uint8_t*>(zn_mem_calloc(bytes ? bytes : 1, 1));
  if (!zn_dsp.screen.pixels) return 0;
  block_name(zn_dsp.screen.pixels, "ZN_DSP virtual buffer.");
  zn_dsp.scale_line = static_cast<uint8_t*>(zn_mem_malloc(kScaleLineSize));
  if (!zn_dsp.scale_line) return 0;
  zn_dsp.scale_line_size = kScaleLineSize;
  block_name(zn_dsp.scale_line, "ZN_DSP scale line buffer.");
  zn_dsp.menu_loaded = nullptr;
  return 1;
}

// Leaves the mode list alone: zn_dsp_shutdown frees that itself, last of all.
void zn_dsp_state_free() {
  zn_mem_free(zn_dsp.screen.pixels);
  zn_dsp.screen.pixels = nullptr;
  zn_mem_free(zn_dsp.scale_line);
  zn_dsp.scale_line = nullptr;
  zn_dsp.scale_line_size = 0;
  zn_dsp_resize_lists_destroy();
  zn_pal_grayscale_free_all();
  if (zn_dsp.box_text) zn_mem_free(zn_dsp.box_text);  // null when no traced box was shown
  zn_dsp.box_text = nullptr;
  zn_dsp.box_text_size = 0;
  // The current palette is often the default one, and the comparison keeps it from being freed
  // twice.
  if (zn_dsp.palette && zn_dsp.palette != zn_dsp.palette_default) zn_pal_free(zn_dsp.palette);
  if (zn_dsp.palette_default) zn_pal_free(zn_dsp.palette_default);
  zn_dsp.palette = zn_dsp.palette_default = nullptr;
}

uint8_t zn_dsp_bits_count(uint16_t mask) {
  uint8_t n = 0;
  // Each round clears the lowest set bit, so the loop runs once per set bit: five times for
  // 0xF800, not at all for 0.
  for (; mask; mask &= static_cast<uint16_t>(mask - 1)) n++;
  return n;
}

// The shift is the position of the mask's top bit, counted from 1, less 8. For 0xF800 there are 5
// bits and 11 zeros below the top one, giving 5 + 11 - 8 = 8; 0x07E0 gives 6 + 5 - 8 = 3; 0x001F
// gives 5 + 0 - 8 = -3, a right shift. An empty mask gives 0 bits and -8. Either output may be
// null.
void zn_dsp_mask_decode(uint16_t mask, int16_t* shift, uint8_t* bits) {
  uint8_t b = zn_dsp_bits_count(mask);
  int16_t zeros = 0;
  int top = 15;
  while (top >= 0 && !(mask & (1u << top))) top--;
  for (int i = 0; i < top; i++)
    if (!(mask & (1u << i))) zeros++;
  if (bits) *bits = b;
  if (shift) *shift = static_cast<int16_t>(b + zeros - 8);
}

// The rectangle of a window of the nominal client size with the given style and a menu.
static OS_RECT nominal_adjusted(uint32_t style) {
  // The descriptor is used unchecked, so callers must have tested it.
  const ZN_DSP_WINDOW_DESC* w = zn_dsp.window_desc;
  OS_RECT r{0, 0, w->width, w->height};
  os_window_adjust_rect(&r, style, true, 0);
  return r;
}

// On failure some outputs may already be overwritten, so the callers parse the fallback text into
// all four again.
static bool four_numbers(const char* text, int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  return std::sscanf(text, "%d,%d,%d,%d", a, b, c, d) == 4;
}

void zn_dsp_config_read() {
  const ZN_DSP_WINDOW_DESC* desc = zn_dsp.window_desc;
  if (!desc) return;
  const char* path = zn_io_config_path_get();
  char text[257];
  int32_t w, h, d;
  // All three numbers must be there, otherwise the configured resolution keeps its former values.
  if (zn_io_ini_get_string("Display", "Resolution", text, 256, path) > 0 &&
      std::sscanf(text, "%dx%dx%d", &w, &h, &d) == 3) {
    zn_dsp.config_width = w;
    zn_dsp.config_height = h;
    zn_dsp.config_depth = d;
  }
  OS_RECT r = nominal_adjusted(0);
  // What the frame and menu add to the nominal height; it is taken off the fitted window below to
  // get the client height.
  zn_dsp.frame_overhead = (r.bottom - r.top) - desc->height;

  r = nominal_adjusted(WS_OVERLAPPEDWINDOW);
  int32_t aw = r.right - r.left, ah = r.bottom - r.top;
  // A negative position in the descriptor asks for centring: a window 648 wide on a 1280 wide
  // screen goes to (1280 - 648) >> 1 = 316.
  int32_t x = desc->x >= 0 ? desc->x : (os_display_metric_get(SM_CXSCREEN) - aw) >> 1;
  int32_t y = desc->y >= 0 ? desc->y : (os_display_metric_get(SM_CYSCREEN) - ah) >> 1;
  char fallback[64];
  std::snprintf(fallback, sizeof fallback, "%d,%d,%d,%d", x, y, desc->width, desc->height);

  // The fallback replaces a missing or empty entry here. An entry that is present but malformed is
  // caught by the second parse below.
  if (zn_io_ini_get_string("Display", "WindowPosition", text, 256, path) <= 0) std::strcpy(text, fallback);
  zn_dsp.fullscreen = 0;
  if (four_numbers(text, &x, &y, &w, &h) || four_numbers(fallback, &x, &y, &w, &h)) {
    // No size at all is the nominal one; the fit bounds the rest by the screen.
    if (w <= 0 || h <= 0) w = desc->width, h = desc->height;
    zn_dsp_window_fit(x, y, w, h, &zn_dsp.rect_window);
    zn_dsp.windowed_x = zn_dsp.rect_window.left;
    zn_dsp.windowed_y = zn_dsp.rect_window.top;
    zn_dsp.windowed_w = zn_dsp.rect_window.right - zn_dsp.rect_window.left;
    zn_dsp.windowed_h = zn_dsp.rect_window.bottom - zn_dsp.rect_window.top - zn_dsp.frame_overhead;
  }

  int32_t full = 0;
  // The result of the read decides, not the value, so a stored 0 still overrides the descriptor's
  // fullscreen default.
  if (zn_io_ini_get_int("Display", "Fullscreen", &full, path) > 0)
    zn_dsp.fullscreen = full ? 1 : 0;
  else
    zn_dsp.fullscreen = desc->fullscreen_default ? 1 : 0;

  if (zn_io_ini_get_string("Display", "FullPosition", text, 256, path) <= 0) std::strcpy(text, fallback);
  if (four_numbers(text, &x, &y, &w, &h) || four_numbers(fallback, &x, &y, &w, &h)) {
    // Bounded by the screen before the sums; the first fullscreen fit places the picture anyway.
    const int32_t sw = os_display_metric_get(SM_CXSCREEN), sh = os_display_metric_get(SM_CYSCREEN);
    if (w <= 0 || h <= 0) w = desc->width, h = desc->height;
    // The size is bounded before the position, whose limit depends on it. On an 800 wide screen,
    // width 640 at x 300 moves to x 160, and width 1000 becomes 800 at x 0. The inner max calls
    // keep each upper bound from falling below the lower one, which std::clamp requires.
    w = std::clamp(w, 1, std::max(sw, 1));
    h = std::clamp(h, 1, std::max(sh, 1));
    x = std::clamp(x, 0, std::max(sw - w, 0));
    y = std::clamp(y, 0, std::max(sh - h, 0));
    zn_dsp.rect_full = {x, y, x + w, y + h};
  }
}

void zn_dsp_config_write() {
  const char* path = zn_io_config_path_get();
  char text[64];
  zn_io_ini_set_int("Display", "Fullscreen", static_cast<int32_t>(zn_dsp.fullscreen), path);
  // Without a current mode the Resolution already in the settings stays.
  if (const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get()) {
    std::snprintf(text, sizeof text, "%dx%dx%d", static_cast<int>(m->width), static_cast<int>(m->height), m->depth);
    zn_io_ini_set_string("Display", "Resolution", text, path);
  }
  // Where and how large the window was when last windowed: a fullscreen window's rectangle and a
  // client without its menu strip are no place to start a window from.
  zn_dsp_rects_read();
  // With no windowed size recorded yet, the present window corner and client size are stored
  // instead.
  if (zn_dsp.windowed_w > 0 && zn_dsp.windowed_h > 0)
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", zn_dsp.windowed_x, zn_dsp.windowed_y, zn_dsp.windowed_w,
                  zn_dsp.windowed_h);
  else
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", zn_dsp.rect_window.left, zn_dsp.rect_window.top,
                  zn_dsp.rect_client.right - zn_dsp.rect_client.left,
                  zn_dsp.rect_client.bottom - zn_dsp.rect_client.top);
  zn_io_ini_set_string("Display", "WindowPosition", text, path);
  // Stored as corner and size, the form zn_dsp_config_read expects, while the rectangle itself
  // holds two corners.
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", zn_dsp.rect_full.left, zn_dsp.rect_full.top,
                zn_dsp.rect_full.right - zn_dsp.rect_full.left, zn_dsp.rect_full.bottom - zn_dsp.rect_full.top);
  zn_io_ini_set_string("Display", "FullPosition", text, path);
}

// Changes the stored setting only; zn_dsp.fullscreen keeps its value until the settings are read
// again. With a debug descriptor nothing is written.
void zn_dsp_config_fullscreen_force() {
  if (zn_dsp.window_desc && !zn_dsp.window_desc->debug)
    zn_io_ini_set_int("Display", "Fullscreen", 1, zn_io_config_path_get());
}

void zn_dsp_ddraw_release() {
  // The flags drop even when there is no DirectDraw object, so the display counts as not set in 3D
  // mode too.
  zn_dsp.mode_set = 0;
  zn_dsp.output_set = 0;
  if (zn_dsp.window_desc && zn_dsp.window_desc->display_ready) *zn_dsp.window_desc->display_ready = 0;
  if (!zn_dsp.ddraw) return;
  // The objects made from the DirectDraw object go before it, and each pointer is cleared so that
  // a second call finds nothing to release.
  if (zn_dsp.clipper) os_surface_clipper_release(zn_dsp.clipper);
  zn_dsp.clipper = nullptr;
  if (zn_dsp.dd_palette) os_surface_palette_release(zn_dsp.dd_palette);
  zn_dsp.dd_palette = nullptr;
  if (zn_dsp.back) os_surface_release(zn_dsp.back);
  zn_dsp.back = nullptr;
  if (zn_dsp.primary) os_surface_release(zn_dsp.primary);
  zn_dsp.primary = nullptr;
  os_ddraw_release(zn_dsp.ddraw);
  zn_dsp.ddraw = nullptr;
}

void zn_dsp_shutdown() {
  bool have_modes = zn_dsp.modes && zn_dsp.mode_desktop >= 0 && zn_dsp.mode_desktop < zn_dsp.mode_count;
  ZN_VIDEO_MODE desktop{};
  // Copied now because the values are needed again at the end, after the display's state has been
  // freed.
  if (have_modes) desktop = zn_dsp.modes[zn_dsp.mode_desktop];
  // Must come before the mode restore below, which changes the current mode and the fullscreen
  // flag that are saved here. A mode_set already cleared, as by zn_dsp_ddraw_release, skips the
  // saving.
  if (zn_dsp.mode_set) {
    zn_dsp_config_write();
    if (zn_dsp.window_desc) zn_lang_save(zn_dsp.window_desc->languages);
    if (zn_dsp.screen.pixels) zn_bit_fill(&zn_dsp.screen, nullptr, 0);
    zn_dsp_refresh();
  }
  if (zn_dsp.display_desc) {
    // Only a 2D display that left the desktop mode is switched back here. One large enough side of
    // the desktop is sufficient, so 800 x 400 passes and 320 x 240 does not.
    if (have_modes && zn_dsp.mode_current != zn_dsp.mode_desktop && !zn_dsp.display_desc->use_3d &&
        (desktop.width >= 640 || desktop.height >= 480)) {
      zn_dsp.mode_current = zn_dsp.mode_desktop;
      zn_dsp.fullscreen = 0;
      if (!zn_dsp_video_mode_set()) zn_dsp_message_box("Error restoring video mode!", nullptr, 0);
    }
    if (zn_dsp.display_desc->use_3d) zn_dsp_3d_leave();
  }
  zn_dsp_ddraw_release();
  zn_dsp_state_free();
  OS_DEVMODE dm;
  if (have_modes && os_display_settings_get(0, &dm)) {
    // The structure already holds the present settings; only the four values named in dmFields are
    // replaced with the desktop's.
    dm.dmPelsWidth = desktop.width;
    dm.dmPelsHeight = desktop.height;
    dm.dmBitsPerPel = desktop.depth;
    dm.dmDisplayFrequency = desktop.refresh;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    os_display_settings_change(&dm, CDS_FULLSCREEN);
  }
  zn_mem_free(zn_dsp.modes);
  zn_dsp.modes = nullptr;
  zn_dsp.mode_count = 0;
  zn_dsp.mode_capacity = 0;
}

void zn_dsp_deinit() {
  zn_dsp.started = 0;
  // Has to see mode_set as it was, since that decides whether the settings are saved; the flag is
  // cleared only afterwards.
  zn_dsp_shutdown();
  zn_dsp.mode_set = 0;
  zn_dsp.output_set = 0;
}

int32_t zn_dsp_quit(uint32_t) {
  // Both flags are lowered before the message is posted, so a loop that tests them can stop before
  // WM_CLOSE is handled. The result tells only whether the message was queued.
  zn_dsp.running = 0;
  if (zn_dsp.window_desc && zn_dsp.window_desc->active) *zn_dsp.window_desc->active = 0;
  return os_msg_post(zn_dsp.window, WM_CLOSE, 0, 0) ? 1 : 0;
}

int32_t zn_dsp_surface_restore() {
  int32_t r = os_surface_restore(zn_dsp.primary);
  // Restoring a lost surface brings back its memory but not its contents, so the virtual screen is
  // drawn again. Any result but 0 is a failure and goes to the caller.
  if (r == 0) zn_dsp_refresh();
  return r;
}
