// The GDI subset the splash window paints with: a palette, an 8-bit device-independent bitmap, a
// memory DC, a blit and a line of text. Every window keeps what was painted into it.
#pragma once

#include <cstdint>

#include "os_surface.h"
#include "os_types.h"

struct OS_LOGPALETTE256 {
  uint16_t palVersion;
  uint16_t palNumEntries;
  OS_PALETTEENTRY palPalEntry[256];
};

struct OS_RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct OS_BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // negative: rows top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct OS_BITMAPINFO256 {
  OS_BITMAPINFOHEADER bmiHeader;
  OS_RGBQUAD bmiColors[256];
};

constexpr uint32_t BI_RGB = 0;
constexpr int TRANSPARENT = 1, OPAQUE = 2;

OS_HDC os_paint_dc_get(OS_HWND window);  // GetDC
int os_paint_dc_release(OS_HWND window, OS_HDC dc);
OS_HPALETTE os_paint_palette_create(const OS_LOGPALETTE256* palette);
OS_HPALETTE os_paint_palette_select(OS_HDC dc, OS_HPALETTE palette, bool background);
unsigned os_paint_palette_realize(OS_HDC dc);
// 8 bits, top-down, from bits with the info's colour table (CBM_INIT, DIB_RGB_COLORS).
OS_HBITMAP os_paint_dib_create(OS_HDC dc, const OS_BITMAPINFO256* info, const void* bits);
OS_HDC os_paint_dc_compatible(OS_HDC dc);
void* os_paint_select(OS_HDC dc, void* object);  // a bitmap; returns the one selected before
bool os_paint_dc_delete(OS_HDC dc);
bool os_paint_blit(OS_HDC dst, int x, int y, int w, int h, OS_HDC src, int sx, int sy);  // SRCCOPY
int os_paint_bk_mode_set(OS_HDC dc, int mode);
uint32_t os_paint_text_color_set(OS_HDC dc, uint32_t colorref);
// DejaVu Sans Bold 12 pt, the cell's top left at x, y; false without the font (the picture stays).
bool os_paint_text_out(OS_HDC dc, int x, int y, const char* text, int len);
bool os_paint_object_delete(void* object);

// Seam: a pixel of what was painted into a window, as red, green, blue.
bool os_paint_window_pixel_get(OS_HWND window, int x, int y, uint8_t rgb[3]);
