#include "gen_wrap.h"

#include <GL/gl.h>


#include "gen_bit_list.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_str.h"
#include "gen_tex.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"
#include "os_display_settings.h"
#include "zn_bit_conv.h"
#include "zn_dsp_box.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_state.h"
#include "zn_io_ini.h"
#include "zn_dsp_snap.h"

const ZN_DSP_3D_INTERFACE gen_wrap_3d_interface = {
    gen_wrap_3d_init,       gen_wrap_3d_deinit,        gen_wrap_3d_video_mode_set, gen_wrap_3d_resize,
    gen_wrap_3d_flush,      gen_wrap_bit_3d_put,       gen_wrap_bit_3d_get,        gen_wrap_bit_3d_free,
    gen_wrap_3d_screen_clear, gen_wrap_3d_display_update,
};

namespace {

ZN_RECT viewport = {0, 0, 0, 0};

const char* gl_string(GLenum name) {
  const GLubyte* s = glGetString(name);
  return reinterpret_cast<const char*>(s);
}

void clear_frame() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(500.0);
  glClearIndex(0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

void gen_wrap_register_3d_interface() { zn_dsp_3d_interface_set(&gen_wrap_3d_interface); }

int32_t gen_wrap_3d_hardware_flag(const char* renderer) {
  return (renderer != nullptr && gen_str_find(renderer, "Generic") >= 0) ? 0 : ZN_DSP_3D_HARDWARE;
}

ZN_RECT gen_wrap_viewport() { return viewport; }

int32_t gen_wrap_3d_init(OS_HWND window, ZN_RECT rect, const char** renderer, const char** vendor) {
  if (!gen_gl_init(window)) {
    // No context: there are no strings and nothing to clear.
    if (renderer) *renderer = nullptr;
    if (vendor) *vendor = nullptr;
    viewport = rect;
    return gen_wrap_3d_hardware_flag(nullptr);
  }
  return gen_wrap_3d_start(&rect, renderer, vendor);
}

int32_t gen_wrap_3d_start(const ZN_RECT* rect, const char** renderer, const char** vendor) {
  const char* r = gl_string(GL_RENDERER);
  if (renderer) *renderer = r;
  if (vendor) *vendor = gl_string(GL_VENDOR);
  clear_frame();
  if (rect != nullptr) gen_wrap_3d_resize(*rect);
  return gen_wrap_3d_hardware_flag(r);
}

int32_t gen_wrap_3d_deinit() {
  const char* vendor = gl_string(GL_VENDOR);
  const char* renderer = gl_string(GL_RENDERER);
  zn_io_ini_set_string("System", "Vendor", vendor ? vendor : "", zn_io_config_path_get());
  return zn_io_ini_set_string("System", "Renderer", renderer ? renderer : "", zn_io_config_path_get());
}

int32_t gen_wrap_3d_video_mode_set(const ZN_VIDEO_MODE* mode, uint32_t) {
  OS_DEVMODE dm = {};
  os_display_settings_get(0, &dm);
  if (mode != nullptr) {
    dm.dmPelsWidth = mode->width;
    dm.dmPelsHeight = mode->height;
    dm.dmBitsPerPel = static_cast<uint32_t>(static_cast<int16_t>(mode->depth));
    dm.dmDisplayFrequency = mode->refresh;
  }
  dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  const int32_t result = os_display_settings_change(&dm, CDS_FULLSCREEN);
  const char* text;
  switch (result) {
    case DISP_CHANGE_SUCCESSFUL:
      return 1;
    case DISP_CHANGE_RESTART:
      text = "The computer must be restarted in order for the graphics mode to work.";
      break;
    case DISP_CHANGE_FAILED:
      text = "The display driver failed the specified graphics mode.";
      break;
    case DISP_CHANGE_BADMODE:
    case DISP_CHANGE_BADPARAM:
      text = "The graphics mode is not supported.";
      break;
    case DISP_CHANGE_NOTUPDATED:
      text = "Unable to write settings to the registry.";
      break;
    case DISP_CHANGE_BADFLAGS:
      text = "An invalid set of flags was passed in.";
      break;
    default:
      text = "Unknown error:";
      break;
  }
  zn_dsp_message_box(text, "ChangeDisplaySettings Failed", 0);
  return 0;
}

int32_t gen_wrap_3d_resize(ZN_RECT rect) {
  viewport = rect;
  glViewport(rect.x, rect.y, rect.width, rect.height);
  return 1;
}

int32_t gen_wrap_3d_flush() {
  glFinish();
  return 0;
}

void gen_wrap_destination_ndc(const ZN_RECT* d, ZN_RECT vp, float* out) {
  const int32_t half_w = vp.width / 2, half_h = vp.height / 2;
  if (half_w == 0 || half_h == 0) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  out[0] = static_cast<float>(d->x) / static_cast<float>(half_w) - 1.0f;
  out[1] = 1.0f - static_cast<float>(d->y) / static_cast<float>(half_h);
  out[2] = static_cast<float>(d->width) / static_cast<float>(half_w);
  out[3] = static_cast<float>(d->height) / static_cast<float>(half_h);
}

int32_t gen_wrap_bit_3d_put(ZN_BITMAP* bitmap, const ZN_RECT* destination, const ZN_RECT* source, uint32_t) {
  if (!(GEN_ZO2_DRAW_MASK & GEN_ZO2_DRAW_SPRITES)) return 1;
  // An empty bitmap (a picture that failed to load) has nothing to show and no texture coordinates.
  if (bitmap == nullptr || bitmap->pixels == nullptr || bitmap->width <= 0 || bitmap->height <= 0 ||
      destination == nullptr || source == nullptr)
    return 1;
  if (bitmap->bpp != 32) zn_bit_convert(bitmap, 32 | ZN_BIT_CONVERT_KEY);
  GEN_TEX_NUMBER n;
  if (bitmap->texture == 0) {
    n = gen_tex_create();
    if (n < 0) return 1;  // refused and reported: the bitmap keeps no texture of another
    bitmap->texture = static_cast<uint32_t>(n) + 1;
    gen_tex_modify(n, bitmap, nullptr);
    gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, n);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  } else {
    n = static_cast<GEN_TEX_NUMBER>(bitmap->texture) - 1;
  }
  // The game draws in the virtual screen's coordinates, which the viewport shows at its own size.
  const ZN_RECT space = zn_dsp.mode_3d && zn_dsp.screen.width > 0 && zn_dsp.screen.height > 0
                            ? ZN_RECT{0, 0, zn_dsp.screen.width, zn_dsp.screen.height}
                            : viewport;
  float d[4];
  gen_wrap_destination_ndc(destination, space, d);
  const float w = bitmap->width, h = bitmap->height;
  const float s[4] = {source->x / w, source->y / h, source->width / w, source->height / h};
  gen_bit_add_to_list(n, d, s, 0);
  return 1;
}

int32_t gen_wrap_bit_3d_get(ZN_BITMAP* out, const ZN_RECT* rect, uint32_t) {
  if (out == nullptr || rect == nullptr) return 0;
  const ZN_RECT whole = {0, 0, rect->width, rect->height};
  if (!zn_bit_alloc(out, &whole, 24) || out->pixels == nullptr) return 0;
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  const int32_t row = zn_bit_row_bytes(rect->width, 24);
  for (int32_t i = 0; i < rect->height; ++i) {
    // One row at a time: GL counts rows from the bottom, the bitmap from the top. The rectangle is
    // the picture's, which sits where the viewport does (centred in fullscreen).
    glReadPixels(viewport.x + rect->x, viewport.y + rect->y + i, rect->width, 1, GL_RGB, GL_UNSIGNED_BYTE,
                 out->pixels + static_cast<size_t>(rect->height - 1 - i) * static_cast<size_t>(row));
  }
  return 1;
}

int32_t gen_wrap_bit_3d_free(ZN_BITMAP* bitmap) {
  if (bitmap == nullptr || bitmap->texture == 0) return 1;
  // Fonts and pictures freed after the engine's deinit: their textures went with the table.
  if (gen_tex_is_inited()) gen_tex_free(static_cast<GEN_TEX_NUMBER>(bitmap->texture) - 1);
  bitmap->texture = 0;
  return 1;
}

int32_t gen_wrap_3d_screen_clear() {
  clear_frame();
  return 0;
}

void gen_wrap_frame_complete() {
  // The frame end clears the back buffer right after the swap and the front buffer cannot be read
  // back: this is the one moment the frame on screen can be read, so a snapshot asked for since the
  // last frame is written now, and no frame pays for one that nobody asked for.
  if (zn_dsp_snapshot_pending()) zn_dsp_snapshot_take();
}

int32_t gen_wrap_3d_display_update() {
  zn_3d_frame_end(0);
  return 0;
}

int32_t gen_wrap_start_3d() {
  const char* renderer = nullptr;
  const char* vendor = nullptr;
  const int32_t result = gen_gl_init(zn_dsp.window) ? gen_wrap_3d_start(nullptr, &renderer, &vendor)
                                                    : gen_wrap_3d_hardware_flag(nullptr);
  zn_dsp.mode_3d = 1;
  zn_dsp.hardware_3d = (result & ZN_DSP_3D_HARDWARE) ? 1 : 0;
  return result;
}
