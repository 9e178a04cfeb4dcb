// The menu model: items, popups and the operations the display and the sound module use.
#include "os_menu.h"

#include <vector>

#include "impl_window.h"
#include "os_const_win.h"
#include "os_gl.h"
#include "os_window.h"

namespace {

// Keeps menus in a table of slots and hands out handles that pack a slot number with a generation
// count, so that the handle of a destroyed menu stops resolving when its slot is reused. Calls on
// a menu resolve the handle through menu_get and fail when it gives null. Those that change or
// remove an existing item find it through locate, by position or by a command id searched down the
// popups. Popups and window bars are linked by handle, not by pointer, so destroying a tree also
// clears its handles from the windows.
struct Menu {
  bool used = false;
  uint32_t gen = 0;
  std::vector<OS_MENU_ITEM> items;
};

// Slot 0 is a dummy, so no live menu has a null handle. Growing the vector moves the menus: a Menu
// pointer must not be held across os_menu_create.
std::vector<Menu> g_menus(1);
// The low 20 bits of a handle are the slot and the bits above are the generation: slot 3 in
// generation 2 is 0x200003.
constexpr uintptr_t kSlotMask = (uintptr_t{1} << 20) - 1;

Menu* menu_get(OS_HMENU h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  size_t slot = v & kSlotMask;
  if (slot == 0 || slot >= g_menus.size()) return nullptr;
  Menu& m = g_menus[slot];
  if (!m.used || m.gen != (v >> 20)) return nullptr;
  return &m;
}

OS_HMENU menu_handle(size_t slot) {
  return reinterpret_cast<OS_HMENU>(slot | (uintptr_t{g_menus[slot].gen} << 20));
}

// The item addressed by id (depth first through the popups) or by position.
struct Where {
  Menu* menu = nullptr;
  size_t index = 0;
};

// A popup item is searched but never matched itself, so it can be addressed by position only. The
// depth limit ends the search should menus contain each other. out is written only on success.
bool find_by_command(Menu* m, uintptr_t id, Where* out, int depth = 0) {
  if (!m || depth > 32) return false;
  for (size_t i = 0; i < m->items.size(); i++) {
    OS_MENU_ITEM& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == id) {
      *out = {m, i};
      return true;
    }
    if ((it.flags & MF_POPUP) && find_by_command(menu_get(it.submenu), id, out, depth + 1)) return true;
  }
  return false;
}

bool locate(OS_HMENU h, uint32_t item, uint32_t mf, Where* out) {
  Menu* m = menu_get(h);
  if (!m) return false;
  if (mf & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out = {m, item};
    return true;
  }
  return find_by_command(m, item, out);
}

// Compares handle values only, so it works after the menu is gone. bar_changed runs once the
// window's bar is already null.
void notify_bar_change(OS_HMENU destroyed) {
  for (size_t i = 1; i < osw::windows.size(); i++) {
    osw::Window& w = osw::windows[i];
    if (!w.used) continue;
    if (w.kept == destroyed) w.kept = nullptr;
    if (w.bar == destroyed) {
      w.bar = nullptr;
      osw::bar_changed(osw::handle_of(i));
    }
  }
}

}  // namespace

namespace osw {

bool menu_destroy_tree(OS_HMENU h) {
  Menu* m = menu_get(h);
  if (!m) return false;
  // The items are moved out and the slot is freed before the recursion, so a menu met a second
  // time no longer resolves and the recursion ends.
  std::vector<OS_MENU_ITEM> items;
  items.swap(m->items);
  m->used = false;
  m->gen = (m->gen + 1) & 0xFFF;
  for (auto& it : items)
    if (it.flags & MF_POPUP) menu_destroy_tree(it.submenu);
  return true;
}

}  // namespace osw

OS_HMENU os_menu_create() {
  try {
    // The lowest free slot is reused. Its item list was emptied and its generation raised when the
    // old menu was destroyed.
    for (size_t i = 1; i < g_menus.size(); i++)
      if (!g_menus[i].used) {
        g_menus[i].used = true;
        return menu_handle(i);
      }
    // A slot number must fit the 20 bits it has in a handle.
    if (g_menus.size() >= (size_t{1} << 20)) return nullptr;
    g_menus.emplace_back();
    g_menus.back().used = true;
    return menu_handle(g_menus.size() - 1);
  } catch (...) {
    return nullptr;
  }
}

bool os_menu_is(OS_HMENU h) { return menu_get(h) != nullptr; }

OS_HMENU os_menu_bar_get(OS_HWND hwnd) {
  osw::Window* w = osw::get(hwnd);
  return w && menu_get(w->bar) ? w->bar : nullptr;
}

OS_HMENU os_menu_bar_kept(OS_HWND hwnd) {
  osw::Window* w = osw::get(hwnd);
  return w && menu_get(w->kept) ? w->kept : nullptr;
}

static void strip_at_swap(OS_HDC dc) { os_menu_strip_render(reinterpret_cast<OS_HWND>(dc)); }

bool os_menu_bar_set(OS_HWND hwnd, OS_HMENU m) {
  osw::Window* w = osw::get(hwnd);
  if (!w || (m && !menu_get(m))) return false;
  // The GL service draws the strip into every frame before its swap (its DC is the window handle).
  if (m && w->sdl) os_gl_swap_hook_set(strip_at_swap);
  bool had = w->bar != nullptr;
  w->bar = m;
  if (m) w->kept = m;
  // Reported only when a bar appears or disappears, not when one bar replaces another, and after
  // w->bar holds the new value.
  if (had != (m != nullptr)) osw::bar_changed(hwnd);
  return true;
}

