// Engine bitmap utilities over the platform's bitmaps: loading with reports and an alpha map, colour
// and alpha scaling, grey scale, copying into a larger bitmap, resizing and TGA snapshots; and the
// immediate drawing of bitmaps as textured rectangles.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Non-zero when loaded.
int32_t gen_bit_load_file(ZN_BITMAP* bitmap, const char* name);
void gen_bit_free(ZN_BITMAP* bitmap);
int32_t gen_bit_create(ZN_BITMAP* bitmap, int32_t width, int32_t height, uint32_t options);
void gen_bit_modify_alpha(ZN_BITMAP* bitmap, const ZN_BITMAP* alpha_map, float factor);
void gen_bit_scale_colors(ZN_BITMAP* bitmap, float red, float green, float blue, float alpha);
int32_t gen_bit_resize(ZN_BITMAP* bitmap, int32_t width, int32_t height);
void gen_bit_convert_to_grey_scale(ZN_BITMAP* bitmap);
void gen_bit_fit_into_bitmap(ZN_BITMAP* destination, const ZN_BITMAP* source, int32_t x, int32_t y);
// 1 when the picture loaded (and the alpha map, when named, was merged); 0 leaves no pixels when the
// picture itself failed, and the picture without its alpha when only the map failed.
int32_t gen_bit_load_with_alpha(ZN_BITMAP* bitmap, const char* picture, const char* alpha_map);
int32_t gen_bit_tga_save(const ZN_BITMAP* bitmap, const char* name, const ZN_RECT* rect);
int32_t gen_bit_snapshot_tga(const ZN_BITMAP* bitmap);
// Only another platform's build has it: reports and does nothing.
void gen_bit_snapshot();

// Immediate drawing of bitmaps as textured rectangles of the viewport (pixels, top row first),
// between a start and an end; a flush draws what is buffered. The positions are kept moved by a fixed
// offset at a fixed depth.
constexpr float GEN_DRAW_BITMAP_OFFSET_X = 1728.0f;
constexpr float GEN_DRAW_BITMAP_OFFSET_Y = 1824.0f;
constexpr float GEN_DRAW_BITMAP_DEPTH = 999999.0f;

enum : uint32_t {
  GEN_DRAW_BITMAP_COLOUR = 1,  // colour holds the vertex colour (else white)
  GEN_DRAW_BITMAP_SOURCE = 2,  // source holds the part of the bitmap, in its pixels (else all of it)
  GEN_DRAW_BITMAP_ROTATE = 4,  // angle turns the rectangle about its centre
};

struct GEN_DRAW_BITMAP_OPTIONS {
  uint32_t flags;
  float colour[4];
  ZN_RECT source;
  float angle;  // degrees
};

void gen_draw_bitmap_start();
void gen_draw_bitmap(ZN_BITMAP* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                     const GEN_DRAW_BITMAP_OPTIONS* options);
void gen_draw_bitmap_flush();
void gen_draw_bitmap_end();
void gen_draw_bitmap_free_buffers();
// Draws buffered since the last flush.
int32_t gen_draw_bitmap_pending();
