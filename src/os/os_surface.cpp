// Memory surfaces with DirectDraw's calls; the primary is shown through a GL texture on its window.
#include "os_surface.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstring>
#include <new>
#include <vector>

#include "impl_gl.h"
#include "impl_window.h"
#include "os_const_dx.h"
#include "os_gl.h"
#include "os_window.h"

struct OS_DDCLIPPER {
  uint32_t refs;
  OS_HWND window;
};

// A reference-counted table that a surface can hold. to_rgba does not read it, so changed entries
// leave the presented picture as it was.
struct OS_DDPALETTE {
  uint32_t refs;
  OS_PALETTEENTRY entries[256];
};

// Starts with one reference, the creator's. mem holds h rows of pitch() bytes without padding, so
// whatever changes w, h or bpp must size mem again, as primary_fit does. back, clipper and palette
// each stand for a reference that the last release gives back.
struct OS_SURFACE {
  uint32_t refs = 1;
  uint32_t caps = 0;
  uint32_t w = 0, h = 0, bpp = 32;
  uint32_t masks[3] = {};
  std::vector<uint8_t> mem;
  OS_SURFACE* back = nullptr;  // the flip chain's back buffer (one reference held)
  OS_HWND window = nullptr;    // where a primary is shown
  OS_DDCLIPPER* clipper = nullptr;
  OS_DDPALETTE* palette = nullptr;
  bool locked = false;
  uint32_t pitch() const { return w * (bpp / 8); }
  bool primary() const { return (caps & DDSCAPS_PRIMARYSURFACE) != 0; }
};

namespace {

struct Forced {
  int32_t result = 0;
  int times = 0;
};
Forced g_forced[4];

// op indexes g_forced directly, so it must be an OS_SURFACE_OP value. A true answer uses up one of
// the times; result is written only then.
bool forced(int op, int32_t* result) {
  Forced& f = g_forced[op];
  if (f.times <= 0) return false;
  f.times--;
  *result = f.result;
  return true;
}

bool g_capture = false;
std::vector<uint8_t> g_capture_rgb;
int g_capture_w = 0, g_capture_h = 0;
// Counts calls of present, including those that return before drawing.
int g_presents = 0;

OS_HGLRC g_ctx = nullptr;
SDL_Window* g_ctx_window = nullptr;
GLuint g_tex = 0;
int g_tex_w = 0, g_tex_h = 0;
std::vector<uint8_t> g_rgba;

uint32_t pow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Position of the lowest set bit: 0x07E0 gives 5. The test for a zero mask ends the loop, which
// would otherwise never find a bit.
int shift_of(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    s++;
  }
  return s;
}

int bits_of(uint32_t mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += mask & 1;
  return n;
}

// Widens one masked field to 8 bits by repeating its top bits below, so full intensity becomes 255
// and not 248: a 5-bit 31 gives 31 << 3 | 31 >> 2 = 248 | 7 = 255. Fields of more than 8 bits lose
// their low bits.
uint8_t channel(uint32_t p, uint32_t mask) {
  if (!mask) return 0;
  uint32_t v = (p & mask) >> shift_of(mask);
  int n = bits_of(mask);
  return static_cast<uint8_t>(n >= 8 ? v >> (n - 8) : (v << (8 - n)) | (v >> (2 * n > 8 ? 2 * n - 8 : 0)));
}

// The primary in RGBA8, row by row.
void to_rgba(const OS_SURFACE& s) {
  g_rgba.resize(static_cast<size_t>(s.w) * s.h * 4);
  const uint32_t bytes = s.bpp / 8;
  for (uint32_t y = 0; y < s.h; y++) {
    const uint8_t* row = s.mem.data() + static_cast<size_t>(y) * s.pitch();
    uint8_t* out = g_rgba.data() + static_cast<size_t>(y) * s.w * 4;
    for (uint32_t x = 0; x < s.w; x++, row += bytes, out += 4) {
      uint32_t p = 0;
      // Puts the pixel together low byte first, so the result does not depend on the machine's
      // byte order and can be tested against the masks.
      for (uint32_t b = 0; b < bytes; b++) p |= static_cast<uint32_t>(row[b]) << (8 * b);
      if (bytes == 2) {
        out[0] = channel(p, s.masks[0]);
        out[1] = channel(p, s.masks[1]);
        out[2] = channel(p, s.masks[2]);
      } else {  // bytes B, G, R (, X)
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
      }
      out[3] = 255;
    }
  }
}