// The result says only that the window exists; a hidden window or one without a bar also gives
// true.
bool os_menu_bar_draw(OS_HWND hwnd) {
  osw::Window* w = osw::get(hwnd);
  if (!w) return false;
  osw::menu_strip_draw(hwnd);
  return true;
}

bool os_menu_destroy(OS_HMENU h) {
  if (!menu_get(h)) return false;
  // Every popup of the tree goes stale too; a bar that was attached is detached.
  std::vector<OS_HMENU> all{h};
  // The list grows while it is walked. It must be complete before the tree is destroyed, which
  // empties the item lists it is read from.
  for (size_t k = 0; k < all.size(); k++) {
    Menu* m = menu_get(all[k]);
    if (!m) continue;
    for (auto& it : m->items)
      if (it.flags & MF_POPUP) all.push_back(it.submenu);
  }
  osw::menu_destroy_tree(h);
  for (OS_HMENU x : all) notify_bar_change(x);
  return true;
}

OS_HMENU os_menu_sub_get(OS_HMENU h, int pos) {
  Menu* m = menu_get(h);
  if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
  const OS_MENU_ITEM& it = m->items[static_cast<size_t>(pos)];
  return (it.flags & MF_POPUP) && menu_get(it.submenu) ? it.submenu : nullptr;
}

int os_menu_item_count(OS_HMENU h) {
  Menu* m = menu_get(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

bool os_menu_item_append(OS_HMENU h, uint32_t mf, uintptr_t id_or_popup, const char* text) {
  Menu* m = menu_get(h);
  if (!m) return false;
  OS_MENU_ITEM it{};
  // Addressing bits such as MF_BYPOSITION are not stored with the item.
  it.flags = mf & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED);
  if (mf & MF_POPUP) {
    it.submenu = reinterpret_cast<OS_HMENU>(id_or_popup);
    if (!menu_get(it.submenu) || it.submenu == h) return false;
  } else if (!(mf & MF_SEPARATOR)) {
    it.id = id_or_popup;
  }
  try {
    if (text && !(mf & MF_SEPARATOR)) it.text = text;
    m = menu_get(h);
    m->items.push_back(it);
  } catch (...) {
    return false;
  }
  return true;
}

static bool take_item(OS_HMENU h, uint32_t item, uint32_t mf, bool destroy_popup) {
  Where w;
  if (!locate(h, item, mf, &w)) return false;
  // Copied because the erase ends the item's life and the popup handle is needed after it.
  OS_MENU_ITEM it = w.menu->items[w.index];
  w.menu->items.erase(w.menu->items.begin() + static_cast<long>(w.index));
  if (destroy_popup && (it.flags & MF_POPUP)) os_menu_destroy(it.submenu);
  return true;
}

bool os_menu_item_delete(OS_HMENU h, uint32_t item, uint32_t mf) { return take_item(h, item, mf, true); }
bool os_menu_item_remove(OS_HMENU h, uint32_t item, uint32_t mf) { return take_item(h, item, mf, false); }

// mf serves twice: MF_BYPOSITION says how item is read, and MF_CHECKED is the new state. Without
// MF_CHECKED the mark is removed.
int os_menu_check(OS_HMENU h, uint32_t item, uint32_t mf) {
  Where w;
  if (!locate(h, item, mf, &w)) return -1;
  uint32_t& f = w.menu->items[w.index].flags;
  int old = static_cast<int>(f & MF_CHECKED);
  f = (f & ~MF_CHECKED) | (mf & MF_CHECKED);
  return old;
}

int os_menu_enable(OS_HMENU h, uint32_t item, uint32_t mf) {
  Where w;
  if (!locate(h, item, mf, &w)) return -1;
  uint32_t& f = w.menu->items[w.index].flags;
  int old = static_cast<int>(f & (MF_GRAYED | MF_DISABLED));
  f = (f & ~(MF_GRAYED | MF_DISABLED)) | (mf & (MF_GRAYED | MF_DISABLED));
  return old;
}

// Replaces the whole item: state bits missing from mf are cleared and a null text leaves an empty
// label. A popup the item held before is not destroyed.
bool os_menu_modify(OS_HMENU h, uint32_t item, uint32_t mf, uintptr_t new_id, const char* text) {
  Where w;
  if (!locate(h, item, mf, &w)) return false;
  OS_MENU_ITEM& it = w.menu->items[w.index];
  try {
    OS_MENU_ITEM n{};
    n.flags = mf & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED);
    if (mf & MF_POPUP) {
      n.submenu = reinterpret_cast<OS_HMENU>(new_id);
      if (!menu_get(n.submenu)) return false;
    } else {
      n.id = new_id;
    }
    if (text && !(mf & MF_SEPARATOR)) n.text = text;
    it = n;
  } catch (...) {
    return false;
  }
  return true;
}

// Gives a copy, so the caller's item stays valid when the menu changes later.
bool os_menu_item_get(OS_HMENU h, int pos, OS_MENU_ITEM* out) {
  Menu* m = menu_get(h);
  if (!m || !out || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return false;
  try {
    *out = m->items[static_cast<size_t>(pos)];
  } catch (...) {
    return false;
  }
  return true;
}
