// Display modes: SDL's sizes offered as DirectDraw modes at 32 and 16 bits, the one wanted mode that
// DirectDraw and the display settings set, and the fake that tests put in front of both.
#include "os_display.h"

#include <SDL.h>

#include <new>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_display_settings.h"
#include "os_window.h"

struct OS_DDRAW {
  uint32_t refs;
  OS_HWND window;
  uint32_t coop;
};

namespace {

// Owns a copy of the sizes, because the caller's array need not outlive os_display_fake_set.
struct Fake {
  bool on = false;
  OS_DISPLAY_FAKE f{};
  std::vector<OS_DISPLAY_SIZE> sizes;
};
Fake g_fake;

// False means g_wanted is stale and wanted_init must fill it from the desktop before it is read.
bool g_wanted_set = false;
OS_DISPLAY_MODE g_wanted{};

constexpr uint32_t kMasks32[3] = {0xFF0000, 0xFF00, 0xFF};
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};

// Takes the fake first, then SDL's display 0, then the screen metrics when video is not
// initialized or the query fails. The metrics know no refresh rate, so it is 0 there.
OS_DISPLAY_SIZE desktop_size() {
  if (g_fake.on) return g_fake.f.desktop;
  SDL_DisplayMode m;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0)
    return {static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate)};
  return {static_cast<uint32_t>(os_display_metric_get(SM_CXSCREEN)),
          static_cast<uint32_t>(os_display_metric_get(SM_CYSCREEN)), 0};
}

const uint32_t* masks16() {
  if (g_fake.on && g_fake.f.masks16[0] != 0) return g_fake.f.masks16;
  return kMasks565;
}

// Only 16 bits has masks of its own; 24 and 32 bits share the 8-8-8 masks. The masks are copied,
// so a mode keeps them when the fake changes later.
OS_DISPLAY_MODE make_mode(const OS_DISPLAY_SIZE& s, uint32_t bpp) {
  const uint32_t* m = bpp == 16 ? masks16() : kMasks32;
  return {s.width, s.height, bpp, s.refresh, {m[0], m[1], m[2]}};
}

// Every distinct size in the source's order, each at 32 bits, then 16 (and 24 when asked).
std::vector<OS_DISPLAY_MODE> mode_list() {
  std::vector<OS_DISPLAY_SIZE> sizes;
  if (g_fake.on) {
    sizes = g_fake.sizes;
  } else if (SDL_WasInit(SDL_INIT_VIDEO)) {
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      OS_DISPLAY_SIZE s{static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate)};
      bool seen = false;
      // The refresh rate is part of the comparison: the same size at 60 and 75 Hz stays as two
      // entries, while repeats that differ only in pixel format collapse into one.
      for (const auto& t : sizes) seen = seen || (t.width == s.width && t.height == s.height && t.refresh == s.refresh);
      if (!seen) sizes.push_back(s);
    }
  }
  OS_DISPLAY_SIZE d = desktop_size();
  bool has_desktop = false;
  for (const auto& t : sizes) has_desktop = has_desktop || (t.width == d.width && t.height == d.height && t.refresh == d.refresh);
  // Added in front only when missing, so the list is never empty, even without SDL video. A
  // desktop that is already listed keeps its place.
  if (!has_desktop) sizes.insert(sizes.begin(), d);
  std::vector<OS_DISPLAY_MODE> out;
  for (const auto& s : sizes) {
    out.push_back(make_mode(s, 32));
    out.push_back(make_mode(s, 16));
    if (g_fake.on && g_fake.f.with_24) out.push_back(make_mode(s, 24));
  }
  return out;
}

void wanted_init() {
  if (!g_wanted_set) {
    g_wanted = make_mode(desktop_size(), 32);
    g_wanted_set = true;
  }
}

// Refresh and depth are left out: a wanted mode of the desktop's size counts as the desktop even
// at another rate.
bool is_desktop(const OS_DISPLAY_MODE& m) {
  OS_DISPLAY_SIZE d = desktop_size();
  return m.width == d.width && m.height == d.height;
}

// A listed mode of that size (depth and refresh when given); false when none.
bool find_listed(uint32_t w, uint32_t h, uint32_t bpp, uint32_t refresh, OS_DISPLAY_MODE* out) {
  // Zero for depth or refresh matches anything, and the first match wins. As each size is listed
  // at 32 bits first, a request without a depth gets the 32-bit entry with its masks.
  for (const auto& m : mode_list()) {
    if (m.width != w || m.height != h) continue;
    if (bpp != 0 && m.bpp != bpp) continue;
    if (refresh != 0 && m.refresh != refresh) continue;
    *out = m;
    if (bpp == 0) out->bpp = 32;
    return true;
  }
  return false;
}

