// 2D surfaces in place of DirectDraw's: memory in the format of the wanted mode, presented through a GL
// texture whenever the primary changes. Never lost, never 8-bit.
#pragma once

#include <cstdint>

#include "os_display.h"
#include "os_types.h"

struct OS_SURFACE;
struct OS_DDCLIPPER;
struct OS_DDPALETTE;

struct OS_DDBLTFX {
  uint32_t dwSize;
  uint32_t dwFillColor;
};

struct OS_PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

int32_t os_surface_create(OS_DDRAW* dd, const OS_DDSURFACEDESC* desc, OS_SURFACE** out);
int32_t os_surface_attached_get(OS_SURFACE* surface, uint32_t ddscaps, OS_SURFACE** out);  // one more reference
int32_t os_surface_desc_get(OS_SURFACE* surface, OS_DDSURFACEDESC* out);                  // size, pitch, format
int32_t os_surface_lock(OS_SURFACE* surface, const OS_RECT* rect, OS_DDSURFACEDESC* out, uint32_t ddlock);
int32_t os_surface_unlock(OS_SURFACE* surface, void* rect);
// 1:1 copy, or a fill with DDBLT_COLORFILL. Into a clipped primary the destination is in screen
// coordinates and is clipped to the client area.
int32_t os_surface_blt(OS_SURFACE* dst, const OS_RECT* d, OS_SURFACE* src, const OS_RECT* s, uint32_t ddblt,
                       const OS_DDBLTFX* fx);
int32_t os_surface_flip(OS_SURFACE* primary, OS_SURFACE* target, uint32_t ddflip);
int32_t os_surface_flip_to_gdi(OS_DDRAW* dd);
int32_t os_surface_restore(OS_SURFACE* surface);
uint32_t os_surface_release(OS_SURFACE* surface);

int32_t os_surface_clipper_create(uint32_t flags, OS_DDCLIPPER** out);
int32_t os_surface_clipper_window_set(OS_DDCLIPPER* clipper, uint32_t flags, OS_HWND window);
int32_t os_surface_clipper_set(OS_SURFACE* surface, OS_DDCLIPPER* clipper);
uint32_t os_surface_clipper_release(OS_DDCLIPPER* clipper);

int32_t os_surface_palette_create(OS_DDRAW* dd, uint32_t ddpcaps, const OS_PALETTEENTRY* entries256,
                                  OS_DDPALETTE** out);
int32_t os_surface_palette_entries_set(OS_DDPALETTE* palette, uint32_t flags, uint32_t first, uint32_t count,
                                       const OS_PALETTEENTRY* entries);
int32_t os_surface_palette_entries_get(OS_DDPALETTE* palette, uint32_t first, uint32_t count, OS_PALETTEENTRY* out);
int32_t os_surface_palette_set(OS_SURFACE* surface, OS_DDPALETTE* palette);
uint32_t os_surface_palette_release(OS_DDPALETTE* palette);

// Seam: the next `times` calls of one operation give `result` instead of their own.
enum OS_SURFACE_OP : int { OS_SURFACE_OP_LOCK, OS_SURFACE_OP_BLT, OS_SURFACE_OP_FLIP, OS_SURFACE_OP_RESTORE };
void os_surface_force(int op, int32_t result, int times);
// Seam: with capture on, every present reads the client area back from GL before the swap; the last
// one is kept as RGB rows top-down.
void os_surface_capture_enable(bool on);
const uint8_t* os_surface_capture_get(int* width, int* height);
int os_surface_present_count();
