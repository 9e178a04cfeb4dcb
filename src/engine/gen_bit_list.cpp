#include "gen_bit_list.h"

#include <GL/gl.h>

#include <initializer_list>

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
constexpr int32_t kFloatsPerSprite = 24;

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
float* color_buffer = nullptr;
float* tex_coord_buffer = nullptr;
int32_t write_position = 0;
int32_t start_position = 0;
int32_t half_base = 0;
GEN_BIT_STATS stats = {0, 0, 0};

bool buffers_ready() { return vertex_buffer != nullptr && tex_coord_buffer != nullptr; }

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
  for (float** buffer : {&vertex_buffer, &color_buffer, &tex_coord_buffer}) {
    if (*buffer != nullptr) GEN_FREE(*buffer);
    *buffer = nullptr;
  }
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
  if (color_buffer == nullptr) color_buffer = static_cast<float*>(GEN_MALLOC(kBufferBytes, "gen_bit_color_buffer"));
  if (tex_coord_buffer == nullptr)
    tex_coord_buffer = static_cast<float*>(GEN_MALLOC(kBufferBytes, "gen_bit_tex_coord_buffer"));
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
      const float vertices[6][2] = {{x, y - h}, {x + w, y - h}, {x + w, y}, {x + w, y}, {x, y}, {x, y - h}};
      const float coords[6][2] = {{u, v + sh}, {u + sw, v + sh}, {u + sw, v}, {u + sw, v}, {u, v}, {u, v + sh}};
      float* pv = vertex_buffer + write_position;
      float* pt = tex_coord_buffer + write_position;
      for (int k = 0; k < 6; ++k, pv += 4, pt += 4) {
        pv[0] = vertices[k][0];
        pv[1] = vertices[k][1];
        pv[2] = s.depth;
        pv[3] = 1.0f;
        pt[0] = coords[k][0];
        pt[1] = coords[k][1];
        pt[2] = 1.0f;
        pt[3] = 0.0f;
      }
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
  const GLsizei n = (write_position - start_position) / 4;
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  gen_gl_vertex_pointer(3, GL_FLOAT, 16, n, vertex_buffer + start_position);
  if (glIsEnabled(GL_TEXTURE_2D)) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gen_gl_tex_coord_pointer(2, GL_FLOAT, 16, n, tex_coord_buffer + start_position);
  }
  gen_gl_draw_arrays(GL_TRIANGLES, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  start_position = write_position;
  ++stats.draw_calls;
  stats.vertices += static_cast<uint32_t>(n);
}

GEN_BIT_STATS gen_bit_stats() { return stats; }
