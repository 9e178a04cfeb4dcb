// The menu bar in the current language, and the Language, Change Resolution and mode-list submenus.
#include "zn_dsp_menu.h"

#include <cstdio>
#include <string>

#include "os_const_win.h"
#include "os_menu.h"
#include "os_res.h"
#include "zn_dsp_box.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_lang.h"

namespace {

struct LangId {
  uint16_t primary, sub;
};
// Indexed by the current language slot, so its length must match the bound 7 in zn_dsp_menu_load.
// MAKELANGID places sub above the low 10 bits: {0x0C, 1} gives 0x040C.
constexpr LangId kLangIds[7] = {{0x09, 1}, {0x0C, 1}, {0x0A, 1}, {0x07, 1}, {0x10, 1}, {0x16, 2}, {0x11, 1}};

struct LoadContext {
  uint16_t wanted;
  OS_HMENU loaded;
};

// A bar taken off the window is reachable only through menu_kept, so that one comes first.
OS_HMENU bar() { return zn_dsp.menu_kept ? zn_dsp.menu_kept : os_menu_bar_get(zn_dsp.window); }

// Position 0 stands for no mode list, so the callers skip it on null.
OS_HMENU mode_list_menu() {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  return d && d->mode_menu_pos ? os_menu_sub_get(bar(), d->mode_menu_pos) : nullptr;
}

// Grayed when no mode has the row's size at the sought depth, or a small row while windowed.
uint32_t row_state(const ZN_DSP_RESOLUTION& row) {
  bool small = row.width < 640 || row.height < 480;
  bool gray = zn_dsp_mode_find(static_cast<uint32_t>(row.width), static_cast<uint32_t>(row.height),
                               zn_dsp_mode_search_depth()) < 0 ||
              (small && !zn_dsp.fullscreen);
  const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
  bool checked = m && m->width == static_cast<uint32_t>(row.width) && m->height == static_cast<uint32_t>(row.height);
  return (gray ? MF_GRAYED | MF_DISABLED : MF_ENABLED) | (checked ? MF_CHECKED : MF_UNCHECKED);
}

}  // namespace

// True goes on to the next language and false ends the search; a menu that fails to load also lets
// the search go on.
bool zn_dsp_menu_lang_callback(uint16_t langid, void* context) {
  LoadContext* c = static_cast<LoadContext*>(context);
  if (langid != c->wanted) return true;
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  std::string name = std::string("\"") + (d && d->menu_name ? d->menu_name : "") + "\"";
  OS_HMENU m = os_res_menu_load(zn_dsp.instance, name.c_str(), langid);
  if (!m) return true;
  OS_HMENU present = os_menu_bar_get(zn_dsp.window);
  // The new bar goes on before the old one goes: the window never shows a client without its strip,
  // which the display would follow as a resize.
  os_menu_bar_set(zn_dsp.window, m);
  // A bar kept aside while hidden would be lost otherwise.
  if (zn_dsp.menu_kept && zn_dsp.menu_kept != present) os_menu_destroy(zn_dsp.menu_kept);
  // If the kept bar is the one on the window, the test above spares it and it is destroyed once,
  // below.
  zn_dsp.menu_kept = nullptr;
  if (present) os_menu_destroy(present);
  c->loaded = m;
  return false;
}

// Detaches the bar without destroying it. With no bar shown menu_kept stays as it is, so hiding
// twice does not lose the handle.
void zn_dsp_menu_bar_hide() {
  if (OS_HMENU shown = os_menu_bar_get(zn_dsp.window)) {
    zn_dsp.menu_kept = shown;
    os_menu_bar_set(zn_dsp.window, nullptr);
  }
}

void zn_dsp_menu_bar_show() {
  if (!os_menu_bar_get(zn_dsp.window) && os_menu_is(zn_dsp.menu_kept)) os_menu_bar_set(zn_dsp.window, zn_dsp.menu_kept);
}

// Puts the menu of the current language on the window and fills its submenus. When the slot lies
// outside 0 to 6 or no menu in that language can be loaded, it reports that and keeps the old bar.
void zn_dsp_menu_load(ZN_DSP_WINDOW_DESC* desc) {
  if (!desc) return;
  ZN_LANG_LIST* list = desc->languages;
  int32_t slot = list ? list->current : 0;
  LoadContext c{0, nullptr};
  bool stopped = false;
  if (slot >= 0 && slot < 7) {
    c.wanted = MAKELANGID(kLangIds[slot].primary, kLangIds[slot].sub);
    std::string name = std::string("\"") + (desc->menu_name ? desc->menu_name : "") + "\"";
    stopped = os_res_menu_languages(zn_dsp.instance, name.c_str(), zn_dsp_menu_lang_callback, &c);
  }
  if (!stopped || !c.loaded) {
    zn_dsp_message_box("Menu not found in the resource", nullptr, 0);
    return;
  }
  // The callback has cleared menu_kept, so both builds reach the new bar through the window. Only
  // then is it kept, which must come before 3D fullscreen takes it off.
  zn_dsp_menu_resolution_build();
  zn_dsp_menu_language_build();
  zn_dsp.menu_kept = c.loaded;
  if (zn_dsp.mode_3d && zn_dsp.fullscreen) os_menu_bar_set(zn_dsp.window, nullptr);
  if (desc->menu_loaded && zn_dsp.display_desc) desc->menu_loaded();
}

