// The platform library's one picture type and the operations on a bitmap as a whole: allocation,
// loading by file name, the copy entry points, fill, resize, bounding box and the RGB-to-display
// pixel. The copy routines are in zn_bit_copy.h, depth changes in zn_bit_conv.h.
#pragma once

#include <cstdint>

struct ZN_PALETTE;

// x, y, width, height: bitmap regions, copy rectangles and the 3D interface's bitmap operations.
struct ZN_RECT {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};

// Rows top to bottom without gaps. 15 bits: red 10-14, green 5-9, blue 0-4; 16 bits: the display's
// format; 24 bits: bytes red, green, blue; 32 bits: red, green, blue, alpha; 4 bits: two pixels a
// byte, high nibble first, each row starting on a byte of its own.
struct ZN_BITMAP {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  int16_t bpp;
  uint16_t flags;
  uint8_t transparent_index;
  uint32_t texture;  // 3D texture number plus one, 0 for none
  ZN_RECT bounds;
  ZN_RECT bounds_columns;
  ZN_RECT bounds_rows;
  ZN_PALETTE* palette;  // one counted reference, or null
  uint8_t* pixels;
};

enum : int16_t {
  ZN_BIT_BPP4 = 4,
  ZN_BIT_BPP8 = 8,
  ZN_BIT_BPP15 = 15,
  ZN_BIT_BPP16 = 16,
  ZN_BIT_BPP24 = 24,
  ZN_BIT_BPP32 = 32,
};

enum : uint16_t {
  ZN_BIT_FLAG_GRAY = 1,         // a grey picture carrying the shared grey ramp
  ZN_BIT_FLAG_TRANSPARENT = 2,  // holds transparent pixels
};

// Copy options (one u32).
enum : uint32_t {
  ZN_BIT_COPY_CENTER = 1,
  ZN_BIT_COPY_STRETCH = 2,
  ZN_BIT_COPY_HALF_LINES = 4,
  ZN_BIT_COPY_DOUBLE = 8,
  ZN_BIT_COPY_ASPECT = 16,
  ZN_BIT_COPY_BLEND = 64,
  ZN_BIT_COPY_SOFTWARE = 128,
  ZN_BIT_COPY_TRANSPARENT = 256,
};

// Every member of the copy family and both entry points share this argument list. Null rectangles
// mean the whole bitmap.
typedef void (*ZN_BIT_COPY_FUNC)(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                 const ZN_RECT* source_rect, uint32_t options);

// Low byte of options: the depth (0 is stored as 8).
int32_t zn_bit_alloc(ZN_BITMAP* bitmap, const ZN_RECT* rect, uint32_t options);
void zn_bit_free(ZN_BITMAP* bitmap);

int32_t zn_bit_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t options);
int32_t zn_bit_load_traced(const char* file, int32_t line, ZN_BITMAP* bitmap, const char* file_name,
                           uint32_t options);

void zn_bit_copy(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                 const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                        const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_traced(const char* file, int32_t line, ZN_BITMAP* destination, ZN_BITMAP* source,
                        const ZN_RECT* destination_rect, const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_traced(const char* file, int32_t line, ZN_BITMAP* destination, ZN_BITMAP* source,
                               const ZN_RECT* destination_rect, const ZN_RECT* source_rect, uint32_t options);
// The software routines used before the display start: the member of the source's depth.
void zn_bit_copy_soft_bitmap(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                             const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_soft_bitmap(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                    const ZN_RECT* source_rect, uint32_t options);

void zn_bit_blend_set(int32_t percent);
int32_t zn_bit_blend_get();

void zn_bit_fill(ZN_BITMAP* bitmap, const ZN_RECT* rect, uint8_t color_index);
int32_t zn_bit_resize(ZN_BITMAP* bitmap, const ZN_RECT* destination_rect, const ZN_RECT* source_rect);

int32_t zn_bit_bounds_get(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region);
int32_t zn_bit_bounds_8(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region);
int32_t zn_bit_bounds_16(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region);
int32_t zn_bit_bounds_24(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region);
int32_t zn_bit_bounds_32(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region);
int32_t zn_bit_bounds_set(ZN_BITMAP* bitmap, const ZN_RECT* region);

uint16_t zn_bit_rgb_to_16(uint8_t red, uint8_t green, uint8_t blue);

// Picture writer: PCX at 4 and 8 bits, TGA at 16, 24 and 32. Option 128 saves the bitmap itself in
// 3D display mode instead of the screen.
int32_t zn_bit_save(ZN_BITMAP* bitmap, const char* file_name, const ZN_RECT* rect, uint8_t options);
enum : uint8_t { ZN_BIT_SAVE_BITMAP = 128 };
// Swaps the first and third byte of every pixel (24 and 32 bits; nothing below).
void zn_bit_swap_rb(ZN_BITMAP* bitmap);

// Bytes of one row at the bitmap's depth (4 bits: (width + 1) / 2); 0 for an unknown depth.
int32_t zn_bit_row_bytes(int32_t width, int32_t bpp);
