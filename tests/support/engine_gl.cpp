/*
 * Opens an OpenGL window, starts the engine's 3D part on it and reads single pixels back. open()
 * has to succeed before pixel(), which flips rows with the height stored there; close() stops a
 * running engine and otherwise does nothing.
 */
#include "engine_gl.h"

#include <GL/gl.h>

#include <cstring>

#include "gen_gl.h"
#include "gen_wrap.h"
#include "gen_zn_world.h"
#include "os_gl.h"
#include "zn_bit.h"
#include "zn_dsp_3d.h"

namespace {
int gl_width = 0, gl_height = 0;
bool engine_up = false;
}  // namespace

bool EngineGl::open(int width, int height) {
  OS_HWND window = os_gl_test_window_open(width, height);
  if (window == nullptr) return false;
  if (!gen_gl_init_dc(os_gl_dc_get(window))) return false;
  gl_width = width;
  gl_height = height;
  const ZN_RECT viewport = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  gen_wrap_3d_start(&viewport, nullptr, nullptr);
  // A second open() with no close() between sets up the new window but does not start the engine
  // again.
  if (!engine_up) zn_3d_init();
  engine_up = true;
  glDisable(GL_LIGHTING);
  return true;
}

void EngineGl::close() {
  if (engine_up) zn_3d_deinit();
  engine_up = false;
}

std::vector<uint8_t> EngineGl::pixel(int x, int y) {
  std::vector<uint8_t> rgb(3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // GL counts rows from the bottom, so at height 600 row 0 is read from GL row 599.
  glReadPixels(x, gl_height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

int EngineGl::width() { return gl_width; }
int EngineGl::height() { return gl_height; }

OwnedBitmap::OwnedBitmap(int16_t width, int16_t height, int16_t bpp) : bitmap(new ZN_BITMAP) {
  // A zero texture field makes the destructor skip the GL release for a bitmap that never got a
  // texture.
  std::memset(bitmap, 0, sizeof *bitmap);
  const ZN_RECT rect = {0, 0, width, height};
  zn_bit_alloc(bitmap, &rect, static_cast<uint32_t>(bpp));
}

OwnedBitmap::~OwnedBitmap() {
  if (bitmap->texture != 0) gen_wrap_bit_3d_free(bitmap);
  zn_bit_free(bitmap);
  delete bitmap;
}
