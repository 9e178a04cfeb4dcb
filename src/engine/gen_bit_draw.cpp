// Immediate bitmap drawing: between a start and an end each draw appends two triangles to three
// buffers (positions, colours, texture coordinates), and a flush draws what they hold.
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "gen_bit.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_mem.h"
#include "gen_tex.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"

namespace {

constexpr int32_t kBufferBytes = 96000;
constexpr int32_t kFloatsPerDraw = 24;  // six vertices of four floats
// A draw takes 24 floats of 4 bytes, 96 bytes in each buffer, so 96000 bytes hold 1000 draws.
constexpr int32_t kMaxDraws = kBufferBytes / (4 * kFloatsPerDraw);

float* positions = nullptr;
float* colours = nullptr;
float* tex_coords = nullptr;
// The texture of each buffered draw, so that a flush binds each run of draws once.
GEN_TEX_NUMBER textures[kMaxDraws];
// The next free place in the three buffers and in textures alike, so all four must be filled
// before it moves on.
int32_t draws = 0;
bool started = false;
// The caller's blend function, saved by the start and put back by the end.
GLint blend_source = GL_ONE, blend_destination = GL_ZERO;

// Each buffer is allocated on its own and may be missing, so drawing asks for all three.
bool buffers_ready() { return positions != nullptr && colours != nullptr && tex_coords != nullptr; }

// The bitmap's texture, made from its pixels the first time it is drawn (as the bitmap put does);
// -1 when none can be made.
GEN_TEX_NUMBER texture_of(ZN_BITMAP* bitmap) {
  // The bitmap stores the texture number plus one, so that 0 can mean none yet: texture 0 is kept
  // as 1.
  if (bitmap->texture != 0) return static_cast<GEN_TEX_NUMBER>(bitmap->texture) - 1;
  if (bitmap->pixels == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return -1;
  // This converts the caller's bitmap itself, not a copy.
  if (bitmap->bpp != 32) zn_bit_convert(bitmap, 32 | ZN_BIT_CONVERT_KEY);
  const GEN_TEX_NUMBER n = gen_tex_create();
  if (n < 0) return -1;
  // Later draws take the early return above, so changes made to the pixels after this are not
  // uploaded from here.
  bitmap->texture = static_cast<uint32_t>(n) + 1;
  gen_tex_modify(n, bitmap, nullptr);
  return n;
}

}  // namespace

void gen_draw_bitmap_start() {
  // A second start would save this module's own blend function over the caller's, and the end
  // could no longer restore it.
  if (started) {
    gen_error("gen_draw_bitmap_start: already started (and no end)");
    return;
  }
  // Buffers outlive the end and are reused by the next start, until gen_draw_bitmap_free_buffers
  // releases them.
  if (positions == nullptr) positions = static_cast<float*>(GEN_MALLOC(kBufferBytes, "kjk"));
  if (colours == nullptr) colours = static_cast<float*>(GEN_MALLOC(kBufferBytes, "kjk"));
  if (tex_coords == nullptr) tex_coords = static_cast<float*>(GEN_MALLOC(kBufferBytes, "kjk"));
  glGetIntegerv(GL_BLEND_SRC, &blend_source);
  glGetIntegerv(GL_BLEND_DST, &blend_destination);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draws = 0;
  started = true;
}

void gen_draw_bitmap(ZN_BITMAP* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                     const GEN_DRAW_BITMAP_OPTIONS* options) {
  if (!started) {
    gen_error("gen_draw_bitmap: you have to use it between a call to gen_draw_bitmap_start and gen_draw_bitmap_end");
    return;
  }
  if (bitmap == nullptr || !buffers_ready()) return;
  // The buffers hold a thousand draws: full ones are drawn and emptied, so none is lost or overrun.
  if (draws >= kMaxDraws) gen_draw_bitmap_flush();
  // Texture -1 does not drop the draw: the flush paints the rectangle in its plain colour.
  const GEN_TEX_NUMBER texture = texture_of(bitmap);
  const uint32_t flags = options != nullptr ? options->flags : 0;

  const float left = static_cast<float>(x) + GEN_DRAW_BITMAP_OFFSET_X;
  const float top = static_cast<float>(y) + GEN_DRAW_BITMAP_OFFSET_Y;
  const float right = left + static_cast<float>(width), bottom = top + static_cast<float>(height);
  float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  // With y growing downwards a positive angle turns clockwise on screen. For a 100 x 50 rectangle
  // at 0, 0, leaving out the fixed offset, 90 degrees moves the top left corner to 75, -25.
  if (flags & GEN_DRAW_BITMAP_ROTATE) {
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float a = options->angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
    for (auto& p : corners) {
      const float dx = p[0] - cx, dy = p[1] - cy;
      p[0] = cx + dx * c - dy * s;
      p[1] = cy + dx * s + dy * c;
    }
  }
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  // The source is turned into fractions of the bitmap: x 64 and width 128 in a bitmap 256 wide
  // give u from 0.25 to 0.75. An empty bitmap keeps the full range, which avoids dividing by zero.
  if ((flags & GEN_DRAW_BITMAP_SOURCE) && bitmap->width > 0 && bitmap->height > 0) {
    const float w = static_cast<float>(bitmap->width), h = static_cast<float>(bitmap->height);
    u0 = static_cast<float>(options->source.x) / w;
    v0 = static_cast<float>(options->source.y) / h;
    u1 = u0 + static_cast<float>(options->source.width) / w;
    v1 = v0 + static_cast<float>(options->source.height) / h;
  }
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  const float white[4] = {1, 1, 1, 1};
  // Reading options is fine here without a null test, as flags is 0 when there are none.
  const float* colour = (flags & GEN_DRAW_BITMAP_COLOUR) ? options->colour : white;
  // Two triangles sharing the diagonal from top left to bottom right.
  static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
  float* p = positions + kFloatsPerDraw * draws;
  float* c = colours + kFloatsPerDraw * draws;
  float* t = tex_coords + kFloatsPerDraw * draws;
  for (int k = 0; k < 6; ++k, p += 4, c += 4, t += 4) {
    const int corner = kOrder[k];
    p[0] = corners[corner][0];
    p[1] = corners[corner][1];
    p[2] = GEN_DRAW_BITMAP_DEPTH;
    p[3] = 1.0f;
    std::memcpy(c, colour, 4 * sizeof(float));
    t[0] = uv[corner][0];
    t[1] = uv[corner][1];
    t[2] = 0.0f;
    t[3] = 1.0f;
  }
  textures[draws++] = texture;
}

void gen_draw_bitmap_flush() {
  // Without buffers or the draw function the pending draws are discarded, so the count cannot stay
  // at the limit.
  if (draws == 0 || !buffers_ready() || gen_gl_draw_arrays == nullptr) {
    draws = 0;
    return;
  }
  const GLboolean lighting = glIsEnabled(GL_LIGHTING), depth_test = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean blend = glIsEnabled(GL_BLEND), texturing = glIsEnabled(GL_TEXTURE_2D);
  const GLboolean alpha_test = glIsEnabled(GL_ALPHA_TEST), cull = glIsEnabled(GL_CULL_FACE);
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The positions are pixels of the viewport moved by the fixed offset, top row first; the depth
  // lies inside the box so that nothing is clipped.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Bottom is passed larger than top, which makes y grow downwards. The offset added to each
  // position cancels here: pixel 0, 0 falls on the viewport's top left corner.
  glOrtho(GEN_DRAW_BITMAP_OFFSET_X, GEN_DRAW_BITMAP_OFFSET_X + viewport[2], GEN_DRAW_BITMAP_OFFSET_Y + viewport[3],
          GEN_DRAW_BITMAP_OFFSET_Y, -2.0 * GEN_DRAW_BITMAP_DEPTH, 2.0 * GEN_DRAW_BITMAP_DEPTH);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Only neighbours with the same texture are joined, because blended draws must keep their order.
  // Textures 3, 3, 5, 3 give three calls of 12, 6 and 6 vertices.
  for (int32_t first = 0; first < draws;) {
    int32_t last = first + 1;
    while (last < draws && textures[last] == textures[first]) ++last;
    const GLsizei n = 6 * (last - first);
    if (textures[first] >= 0) {
      glEnable(GL_TEXTURE_2D);
      gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, textures[first]);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // Two of the four floats are used, and the stride of 16 bytes skips the rest. The pointers
      // start at the run's first vertex, so the draw call counts from 0.
      gen_gl_tex_coord_pointer(2, GL_FLOAT, 16, n, tex_coords + kFloatsPerDraw * first);
    } else {
      // Without this the run would be painted with the texture of the run before it.
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gen_gl_vertex_pointer(4, GL_FLOAT, 16, n, positions + kFloatsPerDraw * first);
    gen_gl_color_pointer(4, GL_FLOAT, 16, n, colours + kFloatsPerDraw * first);
    gen_gl_draw_arrays(GL_TRIANGLES, 0, n);
    first = last;
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // OpenGL leaves the current colour undefined after drawing with a colour array, so it is set to
  // white.
  glColor4f(1, 1, 1, 1);
  // These four were switched off above, so they only ever need switching on again; blending is the
  // reverse.
  if (lighting) glEnable(GL_LIGHTING);
  if (depth_test) glEnable(GL_DEPTH_TEST);
  if (alpha_test) glEnable(GL_ALPHA_TEST);
  if (cull) glEnable(GL_CULL_FACE);
  if (!blend) glDisable(GL_BLEND);
  // Set either way, since the last run may have left texturing on or off.
  if (texturing) glEnable(GL_TEXTURE_2D); else glDisable(GL_TEXTURE_2D);
  draws = 0;
}

void gen_draw_bitmap_end() {
  if (!started) return;
  // Flushed before the blend function goes back, as the pending draws still need the one set by
  // the start.
  gen_draw_bitmap_flush();
  glBlendFunc(static_cast<GLenum>(blend_source), static_cast<GLenum>(blend_destination));
  started = false;
}

// Pending draws are dropped, not drawn. Freed between a start and an end, further draws are
// ignored until a new start allocates the buffers again.
void gen_draw_bitmap_free_buffers() {
  for (float** buffer : {&positions, &colours, &tex_coords}) {
    if (*buffer != nullptr) GEN_FREE(*buffer);
    *buffer = nullptr;
  }
  draws = 0;
}

// Also falls back to 0 when a full buffer is flushed in the middle of a series of draws.
int32_t gen_draw_bitmap_pending() { return draws; }
