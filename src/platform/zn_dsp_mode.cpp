// Video modes: the list DirectDraw offers, the first mode set at the display start, later switches,
// and the way into and out of 3D mode.
#include "zn_dsp_mode.h"

#include <cstdio>
#include <cstring>

#include "os_ascii.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_menu.h"
#include "os_surface.h"
#include "os_timer.h"
#include "os_window.h"
#include "zn_bit_conv.h"
#include "zn_bit_copy.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_box.h"
#include "zn_dsp_menu.h"
#include "zn_dsp_out.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_input.h"
#include "zn_mem.h"
#include "zn_dsp_splash.h"

namespace {

// Used both to list the modes and to set one, windowed or fullscreen. DirectDraw accepts the
// exclusive and Mode X flags only together with the fullscreen flag. DDSCL_NOWINDOWCHANGES keeps
// DirectDraw off the window, so caption, style and menu bar are changed by the code here.
constexpr uint32_t kCoopFlags =
    DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;

// One card to recognise: name is a piece of text searched for in the renderer string, and the
// three numbers go to the application's copy of the mode.
struct CardRow {
  const char* name;
  uint32_t number, value_1, value_2;
};
// The first row found in the renderer string wins, so special names stand before general ones: a
// string holding both GEFORCE 256 and NVIDIA gets number 33, not 32. Names must be upper case,
// because the string is raised to upper case before the search.
constexpr CardRow kCards[] = {
    {"VOODOO2", 3, 4, 16},    {"VOODOO3", 4, 8, 16},     {"VOODOO4", 5, 16, 16},
    {"VOODOO5", 6, 16, 32},   {"BANSHEE", 1, 8, 16},     {"TNT", 32, 16, 32},
    {"GEFORCE 256", 33, 16, 32}, {"NVIDIA", 32, 16, 32}, {"RAGE 128", 61, 16, 32},
};

// The answer of the last 3D init, kept so that zn_dsp_3d_enter can return it again when 3D mode is
// already on and init is not repeated.
int32_t g_last_3d_init = 0;

// The current mode has the size of that row of the resolution table.
bool preset_is_current(int16_t row) {
  const ZN_DSP_WINDOW_DESC* wd = zn_dsp.window_desc;
  const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
  if (wd == nullptr || wd->resolutions == nullptr || row < 0 || m == nullptr) return false;
  // A row of width 0 ends the table. Walking up from row 0 stops at that end, so with two real
  // rows a request for row 5 returns false at row 2 and reads nothing behind it.
  for (int16_t i = 0; i <= row; i++)
    if (wd->resolutions[i].width == 0) return false;
  return static_cast<int32_t>(m->width) == wd->resolutions[row].width &&
         static_cast<int32_t>(m->height) == wd->resolutions[row].height;
}

// The application's flag is optional. zn_dsp_video_mode_set clears it on entry and sets it only
// near its end, so it stays 0 after a failed set.
void display_ready_set(int value) {
  if (zn_dsp.window_desc != nullptr && zn_dsp.window_desc->display_ready != nullptr)
    *zn_dsp.window_desc->display_ready = value;
}

void caption_remove() {
  if (zn_dsp.window == nullptr) return;
  uint32_t style = static_cast<uint32_t>(os_window_long_get(zn_dsp.window, GWL_STYLE));
  // Only the caption bits go and the rest of the style stays. WS_CAPTION includes the thin border
  // bit, so that border goes as well.
  os_window_long_set(zn_dsp.window, GWL_STYLE, static_cast<int32_t>(style & ~WS_CAPTION));
}

void windowed_style_set() {
  if (zn_dsp.window == nullptr) return;
  // The bar that was put aside for fullscreen returns to the window before the full overlapped
  // style is written.
  if (zn_dsp.menu_kept != nullptr) os_menu_bar_set(zn_dsp.window, zn_dsp.menu_kept);
  os_window_long_set(zn_dsp.window, GWL_STYLE, static_cast<int32_t>(WS_OVERLAPPEDWINDOW));
}

// Keeps where each channel sits in a 16-bit pixel. The masks are cut to 16 bits, so call it for
// 16-bit formats only; both callers do so before they work out key_pixel, and the 16-bit blits
// read the shifts later.
void pixel_format_take(uint32_t red, uint32_t green, uint32_t blue) {
  zn_dsp_mask_decode(static_cast<uint16_t>(red), &zn_dsp.red_shift, &zn_dsp.red_bits);
  zn_dsp_mask_decode(static_cast<uint16_t>(green), &zn_dsp.green_shift, &zn_dsp.green_bits);
  zn_dsp_mask_decode(static_cast<uint16_t>(blue), &zn_dsp.blue_shift, &zn_dsp.blue_bits);
}

// Always returns 0, so that the init can leave with one statement. The DirectDraw object is
// released and its pointer cleared before the error is reported, which also ends its exclusive
// hold on the screen.
int32_t ddraw_fail(const char* text) {
  if (zn_dsp.ddraw != nullptr) {
    os_ddraw_release(zn_dsp.ddraw);
    zn_dsp.ddraw = nullptr;
  }
  zn_dsp_fatal_error(text);
  return 0;
}

// The DirectDraw objects of the 2D path; any failure leaves the mode unset.
int32_t surfaces_make(const ZN_VIDEO_MODE& mode) {
  // Every set starts from nothing, otherwise the create calls below would overwrite pointers to
  // live objects. On a failure further down the objects made so far stay in zn_dsp, and
  // zn_dsp_video_mode_set releases them.
  zn_dsp_ddraw_release();
  if (os_ddraw_create(&zn_dsp.ddraw) != DD_OK) return 0;
  if (os_ddraw_coop_set(zn_dsp.ddraw, zn_dsp.window, kCoopFlags) != DD_OK) return 0;
  // The extra flag picks the standard VGA form of a mode, which DirectDraw would otherwise take
  // for the Mode X one of the same size and depth.
  if (os_ddraw_mode_set(zn_dsp.ddraw, mode.width, mode.height, mode.depth, mode.refresh,
                        (mode.flags & ZN_VIDEO_MODE_STANDARD_VGA) ? DDSDM_STANDARDVGAMODE : 0) != DD_OK)
    return 0;
  OS_DDSURFACEDESC desc{};
  desc.dwSize = sizeof(desc);
  // Fullscreen uses one flip chain: the primary is created together with one back buffer, which is
  // then fetched from it rather than created by itself.
  if (zn_dsp.fullscreen) {
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    if (os_surface_create(zn_dsp.ddraw, &desc, &zn_dsp.primary) != DD_OK) return 0;
    if (os_surface_attached_get(zn_dsp.primary, DDSCAPS_BACKBUFFER, &zn_dsp.back) != DD_OK) return 0;
    // Mode X swaps the two buffers. The other fullscreen modes copy just the picture rectangle
    // from the back buffer to the primary.
    zn_dsp.present = (mode.flags & ZN_VIDEO_MODE_X) ? zn_dsp_present_flip : zn_dsp_present_full;
  } else {
    if (zn_dsp_splash.shown) zn_dsp_splash_paint(zn_dsp_splash.window);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (os_surface_create(zn_dsp.ddraw, &desc, &zn_dsp.primary) != DD_OK) return 0;
    // The clipper ties blits onto the primary to the visible part of the window, so that windows
    // lying over it are not painted on.
    if (os_surface_clipper_create(0, &zn_dsp.clipper) != DD_OK) return 0;
    if (os_surface_clipper_window_set(zn_dsp.clipper, 0, zn_dsp.window) != DD_OK ||
        os_surface_clipper_set(zn_dsp.primary, zn_dsp.clipper) != DD_OK) {
      os_surface_clipper_release(zn_dsp.clipper);
      zn_dsp.clipper = nullptr;
      return 0;
    }
    // The primary holds the clipper now.
    os_surface_clipper_release(zn_dsp.clipper);
    // Our own reference is given back above, so the pointer is cleared to keep it from being
    // released a second time.
    zn_dsp.clipper = nullptr;
    // Starts again from an empty description so that nothing of the primary's carries over. The
    // windowed back buffer is a plain system memory surface with the size of the mode, not of the
    // window, so resizing the window needs no new surface.
    desc = OS_DDSURFACEDESC{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = mode.width;
    desc.dwHeight = mode.height;
    if (os_surface_create(zn_dsp.ddraw, &desc, &zn_dsp.back) != DD_OK) return 0;
    zn_dsp_client_rect_read();
    OS_DDSURFACEDESC back{};
    os_surface_desc_get(zn_dsp.back, &back);
    zn_dsp.rect_back = {0, 0, static_cast<int32_t>(back.dwWidth), static_cast<int32_t>(back.dwHeight)};
    zn_dsp.present = zn_dsp_present_window;
  }
  // The format comes from the surface itself, not from the mode's depth, because two 16-bit
  // surfaces can place their channels differently, with five or six bits of green.
  OS_DDSURFACEDESC back{};
  if (os_surface_desc_get(zn_dsp.back, &back) != DD_OK) return 0;
  const OS_DDPIXELFORMAT& pf = back.ddpfPixelFormat;
  if (pf.dwRGBBitCount == 16) {
    pixel_format_take(pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
    // The key colour, full red and blue without green, is worked out again here for the surface in
    // use, as the list may have left it in the layout of another mode.
    if (zn_dsp.virtual_depth == 16) zn_dsp.key_pixel = zn_bit_rgb_to_16(255, 0, 255);
  }
  // No routine for this pair of depths means 0, and the whole mode set fails. A 16-bit virtual
  // screen on an 8-bit surface is such a pair.
  return zn_dsp_output_routines_choose(zn_dsp.virtual_depth, static_cast<int32_t>(pf.dwRGBBitCount));
}

}  // namespace

// Called by DirectDraw once per mode; adds one entry to the list in zn_dsp. Cancelling ends the
// listing, but the modes already stored stay usable.
int zn_dsp_mode_enum_callback(const OS_DDSURFACEDESC* desc, void*) {
  if (desc == nullptr) return DDENUMRET_CANCEL;
  if (zn_dsp.mode_count >= zn_dsp.mode_capacity || zn_dsp.modes == nullptr) {
    int32_t grown = zn_dsp.mode_capacity + 100;
    if (grown > 32767) grown = 32767;  // the count is an i16
    // At the limit of 32767 the grown size equals the old one, so list stays null and the same
    // message is shown as when memory runs out. The result goes to its own pointer, since a failed
    // realloc leaves the old list valid.
    auto* list = grown > zn_dsp.mode_capacity
                     ? static_cast<ZN_VIDEO_MODE*>(zn_mem_realloc(zn_dsp.modes, sizeof(ZN_VIDEO_MODE) * static_cast<size_t>(grown)))
                     : nullptr;
    if (list == nullptr) {
      zn_dsp_message_box("Can't allocate memory for list of video modes", nullptr, 0);
      return DDENUMRET_CANCEL;
    }
    // Clears only the new tail; the entries in front of it are already filled.
    std::memset(list + zn_dsp.mode_capacity, 0, sizeof(ZN_VIDEO_MODE) * static_cast<size_t>(grown - zn_dsp.mode_capacity));
    zn_dsp.modes = list;
    zn_dsp.mode_capacity = grown;
  }
  ZN_VIDEO_MODE& m = zn_dsp.modes[zn_dsp.mode_count];
  m = ZN_VIDEO_MODE{};
  m.width = desc->dwWidth;
  m.height = desc->dwHeight;
  m.depth = static_cast<uint16_t>(desc->ddpfPixelFormat.dwRGBBitCount & 0xFFFF);
  m.refresh = desc->dwRefreshRate;
  if (desc->ddsCaps.dwCaps & DDSCAPS_STANDARDVGAMODE)
    m.flags = ZN_VIDEO_MODE_STANDARD_VGA;
  else if (desc->ddsCaps.dwCaps & DDSCAPS_MODEX)
    m.flags = ZN_VIDEO_MODE_X;
  // Plain 16-bit modes show the card's channel layout before any surface exists. With several such
  // modes the last one listed decides, until surfaces_make reads the real back buffer.
  if (m.depth == 16 && m.flags == 0) {
    pixel_format_take(desc->ddpfPixelFormat.dwRBitMask, desc->ddpfPixelFormat.dwGBitMask,
                      desc->ddpfPixelFormat.dwBBitMask);
    zn_dsp.key_pixel = zn_bit_rgb_to_16(255, 0, 255);
  }
  zn_dsp.mode_count++;
  return DDENUMRET_OK;
}

// Lists the modes through a short-lived DirectDraw object and picks the desktop, current, windowed
// and fullscreen modes from them. Must run before zn_dsp_start, which needs a current mode;
// surfaces_make later creates an object of its own.
int32_t zn_dsp_ddraw_init() {
  zn_dsp.mode_set = 0;
  zn_dsp.output_set = 0;
  display_ready_set(0);
  if (os_ddraw_create(&zn_dsp.ddraw) != DD_OK) return ddraw_fail("DirectDraw Init FAILED 01");
  if (os_ddraw_coop_set(zn_dsp.ddraw, zn_dsp.window, kCoopFlags) != DD_OK) return ddraw_fail("DirectDraw Init FAILED 03");
  OS_DDCAPS caps{};
  caps.dwSize = sizeof(caps);
  if (os_ddraw_caps_get(zn_dsp.ddraw, &caps) != DD_OK) return ddraw_fail("DirectDraw Init FAILED 03A");
  // Without the refresh rate flag DirectDraw reports each size once with rate 0, and the
  // comparisons with the desktop's rate below would not match.
  uint32_t ddedm = DDEDM_REFRESHRATES;
  if (caps.ddsCaps.dwCaps & DDSCAPS_STANDARDVGAMODE) ddedm |= DDEDM_STANDARDVGAMODES;
  if (os_ddraw_modes_enum(zn_dsp.ddraw, ddedm, zn_dsp_mode_enum_callback, nullptr) != DD_OK)
    return ddraw_fail("DirectDraw Init FAILED 03B");
  OS_DDSURFACEDESC desktop{};
  desktop.dwSize = sizeof(desktop);
  if (os_ddraw_mode_get(zn_dsp.ddraw, &desktop) != DD_OK) return ddraw_fail("DirectDraw Init FAILED 03C");
  const uint32_t depth = desktop.ddpfPixelFormat.dwRGBBitCount & 0xFFFF;
  // Looks for the configured size and depth at the desktop's refresh rate and stops at the first
  // match. A mode_current that is already 0 or more is kept.
  for (int16_t i = 0; i < zn_dsp.mode_count && zn_dsp.mode_current < 0; i++) {
    const ZN_VIDEO_MODE& m = zn_dsp.modes[i];
    if (static_cast<int32_t>(m.width) == zn_dsp.config_width && static_cast<int32_t>(m.height) == zn_dsp.config_height &&
        static_cast<int32_t>(m.depth) == zn_dsp.config_depth &&
        m.refresh == desktop.dwRefreshRate)
      zn_dsp.mode_current = i;
  }
  // Runs through the whole list, so the last match becomes the desktop mode, while the first one
  // becomes current if the configuration matched nothing. With matches at 4 and 9 the desktop mode
  // is 9 and the current one 4.
  for (int16_t i = 0; i < zn_dsp.mode_count; i++) {
    const ZN_VIDEO_MODE& m = zn_dsp.modes[i];
    if (m.width == desktop.dwWidth && m.height == desktop.dwHeight && m.depth == depth &&
        m.refresh == desktop.dwRefreshRate) {
      zn_dsp.mode_desktop = i;
      if (zn_dsp.mode_current < 0) zn_dsp.mode_current = i;
    }
  }
  // A window starts from the desktop's mode and fullscreen from the chosen one; later switches
  // update the two separately.
  zn_dsp.mode_windowed = zn_dsp.mode_desktop;
  zn_dsp.mode_fullscreen = zn_dsp.mode_current;
  os_ddraw_release(zn_dsp.ddraw);
  zn_dsp.ddraw = nullptr;
  if (zn_dsp.mode_current < 0 || zn_dsp.mode_desktop < 0) {
    zn_dsp_message_box(
        "We could not determine the graphic mode. You probably tried to run this programm from a fullscreen DOS "
        "shell. Now that we are back into windows mode we are going to check the video modes one last time. If "
        "you get this message again then there is something we cannot figure out on your system and this "
        "program will quit.You should try to run it again by double clicking on its icon...",
        nullptr, 0);
    return 0;
  }
  return 1;
}

ZN_VIDEO_MODE* zn_dsp_mode_at(int32_t index) {
  return zn_dsp.modes != nullptr && index >= 0 && index < zn_dsp.mode_count ? &zn_dsp.modes[index] : nullptr;
}

ZN_VIDEO_MODE* zn_dsp_mode_current_get() { return zn_dsp_mode_at(zn_dsp.mode_current); }

uint16_t zn_dsp_mode_depth_64k(bool in_3d) { return static_cast<uint16_t>(in_3d ? 16 : zn_dsp.virtual_depth); }

uint16_t zn_dsp_mode_search_depth() {
  if (zn_dsp.mode_3d || zn_dsp.colors_64k) return zn_dsp_mode_depth_64k(zn_dsp.mode_3d != 0);
  const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
  return m != nullptr ? m->depth : static_cast<uint16_t>(zn_dsp.virtual_depth);
}

// Returns the first entry of that size and depth whatever its refresh rate, or -1. Standard VGA
// entries are passed over, Mode X entries are not.
int32_t zn_dsp_mode_find(uint32_t width, uint32_t height, uint16_t depth) {
  for (int16_t i = 0; i < zn_dsp.mode_count; i++) {
    const ZN_VIDEO_MODE& m = zn_dsp.modes[i];
    if (m.width == width && m.height == height && static_cast<int16_t>(m.depth) == static_cast<int16_t>(depth) &&
        !(m.flags & ZN_VIDEO_MODE_STANDARD_VGA))
      return i;
  }
  return -1;
}

// Fixes the virtual depth first, then sets the mode, then loads the menu. Each step relies on the
// one before: the mode set picks its blit routines by the virtual depth. The result is that of the
// mode set, though input and menu are set up even when it failed.
int32_t zn_dsp_start(ZN_DSP_DISPLAY_DESC* desc) {
  zn_dsp.display_desc = desc;
  zn_dsp.started = 1;
  if (desc == nullptr) return 0;
  ZN_BIT_COPY_FUNC copy = nullptr, transp = nullptr;
  switch (desc->virtual_depth) {
    case 8: copy = zn_bit_copy_soft_8; transp = zn_bit_copy_transp_soft_8; break;
    case 16: copy = zn_bit_copy_soft_16; transp = zn_bit_copy_transp_soft_16; break;
    case 24: copy = zn_bit_copy_soft_24; transp = zn_bit_copy_transp_soft_24; break;
    case 32: copy = zn_bit_copy_soft_32; transp = zn_bit_copy_transp_soft_32; break;
    default: break;
  }
  // Any other depth leaves the earlier depth and copy routines in force.
  if (copy != nullptr) {
    zn_dsp.virtual_depth = static_cast<int32_t>(desc->virtual_depth);
    zn_dsp.virtual_bytes = zn_dsp.virtual_depth / 8;
    zn_dsp.copy_soft = copy;
    zn_dsp.copy_transp_soft = transp;
    // A screen bitmap made earlier is converted to the new depth, because the blit routines take
    // their source pixel size from the virtual depth and not from the bitmap.
    if (zn_dsp.screen.pixels != nullptr && zn_dsp.screen.bpp != zn_dsp.virtual_depth)
      zn_bit_convert(&zn_dsp.screen, static_cast<uint32_t>(zn_dsp.virtual_depth));
  }
  if (desc->mode_out != nullptr) *desc->mode_out = ZN_VIDEO_MODE{};
  if (desc->screen_out != nullptr) *desc->screen_out = ZN_BITMAP{};
  // A mode shallower than the virtual screen is exchanged for one of the same size at the virtual
  // depth, if the list has it. With a 16-bit screen, 640x480x8 becomes 640x480x16; without a match
  // the mode stays as it is.
  if (const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get(); m != nullptr && static_cast<int16_t>(m->depth) < zn_dsp.virtual_depth) {
    int32_t same = zn_dsp_mode_find(m->width, m->height, static_cast<uint16_t>(zn_dsp.virtual_depth));
    if (same >= 0) zn_dsp.mode_current = static_cast<int16_t>(same);
  }
  int32_t result = zn_dsp_video_mode_set();
  zn_input_enable(1);
  zn_dsp_menu_load(zn_dsp.window_desc);
  if (result && zn_dsp.fullscreen && !zn_dsp.mode_3d) {
    // Warm-up presents, bounded in time.
    const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
    // A copy of the record only: the pixels are shared, and the shorter height set below does not
    // touch the real screen.
    ZN_BITMAP copy_record = zn_dsp.screen;
    int rounds = 1100;
    if (m != nullptr && m->width > 320) {
      int32_t b = m->depth / 8 > 0 ? m->depth / 8 : 1;
      rounds = 220;
      // Keeps the work small on larger modes: 640x480 at 16 bits gives b = 2 and 320 * 240 / 640 =
      // 120 rows. At 32 bits b is 4 and 30 rows are left.
      if (copy_record.width > 0)
        copy_record.height = static_cast<int16_t>((copy_record.width / b) * (copy_record.height / b) / copy_record.width);
    }
    uint32_t start = os_tick_count();
    // The unsigned difference stays right when the tick counter wraps round to 0.
    for (int i = 0; i < rounds && os_tick_count() - start < 5000; i++) {
      zn_dsp_present_if_fullscreen(0);
      for (int k = 0; k < 3; k++) zn_dsp_bitmap_put(&copy_record, 0);
      zn_dsp_present_if_fullscreen(0);
    }
  }
  if (zn_dsp.fullscreen) {
    zn_dsp.mode_fullscreen = zn_dsp.mode_current;
    caption_remove();
    zn_dsp_menu_bar_hide();
  } else {
    zn_dsp.mode_windowed = zn_dsp.mode_current;
  }
  zn_dsp_menu_mode_check(zn_dsp.mode_current);
  return result;
}

// Sets whatever mode_current names, so callers choose the mode first. The flags are cleared on
// entry, and mode_set returns to 1 only after the refresh: zn_dsp_virtual_buffer_resize, called
// below, then does not refresh a display that is half set up.
int32_t zn_dsp_video_mode_set() {
  zn_dsp.mode_set = 0;
  zn_dsp.output_set = 0;
  display_ready_set(0);
  ZN_VIDEO_MODE* mode = zn_dsp_mode_current_get();
  if (mode == nullptr) return 0;
  if (zn_dsp_3d_asked()) {
    if (!zn_dsp_3d.video_mode_set(mode, zn_dsp.fullscreen)) return 0;
    zn_dsp_output_routines_choose(0, 0);
    zn_dsp.present = zn_dsp_present_3d;
  } else {
    if (!surfaces_make(*mode)) {
      zn_dsp_ddraw_release();  // nothing half made stays behind
      return 0;
    }
  }
  // The 3D path's routines are the no-ops: chosen all the same, so the display follows its window.
  zn_dsp.output_set = 1;
  // Must be known before the menu update, since the depth searched for a new size depends on it.
  // With a 16-bit virtual screen a 16-bit mode gives 1 and a 32-bit mode 0.
  zn_dsp.colors_64k = static_cast<int16_t>(mode->depth) == zn_dsp_mode_depth_64k(zn_dsp_3d_asked());
  ZN_DSP_WINDOW_DESC* wd = zn_dsp.window_desc;
  // The client as it is now, in either mode: the menu bar arrived after the window was made.
  zn_dsp_client_rect_read();
  // A minimised window has an empty client area; the size the window was described with, or else
  // the screen's, stands in for it.
  if (zn_dsp.rect_client.right <= zn_dsp.rect_client.left || zn_dsp.rect_client.bottom <= zn_dsp.rect_client.top)
    zn_dsp.rect_client = {0, 0, wd ? wd->width : zn_dsp.screen.width, wd ? wd->height : zn_dsp.screen.height};
  zn_dsp_window_fit(zn_dsp.rect_window.left, zn_dsp.rect_window.top, zn_dsp.rect_client.right - zn_dsp.rect_client.left,
                    zn_dsp.rect_client.bottom - zn_dsp.rect_client.top, nullptr);
  zn_dsp_menu_display_update();
  if (zn_dsp.fullscreen) {
    int32_t mx = wd ? wd->margin_x : 0, my = wd ? wd->margin_y : 0;
    OS_RECT& r = zn_dsp.rect_full;
    // Width and height are limited separately. With a mode 640 wide, a margin of 20 and a
    // rectangle from 0 to 800, the 800 exceeds 620, so the rectangle becomes 10 to 630.
    if (r.right - r.left > static_cast<int32_t>(mode->width) - mx) {
      r.left = mx / 2;
      r.right = static_cast<int32_t>(mode->width) - mx / 2;
    }
    if (r.bottom - r.top > static_cast<int32_t>(mode->height) - my) {
      r.top = my / 2;
      r.bottom = static_cast<int32_t>(mode->height) - my / 2;
    }
    // Passes the differences that bring the screen to the rectangle's size. When both are 0 the
    // call still centres the picture and updates rect_full.
    if (r.right > r.left && r.bottom > r.top && !zn_dsp_3d_asked())
      zn_dsp_virtual_buffer_resize(&zn_dsp.screen, static_cast<int16_t>(r.right - r.left - zn_dsp.screen.width),
                                   static_cast<int16_t>(r.bottom - r.top - zn_dsp.screen.height), &zn_dsp.rect_full);
    zn_dsp_present_if_fullscreen(0);
  }
  if (!zn_dsp.minimised && !zn_dsp_refresh()) return 0;
  ZN_DSP_DISPLAY_DESC* dd = zn_dsp.display_desc;
  if (dd != nullptr && dd->mode_out != nullptr) {
    *dd->mode_out = *mode;
    // The list's entry knows nothing of the card: every later set publishes it again.
    if (zn_dsp.hardware_3d) {
      dd->mode_out->flags |= ZN_VIDEO_MODE_3D;
      zn_dsp_3d_card_identify();
    }
  }
  // Published after the resize above, which may have moved the pixels to a new address.
  if (dd != nullptr && dd->screen_out != nullptr) *dd->screen_out = zn_dsp.screen;
  zn_dsp.mode_set = 1;
  if (wd != nullptr) {
    if (wd->fullscreen) *wd->fullscreen = static_cast<int>(zn_dsp.fullscreen);
    // At most one of the two flags is set: when both presets name the current size, the low one
    // wins.
    int low = preset_is_current(zn_dsp.preset_low);
    int high = !low && preset_is_current(zn_dsp.preset_high);
    if (wd->preset_low) *wd->preset_low = low;
    if (wd->preset_high) *wd->preset_high = high;
  }
  display_ready_set(1);
  if (zn_dsp.mode_3d) {
    zn_dsp.copy = zn_bit_copy_3d;
    zn_dsp.copy_transp = zn_bit_copy_transp_3d;
  } else {
    zn_dsp.copy = zn_dsp.copy_soft;
    zn_dsp.copy_transp = zn_dsp.copy_transp_soft;
  }
  // Comes after mode_out is filled, because entering 3D adds its flag there. On the first entry
  // mode_3d was still 0 above, so this call also replaces the software copy routines just chosen.
  if (zn_dsp_3d_asked()) zn_dsp_3d_enter();
  zn_dsp_picture_place();
  return 1;
}

// Returns 0 only when the index is outside the list or the mode is smaller than the allowed
// minimum, and then nothing has changed. After that it returns 1, even when it had to fall back to
// the desktop mode.
int32_t zn_dsp_video_mode_switch(int16_t index) {
  if (zn_dsp.modes == nullptr || index < 0 || index >= zn_dsp.mode_count) return 0;
  ZN_DSP_WINDOW_DESC* wd = zn_dsp.window_desc;
  const ZN_VIDEO_MODE& m = zn_dsp.modes[index];
  int32_t min_w = wd ? wd->min_width : 0, min_h = wd ? wd->min_height : 0;
  if (static_cast<int32_t>(m.width) < min_w || static_cast<int32_t>(m.height) < min_h) {
    char text[128];
    std::snprintf(text, sizeof(text), "New video mode resolution must be at least equal to %dx%d.", min_w, min_h);
    zn_dsp_message_box(text, nullptr, 0);
    return 0;
  }
  zn_dsp_menu_mode_check(index);
  if (zn_dsp.mode_3d) zn_dsp_3d.flush();
  // Menu bar and style change before the mode is set, because zn_dsp_video_mode_set reads the
  // client area that they leave.
  if (zn_dsp.fullscreen) {
    zn_dsp_menu_bar_hide();
    caption_remove();
    zn_dsp.mode_fullscreen = index;
  } else {
    windowed_style_set();
    zn_dsp.mode_windowed = index;
  }
  zn_dsp.mode_current = index;
  if (zn_dsp_video_mode_set()) return 1;
  // Back to the desktop mode, in a window with its menu bar.
  zn_dsp.fullscreen = 0;
  windowed_style_set();
  zn_dsp.mode_windowed = zn_dsp.mode_desktop;
  zn_dsp.mode_current = zn_dsp.mode_desktop;
  if (zn_dsp_video_mode_set()) {
    zn_dsp_message_box("An error occured while switching video mode. Using default video mode.", nullptr, 0);
  } else {
    zn_dsp_message_box("Error switching mode, Quitting!", "Fatal Error", 0);
    // Posted rather than sent, so the window closes from the message loop after this call has
    // returned.
    if (zn_dsp.window != nullptr) os_msg_post(zn_dsp.window, WM_CLOSE, 0, 0);
  }
  return 1;
}

// Starts the 3D layer only when mode_3d is 0, so repeated calls are harmless and return the first
// answer again. The init also fills in the renderer and vendor strings, which the card
// identification needs.
int32_t zn_dsp_3d_enter() {
  if (!zn_dsp.mode_3d) {
    // The picture's place on the window: centred in fullscreen, under the menu strip in a window.
    ZN_RECT viewport = zn_dsp_picture_viewport();
    g_last_3d_init = zn_dsp_3d.init(zn_dsp.window, viewport, &zn_dsp.renderer, &zn_dsp.vendor);
    zn_dsp.mode_3d = 1;
    if (g_last_3d_init & ZN_DSP_3D_HARDWARE) {
      zn_dsp.hardware_3d = 1;
      if (zn_dsp.display_desc != nullptr && zn_dsp.display_desc->mode_out != nullptr)
        zn_dsp.display_desc->mode_out->flags |= ZN_VIDEO_MODE_3D;
      zn_dsp_3d_card_identify();
    } else {
      zn_dsp.hardware_3d = 0;
      zn_dsp_message_box(
          "You are running in 3D software mode. This program will run extremely slow and jerky in software mode.  "
          "Please consult your video card\xE2\x80\x99s documentation for information on how to run in 3D "
          "accelerated mode using OpenGL drivers.\n\nPlease run the \"Display Setup\" program in this "
          "game\xE2\x80\x99s directory first.  If this does not help you enter 3D hardware mode, consult your "
          "video card\xE2\x80\x99s manual.\n\nThe publisher of this game can not help you setup your video card.  "
          "You should consult your video card manual or contact the video card web site or manufacturer.\n\n"
          "Most modern video cards allow you to run in 3D hardware accelerated mode.  Most modern 3D games are "
          "designed to run in 3D hardware mode.  Even a very slow computer running at 500 MHz or less will be "
          "able to adequately handle a 3D game, as long as you have a good 3D video card.",
          "Warning!", MB_ICONHAND);
    }
  }
  // Done on repeated calls too, so that the 3D copy routines are in place whichever way this was
  // reached.
  zn_dsp.copy = zn_bit_copy_3d;
  zn_dsp.copy_transp = zn_bit_copy_transp_3d;
  return g_last_3d_init;
}

// Does nothing outside 3D mode. The copy routines are not changed back here; the next
// zn_dsp_video_mode_set does that once it finds mode_3d at 0.
void zn_dsp_3d_leave() {
  if (!zn_dsp.mode_3d) return;
  zn_dsp_3d.deinit();
  zn_dsp.mode_3d = 0;
}

void zn_dsp_3d_card_identify() {
  ZN_VIDEO_MODE* out = zn_dsp.display_desc != nullptr ? zn_dsp.display_desc->mode_out : nullptr;
  if (out != nullptr) {
    // Cleared first, so a missing renderer string or an unknown card leaves the number 0.
    out->card_number = 0;
    out->card_value_1 = 0;
  }
  if (zn_dsp.renderer == nullptr) return;
  size_t n = std::strlen(zn_dsp.renderer);
  auto* upper = static_cast<char*>(zn_mem_malloc(n + 1));
  if (upper == nullptr) return;
  if (zn_dsp.window_desc != nullptr && zn_dsp.window_desc->debug) zn_mem_name(upper, "ZN_DSP 3D card identification");
  // Runs up to and including n, so the closing zero is copied along. The search works on this copy
  // and the layer's own string stays as it is.
  for (size_t i = 0; i <= n; i++) upper[i] = os_ascii_upper(zn_dsp.renderer[i]);
  for (const CardRow& row : kCards) {
    if (std::strstr(upper, row.name) == nullptr) continue;
    if (out != nullptr) {
      out->card_number = row.number;
      out->card_value_1 = row.value_1;
      out->card_value_2 = row.value_2;
    }
    break;
  }
  zn_mem_free(upper);
}
