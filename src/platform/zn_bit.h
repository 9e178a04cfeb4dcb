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

// A 16-bit pixel format: per channel (red, green, blue) its number of bits and the shift of its top
// bit relative to 8 (negative: a right shift); the key pixel is magenta in that format.
struct ZN_BIT_FORMAT {
  uint8_t bits[3];
  int16_t shift[3];
  uint16_t key;
};

// A channel byte in a 16-bit format: its top bits (1 to 8 of them; any other width gives 0) moved
// into place.
inline uint16_t zn_bit_channel_to_16(uint8_t value, uint8_t bits, int16_t shift) {
  if (bits < 1 || bits > 8) return 0;
  const uint32_t masked = value & (0xFFu << (8 - bits)) & 0xFFu;
  return static_cast<uint16_t>(shift >= 0 ? masked << shift : masked >> -shift);
}

// The pixel of an 8-bit-per-channel colour in the format.
inline uint16_t zn_bit_format_pixel(const ZN_BIT_FORMAT& format, uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>(zn_bit_channel_to_16(red, format.bits[0], format.shift[0]) +
                               zn_bit_channel_to_16(green, format.bits[1], format.shift[1]) +
                               zn_bit_channel_to_16(blue, format.bits[2], format.shift[2]));
}

// A channel of a 16-bit pixel back at 8 bits, cut to its top five bits whatever the layout.
inline uint8_t zn_bit_channel_from_16(uint16_t pixel, int16_t shift) {
  return static_cast<uint8_t>((shift >= 0 ? pixel >> shift : pixel << -shift) & 0xF8);
}

// The format stores pixels as 15-bit bitmaps do (red 10-14, green 5-9, blue 0-4).
inline bool zn_bit_format_is_555(const ZN_BIT_FORMAT& format) {
  return format.bits[0] == 5 && format.bits[1] == 5 && format.bits[2] == 5 && format.shift[0] == 7 &&
         format.shift[1] == 2 && format.shift[2] == -3;
}

// Magenta, the colour key of 15-bit bitmaps.
constexpr uint16_t ZN_BIT_KEY_15 = 0x7C1F;

// Red, green and blue of a 15-bit pixel, each widened to 8 bits (value x 8).
inline void zn_bit_widen_15(uint16_t pixel, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(((pixel >> 10) & 0x1F) * 8);
  rgb[1] = static_cast<uint8_t>(((pixel >> 5) & 0x1F) * 8);
  rgb[2] = static_cast<uint8_t>((pixel & 0x1F) * 8);
}

// The colour key of 24- and 32-bit pixels and palettes: red 255, green 0, blue 255.
inline bool zn_bit_rgb_is_key(const uint8_t* rgb) { return rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255; }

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
