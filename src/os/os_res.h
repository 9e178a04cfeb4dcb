// The program's compiled-in resources: strings, menu templates by language, the About dialog, the icon.
#pragma once

#include <cstdint>

#include "os_types.h"

struct OS_DLG_ITEM {
  uint32_t kind;  // OS_DLG_STATIC, OS_DLG_ICON, OS_DLG_BUTTON
  int32_t id;
  const char* text;
  int16_t x, y, cx, cy;  // dialog units
  bool default_button;
};
constexpr uint32_t OS_DLG_STATIC = 0, OS_DLG_ICON = 1, OS_DLG_BUTTON = 2;

struct OS_DLG_TEMPLATE {
  const char* name;
  int16_t cx, cy;  // dialog units
  const char* font;
  int16_t font_size;
  uint32_t style;
  const OS_DLG_ITEM* items;
  int32_t item_count;
};

int os_res_string_load(OS_HINSTANCE, uint32_t id, char* buf, int cap);
// Calls cb for each language id that has a menu of that name; true when a callback stopped the enumeration.
bool os_res_menu_languages(OS_HINSTANCE, const char* name, bool (*cb)(uint16_t langid, void* ctx), void* ctx);
OS_HMENU os_res_menu_load(OS_HINSTANCE, const char* name, uint16_t langid);
const OS_DLG_TEMPLATE* os_res_dialog_find(OS_HINSTANCE, const char* name);
OS_HICON os_res_icon_load(OS_HINSTANCE, const char* name);
// The icon's 32 x 32 RGBA pixels (rows top-down), or null.
const uint8_t* os_res_icon_pixels(OS_HICON);
