/*
 * Brings OpenGL up on a device context and wraps the GL calls the engine shares. Set-up runs in a
 * fixed order: pixel format, context, context made current, then the log, the choice of array
 * entry points and the reset of the bind cache, since those last steps need a live context. The
 * device context, context, pixel format and last bound texture are kept in file-level variables,
 * so there is one GL set-up at a time. The drawing helpers use immediate mode and leave the GL
 * states they change as they set them.
 */
#include "gen_gl.h"

#include <GL/glu.h>

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "gen_bit_list.h"
#include "gen_info.h"
#include "gen_str.h"
#include "os_box.h"
#include "os_gl.h"
#include "os_window.h"

GEN_GL_POINTER_EXT gen_gl_vertex_pointer = nullptr;
GEN_GL_NORMAL_POINTER_EXT gen_gl_normal_pointer = nullptr;
GEN_GL_POINTER_EXT gen_gl_color_pointer = nullptr;
GEN_GL_POINTER_EXT gen_gl_tex_coord_pointer = nullptr;
GEN_GL_DRAW_ARRAYS_EXT gen_gl_draw_arrays = nullptr;

namespace {

OS_HDC gl_dc = nullptr;
OS_HGLRC gl_context = nullptr;
OS_PIXELFORMAT pixel_format;
int pixel_format_index = 0;
uint8_t gl_inited = 0;
// The target and name last passed to glBindTexture through gen_gl_bind_texture; -1 in both means
// nothing is known, so the next bind goes to GL.
int32_t bind_target = -1;
int32_t bind_name = -1;
bool vertex_array_ext = false;
bool ext_disabled = false;

// glGetString returns null when no context is current. The empty text keeps the %s of the log and
// the extension search supplied with a valid pointer.
const char* gl_string(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

const char* glu_string(GLenum name) {
  const GLubyte* s = gluGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// GL 1.1's own arrays, in the extension's shape (its count is only a hint).
void core_vertex_pointer(GLint size, GLenum type, GLsizei stride, GLsizei, const void* p) {
  glVertexPointer(size, type, stride, p);
}
void core_normal_pointer(GLenum type, GLsizei stride, GLsizei, const void* p) { glNormalPointer(type, stride, p); }
void core_color_pointer(GLint size, GLenum type, GLsizei stride, GLsizei, const void* p) {
  glColorPointer(size, type, stride, p);
}
void core_tex_coord_pointer(GLint size, GLenum type, GLsizei stride, GLsizei, const void* p) {
  glTexCoordPointer(size, type, stride, p);
}
void core_draw_arrays(GLenum mode, GLint first, GLsizei count) { glDrawArrays(mode, first, count); }

void use_core_arrays() {
  gen_gl_vertex_pointer = core_vertex_pointer;
  gen_gl_normal_pointer = core_normal_pointer;
  gen_gl_color_pointer = core_color_pointer;
  gen_gl_tex_coord_pointer = core_tex_coord_pointer;
  gen_gl_draw_arrays = core_draw_arrays;
  vertex_array_ext = false;
}

}  // namespace

int32_t gen_gl_set_pixel_format(OS_HDC dc) {
  // Fields not set below must be zero, because the whole structure is handed over as the request.
  std::memset(&pixel_format, 0, sizeof pixel_format);
  pixel_format.nSize = 40;
  pixel_format.nVersion = 1;
  pixel_format.dwFlags = 0x21;
  pixel_format.iPixelType = PFD_TYPE_RGBA;
  pixel_format.cColorBits = 32;
  pixel_format.cDepthBits = 32;
  pixel_format.cStencilBits = 1;
  const int index = os_gl_pixel_format_choose(dc, &pixel_format);
  if (index == 0) {
    os_box_show(nullptr, "ChoosePixelFormat failed", "Error", 0);
    return 0;
  }
  if (!os_gl_pixel_format_set(dc, index, &pixel_format)) {
    os_box_show(nullptr, "SetPixelFormat failed", "Error", 0);
    return 0;
  }
  // Overwrites the request with what the chosen format really has. gen_gl_get_colour_bits reads
  // this result, so it may differ from the 32 asked for above.
  os_gl_pixel_format_describe(dc, index, sizeof pixel_format, &pixel_format);
  pixel_format_index = index;
  return 1;
}

bool gen_gl_init(OS_HWND window) { return gen_gl_init_dc(os_gl_dc_get(window)); }

bool gen_gl_init_dc(OS_HDC dc) {
  gl_dc = dc;
  // Without a pixel format or a context nothing below can work: stop, and leave GL marked down.
  if (!gen_gl_set_pixel_format(dc)) {
    os_msg_post_quit(0);
    return false;
  }
  // A context from an earlier set-up is kept and only made current on the new device context; a
  // second call does not create another one.
  if (gl_context == nullptr) gl_context = os_gl_context_create(dc);
  if (gl_context == nullptr || !os_gl_context_make_current(dc, gl_context)) {
    gen_error("gen_gl_init: cant create the open gl context");
    os_msg_post_quit(0);
    return false;
  }
  // The platform knows a format's bits only once a context of it is current: describe it again.
  os_gl_pixel_format_describe(dc, pixel_format_index, sizeof pixel_format, &pixel_format);
  glClearDepth(1.0);
  // From here on the context is current, which both the strings in the log and the extension
  // lookup depend on.
  gen_gl_log_info();
  gen_gl_init_vertex_array();
  // Binds remembered from before this set-up may not match the state of the context that is now
  // current.
  gen_gl_reset_bind_cache();
  gl_inited = 1;
  return true;
}

void gen_gl_release() {
  // The context has to be deleted while its handle is still held. The device context is only
  // forgotten, not released, and a second call finds null and deletes nothing.
  if (gl_context != nullptr) os_gl_context_delete(gl_context);
  gl_context = nullptr;
  gl_dc = nullptr;
  gl_inited = 0;
  gen_gl_reset_bind_cache();
}

void gen_gl_init_extension(void** entry_point, const char* name) {
  *entry_point = os_gl_proc_address(name);
  if (*entry_point == nullptr) gen_error("gen_gl_init_extension: failed to init %s", name);
}

void gen_gl_init_vertex_array() {
  // Installed first, so that each early return below leaves five callable pointers instead of null
  // ones.
  use_core_arrays();
  if (ext_disabled || gen_str_find(gl_string(GL_EXTENSIONS), "GL_EXT_vertex_array") < 0) {
    gen_error("GL_EXT_vertex_array extension not supported by the driver");
    return;
  }
  void* entry[5];
  static const char* const kNames[5] = {"glVertexPointerEXT", "glNormalPointerEXT", "glColorPointerEXT",
                                        "glTexCoordPointerEXT", "glDrawArraysEXT"};
  // Each entry is written even when the lookup fails, so the array is fully set before the test
  // that follows. A failed lookup is also reported by name.
  for (int i = 0; i < 5; ++i) gen_gl_init_extension(&entry[i], kNames[i]);
  // The extension is taken whole or not at all: one missing entry point keeps all five core
  // versions, so arrays set through one interface are not drawn through the other.
  for (void* p : entry) {
    if (p == nullptr) return;  // keep GL 1.1's arrays
  }
  gen_gl_vertex_pointer = reinterpret_cast<GEN_GL_POINTER_EXT>(entry[0]);
  gen_gl_normal_pointer = reinterpret_cast<GEN_GL_NORMAL_POINTER_EXT>(entry[1]);
  gen_gl_color_pointer = reinterpret_cast<GEN_GL_POINTER_EXT>(entry[2]);
  gen_gl_tex_coord_pointer = reinterpret_cast<GEN_GL_POINTER_EXT>(entry[3]);
  gen_gl_draw_arrays = reinterpret_cast<GEN_GL_DRAW_ARRAYS_EXT>(entry[4]);
  vertex_array_ext = true;
}

bool gen_gl_vertex_array_is_ext() { return vertex_array_ext; }
void gen_gl_vertex_array_ext_disable(bool disable) { ext_disabled = disable; }

void gen_gl_log_info() {
  gen_history("gl info:\n");
  gen_history("vendor: %s\n", gl_string(GL_VENDOR));
  gen_history("renderer: %s\n", gl_string(GL_RENDERER));
  gen_history("version: %s\n", gl_string(GL_VERSION));
  gen_history("extensions: %s\n", gl_string(GL_EXTENSIONS));
  gen_history("glu info:\n");
  gen_history("version: %s\n", glu_string(GLU_VERSION));
  gen_history("extensions: %s\n", glu_string(GLU_EXTENSIONS));
}

uint8_t gen_gl_is_inited() { return gl_inited; }
int32_t gen_gl_get_colour_bits() { return pixel_format.cColorBits; }

void gen_gl_swap_buffers() { os_gl_swap(gl_dc); }

uint32_t gen_gl_create_texture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return name;
}

// Name 0 is silently ignored by glDeleteTextures, so deleting a texture that was never created
// does no harm in GL.
void gen_gl_delete_texture(uint32_t name) {
  const GLuint n = name;
  glDeleteTextures(1, &n);
  // GL unbinds a deleted name: the cache must not claim it is still bound.
  if (bind_name == static_cast<int32_t>(name)) gen_gl_reset_bind_cache();
}

void gen_gl_upload_palette(const void*) {}

// Returns 1 when GL was called and 0 when the pair was already bound. Only one pair is remembered,
// so alternating between two targets binds each time. Code that calls glBindTexture directly must
// call gen_gl_reset_bind_cache afterwards, or a later bind may be skipped wrongly.
int32_t gen_gl_bind_texture(int32_t target, int32_t name) {
  if (target == bind_target && name == bind_name) return 0;
  bind_target = target;
  bind_name = name;
  glBindTexture(static_cast<GLenum>(target), static_cast<GLuint>(name));
  return 1;
}

void gen_gl_reset_bind_cache() {
  bind_target = -1;
  bind_name = -1;
}

// Multiplies the current matrix, so the caller selects the projection matrix and loads the
// identity first. The field of view is vertical and in degrees, and near_clip must be above zero.
void gen_gl_perspective(float fov, float aspect, float near_clip, float far_clip) {
  gluPerspective(fov, aspect, near_clip, far_clip);
}

void gen_gl_draw_sphere(float x, float y, float z, float radius) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  // Eleven rings from -1.37 to 1.37 radians, ten steps of 0.274. The poles stay open: the last
  // ring still has about a fifth of the radius. The extra 1e-4 keeps rounding in the repeated
  // additions from dropping the final ring.
  for (float lat = -1.37f; lat <= 1.37f + 1e-4f; lat += 0.274f) {
    glBegin(GL_LINE_STRIP);
    // Sixteen steps of 0.3925 reach 6.28, so the seventeenth point all but meets the first and
    // closes the ring.
    for (float lon = 0.0f; lon <= 6.28f + 1e-4f; lon += 0.3925f) {
      glVertex3f(x + radius * std::cos(lat) * std::cos(lon), y + radius * std::sin(lat),
                 z + radius * std::cos(lat) * std::sin(lon));
    }
    glEnd();
  }
}

