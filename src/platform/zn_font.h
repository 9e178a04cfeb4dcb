// Bitmap fonts built from a font description file: still pictures and FLI/FLC animations cut into
// rows of character cells, looked up by code point (bytes in version 1 files, UTF-8 in version 2), and
// drawn through the bitmap copies as fixed, proportional or scaled text.
#pragma once

#include <cstdint>

#include "zn_bit.h"
#include "zn_error.h"

struct ZN_PALETTE;

// One frame of a character: a cell of an 8-bit bitmap and its two glyph boxes.
struct ZN_CHAR_DATA {
  uint8_t owns_bitmap;  // 1: freeing the character frees the bitmap
  ZN_BITMAP* bitmap;
  ZN_RECT cell;
  ZN_RECT box_1;  // horizontal glyph box: what proportional text draws and advances over
  ZN_RECT box_2;  // vertical glyph box
};

struct ZN_CHAR {
  int16_t frame_count;  // at least 1 for every character of a font
  ZN_CHAR_DATA* frames;
};

struct ZN_FONT_ENTRY {
  uint32_t code_point;
  uint32_t owner;  // 0: an alias sharing another entry's character
  ZN_CHAR* character;
};

struct ZN_FONT {
  uint32_t version;  // 1: one byte a character; 2: UTF-8
  char* name;
  int16_t cell_width;  // 0: an empty font, refused by every operation
  int16_t cell_height;
  int16_t default_index;  // 1-based index of the space, drawn for code points the font lacks
  ZN_FONT_ENTRY* table;   // sorted by code point
  int32_t count;
  ZN_PALETTE* palette;  // one counted reference
};

enum : uint32_t {
  ZN_FONT_LOAD_PALETTE = 1,  // pictures keep their own palette
  ZN_FONT_LOAD_BOUNDS = 2,   // glyph boxes from the opaque pixels
  ZN_FONT_LOAD_FRAMES = 4,   // a code point met again gets one more frame
};

enum : uint32_t {
  ZN_FONT_CONVERT_GROW = 1,
  ZN_FONT_CONVERT_UTF_8 = 2,
};

// Drawing options.
enum : uint32_t {
  ZN_FONT_DRAW_FIT = 2,            // with 4, 8 and 64: narrow and centre the box to the text's aspect
  ZN_FONT_DRAW_SCALE = 4,          // scale into the box
  ZN_FONT_DRAW_PROPORTIONAL = 8,   // glyph box 1 is drawn and advanced over
  ZN_FONT_DRAW_HALF_LINES = 32,    // the copy's half lines
  ZN_FONT_DRAW_ASPECT = 64,        // keep the cells' aspect
  ZN_FONT_DRAW_BLEND = 256,        // the copy's blended drawing
};

enum : int32_t {
  ZN_FONT_ERR_POINTER = 0,
  ZN_FONT_ERR_FILE = 1,
  ZN_FONT_ERR_FORMAT = 2,
  ZN_FONT_ERR_MEMORY = 3,
  ZN_FONT_ERR_PALETTE = 4,
  ZN_FONT_ERR_CHARS = 5,
  ZN_FONT_ERR_TWICE = 6,
  ZN_FONT_ERR_FRAMES = 7,
  ZN_FONT_ERR_SIZE = 8,
  ZN_FONT_ERR_UTF_8 = 9,
  ZN_FONT_ERR_TEXT_LONG = 10,
};

constexpr int32_t ZN_FONT_TEXT_SIZE = 256;

int32_t zn_font_init(ZN_MODULE_CONFIG* config);
void zn_font_deinit();

int32_t zn_font_load(ZN_FONT* font, const char* file_name, uint32_t options);
void zn_font_free(ZN_FONT* font);
int32_t zn_font_char_free(ZN_CHAR* character);

// 1-based table index; a code point the font lacks gives the default index (0 while a font loads).
int32_t zn_font_char_find(const ZN_FONT* font, uint32_t code_point);
ZN_CHAR* zn_font_char_get(const ZN_FONT* font, uint32_t code_point);
int16_t zn_font_char_frame_count(const ZN_FONT* font, uint32_t code_point);
// Frames count from 1 and wrap; rects receives cell, box 1 and box 2.
ZN_BITMAP* zn_font_char_frame_get(const ZN_FONT* font, uint32_t code_point, int16_t frame, ZN_RECT rects[3]);

// Fills *buffer with the text's code points and a terminating 0; returns their number.
int32_t zn_font_utf_8_to_unicode(uint32_t** buffer, int32_t* capacity, const char* text, uint32_t options);

// Text drawing: the width used, or 0 when refused.
int32_t zn_font_char_draw(const ZN_FONT* font, uint32_t code_point, int16_t frame, ZN_BITMAP* destination,
                          const ZN_RECT* box, uint32_t options);
int32_t zn_font_text_size(const ZN_FONT* font, const char* text, ZN_RECT* size, uint32_t options);
int32_t zn_font_printf(const ZN_FONT* font, ZN_BITMAP* destination, const ZN_RECT* box, uint32_t options,
                       const char* format, ...) __attribute__((format(printf, 5, 6)));