void zn_dsp_menu_language_build() {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  if (!d) return;
  OS_HMENU game = os_menu_sub_get(bar(), d->game_menu_pos);
  ZN_LANG_LIST* list = d->languages;
  if (!game) return;
  if (!list || !list->multi || list->count == 1) {
    os_menu_item_delete(game, static_cast<uint32_t>(d->language_menu_pos), MF_BYPOSITION);
    return;
  }
  OS_HMENU langs = os_menu_sub_get(game, d->language_menu_pos);
  if (!langs) return;
  while (os_menu_item_count(langs) > 0) os_menu_item_remove(langs, 0, MF_BYPOSITION);
  ZN_LANG* cur = zn_lang_current(list);
  for (int32_t s = 0; s < list->count; s++) {
    ZN_LANG* l = list->entries[s];
    if (!l) continue;
    uint32_t checked = cur && l->number == cur->number ? MF_CHECKED : 0;
    // The command number carries the slot, not the place in the menu: with slot 1 empty, slots 0
    // and 2 get offsets 0 and 2. zn_dsp_menu_language_command takes such a slot.
    os_menu_item_append(langs, MF_STRING | checked, ZN_DSP_CMD_LANGUAGE + static_cast<uint32_t>(s), l->name ? l->name : "");
  }
}

// Needs a freshly loaded menu: only the first resolution item is removed, and the mode list is
// appended to as it stands, so a second run would double the rows.
void zn_dsp_menu_resolution_build() {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  if (!d) return;
  OS_HMENU display = os_menu_sub_get(bar(), d->display_menu_pos);
  OS_HMENU res = os_menu_sub_get(display, d->resolution_menu_pos);
  if (res) {
    os_menu_item_remove(res, 0, MF_BYPOSITION);
    bool matched = false;
    for (int32_t r = 0; d->resolutions && d->resolutions[r].width; r++) {
      const ZN_DSP_RESOLUTION& row = d->resolutions[r];
      if (row.preset == 1) zn_dsp.preset_low = static_cast<int16_t>(r);
      if (row.preset == 2) zn_dsp.preset_high = static_cast<int16_t>(r);
      char label[32];
      std::snprintf(label, sizeof label, "%dx%d", row.width, row.height);
      uint32_t state = row_state(row);
      matched |= (state & MF_CHECKED) != 0;
      os_menu_item_append(res, MF_STRING | state, ZN_DSP_CMD_RESOLUTION + static_cast<uint32_t>(r), label);
    }
    const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
    // A current mode that no row names gets its own checked line, for example 1152x864 with a
    // table of 640x480 and 800x600.
    if (!matched && m) {
      char label[48];
      std::snprintf(label, sizeof label, "%dx%d (Default)", static_cast<int>(m->width), static_cast<int>(m->height));
      os_menu_item_append(res, MF_SEPARATOR, 0, nullptr);
      os_menu_item_append(res, MF_STRING | MF_CHECKED, ZN_DSP_CMD_DEFAULT_MODE, label);
    }
  }
  if (OS_HMENU list = mode_list_menu()) {
    for (int32_t i = 0; i < zn_dsp.mode_count; i++) {
      const ZN_VIDEO_MODE& m = zn_dsp.modes[i];
      char label[64];
      const char* tail = (m.flags & ZN_VIDEO_MODE_STANDARD_VGA) ? " (Standard VGA)" : (m.flags & ZN_VIDEO_MODE_X) ? " (Mode X)" : "";
      std::snprintf(label, sizeof label, "%dx%dx%d, %dHz%s", static_cast<int>(m.width), static_cast<int>(m.height), m.depth,
                    static_cast<int>(m.refresh), tail);
      os_menu_item_append(list, MF_STRING | (i == zn_dsp.mode_current ? MF_CHECKED : 0), ZN_DSP_CMD_MODE + static_cast<uint32_t>(i), label);
    }
  }
  // preset_high may be left from an earlier table, so the row itself must also carry preset 2.
  const ZN_DSP_RESOLUTION* high = nullptr;
  for (int32_t r = 0; d->resolutions && d->resolutions[r].width; r++)
    if (r == zn_dsp.preset_high && d->resolutions[r].preset == 2) high = &d->resolutions[r];
  for (int32_t i = 0; i < zn_dsp.mode_count; i++) {
    ZN_VIDEO_MODE& m = zn_dsp.modes[i];
    // Done after the labels above, which still tell standard VGA from Mode X by this flag.
    if (m.flags & ZN_VIDEO_MODE_STANDARD_VGA) m.flags = ZN_VIDEO_MODE_X;
    // While windowed, this records the mode and rectangle kept for fullscreen. The loop does not
    // stop at a match, so of two modes with this size and depth the later one is taken.
    if (!zn_dsp.fullscreen && high && m.width == static_cast<uint32_t>(high->width) &&
        m.height == static_cast<uint32_t>(high->height) && m.depth == zn_dsp.virtual_depth) {
      zn_dsp.mode_fullscreen = static_cast<int16_t>(i);
      zn_dsp.rect_full = {0, 0, high->width, high->height};
    }
  }
  zn_dsp_menu_display_update();
}

