// The output stage: routines that bring the virtual screen onto the DirectDraw surfaces in their
// format, the presents, the full redraw and the resize of the virtual screen.
#pragma once

#include <cstdint>

#include "os_types.h"
#include "zn_bit.h"

struct ZN_PALETTE;
struct OS_SURFACE;
struct OS_DDSURFACEDESC;

int32_t zn_dsp_display_update();
void zn_dsp_bitmap_put(ZN_BITMAP* bitmap, uint8_t options);  // option 1 centres the bitmap first
int32_t zn_dsp_refresh();
// The present routine of the mode set.
int32_t zn_dsp_present();
int32_t zn_dsp_present_window();
int32_t zn_dsp_present_flip();
int32_t zn_dsp_present_full();
int32_t zn_dsp_present_3d();
void zn_dsp_present_if_fullscreen(int32_t unused);
int32_t zn_dsp_primary_update();
void zn_dsp_virtual_buffer_resize(ZN_BITMAP* bitmap, int16_t dw, int16_t dh, OS_RECT* picture);
int32_t zn_dsp_surface_lock(OS_SURFACE* surface, OS_DDSURFACEDESC* desc);
void zn_dsp_surface_unlock(OS_SURFACE* surface);

// Picks the routines for a virtual depth and a surface depth (0, 0: the 3D no-ops) and builds the
// lookup tables from the current palette; 0 for a pair the display cannot show.
int32_t zn_dsp_output_routines_choose(int32_t virtual_depth, int32_t surface_depth);
// Reads the main window's client rectangle, also in screen coordinates.
void zn_dsp_client_rect_read();

// The copy routines: the bitmap at its x, y on a locked surface of width × height pixels.
void zn_dsp_blit_8_to_8(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_8_to_16(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_8_to_24(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_8_to_32(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_16_to_16(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_16_to_24(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_16_to_32(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_24_to_16(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_24_to_24(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_24_to_32(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_32_to_16(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_32_to_24(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_32_to_32(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
void zn_dsp_blit_none(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);

void zn_dsp_palette_set_8(const ZN_PALETTE* palette);
void zn_dsp_palette_set_8_system(const ZN_PALETTE* palette);
void zn_dsp_palette_table_16(const ZN_PALETTE* palette);
void zn_dsp_palette_table_24(const ZN_PALETTE* palette);
void zn_dsp_palette_table_32(const ZN_PALETTE* palette);
void zn_dsp_palette_table_none(const ZN_PALETTE* palette);
void zn_dsp_palette_entry_8(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
void zn_dsp_palette_entry_16(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
void zn_dsp_palette_entry_24(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
void zn_dsp_palette_entry_32(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
void zn_dsp_palette_entry_none(int32_t index, uint8_t red, uint8_t green, uint8_t blue);

void zn_dsp_put_pixel_8(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, uint8_t index);
void zn_dsp_put_pixel_16(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, uint8_t index);
void zn_dsp_put_pixel_24(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, uint8_t index);
void zn_dsp_put_pixel_32(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, uint8_t index);
void zn_dsp_put_pixel_none(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, uint8_t index);
void zn_dsp_fill_8(uint8_t* surface, int32_t pitch, int32_t height, uint8_t value);
void zn_dsp_fill_16(uint8_t* surface, int32_t pitch, int32_t height, uint8_t value);
void zn_dsp_fill_24(uint8_t* surface, int32_t pitch, int32_t height, uint8_t value);
void zn_dsp_fill_32(uint8_t* surface, int32_t pitch, int32_t height, uint8_t value);
void zn_dsp_fill_none(uint8_t* surface, int32_t pitch, int32_t height, uint8_t value);
