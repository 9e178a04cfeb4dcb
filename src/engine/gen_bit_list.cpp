#include "gen_bit_list.h"

#include <GL/gl.h>

#include <cstring>

#include "gen_gl.h"
#include "gen_info.h"
#include "gen_mem.h"
#include "gen_tex.h"

namespace {

constexpr int32_t kHeadStep = 50;
constexpr int32_t kEntryStep = 100;
// next is 16 bits wide and 0xFFFF ends a list.
constexpr int32_t kEntryMax = 0xFFFE;
constexpr int32_t kBufferBytes = 768000;
constexpr int32_t kBufferFloats = kBufferBytes / 4;
constexpr int32_t kHalf = 24000;
// A sprite is its four corners side by side, each x, y, depth, u, v, drawn as two triangles through
// indices: a third fewer vertices than six corners, and one block to hand over in place of two.
constexpr int32_t kCornerFloats = 5;
constexpr GLsizei kCornerStride = kCornerFloats * sizeof(float);
constexpr int32_t kFloatsPerSprite = 4 * kCornerFloats;
constexpr int32_t kIndicesPerSprite = 6;
// The most sprites one draw holds (the whole buffer from float 0); their corners fit 16-bit indices.
constexpr int32_t kSpritesPerDraw = kBufferFloats / kFloatsPerSprite;
static_assert(4 * kSpritesPerDraw <= 0x10000, "corner numbers must fit the indices");

GEN_BIT_SPRITE_LIST* heads = nullptr;
int32_t num_heads = 0;
GEN_BIT_SPRITE* entries = nullptr;
int32_t num_entries = 0;
int32_t max_entries = 0;
int32_t current_list = -1;
float current_depth = -0.001f;
uint8_t new_frame = 1;
uint8_t half_selector = 0;
float* vertex_buffer = nullptr;
uint16_t* index_buffer = nullptr;
int32_t write_position = 0;
int32_t start_position = 0;
int32_t half_base = 0;
GEN_BIT_STATS stats = {0, 0, 0};

bool buffers_ready() { return vertex_buffer != nullptr && index_buffer != nullptr; }

// Every draw starts its corners at the pointer it hands over, so one run of indices serves them all.
void fill_indices() {
  static constexpr uint16_t kPattern[kIndicesPerSprite] = {0, 1, 2, 2, 3, 0};
  uint16_t* p = index_buffer;
  for (int32_t i = 0; i < kSpritesPerDraw; ++i) {
    for (uint16_t k : kPattern) *p++ = static_cast<uint16_t>(4 * i + k);
  }
}

}  // namespace

void gen_bit_init() {
  num_heads = 0;
  num_entries = 0;
  max_entries = 0;
}

void gen_bit_deinit() {
  if (heads != nullptr) GEN_FREE(heads);
  if (entries != nullptr) GEN_FREE(entries);
  heads = nullptr;
  entries = nullptr;
  num_heads = num_entries = max_entries = 0;
  current_list = -1;
}

void gen_bit_free_buffers() {
  if (vertex_buffer != nullptr) GEN_FREE(vertex_buffer);
  if (index_buffer != nullptr) GEN_FREE(index_buffer);
  vertex_buffer = nullptr;
  index_buffer = nullptr;
  new_frame = 1;
}

void gen_bit_add_to_list(int32_t number, const float* destination, const float* source, int32_t) {
  if (number < 0) {
    gen_error("gen_bit_add_to_list: out of range %i", number);
    return;
  }
  if (current_list >= 0 && number != current_list) gen_bit_draw_current_list();
  current_list = number;
  if (number >= num_heads) {
    const int32_t old = num_heads;
    void* grown = GEN_REALLOC(heads, &num_heads, number + kHeadStep, sizeof(GEN_BIT_SPRITE_LIST), "gen_bit_draw_list");
    if (grown == nullptr) return;
    heads = static_cast<GEN_BIT_SPRITE_LIST*>(grown);
    for (int32_t i = old; i < num_heads; ++i) heads[i].first = heads[i].last = GEN_BIT_LIST_END;
  }
  // Only the current list holds entries (a drawn list is emptied), so a full pool is drawn and reused.
  if (num_entries >= kEntryMax) gen_bit_draw_current_list();
  if (num_entries >= max_entries) {
    void* grown = GEN_REALLOC(entries, &max_entries, max_entries + kEntryStep, sizeof(GEN_BIT_SPRITE),
                              "gen_bit_draw_list_group");
    if (grown == nullptr) return;
    entries = static_cast<GEN_BIT_SPRITE*>(grown);
  }
  const uint16_t e = static_cast<uint16_t>(num_entries++);
  GEN_BIT_SPRITE_LIST& head = heads[number];
  if (head.first == GEN_BIT_LIST_END) {
    head.first = e;
  } else {
    entries[head.last].next = e;
  }
  head.last = e;
  GEN_BIT_SPRITE& sprite = entries[e];
  sprite.next = GEN_BIT_LIST_END;
  for (int i = 0; i < 4; ++i) {
    sprite.source[i] = source[i];
    sprite.destination[i] = destination[i];
  }
  sprite.depth = current_depth;
}