void zn_dsp_menu_display_update() {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  OS_HMENU b = bar();
  if (!d || !b) return;
  os_menu_check(b, ZN_DSP_CMD_COLORS_64K, MF_BYCOMMAND | (zn_dsp.colors_64k ? MF_CHECKED : MF_UNCHECKED));
  ZN_LANG* lang = zn_lang_current(d->languages);
  const char* text = lang ? (zn_dsp.fullscreen ? lang->window_text : lang->fullscreen_text) : nullptr;
  if (text) {
    std::string item = std::string(text) + "\tF4";
    os_menu_modify(b, ZN_DSP_CMD_FULLSCREEN, MF_BYCOMMAND | MF_STRING, ZN_DSP_CMD_FULLSCREEN, item.c_str());
  }
  for (int32_t r = 0; d->resolutions && d->resolutions[r].width; r++) {
    uint32_t state = row_state(d->resolutions[r]);
    uint32_t id = ZN_DSP_CMD_RESOLUTION + static_cast<uint32_t>(r);
    // MF_ENABLED and MF_UNCHECKED are 0, so masking the state is enough to enable or uncheck as
    // well.
    os_menu_enable(b, id, MF_BYCOMMAND | (state & (MF_GRAYED | MF_DISABLED)));
    os_menu_check(b, id, MF_BYCOMMAND | (state & MF_CHECKED));
  }
}

void zn_dsp_menu_mode_check(int16_t index) {
  OS_HMENU list = mode_list_menu();
  if (!list || !zn_dsp.modes || index < 0 || index >= zn_dsp.mode_count) return;
  int32_t first = zn_dsp.window_desc->mode_item_first;
  // Removes the old check through mode_current, so the caller must change mode_current only after
  // this call. Positions are shifted by first: with first at 2, mode 3 is item 5.
  if (zn_dsp.mode_current >= 0)
    os_menu_check(list, static_cast<uint32_t>(first + zn_dsp.mode_current), MF_BYPOSITION | MF_UNCHECKED);
  os_menu_check(list, static_cast<uint32_t>(first + index), MF_BYPOSITION | MF_CHECKED);
  const ZN_VIDEO_MODE& m = zn_dsp.modes[index];
  zn_dsp.colors_64k = m.depth == zn_dsp_mode_depth_64k(zn_dsp.mode_3d != 0) ? 1 : 0;
  // A mode smaller than 640x480 counts as fullscreen, in line with row_state, which grays such
  // sizes while windowed: 320x240 sets the flag.
  if (m.width < 640 || m.height < 480) zn_dsp.fullscreen = 1;
  // With a virtual depth of 16 this grays the 8-bit modes; no item is enabled again here.
  for (int32_t i = 0; i < zn_dsp.mode_count; i++)
    if (zn_dsp.modes[i].depth < zn_dsp.virtual_depth)
      os_menu_enable(list, static_cast<uint32_t>(first + i), MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
}

int32_t zn_dsp_menu_language_command(int32_t slot) {
  ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  ZN_LANG_LIST* list = d ? d->languages : nullptr;
  ZN_LANG* cur = zn_lang_current(list);
  // A slot inside the count may be empty: a forged command changes nothing.
  if (!list || !list->multi || slot < 0 || slot >= list->count || !list->entries[slot]) return 0;
  if (cur && list->entries[slot]->number == cur->number) return 0;
  // Set before loading because zn_dsp_menu_load picks the menu by current. The result is 1 even if
  // that menu is not found.
  list->current = slot;
  zn_dsp_menu_load(d);
  return 1;
}
