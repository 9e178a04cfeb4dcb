// GL context service: the pixel format of the GL window, the context, entry-point lookup and the
// swap (with the LORVANE_CAPTURE frame capture). GL itself is called directly by the engine.
#pragma once

#include <cstdint>

#include "os_types.h"

constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// The pixel format descriptor, field for field (40 bytes).
struct OS_PIXELFORMAT {
  uint16_t nSize;
  uint16_t nVersion;
  uint32_t dwFlags;
  uint8_t iPixelType;
  uint8_t cColorBits;
  uint8_t cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
  uint8_t cAlphaBits, cAlphaShift;
  uint8_t cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  uint8_t cDepthBits;
  uint8_t cStencilBits;
  uint8_t cAuxBuffers;
  uint8_t iLayerType;
  uint8_t bReserved;
  uint32_t dwLayerMask;
  uint32_t dwVisibleMask;
  uint32_t dwDamageMask;
};
static_assert(sizeof(OS_PIXELFORMAT) == 40);

// The format is fixed when the GL window is made: choose returns 1 for any wish (0 without a GL
// window), set accepts it, describe reports what was obtained.
int os_gl_pixel_format_choose(OS_HDC dc, const OS_PIXELFORMAT* want);
bool os_gl_pixel_format_set(OS_HDC dc, int index, const OS_PIXELFORMAT* format);
int os_gl_pixel_format_describe(OS_HDC dc, int index, uint32_t size, OS_PIXELFORMAT* out);
OS_HGLRC os_gl_context_create(OS_HDC dc);
bool os_gl_context_make_current(OS_HDC dc, OS_HGLRC context);
bool os_gl_context_delete(OS_HGLRC context);
void* os_gl_proc_address(const char* name);
// Draws the swap hook, keeps the capture, and shows the frame at the display's refresh: through the
// driver's swap interval where it has one, else by waiting for the next refresh itself. With
// LORVANE_FIRST_FRAME=1 the first frame a shown window presents is reported on stderr
// ("lorvane: first frame at <microseconds of the monotonic clock> us").
bool os_gl_swap(OS_HDC dc);
// Seam for benchmarks, which measure the frame and not the wait: off, a swap never waits.
void os_gl_pacing_set(bool on);

// GetDC for GL: the device context of a window that carries GL, or null.
OS_HDC os_gl_dc_get(OS_HWND window);
// The window service tells this one which SDL window (made GL-capable) stands behind a window.
void os_gl_window_attach(OS_HWND window, void* sdl_window);
void os_gl_window_detach(OS_HWND window);

// Drawn by the menu strip just before every swap of the GL window.
void os_gl_swap_hook_set(void (*hook)(OS_HDC dc));
// Writes the last captured frame to the LORVANE_CAPTURE file (binary PPM, rows top-down); called at
// shut-down and process exit. False when nothing was captured or the write failed.
bool os_gl_capture_write();

// Seam for GL tests: a hidden GL window of its own, or null without a display.
OS_HWND os_gl_test_window_open(int width, int height);
void os_gl_test_window_close();
