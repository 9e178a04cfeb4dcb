// What the bitmap, palette and picture modules read from the display and its 3D interface, in one
// place. The values themselves belong to the display state.
#pragma once

#include <cstdint>

#include "zn_bit.h"

struct ZN_PALETTE;

// Library message box without a caption.
void zn_bit_dsp_box(const char* text);
// Block names are kept when the window descriptor asks for them.
int32_t zn_bit_dsp_names_on();
int32_t zn_bit_dsp_report_on();  // the display descriptor's first word

int32_t zn_bit_dsp_mode_set();  // a video mode is set
int32_t zn_bit_dsp_3d();        // the display runs in 3D mode
ZN_BITMAP* zn_bit_dsp_screen();
ZN_PALETTE* zn_bit_dsp_palette();  // the current display palette
void zn_bit_dsp_palette_changed();
void zn_bit_dsp_palette_table(const ZN_PALETTE* palette);  // rebuilds the lookup tables / hardware palette
void zn_bit_dsp_palette_entry(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
uint16_t zn_bit_dsp_lut16(uint8_t index);

// The display's 16-bit pixel format and key pixel.
ZN_BIT_FORMAT zn_bit_dsp_format();

ZN_BIT_COPY_FUNC zn_bit_dsp_copy_current(int32_t transparent);
ZN_BIT_COPY_FUNC zn_bit_dsp_copy_soft(int32_t transparent);

// The shared scale line buffer, grown to at least size bytes; null when it cannot grow.
uint8_t* zn_bit_dsp_scale_line(int32_t size);

// 3D interface operations.
int32_t zn_bit_dsp_3d_put(ZN_BITMAP* bitmap, const ZN_RECT* destination, const ZN_RECT* source, uint32_t options);
int32_t zn_bit_dsp_3d_get(ZN_BITMAP* bitmap, const ZN_RECT* rect);
void zn_bit_dsp_3d_free(ZN_BITMAP* bitmap);
