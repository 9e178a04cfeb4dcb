// Colour tables of 4- and 8-bit bitmaps, fonts, animations and the display, shared by reference
// count, with the cache of shared grey ramps, range operations, fades and the display colours.
#pragma once

#include <cstdint>

struct ZN_PALETTE_RGB {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

struct ZN_PALETTE_RGBA {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
};

enum : uint8_t {
  ZN_PAL_TYPE_RGB = 1,
  ZN_PAL_TYPE_RGBA = 2,
};

struct ZN_PALETTE {
  uint32_t users;  // reference count
  int16_t entries;
  uint8_t type;
  union {
    ZN_PALETTE_RGB* color;         // type 1
    ZN_PALETTE_RGBA* color_alpha;  // type 2
  };
};

// An inclusive range of entries and a colour for it.
struct ZN_PALETTE_RANGE {
  int16_t first;
  int16_t last;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
};

// zn_pal_alloc options.
enum : uint32_t {
  ZN_PAL_RGB = 1,   // clear: RGBA
  ZN_PAL_GRAY = 4,  // without a source: a grey ramp
};

ZN_PALETTE* zn_pal_alloc(const ZN_PALETTE* source, int16_t entries, uint32_t options);
ZN_PALETTE* zn_pal_alloc_traced(const char* file, int32_t line, const ZN_PALETTE* source, int16_t entries,
                                uint32_t options);
// The last 768 bytes of a file as a 256-entry RGB palette.
ZN_PALETTE* zn_pal_load(const char* file_name);
ZN_PALETTE* zn_pal_load_traced(const char* file, int32_t line, const char* file_name);
void zn_pal_free(ZN_PALETTE* palette);

ZN_PALETTE* zn_pal_grayscale_get(int16_t entries);
void zn_pal_grayscale_free_all();

void zn_pal_range_fill(ZN_PALETTE* palette, const ZN_PALETTE_RANGE* range);
void zn_pal_range_copy(ZN_PALETTE* destination, const ZN_PALETTE* source, const ZN_PALETTE_RANGE* range);

int32_t zn_pal_fade_to_color(ZN_PALETTE* palette, uint8_t first, uint8_t count, const uint8_t color[3],
                             uint8_t step);
int32_t zn_pal_fade_to_palette(ZN_PALETTE* palette, uint8_t first, uint8_t count, const ZN_PALETTE* target,
                               uint8_t step);

void zn_pal_set(const ZN_PALETTE* palette);
void zn_pal_color_set(int32_t index, uint8_t red, uint8_t green, uint8_t blue);

// Colour of entry i as red, green, blue whatever the type; black past the entries.
void zn_pal_rgb_get(const ZN_PALETTE* palette, int32_t index, uint8_t rgb[3]);
