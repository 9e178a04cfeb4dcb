// GDI painting on SDL surfaces: each window keeps a picture of what was painted into it, shown
// through its SDL window surface.
#include "os_paint.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "os_window.h"

namespace {

// Counting starts at 1 so that an object handle always has bits set from bit 40 up, which is how
// is_window_dc tells it from a window.
enum Kind : uint64_t { kPalette = 1, kBitmap = 2, kDc = 3 };

// One slot of the table for all three kinds; kind decides which of the later fields mean
// something. The two selections are handles, not pointers, so a memory DC does not own what is
// selected into it.
struct Object {
  bool used = false;
  uint32_t gen = 0;
  Kind kind = kPalette;
  OS_LOGPALETTE256 palette{};
  SDL_Surface* bitmap = nullptr;  // INDEX8
  uint64_t selected = 0;          // a memory DC's bitmap
  uint64_t selected_palette = 0;
};

struct Attrs {
  int bk_mode = OPAQUE;
  uint32_t text_color = 0;
};

// Slot 0 is a filler that is never handed out, so object can reject it.
std::vector<Object> g_objects(1);
std::map<uintptr_t, Attrs> g_attrs;                 // by DC
std::map<uintptr_t, SDL_Surface*> g_window_pictures;  // by window handle
TTF_Font* g_font = nullptr;
// Keeps a failed search for a font from being repeated at every text call.
bool g_font_tried = false;

// Packs the slot into bits 0 to 19, the generation into bits 20 to 39 and the kind above them.
// Slot 3, generation 1, kBitmap gives 0x20000100003.
uint64_t handle_of(size_t slot, const Object& o) {
  return static_cast<uint64_t>(slot) | static_cast<uint64_t>(o.gen) << 20 | static_cast<uint64_t>(o.kind) << 40;
}

// Returns null for a handle of the wrong kind, out of range, or from an earlier use of the slot.
// The pointer holds only until the next make, which may move the table.
Object* object(uint64_t h, Kind kind) {
  size_t slot = h & 0xFFFFF;
  uint32_t gen = static_cast<uint32_t>((h >> 20) & 0xFFFFF);
  if ((h >> 40) != kind || slot == 0 || slot >= g_objects.size()) return nullptr;
  Object& o = g_objects[slot];
  return o.used && o.gen == gen && o.kind == kind ? &o : nullptr;
}

uint64_t make(Kind kind) {
  // Takes the lowest free slot, or grows the table by one. Growth can throw, which the creating
  // functions catch.
  size_t slot = 1;
  while (slot < g_objects.size() && g_objects[slot].used) slot++;
  if (slot == g_objects.size()) g_objects.emplace_back();
  Object& o = g_objects[slot];
  // Read before the slot is wiped below. Moving the generation on makes old handles to this slot
  // fail; it wraps within its 20 bits.
  uint32_t gen = (o.gen + 1) & 0xFFFFF;
  o = Object();
  o.used = true;
  o.gen = gen;
  o.kind = kind;
  return handle_of(slot, o);
}

// Does no checking, so the caller must first have passed h through object. The generation stays in
// the slot for make to advance.
void drop(uint64_t h) {
  size_t slot = h & 0xFFFFF;
  Object& o = g_objects[slot];
  if (o.bitmap) SDL_FreeSurface(o.bitmap);
  o.bitmap = nullptr;
  o.used = false;
}

uint64_t key(const void* p) { return reinterpret_cast<uintptr_t>(p); }

bool is_window_dc(OS_HDC dc) { return (key(dc) >> 40) == 0 && os_window_is(reinterpret_cast<OS_HWND>(dc)); }

// The picture of a window, made to its client size.
SDL_Surface* picture_of(OS_HWND h) {
  OS_RECT c;
  if (!os_window_client_rect_get(h, &c)) return nullptr;
  // An empty client area still gets a picture of one pixel by one, so there is a surface to paint
  // on.
  int w = c.right - c.left > 0 ? c.right - c.left : 1, hh = c.bottom - c.top > 0 ? c.bottom - c.top : 1;
  // A reference into the map, so the replacement below is stored at once. A change of size throws
  // the old painting away, and a failed creation leaves null, to be tried again next time.
  SDL_Surface*& s = g_window_pictures[key(h)];
  if (s && (s->w != w || s->h != hh)) {
    SDL_FreeSurface(s);
    s = nullptr;
  }
  if (!s) s = SDL_CreateRGBSurfaceWithFormat(0, w, hh, 32, SDL_PIXELFORMAT_RGB888);
  return s;
}

// Shows a window's picture on its SDL window surface.
void show(OS_HWND h, SDL_Surface* pic) {
  auto* sw = static_cast<SDL_Window*>(os_window_sdl(h));
  // A window drawn with OpenGL is not touched, but its picture has been updated and can still be
  // read.
  if (!sw || (SDL_GetWindowFlags(sw) & SDL_WINDOW_OPENGL)) return;
  // X11's own framebuffer: choosing between it and a texture would make and drop a GL context of
  // SDL's own, which unsettles the main window's.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Fetched afresh each time, because SDL's window surface becomes invalid when the window is
  // resized.
  SDL_Surface* ws = SDL_GetWindowSurface(sw);
  if (!ws) return;
  SDL_BlitSurface(pic, nullptr, ws, nullptr);
  SDL_UpdateWindowSurface(sw);
}

TTF_Font* font() {
  if (g_font || g_font_tried) return g_font;
  g_font_tried = true;
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  static const char* paths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"};
  // The first path that opens is used; if none does, g_font stays null and text drawing fails.
  for (const char* p : paths)
    if ((g_font = TTF_OpenFont(p, 12)) != nullptr) break;
  return g_font;
}

}  // namespace

