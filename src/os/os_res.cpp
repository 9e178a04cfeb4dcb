// Resources: strings, menus by language, dialogs and the icon.
#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "impl_res.h"
#include "os_ascii.h"
#include "os_const_win.h"
#include "os_menu.h"
#include "os_res.h"

// A null on either side never matches, so callers can pass an absent name straight through.
static bool same_name(const char* a, const char* b) { return a && b && os_ascii_equal_nocase(a, b); }

// Returns the length copied without the terminator, cutting text that does not fit: "RESOURCE.DAT"
// with cap 5 gives "RESO" and 4. An unknown id leaves an empty string and returns 0.
int os_res_string_load(OS_HINSTANCE, uint32_t id, char* buf, int cap) {
  if (!buf || cap <= 0) return 0;
  buf[0] = 0;
  const char* s = osres_string(id);
  if (!s) return 0;
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(cap - 1)) n = static_cast<size_t>(cap - 1);
  std::memcpy(buf, s, n);
  buf[n] = 0;
  return static_cast<int>(n);
}

bool os_res_menu_languages(OS_HINSTANCE, const char* name, bool (*cb)(uint16_t, void*), void* ctx) {
  if (!cb || !same_name(name, osres_menu_name())) return false;
  for (size_t i = 0; const osres::MenuTemplate* t = osres_menu_at(i); i++)
    if (!cb(t->langid, ctx)) return true;
  return false;
}

// Rebuilds the menu tree from a flat list in which each row carries its depth. Rows must come
// parent first, and depth may grow by one at most, right after a popup row.
OS_HMENU os_res_menu_load(OS_HINSTANCE, const char* name, uint16_t langid) {
  if (!same_name(name, osres_menu_name())) return nullptr;
  const osres::MenuTemplate* t = nullptr;
  for (size_t i = 0; const osres::MenuTemplate* c = osres_menu_at(i); i++)
    if (c->langid == langid) t = c;
  if (!t) return nullptr;
  OS_HMENU bar = os_menu_create();
  if (!bar) return nullptr;
  std::vector<OS_HMENU> stack{bar};
  for (size_t r = 0; r < t->count; r++) {
    const osres::MenuRow& row = t->rows[r];
    // stack[d] is the menu that takes rows of depth d, and the resize drops the deeper ones. In
    // the English table "&Language" (depth 1) pushes its submenu as stack[2], which takes
    // "Available Languages"; "&Back to Game" at depth 1 then cuts the stack to two and lands in
    // "&Game" again.
    stack.resize(static_cast<size_t>(row.depth) + 1);
    OS_HMENU parent = stack[row.depth];
    bool ok;
    if (row.flags & MF_POPUP) {
      OS_HMENU sub = os_menu_create();
      ok = sub && os_menu_item_append(parent, MF_POPUP, reinterpret_cast<uintptr_t>(sub), row.text);
      stack.push_back(sub);
    } else {
      ok = os_menu_item_append(parent, row.flags, row.id, row.text);
    }
    if (!ok) {
      os_menu_destroy(bar);
      return nullptr;
    }
  }
  return bar;
}

const OS_DLG_TEMPLATE* os_res_dialog_find(OS_HINSTANCE, const char* name) {
  const OS_DLG_TEMPLATE* t = osres_about();
  return same_name(name, t->name) ? t : nullptr;
}

// RGBA bytes, zero until painted. The first alpha byte, g_icon[3], doubles as the painted flag, so
// icon_paint must leave it non-zero.
static uint8_t g_icon[32 * 32 * 4];
// A token to compare with, never to dereference.
static OS_HICON const kIcon = reinterpret_cast<OS_HICON>(uintptr_t{1});

static void icon_paint() {
  // A paddle-and-ball picture: dark blue ground, two white paddles, a yellow ball.
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint8_t* p = g_icon + (y * 32 + x) * 4;
      uint8_t r = 16, g = 32, b = 96, a = 255;
      bool paddle = (x >= 3 && x <= 5 && y >= 6 && y <= 17) || (x >= 26 && x <= 28 && y >= 14 && y <= 25);
      int dx = x - 16, dy = y - 15;
      if (paddle) r = g = b = 240;
      // Pixels within 3 of the centre (16, 15), drawn after the paddles so the ball would win any
      // overlap.
      if (dx * dx + dy * dy <= 9) r = 255, g = 220, b = 40;
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
}

OS_HICON os_res_icon_load(OS_HINSTANCE, const char* name) {
  if (!name) return nullptr;
  std::string n = name;
  // Accepts the name with or without one pair of quotes; the size test keeps a lone quote from
  // counting as both ends.
  if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
  if (!same_name(n.c_str(), "Lorvane")) return nullptr;
  if (!g_icon[3]) icon_paint();
  return kIcon;
}

const uint8_t* os_res_icon_pixels(OS_HICON icon) {
  if (icon != kIcon) return nullptr;
  if (!g_icon[3]) icon_paint();
  return g_icon;
}

void os_res_icon_apply(OS_HICON icon, void* sdl_window) {
  const uint8_t* px = os_res_icon_pixels(icon);
  if (!px || !sdl_window) return;
  // The surface borrows g_icon's memory instead of copying it, so freeing the surface leaves the
  // pixels alone.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(static_cast<SDL_Window*>(sdl_window), s);
  SDL_FreeSurface(s);
}
