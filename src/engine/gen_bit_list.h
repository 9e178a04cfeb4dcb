// Sprite lists: in 3D display mode every 2D bitmap copy becomes a textured quad in the list of its
// texture. A sprite of another texture draws the pending list first, so painting order holds.
#pragma once

#include <cstdint>

struct GEN_BIT_SPRITE {
  uint16_t next;         // 0xFFFF at the end of the list
  float source[4];       // u, v, width, height in the bitmap's texture coordinates, v downwards
  float destination[4];  // x, y (top edge), width, height in normalised device coordinates
  float depth;
};

struct GEN_BIT_SPRITE_LIST {
  uint16_t first;  // 0xFFFF: empty
  uint16_t last;
};

constexpr uint16_t GEN_BIT_LIST_END = 0xFFFF;

void gen_bit_init();
void gen_bit_deinit();
void gen_bit_free_buffers();
void gen_bit_add_to_list(int32_t number, const float* destination, const float* source, int32_t unused);
void gen_bit_end_frame();
void gen_bit_reset_lists();
void gen_bit_draw_current_list();
void gen_bit_draw_sprite_list(int32_t number);
void gen_bit_flush_quads();
void gen_bit_prepare_buffers();

// What the lists have sent to GL so far (counters that only grow), and where the last frame began.
struct GEN_BIT_STATS {
  uint32_t draw_calls;
  uint32_t vertices;  // triangle corners drawn: six a sprite, though four are stored
  int32_t frame_start;  // float position of the buffers the last frame's vertices began at
};
GEN_BIT_STATS gen_bit_stats();