// Only a fullscreen window shows the wanted mode; a windowed change must leave the desktop alone.
// DirectDraw names its window; the display settings apply to the one with the focus.
void apply_if_fullscreen(OS_HWND window) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  auto* w = static_cast<SDL_Window*>(window != nullptr ? os_window_sdl(window) : SDL_GetKeyboardFocus());
  if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) os_display_mode_apply(w);
}

}  // namespace

void os_display_fake_set(const OS_DISPLAY_FAKE* fake) {
  try {
    g_fake.on = fake != nullptr;
    g_fake.sizes.clear();
    if (fake) {
      g_fake.f = *fake;
      if (fake->sizes) g_fake.sizes.assign(fake->sizes, fake->sizes + fake->count);
      // The sizes now live in g_fake.sizes; clearing the pointer keeps anyone from following the
      // caller's array later.
      g_fake.f.sizes = nullptr;
    }
  } catch (const std::bad_alloc&) {
    g_fake.on = false;
  }
  // Forgets the wanted mode in both directions, so one set under a fake does not carry over to the
  // real display, nor the reverse.
  g_wanted_set = false;
}

OS_DISPLAY_MODE os_display_mode_wanted() {
  wanted_init();
  return g_wanted;
}

void os_display_mode_apply(void* sdl_window) {
  auto* w = static_cast<SDL_Window*>(sdl_window);
  if (!w) return;
  wanted_init();
  // A faked mode is not one the screen knows: the window covers the desktop instead.
  if (g_fake.on || is_desktop(g_wanted)) {
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // The screen is asked for 32-bit colour whatever depth is wanted; a 16-bit mode affects only the
  // depth and masks reported to callers.
  SDL_DisplayMode m{SDL_PIXELFORMAT_RGB888, static_cast<int>(g_wanted.width), static_cast<int>(g_wanted.height),
                    static_cast<int>(g_wanted.refresh), nullptr};
  // The mode has to be set before going fullscreen, which uses it. If either step fails, the
  // window covers the desktop instead, and the wanted mode stays as recorded.
  if (SDL_SetWindowDisplayMode(w, &m) != 0 || SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0)
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

int32_t os_ddraw_create(OS_DDRAW** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Checked after the output is cleared, so a forced failure also leaves the caller with null.
  if (g_fake.on && g_fake.f.create != 0) return g_fake.f.create;
  auto* dd = new (std::nothrow) OS_DDRAW{1, nullptr, 0};
  if (!dd) return DDERR_OUTOFMEMORY;
  *out = dd;
  return DD_OK;
}

int32_t os_ddraw_coop_set(OS_DDRAW* dd, OS_HWND window, uint32_t ddscl) {
  if (!dd) return DDERR_INVALIDPARAMS;
  if (g_fake.on && g_fake.f.coop != 0) return g_fake.f.coop;
  dd->window = window;
  dd->coop = ddscl;
  return DD_OK;
}

int32_t os_ddraw_caps_get(OS_DDRAW* dd, OS_DDCAPS* caps) {
  if (!dd || !caps) return DDERR_INVALIDPARAMS;
  if (g_fake.on && g_fake.f.caps != 0) return g_fake.f.caps;
  *caps = OS_DDCAPS{sizeof(OS_DDCAPS), 0, {0}};
  return DD_OK;
}

static void fill_desc(const OS_DISPLAY_MODE& m, OS_DDSURFACEDESC* d) {
  *d = OS_DDSURFACEDESC{};
  d->dwSize = sizeof(OS_DDSURFACEDESC);
  d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_REFRESHRATE | DDSD_PITCH;
  d->dwWidth = m.width;
  d->dwHeight = m.height;
  d->dwRefreshRate = m.refresh;
  // Bytes per row without padding: 640 pixels at 16 bits give 640 * 2 = 1280.
  d->lPitch = static_cast<int32_t>(m.width * (m.bpp / 8));
  d->ddpfPixelFormat.dwSize = sizeof(OS_DDPIXELFORMAT);
  d->ddpfPixelFormat.dwFlags = DDPF_RGB;
  d->ddpfPixelFormat.dwRGBBitCount = m.bpp;
  d->ddpfPixelFormat.dwRBitMask = m.masks[0];
  d->ddpfPixelFormat.dwGBitMask = m.masks[1];
  d->ddpfPixelFormat.dwBBitMask = m.masks[2];
}

int32_t os_ddraw_modes_enum(OS_DDRAW* dd, uint32_t, int (*callback)(const OS_DDSURFACEDESC*, void*), void* context) {
  if (!dd || !callback) return DDERR_INVALIDPARAMS;
  if (g_fake.on && g_fake.f.enumerate != 0) return g_fake.f.enumerate;
  try {
    // The list is built once before the first callback, so a callback that sets a mode does not
    // disturb the walk. Cancelling ends it early but still returns DD_OK.
    for (const auto& m : mode_list()) {
      OS_DDSURFACEDESC d;
      fill_desc(m, &d);
      if (callback(&d, context) == DDENUMRET_CANCEL) break;
    }
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

int32_t os_ddraw_mode_get(OS_DDRAW* dd, OS_DDSURFACEDESC* out) {
  if (!dd || !out) return DDERR_INVALIDPARAMS;
  if (g_fake.on && g_fake.f.mode_get != 0) return g_fake.f.mode_get;
  wanted_init();
  fill_desc(g_wanted, out);
  return DD_OK;
}

int32_t os_ddraw_mode_set(OS_DDRAW* dd, uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh, uint32_t) {
  if (!dd) return DDERR_INVALIDPARAMS;
  if (g_fake.on && g_fake.f.mode_set != 0) return g_fake.f.mode_set;
  // Searched into a local, so a size that is not listed leaves the wanted mode unchanged.
  OS_DISPLAY_MODE m;
  try {
    if (!find_listed(width, height, bpp, refresh, &m)) return DDERR_INVALIDMODE;
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  g_wanted = m;
  g_wanted_set = true;
  apply_if_fullscreen(dd->window);
  return DD_OK;
}

uint32_t os_ddraw_add_ref(OS_DDRAW* dd) { return dd ? ++dd->refs : 0; }

// The object is deleted when the count reaches zero, and the pointer must not be used after a
// return of 0. The wanted mode is global and survives it.
uint32_t os_ddraw_release(OS_DDRAW* dd) {
  if (!dd) return 0;
  uint32_t left = --dd->refs;
  if (left == 0) delete dd;
  return left;
}

bool os_display_settings_get(uint32_t mode_num, OS_DEVMODE* out) {
  if (!out) return false;
  OS_DISPLAY_MODE m;
  if (mode_num == ENUM_CURRENT_SETTINGS || mode_num == 0) {
    // Reports the real desktop, not the wanted mode, even after a change has been made.
    m = make_mode(desktop_size(), 32);
  } else {
    try {
      auto list = mode_list();
      // Running past the end returns false, which is how a caller counting mode_num upwards knows
      // to stop.
      if (mode_num >= list.size()) return false;
      m = list[mode_num];
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  *out = OS_DEVMODE{DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY, m.bpp, m.width, m.height,
                    m.refresh};
  return true;
}

int32_t os_display_settings_change(const OS_DEVMODE* mode, uint32_t) {
  if (!mode) {
    // Restoring records the desktop's mode at 32 bits as wanted, rather than clearing the flag, so
    // later reads give the desktop as it was at this moment.
    g_wanted = make_mode(desktop_size(), 32);
    g_wanted_set = true;
    apply_if_fullscreen(nullptr);
    return DISP_CHANGE_SUCCESSFUL;
  }
  // Both size fields must be flagged; width alone is a bad parameter. Depth and refresh are
  // optional and become 0, which find_listed takes as any.
  if ((mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) != (DM_PELSWIDTH | DM_PELSHEIGHT)) return DISP_CHANGE_BADPARAM;
  uint32_t bpp = (mode->dmFields & DM_BITSPERPEL) ? mode->dmBitsPerPel : 0;
  uint32_t hz = (mode->dmFields & DM_DISPLAYFREQUENCY) ? mode->dmDisplayFrequency : 0;
  OS_DISPLAY_MODE m;
  try {
    if (!find_listed(mode->dmPelsWidth, mode->dmPelsHeight, bpp, hz, &m)) return DISP_CHANGE_BADMODE;
  } catch (const std::bad_alloc&) {
    return DISP_CHANGE_FAILED;
  }
  g_wanted = m;
  g_wanted_set = true;
  apply_if_fullscreen(nullptr);
  return DISP_CHANGE_SUCCESSFUL;
}

OS_HWND os_ddraw_window(OS_DDRAW* dd) { return dd ? dd->window : nullptr; }
