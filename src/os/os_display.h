// The display of the platform layer: the desktop's size and work area, the DirectDraw object with its
// modes, the one wanted mode, and the fakes that tests put in front of them.
#pragma once

#include "os_types.h"

int os_display_metric_get(int sm);          // SM_CXSCREEN 0 / SM_CYSCREEN 1: the desktop size
bool os_display_work_area_get(OS_RECT* r);  // SPI_GETWORKAREA

struct OS_DISPLAY_METRICS {
  int32_t screen_w, screen_h;
  OS_RECT work_area;
};
// Seam: fixed metrics for tests; null goes back to the real display.
void os_display_metrics_fake_set(const OS_DISPLAY_METRICS* m);

// DirectDraw's view of the display: the mode list, the mode applied, and the records its calls use.
struct OS_DDPIXELFORMAT {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwFourCC;
  uint32_t dwRGBBitCount;
  uint32_t dwRBitMask;
  uint32_t dwGBitMask;
  uint32_t dwBBitMask;
  uint32_t dwRGBAlphaBitMask;
};

struct OS_DDSCAPS {
  uint32_t dwCaps;
};

struct OS_DDSURFACEDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwHeight;
  uint32_t dwWidth;
  int32_t lPitch;
  uint32_t dwBackBufferCount;
  uint32_t dwRefreshRate;
  void* lpSurface;
  OS_DDPIXELFORMAT ddpfPixelFormat;
  OS_DDSCAPS ddsCaps;
};

struct OS_DDCAPS {
  uint32_t dwSize;
  uint32_t dwCaps;
  OS_DDSCAPS ddsCaps;
};

struct OS_DDRAW;

// One size of the screen, offered at 32 and at 16 bits.
struct OS_DISPLAY_SIZE {
  uint32_t width, height, refresh;
};

// Seam for tests: the desktop, the sizes, the 16-bit masks and the results each call is forced to give
// (0 = its own result). Null goes back to the real display.
struct OS_DISPLAY_FAKE {
  OS_DISPLAY_SIZE desktop;
  const OS_DISPLAY_SIZE* sizes;
  int count;
  uint32_t masks16[3];  // 0: 5-6-5
  bool with_24;         // also list every size at 24 bits
  int32_t create, coop, caps, enumerate, mode_get, mode_set;
};
void os_display_fake_set(const OS_DISPLAY_FAKE* fake);

int32_t os_ddraw_create(OS_DDRAW** out);  // DirectDrawCreate(NULL) + QueryInterface(IDirectDraw2)
int32_t os_ddraw_coop_set(OS_DDRAW* dd, OS_HWND window, uint32_t ddscl);
int32_t os_ddraw_caps_get(OS_DDRAW* dd, OS_DDCAPS* caps);  // never DDSCAPS_STANDARDVGAMODE
int32_t os_ddraw_modes_enum(OS_DDRAW* dd, uint32_t ddedm, int (*callback)(const OS_DDSURFACEDESC*, void*),
                            void* context);
int32_t os_ddraw_mode_get(OS_DDRAW* dd, OS_DDSURFACEDESC* out);  // the mode applied now (the desktop at start)
// Records the wanted mode; it is applied on the screen only while the window is fullscreen.
int32_t os_ddraw_mode_set(OS_DDRAW* dd, uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh,
                          uint32_t flags);
uint32_t os_ddraw_add_ref(OS_DDRAW* dd);
uint32_t os_ddraw_release(OS_DDRAW* dd);
// The window given to the cooperative level: where the primary surfaces are shown.
OS_HWND os_ddraw_window(OS_DDRAW* dd);

// The wanted mode (the desktop until one is set); its depth and the masks of a 16-bit mode.
struct OS_DISPLAY_MODE {
  uint32_t width, height, bpp, refresh;
  uint32_t masks[3];
};
OS_DISPLAY_MODE os_display_mode_wanted();
// Applies the wanted mode to a fullscreen SDL window (the window service calls it on entering fullscreen).
void os_display_mode_apply(void* sdl_window);
