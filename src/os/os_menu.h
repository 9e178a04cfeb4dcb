// Menus: the model behind the menu bar, its layout, and the bar drawn in the strip above the client.
#pragma once

#include <cstdint>
#include <string>

#include "os_types.h"

struct OS_MENU_ITEM {
  uint32_t flags;  // MF_STRING, MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED, MF_DISABLED
  uintptr_t id;
  std::string text;
  OS_HMENU submenu;
};

OS_HMENU os_menu_create();
OS_HMENU os_menu_bar_get(OS_HWND);
bool os_menu_bar_set(OS_HWND, OS_HMENU);
bool os_menu_bar_draw(OS_HWND);
// The bar the window had last (kept while the bar is detached in fullscreen).
OS_HMENU os_menu_bar_kept(OS_HWND);
bool os_menu_is(OS_HMENU);
bool os_menu_destroy(OS_HMENU);
OS_HMENU os_menu_sub_get(OS_HMENU, int pos);
int os_menu_item_count(OS_HMENU);
bool os_menu_item_append(OS_HMENU, uint32_t mf, uintptr_t id_or_popup, const char* text);
bool os_menu_item_delete(OS_HMENU, uint32_t item, uint32_t mf);
bool os_menu_item_remove(OS_HMENU, uint32_t item, uint32_t mf);
int os_menu_check(OS_HMENU, uint32_t item, uint32_t mf);   // old MF_CHECKED / MF_UNCHECKED, or -1
int os_menu_enable(OS_HMENU, uint32_t item, uint32_t mf);  // old MF_GRAYED | MF_DISABLED bits, or -1
bool os_menu_modify(OS_HMENU, uint32_t item, uint32_t mf, uintptr_t new_id, const char* text);
bool os_menu_item_get(OS_HMENU, int pos, OS_MENU_ITEM* out);

// Layout in window coordinates (the strip is rows 0..19). The bar item at pos, and the row of the popup
// that the bar item opens; false when there is no such item.
bool os_menu_bar_item_rect(OS_HWND, int pos, OS_RECT* out);
bool os_menu_popup_row_rect(OS_HWND, int bar_pos, int row, OS_RECT* out);
// Text measure used by the layout: width in pixels of a label. Null restores the renderer's own.
void os_menu_measure_set(int (*measure)(const char* utf8));
void os_menu_strip_render(OS_HWND);  // the bar, drawn into the current GL frame before the swap
// Whether the menu font of the window's renderer has a glyph for the code point (false without GL).
bool os_menu_glyph_available(OS_HWND, uint32_t codepoint);