void gen_gl_draw_axis_lines(float x, float y, float z, float reach) {
  glBegin(GL_LINES);
  glVertex3f(-reach, y, z);
  glVertex3f(reach, y, z);
  glVertex3f(x, -reach, z);
  glVertex3f(x, reach, z);
  glVertex3f(x, y, -reach);
  glVertex3f(x, y, reach);
  glEnd();
}

void gen_gl_draw_axes(float x, float y, float z) { gen_gl_draw_axis_lines(x, y, z, 999999.0f); }

void gen_gl_draw_plane(const float* p) {
  // The plane is solved for y; one with no y term (a wall) is solved for the axis whose term is
  // largest instead, so that it is drawn rather than lost to a division by zero.
  int solve = 1;
  if (p[1] == 0.0f) solve = std::fabs(p[0]) >= std::fabs(p[2]) ? 0 : 2;
  // With all three normal terms zero there is no plane to solve for, and nothing is drawn.
  if (p[solve] == 0.0f) return;
  // The two remaining axes: y and z when solving for x, x and z for y, x and y for z.
  const int u = solve == 0 ? 1 : 0, w = solve == 2 ? 1 : 2;
  const float e = 99999.0f;
  auto vertex = [&](float su, float sw) {
    float v[3];
    v[u] = su;
    v[w] = sw;
    // For the plane 0, 1, 0, -5 the solved axis is y, and each corner gets -(0 + 0 - 5) / 1 = 5.
    v[solve] = -(p[u] * su + p[w] * sw + p[3]) / p[solve];
    glVertex3fv(v);
  };
  glBegin(GL_TRIANGLE_STRIP);
  vertex(-e, -e);
  vertex(e, -e);
  vertex(-e, e);
  vertex(e, e);
  glEnd();
  // The same four corners with each pair swapped, which reverses the winding, so the plane shows
  // from both sides even with face culling on.
  glBegin(GL_TRIANGLE_STRIP);
  vertex(e, -e);
  vertex(-e, -e);
  vertex(e, e);
  vertex(-e, e);
  glEnd();
}

void gen_gl_draw_box(float x0, float y0, float z0, float x1, float y1, float z1) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor3f(1.0f, 1.0f, 1.0f);
  // One closed outline at each z; the four edges that join them follow as separate lines.
  for (float z : {z0, z1}) {
    glBegin(GL_LINE_STRIP);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glVertex3f(x0, y0, z);
    glEnd();
  }
  glBegin(GL_LINES);
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    glVertex3f(c[0], c[1], z0);
    glVertex3f(c[0], c[1], z1);
  }
  glEnd();
}

void gen_gl_console_begin() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // With both matrices at identity, vertex coordinates are clip coordinates from -1 to 1. The
  // projection matrix is left as the current one.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
}

void gen_gl_console_end() {
  // In 3D mode the text arrived as sprites: draw them before the frame is shown.
  gen_bit_draw_current_list();
  gen_gl_swap_buffers();
}
