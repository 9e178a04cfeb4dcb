// Languages: the language file, the list of languages and the saved choice.
#include "zn_lang.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "zn_dsp_box.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_mem.h"

constexpr int32_t kMaxSlots = 99;  // "Included_%02d" names two digits

// Returns a copy that the list owns and zn_lang_free releases, or null when the key cannot be read
// or memory runs out. A result of zero or less counts as missing only if the last call is also
// reported as failed; otherwise the text, even an empty one, is copied.
static char* text_copy(const char* section, const char* key, const char* file) {
  char text[257];
  if (zn_io_ini_get_string(section, key, text, 256, file) <= 0 && zn_io_ini_last_failed(1)) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(zn_mem_malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The fallback stands in for a key that cannot be read. Through found, which may be null, a caller
// can tell a stored 0 from a missing key.
static int32_t number_or(const char* section, const char* key, int32_t fallback, const char* file, bool* found) {
  int32_t v = 0;
  bool ok = zn_io_ini_get_int(section, key, &v, file) > 0;
  if (found) *found = ok;
  return ok ? v : fallback;
}

// The entry returned can itself be null, because a slot may be empty, so one null test covers a
// missing list, a bad index and an empty slot.
ZN_LANG* zn_lang_current(ZN_LANG_LIST* list) {
  if (!list || !list->entries || list->current < 0 || list->current >= list->count) return nullptr;
  return list->entries[list->current];
}

ZN_LANG_LIST* zn_lang_load(const char* file_name) {
  if (!file_name || !zn_io_file_exists(file_name, 1 | 2)) return nullptr;
  bool found;
  int32_t count = number_or("Languages", "NumLanguages", 0, file_name, &found);
  // The second key is tried only when the first is missing, not when it holds 0.
  if (!found) count = number_or("Languages", "NbLanguages", 0, file_name, &found);
  if (!found || count <= 0) return nullptr;
  // A file that announces 120 languages gets 99 slots.
  if (count > kMaxSlots) count = kMaxSlots;
  ZN_LANG_LIST* list = static_cast<ZN_LANG_LIST*>(zn_mem_calloc(1, sizeof(ZN_LANG_LIST)));
  if (!list) return nullptr;
  list->entries = static_cast<ZN_LANG**>(zn_mem_calloc(static_cast<size_t>(count), sizeof(ZN_LANG*)));
  if (!list->entries) {
    zn_mem_free(list);
    return nullptr;
  }
  list->count = count;
  list->multi = number_or("Languages", "MultiLanguages", 0, file_name, nullptr);
  int32_t first_loaded = -1;
  for (int32_t nn = 1; nn <= count; nn++) {
    char key[32];
    std::snprintf(key, sizeof key, "Included_%02d", nn);
    // A skipped slot stays null from the calloc, which keeps slots in step with the keys:
    // Included_03 belongs to entries[2] even when 01 and 02 are left out.
    if (!number_or("Languages", key, 0, file_name, nullptr)) continue;
    std::snprintf(key, sizeof key, "Language_%02d", nn);
    char section[257];
    // The value read here is the name of the section that holds the language's texts and numbers.
    if (zn_io_ini_get_string("Languages", key, section, 256, file_name) <= 0) {
      char message[512];
      std::snprintf(message, sizeof message, "Sorry, I can't find language %s in %s", key, file_name);
      zn_dsp_message_box(message, nullptr, 0);
      continue;
    }
    ZN_LANG* lang = static_cast<ZN_LANG*>(zn_mem_calloc(1, sizeof(ZN_LANG)));
    if (!lang) continue;
    lang->name = text_copy(section, "Name", file_name);
    lang->abbreviation = text_copy(section, "Abbreviation", file_name);
    lang->fullscreen_text = text_copy(section, "Fullscreen", file_name);
    lang->window_text = text_copy(section, "Window", file_name);
    lang->number = number_or(section, "Number", 0, file_name, nullptr);
    lang->characters = number_or(section, "Characters", 1, file_name, nullptr);
    list->entries[nn - 1] = lang;
    if (first_loaded < 0) first_loaded = nn - 1;
  }
  // The chosen slot must hold a language: every caller formats its texts.
  int32_t d = number_or("Languages", "Default", 0, file_name, &found);
  // Default counts from 1, so 3 means slot 2. If that slot is empty the first loaded language is
  // taken; with none loaded, slot 0 is null and zn_lang_current returns null.
  if (found && d >= 1 && d <= count && list->entries[d - 1])
    list->current = d - 1;
  else
    list->current = first_loaded >= 0 ? first_loaded : 0;
  if (list->multi) {
    // Must come after the default is set: zn_lang_select leaves current alone when no language
    // carries the saved number.
    int32_t saved = number_or("Application", "Language", 0, zn_io_config_path_get(), &found);
    if (found) zn_lang_select(list, saved);
  }
  return list;
}

// Matches the language's own number, not its slot. With duplicate numbers the lowest slot wins; 0
// means no match and an unchanged choice.
int32_t zn_lang_select(ZN_LANG_LIST* list, int32_t number) {
  if (!list || !list->entries) return 0;
  for (int32_t s = 0; s < list->count; s++)
    if (list->entries[s] && list->entries[s]->number == number) {
      list->current = s;
      return 1;
    }
  return 0;
}

void zn_lang_save(ZN_LANG_LIST* list) {
  ZN_LANG* lang = zn_lang_current(list);
  // Nothing is stored when no choice is offered, as zn_lang_load reads the saved number only if
  // multi is set.
  if (!list || !list->multi || !lang) return;
  zn_io_ini_set_int("Application", "Language", lang->number, zn_io_config_path_get());
}

int32_t zn_lang_free(ZN_LANG_LIST* list) {
  if (!list) return 0;
  for (int32_t s = 0; list->entries && s < list->count; s++) {
    ZN_LANG* lang = list->entries[s];
    if (!lang) continue;
    // A language may lack any of its texts; the memory module reports a free of nothing.
    for (char* text : {lang->name, lang->abbreviation, lang->fullscreen_text, lang->window_text})
      if (text) zn_mem_free(text);
    zn_mem_free(lang);
  }
  zn_mem_free(list->entries);
  zn_mem_free(list);
  // Otherwise the window description would keep a pointer to the freed list.
  if (zn_dsp.window_desc && zn_dsp.window_desc->languages == list) zn_dsp.window_desc->languages = nullptr;
  return 1;
}