void gen_bit_end_frame() {
  gen_bit_draw_current_list();
  new_frame = 1;
  gen_bit_reset_lists();
}

void gen_bit_reset_lists() {
  for (int32_t i = 0; i < num_heads; ++i) heads[i].first = GEN_BIT_LIST_END;
  num_entries = 0;
  current_depth = -0.001f;
  current_list = -1;
}

void gen_bit_prepare_buffers() {
  if (vertex_buffer == nullptr) vertex_buffer = static_cast<float*>(GEN_MALLOC(kBufferBytes, "gen_bit_vertex_buffer"));
  if (index_buffer == nullptr) {
    index_buffer = static_cast<uint16_t*>(
        GEN_MALLOC(sizeof(uint16_t) * kIndicesPerSprite * kSpritesPerDraw, "gen_bit_index_buffer"));
    if (index_buffer != nullptr) fill_indices();
  }
  if (half_selector == 1) {
    half_selector = 0;
    half_base = kHalf;
  } else {
    half_selector = 1;
    half_base = 0;
  }
  start_position = write_position = half_base;
  stats.frame_start = half_base;
}

void gen_bit_draw_current_list() {
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  const GLboolean alpha_test = glIsEnabled(GL_ALPHA_TEST);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  // Nothing to draw changes no GL state: a frame without sprites costs nothing here.
  if (current_list < 0 || current_list >= num_heads) return;
  if (heads[current_list].first == GEN_BIT_LIST_END) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor3f(1.0f, 1.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_ALPHA_TEST);
  glMatrixMode(GL_MODELVIEW);
  if (new_frame) {
    gen_bit_prepare_buffers();
    new_frame = 0;
  }
  gen_bit_draw_sprite_list(current_list);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (depth_test) glEnable(GL_DEPTH_TEST);
  if (lighting) glEnable(GL_LIGHTING);
  if (blend) glEnable(GL_BLEND);
  if (!alpha_test) glDisable(GL_ALPHA_TEST);
}

void gen_bit_draw_sprite_list(int32_t number) {
  if (number < 0 || number >= num_heads) return;
  gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, number);
  GEN_BIT_SPRITE_LIST& head = heads[number];
  if (buffers_ready()) {
    for (uint16_t e = head.first; e != GEN_BIT_LIST_END && e < num_entries; e = entries[e].next) {
      // The buffers end before the frame's sprites do: draw what is there and start over.
      if (write_position + kFloatsPerSprite > kBufferFloats) {
        gen_bit_flush_quads();
        start_position = write_position = half_base;
      }
      const GEN_BIT_SPRITE& s = entries[e];
      const float x = s.destination[0], y = s.destination[1], w = s.destination[2], h = s.destination[3];
      const float u = s.source[0], v = s.source[1], sw = s.source[2], sh = s.source[3];
      // Bottom left, bottom right, top right, top left: the bitmap upright, its first row at the top.
      const float corners[kFloatsPerSprite] = {x,     y - h, s.depth, u,      v + sh,  //
                                               x + w, y - h, s.depth, u + sw, v + sh,  //
                                               x + w, y,     s.depth, u + sw, v,       //
                                               x,     y,     s.depth, u,      v};
      std::memcpy(vertex_buffer + write_position, corners, sizeof corners);
      write_position += kFloatsPerSprite;
    }
    gen_bit_flush_quads();
  }
  // Drawn sprites are not drawn again: a later run of this texture starts a fresh list.
  head.first = GEN_BIT_LIST_END;
  num_entries = 0;
}

void gen_bit_flush_quads() {
  if (write_position == start_position || !buffers_ready() || gen_gl_draw_arrays == nullptr) return;
  const int32_t sprites = (write_position - start_position) / kFloatsPerSprite;
  const GLsizei n = sprites * kIndicesPerSprite;
  const float* corners = vertex_buffer + start_position;
  // Whatever arrays and pointers the caller had set come back with the pop.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kCornerStride, corners);
  if (glIsEnabled(GL_TEXTURE_2D)) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kCornerStride, corners + 3);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, index_buffer);
  glPopClientAttrib();
  start_position = write_position;
  ++stats.draw_calls;
  stats.vertices += static_cast<uint32_t>(n);
}

GEN_BIT_STATS gen_bit_stats() { return stats; }
