// The engine's OpenGL helpers: set-up on the main window, texture names and the bind cache, the
// vertex-array entry points, swap, perspective and debug drawings.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "os_types.h"

bool gen_gl_init(OS_HWND window);
// The same set-up on a device context the caller already holds.
bool gen_gl_init_dc(OS_HDC dc);
int32_t gen_gl_set_pixel_format(OS_HDC dc);
// Seam for tests, which close the display while the process lives on: lets go of the context before
// its window or the display goes; GL is down afterwards. The program keeps its context to the end.
void gen_gl_release();
void gen_gl_init_extension(void** entry_point, const char* name);
void gen_gl_init_vertex_array();
void gen_gl_log_info();
uint8_t gen_gl_is_inited();
int32_t gen_gl_get_colour_bits();
void gen_gl_swap_buffers();
uint32_t gen_gl_create_texture();
void gen_gl_delete_texture(uint32_t name);
void gen_gl_upload_palette(const void* data);
int32_t gen_gl_bind_texture(int32_t target, int32_t name);
void gen_gl_reset_bind_cache();
void gen_gl_perspective(float fov, float aspect, float near_clip, float far_clip);
void gen_gl_draw_sphere(float x, float y, float z, float radius);
void gen_gl_draw_axes(float x, float y, float z);
// Three lines through the point, parallel to the axes, `reach` units out on each side.
void gen_gl_draw_axis_lines(float x, float y, float z, float reach);
void gen_gl_draw_plane(const float* plane);
void gen_gl_draw_box(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z);

// The console's frame: cleared and set up before its text, shown after it.
void gen_gl_console_begin();
void gen_gl_console_end();

// The vertex-array calls, through GL_EXT_vertex_array when the driver offers it, else through the
// arrays of GL 1.1 itself.
typedef void (*GEN_GL_POINTER_EXT)(GLint size, GLenum type, GLsizei stride, GLsizei count, const void* pointer);
typedef void (*GEN_GL_NORMAL_POINTER_EXT)(GLenum type, GLsizei stride, GLsizei count, const void* pointer);
typedef void (*GEN_GL_DRAW_ARRAYS_EXT)(GLenum mode, GLint first, GLsizei count);
extern GEN_GL_POINTER_EXT gen_gl_vertex_pointer;
extern GEN_GL_NORMAL_POINTER_EXT gen_gl_normal_pointer;
extern GEN_GL_POINTER_EXT gen_gl_color_pointer;
extern GEN_GL_POINTER_EXT gen_gl_tex_coord_pointer;
extern GEN_GL_DRAW_ARRAYS_EXT gen_gl_draw_arrays;
// True when the entry points came from the extension.
bool gen_gl_vertex_array_is_ext();
// Seam: pretend the driver lacks the extension at the next set-up.
void gen_gl_vertex_array_ext_disable(bool disable);