// The 2D path makes its own context with its first primary, through the GL service.
bool context_for(OS_HWND window, SDL_Window* sw, OS_HDC* dc) {
  *dc = os_gl_dc_get(window);
  if (*dc == nullptr) return false;
  // A context already current on this window is used as it is, so 2D drawing shares it with the
  // code that made it.
  if (SDL_GL_GetCurrentContext() && SDL_GL_GetCurrentWindow() == sw) return true;
  if (g_ctx != nullptr && g_ctx_window == sw && os_gl_context_make_current(*dc, g_ctx)) return true;
  // Reached for another window or when the kept context cannot be made current. Deleting a context
  // takes its textures along, so g_tex is cleared and present makes a new one.
  if (g_ctx != nullptr) os_gl_context_delete(g_ctx);
  g_tex = 0;
  g_ctx = os_gl_context_create(*dc);
  g_ctx_window = sw;
  return g_ctx != nullptr && os_gl_context_make_current(*dc, g_ctx);
}

// Draws the surface as one textured quad over the client area, then swaps. Failures are not
// reported: without a GL window, a context or memory the frame is dropped, but the pixels stay in
// the surface and the next present can show them.
void present(OS_SURFACE& s) {
  g_presents++;
  osw::Window* win = osw::get(s.window);
  if (!win || !win->sdl || !(SDL_GetWindowFlags(win->sdl) & SDL_WINDOW_OPENGL) || s.w == 0 || s.h == 0) return;
  OS_HDC dc = nullptr;
  if (!context_for(s.window, win->sdl, &dc)) return;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(win->sdl, &dw, &dh);
  // The viewport starts at the bottom of the window, so leaving off the strip's height keeps the
  // quad below the strip at the top: 620 high with a strip of 20 gives 600.
  int ch = dh - osw::strip_height(*win);
  if (ch <= 0 || dw <= 0) return;
  try {
    to_rgba(s);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The context may be shared with other GL code, so its state is saved before the matrices and
  // switches below change it and restored after the quad.
  const int bound = osw::gl_state_save();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Unit square with y pointing down, so row 0 of the memory, the top of the picture, lands at the
  // top.
  glOrtho(0, 1, 1, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  int tw = static_cast<int>(pow2(s.w)), th = static_cast<int>(pow2(s.h));
  if (!g_tex || tw != g_tex_w || th != g_tex_h) {
    if (!g_tex) glGenTextures(1, &g_tex);
    glBindTexture(GL_TEXTURE_2D, g_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_tex_w = tw;
    g_tex_h = th;
  }
  glBindTexture(GL_TEXTURE_2D, g_tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // g_rgba has no gaps between rows; a row length left by other GL code would make GL read the
  // wrong pixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(s.w), static_cast<GLsizei>(s.h), GL_RGBA,
                  GL_UNSIGNED_BYTE, g_rgba.data());
  glViewport(0, 0, dw, ch);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Only the filled corner of the texture is shown: 640x480 in 1024x512 gives u = 0.625 and v =
  // 0.9375.
  float u = static_cast<float>(s.w) / static_cast<float>(tw), v = static_cast<float>(s.h) / static_cast<float>(th);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(u, 0);
  glVertex2f(1, 0);
  glTexCoord2f(u, v);
  glVertex2f(1, 1);
  glTexCoord2f(0, v);
  glVertex2f(0, 1);
  glEnd();
  osw::gl_state_restore(bound);
  // Read before os_gl_swap, because the back buffer's content is undefined after a swap. Pack
  // alignment 1 matches the unpadded RGB rows; when memory runs out the frame is still shown, just
  // not captured.
  if (g_capture) {
    try {
      std::vector<uint8_t> rgb(static_cast<size_t>(dw) * ch * 3);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, dw, ch, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
      g_capture_rgb.resize(rgb.size());
      for (int y = 0; y < ch; y++)  // GL counts rows from the bottom
        std::memcpy(g_capture_rgb.data() + static_cast<size_t>(y) * dw * 3,
                    rgb.data() + static_cast<size_t>(ch - 1 - y) * dw * 3, static_cast<size_t>(dw) * 3);
      g_capture_w = dw;
      g_capture_h = ch;
    } catch (const std::bad_alloc&) {
    }
  }
  os_gl_swap(dc);  // draws the menu strip and keeps the capture
}

// Where a windowed primary's client area starts on the screen.
OS_POINT client_origin(const OS_SURFACE& s) {
  OS_POINT p{0, 0};
  if (s.clipper && s.clipper->window) os_window_client_to_screen(s.clipper->window, &p);
  return p;
}

// A windowed primary follows its window's client size.
void primary_fit(OS_SURFACE& s) {
  if (!s.primary() || !s.clipper || !s.clipper->window) return;
  OS_RECT c;
  if (!os_window_client_rect_get(s.clipper->window, &c)) return;
  uint32_t w = static_cast<uint32_t>(c.right - c.left), h = static_cast<uint32_t>(c.bottom - c.top);
  // An equal size must return here, since the assign below blanks the picture.
  if (w == s.w && h == s.h) return;
  s.w = w;
  s.h = h;
  s.mem.assign(static_cast<size_t>(s.pitch()) * s.h, 0);
}

// Writes the color low byte first and takes it as already in the surface's format. r must lie
// inside the surface, which os_surface_blt sees to by clipping.
void fill(OS_SURFACE& s, const OS_RECT& r, uint32_t color) {
  const uint32_t bytes = s.bpp / 8;
  for (int32_t y = r.top; y < r.bottom; y++) {
    uint8_t* p = s.mem.data() + static_cast<size_t>(y) * s.pitch() + static_cast<size_t>(r.left) * bytes;
    for (int32_t x = r.left; x < r.right; x++)
      for (uint32_t b = 0; b < bytes; b++) *p++ = static_cast<uint8_t>(color >> (8 * b));
  }
}

// Makes a zeroed surface in the wanted mode's format with one reference. A depth other than 16 or
// 24 becomes 32, so pitch and the pixel loops deal with whole bytes. Throws std::bad_alloc, which
// os_surface_create turns into an error code.
OS_SURFACE* make(uint32_t caps, uint32_t w, uint32_t h) {
  OS_DISPLAY_MODE m = os_display_mode_wanted();
  auto* s = new OS_SURFACE;
  s->caps = caps;
  s->w = w;
  s->h = h;
  s->bpp = m.bpp == 16 || m.bpp == 24 ? m.bpp : 32;
  for (int i = 0; i < 3; i++) s->masks[i] = m.masks[i];
  s->mem.assign(static_cast<size_t>(s->pitch()) * s->h, 0);
  return s;
}

}  // namespace

// A primary takes its size from the wanted mode and ignores the one in desc; other surfaces need a
// width and a height above 0. However many back buffers are asked for, a flip chain gets one.
int32_t os_surface_create(OS_DDRAW* dd, const OS_DDSURFACEDESC* desc, OS_SURFACE** out) {
  if (!dd || !desc || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  try {
    OS_DISPLAY_MODE m = os_display_mode_wanted();
    uint32_t caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
    OS_SURFACE* s;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
      s = make(caps, m.width, m.height);
      s->window = os_ddraw_window(dd);
      if ((caps & DDSCAPS_FLIP) && (desc->dwFlags & DDSD_BACKBUFFERCOUNT) && desc->dwBackBufferCount > 0)
        s->back = make(DDSCAPS_BACKBUFFER, m.width, m.height);
    } else {
      if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 || desc->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
      s = make(caps, desc->dwWidth, desc->dwHeight);
    }
    *out = s;
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

int32_t os_surface_attached_get(OS_SURFACE* s, uint32_t ddscaps, OS_SURFACE** out) {
  if (!s || !out || !(ddscaps & DDSCAPS_BACKBUFFER) || !s->back) return DDERR_INVALIDPARAMS;
  s->back->refs++;
  *out = s->back;
  return DD_OK;
}

int32_t os_surface_desc_get(OS_SURFACE* s, OS_DDSURFACEDESC* d) {
  if (!s || !d) return DDERR_INVALIDPARAMS;
  primary_fit(*s);
  *d = OS_DDSURFACEDESC{};
  d->dwSize = sizeof(OS_DDSURFACEDESC);
  d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  d->dwWidth = s->w;
  d->dwHeight = s->h;
  d->lPitch = static_cast<int32_t>(s->pitch());
  d->ddsCaps.dwCaps = s->caps;
  d->ddpfPixelFormat.dwSize = sizeof(OS_DDPIXELFORMAT);
  d->ddpfPixelFormat.dwFlags = DDPF_RGB;
  d->ddpfPixelFormat.dwRGBBitCount = s->bpp;
  d->ddpfPixelFormat.dwRBitMask = s->masks[0];
  d->ddpfPixelFormat.dwGBitMask = s->masks[1];
  d->ddpfPixelFormat.dwBBitMask = s->masks[2];
  return DD_OK;
}

int32_t os_surface_lock(OS_SURFACE* s, const OS_RECT*, OS_DDSURFACEDESC* out, uint32_t) {
  if (!s || !out) return DDERR_INVALIDPARAMS;
  int32_t r;
  if (forced(OS_SURFACE_OP_LOCK, &r)) return r;
  int32_t d = os_surface_desc_get(s, out);
  if (d != DD_OK) return d;
  // Taken after os_surface_desc_get, which may have replaced mem for a new client size. The
  // rectangle is ignored: the pointer is to the surface's first pixel.
  out->lpSurface = s->mem.data();
  s->locked = true;
  return DD_OK;
}

int32_t os_surface_unlock(OS_SURFACE* s, void*) {
  if (!s) return DDERR_INVALIDPARAMS;
  if (!s->locked) return DDERR_NOTLOCKED;
  s->locked = false;
  if (s->primary()) present(*s);
  return DD_OK;
}

int32_t os_surface_blt(OS_SURFACE* dst, const OS_RECT* d, OS_SURFACE* src, const OS_RECT* sr, uint32_t ddblt,
                       const OS_DDBLTFX* fx) {
  if (!dst) return DDERR_INVALIDPARAMS;
  int32_t r;
  if (forced(OS_SURFACE_OP_BLT, &r)) return r;
  primary_fit(*dst);
  OS_RECT dr = d ? *d : OS_RECT{0, 0, static_cast<int32_t>(dst->w), static_cast<int32_t>(dst->h)};
  // A given rectangle is in screen coordinates: with the client area at (100, 50), a left of 110
  // becomes 10. Without one, dr is already the whole surface in its own coordinates and must not
  // be moved.
  if (d && dst->clipper) {
    OS_POINT o = client_origin(*dst);
    dr = {dr.left - o.x, dr.top - o.y, dr.right - o.x, dr.bottom - o.y};
  }
  if (ddblt & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    OS_RECT c{dr.left < 0 ? 0 : dr.left, dr.top < 0 ? 0 : dr.top,
              dr.right > static_cast<int32_t>(dst->w) ? static_cast<int32_t>(dst->w) : dr.right,
              dr.bottom > static_cast<int32_t>(dst->h) ? static_cast<int32_t>(dst->h) : dr.bottom};
    if (c.left < c.right && c.top < c.bottom) fill(*dst, c, fx->dwFillColor);
    if (dst->primary()) present(*dst);
    return DD_OK;
  }
  if (!src || src->bpp != dst->bpp) return DDERR_INVALIDPARAMS;
  OS_RECT s = sr ? *sr : OS_RECT{0, 0, static_cast<int32_t>(src->w), static_cast<int32_t>(src->h)};
  // There is no stretching, so the sizes must match. A source rectangle reaching outside its
  // surface is refused, whereas the destination is clipped.
  if (s.right - s.left != dr.right - dr.left || s.bottom - s.top != dr.bottom - dr.top) return DDERR_INVALIDPARAMS;
  if (s.left < 0 || s.top < 0 || s.right > static_cast<int32_t>(src->w) || s.bottom > static_cast<int32_t>(src->h))
    return DDERR_INVALIDPARAMS;
  // Clip to the destination, moving the source with it.
  if (dr.left < 0) { s.left -= dr.left; dr.left = 0; }
  if (dr.top < 0) { s.top -= dr.top; dr.top = 0; }
  if (dr.right > static_cast<int32_t>(dst->w)) { s.right -= dr.right - static_cast<int32_t>(dst->w); dr.right = static_cast<int32_t>(dst->w); }
  if (dr.bottom > static_cast<int32_t>(dst->h)) { s.bottom -= dr.bottom - static_cast<int32_t>(dst->h); dr.bottom = static_cast<int32_t>(dst->h); }
  const uint32_t bytes = dst->bpp / 8;
  if (dr.right > dr.left && dr.bottom > dr.top) {
    size_t n = static_cast<size_t>(dr.right - dr.left) * bytes;
    for (int32_t y = 0; y < dr.bottom - dr.top; y++)
      std::memmove(dst->mem.data() + static_cast<size_t>(dr.top + y) * dst->pitch() + static_cast<size_t>(dr.left) * bytes,
                   src->mem.data() + static_cast<size_t>(s.top + y) * src->pitch() + static_cast<size_t>(s.left) * bytes, n);
  }
  if (dst->primary()) present(*dst);
  return DD_OK;
}

int32_t os_surface_flip(OS_SURFACE* primary, OS_SURFACE*, uint32_t) {
  if (!primary || !primary->back) return DDERR_INVALIDPARAMS;
  int32_t r;
  if (forced(OS_SURFACE_OP_FLIP, &r)) return r;
  // Exchanges the buffers without copying pixels; the back buffer then holds the picture shown
  // before.
  primary->mem.swap(primary->back->mem);
  present(*primary);
  return DD_OK;
}

int32_t os_surface_flip_to_gdi(OS_DDRAW*) { return DD_OK; }

int32_t os_surface_restore(OS_SURFACE* s) {
  if (!s) return DDERR_INVALIDPARAMS;
  int32_t r;
  if (forced(OS_SURFACE_OP_RESTORE, &r)) return r;
  return DD_OK;
}

uint32_t os_surface_release(OS_SURFACE* s) {
  if (!s) return 0;
  uint32_t left = --s->refs;
  // The last reference gives back those the surface holds; a back buffer that the caller also
  // holds lives on.
  if (left == 0) {
    if (s->back) os_surface_release(s->back);
    if (s->clipper) os_surface_clipper_release(s->clipper);
    if (s->palette) os_surface_palette_release(s->palette);
    delete s;
  }
  return left;
}

int32_t os_surface_clipper_create(uint32_t, OS_DDCLIPPER** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = new (std::nothrow) OS_DDCLIPPER{1, nullptr};
  return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

int32_t os_surface_clipper_window_set(OS_DDCLIPPER* c, uint32_t, OS_HWND window) {
  if (!c) return DDERR_INVALIDPARAMS;
  c->window = window;
  return DD_OK;
}

int32_t os_surface_clipper_set(OS_SURFACE* s, OS_DDCLIPPER* c) {
  if (!s || !c) return DDERR_INVALIDPARAMS;
  // Counted before the old one is released: setting the same clipper again could otherwise drop
  // its last reference and delete it.
  c->refs++;
  if (s->clipper) os_surface_clipper_release(s->clipper);
  s->clipper = c;
  // present uses this copy, so give the clipper its window before attaching it.
  if (c->window) s->window = c->window;
  primary_fit(*s);
  return DD_OK;
}

uint32_t os_surface_clipper_release(OS_DDCLIPPER* c) {
  if (!c) return 0;
  uint32_t left = --c->refs;
  if (left == 0) delete c;
  return left;
}

int32_t os_surface_palette_create(OS_DDRAW* dd, uint32_t, const OS_PALETTEENTRY* entries, OS_DDPALETTE** out) {
  if (!dd || !entries || !out) return DDERR_INVALIDPARAMS;
  *out = new (std::nothrow) OS_DDPALETTE;
  if (!*out) return DDERR_OUTOFMEMORY;
  (*out)->refs = 1;
  // Copies the full table, so entries must hold 256 elements.
  std::memcpy((*out)->entries, entries, sizeof((*out)->entries));
  return DD_OK;
}

int32_t os_surface_palette_entries_set(OS_DDPALETTE* p, uint32_t, uint32_t first, uint32_t count,
                                       const OS_PALETTEENTRY* entries) {
  // Written without first + count, which could wrap around: first 250 with count 6 passes, with 7
  // fails, and first 256 allows only count 0.
  if (!p || !entries || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  std::memcpy(p->entries + first, entries, count * sizeof(OS_PALETTEENTRY));
  return DD_OK;
}

int32_t os_surface_palette_entries_get(OS_DDPALETTE* p, uint32_t first, uint32_t count, OS_PALETTEENTRY* out) {
  if (!p || !out || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  std::memcpy(out, p->entries + first, count * sizeof(OS_PALETTEENTRY));
  return DD_OK;
}

int32_t os_surface_palette_set(OS_SURFACE* s, OS_DDPALETTE* p) {
  if (!s || !p) return DDERR_INVALIDPARAMS;
  // Same order as in os_surface_clipper_set, for the same reason.
  p->refs++;
  if (s->palette) os_surface_palette_release(s->palette);
  s->palette = p;
  return DD_OK;
}

uint32_t os_surface_palette_release(OS_DDPALETTE* p) {
  if (!p) return 0;
  uint32_t left = --p->refs;
  if (left == 0) delete p;
  return left;
}

// A later call for the same op replaces what is pending, and times 0 cancels it.
void os_surface_force(int op, int32_t result, int times) {
  if (op < 0 || op > OS_SURFACE_OP_RESTORE) return;
  g_forced[op] = {result, times};
}

void os_surface_capture_enable(bool on) {
  g_capture = on;
  if (!on) {
    g_capture_rgb.clear();
    g_capture_w = g_capture_h = 0;
  }
}

// Null until a frame has been captured. The pointer stays good until the next captured present or
// until capture is turned off.
const uint8_t* os_surface_capture_get(int* width, int* height) {
  if (width) *width = g_capture_w;
  if (height) *height = g_capture_h;
  return g_capture_rgb.empty() ? nullptr : g_capture_rgb.data();
}

int os_surface_present_count() { return g_presents; }