// A window's DC is its own handle in another type, so nothing is allocated and release only has to
// compare the two.
OS_HDC os_paint_dc_get(OS_HWND window) { return os_window_is(window) ? reinterpret_cast<OS_HDC>(window) : nullptr; }

int os_paint_dc_release(OS_HWND window, OS_HDC dc) { return os_window_is(window) && key(dc) == key(window) ? 1 : 0; }

OS_HPALETTE os_paint_palette_create(const OS_LOGPALETTE256* palette) {
  if (!palette) return nullptr;
  try {
    uint64_t h = make(kPalette);
    object(h, kPalette)->palette = *palette;
    return reinterpret_cast<OS_HPALETTE>(h);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A memory DC keeps the new handle and returns the old one, null the first time. A window DC
// stores nothing and returns the palette it was given.
OS_HPALETTE os_paint_palette_select(OS_HDC dc, OS_HPALETTE palette, bool) {
  if (Object* m = object(key(dc), kDc)) {
    uint64_t old = m->selected_palette;
    m->selected_palette = key(palette);
    return reinterpret_cast<OS_HPALETTE>(old);
  }
  return is_window_dc(dc) ? palette : nullptr;
}

// Nothing needs mapping, since a bitmap's colours come from the table it was created with and
// blitting does not consult the selected palette.
unsigned os_paint_palette_realize(OS_HDC) { return 256; }

OS_HBITMAP os_paint_dib_create(OS_HDC, const OS_BITMAPINFO256* info, const void* bits) {
  if (!info || info->bmiHeader.biBitCount != 8 || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0)
    return nullptr;
  const int w = info->bmiHeader.biWidth;
  // A negative height marks a DIB whose first row is the top one; otherwise the bottom row comes
  // first.
  const bool top_down = info->bmiHeader.biHeight < 0;
  const int h = top_down ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
  if (!s) return nullptr;
  SDL_Color colors[256];
  for (int i = 0; i < 256; i++)
    colors[i] = {info->bmiColors[i].rgbRed, info->bmiColors[i].rgbGreen, info->bmiColors[i].rgbBlue, 255};
  SDL_SetPaletteColors(s->format->palette, colors, 0, 256);
  if (bits) {
    // A width of 5 takes 8 bytes a row in the source. SDL's pitch may differ, so rows are copied
    // one at a time.
    const int row = (w + 3) & ~3;  // DIB rows are padded to four bytes
    // Bottom-up rows are turned over here: with a height of 3, surface row 0 comes from source row
    // 2.
    for (int y = 0; y < h; y++)
      std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                  static_cast<const uint8_t*>(bits) + static_cast<size_t>(top_down ? y : h - 1 - y) * row,
                  static_cast<size_t>(w));
  }
  try {
    uint64_t hb = make(kBitmap);
    object(hb, kBitmap)->bitmap = s;
    return reinterpret_cast<OS_HBITMAP>(hb);
  } catch (const std::bad_alloc&) {
    // No table slot owns the surface yet, so it has to be freed here.
    SDL_FreeSurface(s);
    return nullptr;
  }
}

OS_HDC os_paint_dc_compatible(OS_HDC) {
  try {
    return reinterpret_cast<OS_HDC>(make(kDc));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Accepts only a bitmap going into a memory DC. It returns the bitmap selected before, or null
// when there was none, the same value as for a refusal.
void* os_paint_select(OS_HDC dc, void* obj) {
  Object* m = object(key(dc), kDc);
  if (!m || !object(key(obj), kBitmap)) return nullptr;
  uint64_t old = m->selected;
  m->selected = key(obj);
  return reinterpret_cast<void*>(old);
}

bool os_paint_dc_delete(OS_HDC dc) {
  if (!object(key(dc), kDc)) return false;
  // The attributes are kept apart from the object, so they go separately. The selected bitmap
  // lives on until it is deleted itself.
  g_attrs.erase(key(dc));
  drop(key(dc));
  return true;
}

bool os_paint_blit(OS_HDC dst, int x, int y, int w, int h, OS_HDC src, int sx, int sy) {
  Object* m = object(key(src), kDc);
  // The selection is looked up by handle, so a bitmap deleted while selected makes the blit fail
  // and does not lead to freed memory.
  Object* b = m ? object(m->selected, kBitmap) : nullptr;
  if (!b || !is_window_dc(dst)) return false;
  OS_HWND win = reinterpret_cast<OS_HWND>(dst);
  SDL_Surface* pic = picture_of(win);
  if (!pic) return false;
  SDL_Rect s{sx, sy, w, h}, d{x, y, w, h};
  // SDL converts the indexed pixels through the bitmap's own colours and clips to both surfaces.
  // The size is the same on both sides, so nothing is scaled.
  if (SDL_BlitSurface(b->bitmap, &s, pic, &d) != 0) return false;
  show(win, pic);
  return true;
}

int os_paint_bk_mode_set(OS_HDC dc, int mode) {
  // The first use of a DC creates its entry with the defaults, so the first call returns OPAQUE.
  Attrs& a = g_attrs[key(dc)];
  int old = a.bk_mode;
  a.bk_mode = mode;
  return old;
}

uint32_t os_paint_text_color_set(OS_HDC dc, uint32_t colorref) {
  Attrs& a = g_attrs[key(dc)];
  uint32_t old = a.text_color;
  a.text_color = colorref;
  return old;
}

bool os_paint_text_out(OS_HDC dc, int x, int y, const char* text, int len) {
  if (!text || len <= 0 || !is_window_dc(dc)) return false;
  TTF_Font* f = font();
  if (!f) return false;
  OS_HWND win = reinterpret_cast<OS_HWND>(dc);
  SDL_Surface* pic = picture_of(win);
  if (!pic) return false;
  const Attrs a = g_attrs[key(dc)];
  // The lowest byte of the colour is red, then green, then blue: 0x0000FF is pure red.
  SDL_Color c{static_cast<uint8_t>(a.text_color), static_cast<uint8_t>(a.text_color >> 8),
              static_cast<uint8_t>(a.text_color >> 16), 255};
  // The text need not end in a zero, but the renderer wants one, so exactly len bytes are copied
  // into a string.
  std::string line(text, static_cast<size_t>(len));
  SDL_Surface* t = TTF_RenderUTF8_Blended(f, line.c_str(), c);
  if (!t) return false;
  SDL_Rect d{x, y, t->w, t->h};
  // In opaque mode the text's box is painted white first, covering what was there; otherwise the
  // old picture shows between the letters.
  if (a.bk_mode == OPAQUE) SDL_FillRect(pic, &d, SDL_MapRGB(pic->format, 255, 255, 255));
  SDL_BlitSurface(t, nullptr, pic, &d);
  SDL_FreeSurface(t);
  show(win, pic);
  return true;
}

// Deletes palettes and bitmaps only; a memory DC goes through os_paint_dc_delete, which also
// clears its attributes.
bool os_paint_object_delete(void* obj) {
  uint64_t h = key(obj);
  if (object(h, kPalette) || object(h, kBitmap)) {
    drop(h);
    return true;
  }
  return false;
}

// Reads the kept picture, not the screen, so it works for windows that show skips. It fails for a
// window that has not been painted yet.
bool os_paint_window_pixel_get(OS_HWND window, int x, int y, uint8_t rgb[3]) {
  auto it = g_window_pictures.find(key(window));
  if (it == g_window_pictures.end() || !it->second || !rgb) return false;
  SDL_Surface* s = it->second;
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return false;
  uint32_t p;
  // The pictures are made with four bytes to a pixel, which this offset relies on.
  std::memcpy(&p, static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * 4, 4);
  SDL_GetRGB(p, s->format, &rgb[0], &rgb[1], &rgb[2]);
  return true;
}
