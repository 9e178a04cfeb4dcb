// Languages: the language file, the list of languages and the saved choice.
#pragma once

#include <cstdint>

struct ZN_LANG {
  char* name;
  char* abbreviation;
  char* fullscreen_text;  // the fullscreen item's text while windowed
  char* window_text;      // the same item's text while fullscreen
  int32_t number;         // selects the menu and is what the settings store
  int32_t characters;
};

struct ZN_LANG_LIST {
  int32_t count;    // slots
  int32_t current;  // 0-based slot of the current language
  int32_t multi;    // non-zero offers the choice
  ZN_LANG** entries;  // count slots; null for a slot not included or not found
};

ZN_LANG_LIST* zn_lang_load(const char* file_name);
int32_t zn_lang_select(ZN_LANG_LIST* list, int32_t number);
void zn_lang_save(ZN_LANG_LIST* list);
int32_t zn_lang_free(ZN_LANG_LIST* list);
// The current entry, or null when the list has none.
ZN_LANG* zn_lang_current(ZN_LANG_LIST* list);
