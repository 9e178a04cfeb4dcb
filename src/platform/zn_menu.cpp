/*
 * Builds text menus from ini file sections, places their texts on the screen, moves a selection
 * through them and draws them. zn_menu_init comes first, because error reports and the screen size
 * used by the layouts come from the shared state it fills. zn_menu_load then reads the lines and
 * runs one of the two layouts, which fix each text's rectangle. zn_menu_activate shows the menu
 * and picks a line, zn_menu_action turns input into a move, a toggle or a callback, and
 * zn_menu_draw paints into the stored rectangles. A line that could not be read stays a null slot,
 * so code that walks the lines has to test for it.
 */
#include "zn_menu.h"

#include <cstdio>
#include <cstring>

#include "os_timer.h"
#include "zn_dsp_rect.h"
#include "zn_dsp_state.h"
#include "zn_font.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_mem.h"

namespace {

const ZN_ERROR_TABLE menu_messages[] = {
    "Invalid menu pointer",
    "Couldn't find the menu file",
    "Invalid menu file format",
    "Not enough free memory to load the menu",
    "Invalid menu position",
    "Line not found",
    "Invalid menu size",
    "Variable line is too long",
};

// Cuts a line's type down to its kind, which must be exactly one of 1, 2, 4, 8, 64 or 128. The
// other bits stay in line->type and are not checked on loading.
constexpr uint32_t TYPE_MASK = 0xCF;
// Kinds 4, 8 and 128: the lines that PREVIOUS and NEXT stop on.
constexpr uint32_t SELECTABLE = 0x8C;
// Kinds 2, 8, 64 and 128: the refresh callback runs before each draw, and their texts are
// allocated with full room.
constexpr uint32_t REFRESHED = 0xCA;
// Kinds 2 and 128: their text is measured again on each draw, as its width may differ from the one
// laid out.
constexpr uint32_t VARIABLE = 0x82;
// Kinds 1, 2 and 64: drawn without blending even in a translucent menu.
constexpr uint32_t OPAQUE = 0x43;

struct MenuState {
  int32_t module;
  ZN_MENU_CONFIG* config;
};

// One state for all menus. With no config, percentages of the screen come out as 0 and reporting
// depends on zn_error_force alone.
MenuState s;

bool reporting() { return zn_error_force || (s.config && s.config->report); }

void raise(int32_t code, const char* detail = nullptr) { zn_error_raise(s.module, code, s.config, detail); }

// A detail too long for the buffer is cut by snprintf, not refused.
void raise_where(int32_t code, const char* file, const char* section) {
  char detail[ZN_ERROR_DETAIL_SIZE];
  snprintf(detail, sizeof detail, "%s [%s]", file, section);
  raise(code, detail);
}

void raise_key(int32_t code, const char* file, const char* section, const char* key, const char* tail) {
  char detail[ZN_ERROR_DETAIL_SIZE];
  snprintf(detail, sizeof detail, "%s [%s] %s%s", file, section, key, tail);
  raise(code, detail);
}

// Reads key, else its second name, without reports for the first try.
bool int_either(const char* section, const char* key, const char* other, int32_t* value, const char* file) {
  if (zn_io_ini_get_int_optional(section, key, value, file)) return true;
  return zn_io_ini_get_int_optional(section, other, value, file);
}

// Asked on each draw and each move, not on loading, so a change of hardware_3d takes effect
// without reading the menu again. A line with neither flag passes.
bool line_allowed(const ZN_MENU_LINE* line) {
  bool hardware = zn_dsp.hardware_3d != 0;
  if ((line->type & ZN_MENU_ONLY_3D) && !hardware) return false;
  if ((line->type & ZN_MENU_NOT_3D) && hardware) return false;
  return true;
}

// Accepts any index, including the -1 that means no line, and gives null for an unread line, so
// callers need only one test.
ZN_MENU_LINE* line_at(const ZN_MENU* menu, int32_t index) {
  if (!menu->lines || index < 0 || index >= menu->line_count) return nullptr;
  return menu->lines[index];
}

// The range is tested on each call because the refresh callback can change current_option. Null
// also stands for an option whose text was empty or missing.
ZN_MENU_TEXT* text_shown(const ZN_MENU_LINE* line) {
  if (line->current_option < 0 || line->current_option >= line->option_count) return nullptr;
  return line->options[line->current_option];
}

// Positive values are percentages of the screen, zero and negative ones are pixels: with a screen
// of 640, 25 gives 160 and -20 gives 20.
int32_t pixels(int32_t v, int32_t screen) { return v > 0 ? v * screen / 100 : -v; }

// Must agree with the options zn_menu_draw passes for the same font value, or measured widths
// would not match the drawn text.
uint32_t measure_options(const ZN_MENU_LINE* line) { return line->font == 1 ? static_cast<uint32_t>(ZN_FONT_DRAW_PROPORTIONAL) : 0u; }

int32_t text_width(const ZN_FONT* font, const ZN_MENU_LINE* line, const ZN_MENU_TEXT* text) {
  ZN_RECT size;
  if (!text || !zn_font_text_size(font, text->text, &size, measure_options(line))) return 0;
  return size.width;
}

// Puts header and characters in one block, so a single free releases both. The length field holds
// the room, not the string's length: "Exit" with room 0 gets a length of 4 and 5 character bytes,
// the last for the terminator.
ZN_MENU_TEXT* text_new(const char* value, int32_t room) {
  int32_t length = static_cast<int32_t>(strlen(value));
  if (room < length) room = length;
  auto* text = static_cast<ZN_MENU_TEXT*>(zn_mem_calloc(1, sizeof(ZN_MENU_TEXT) + room + 1));
  if (!text) return nullptr;
  text->length = room;
  text->text = reinterpret_cast<char*>(text + 1);
  memcpy(text->text, value, length + 1);
  return text;
}

// Line heights and the rows every text lies in; the texts' x and width are the layouts' own.
int32_t area_set(ZN_MENU* menu) {
  int32_t sw = s.config ? s.config->screen_width : 0;
  int32_t sh = s.config ? s.config->screen_height : 0;
  menu->area.x = static_cast<int16_t>(pixels(menu->position.x, sw));
  menu->area.y = static_cast<int16_t>(pixels(menu->position.y, sh));
  menu->area.width = static_cast<int16_t>(pixels(menu->position.width, sw));
  menu->area.height = static_cast<int16_t>(pixels(menu->position.height, sh));
  // In 64 bits: a file's line count and spacing may each be near the 32-bit limit.
  const int64_t height = (menu->area.height - int64_t{menu->line_count - 1} * menu->space) / menu->line_count;
  if (height < 1) {
    raise(ZN_MENU_ERR_SIZE, menu->name);
    return 0;
  }
  return static_cast<int32_t>(height);
}

// Hands over addresses inside the text blocks and the menu itself. Freeing removes them by the
// same addresses, so a loaded menu must stay where it is in memory.
void rects_register(ZN_MENU* menu) {
  for (int32_t i = 0; i < menu->line_count; ++i) {
    ZN_MENU_LINE* line = menu->lines[i];
    if (!line) continue;
    for (int32_t j = 0; j < line->option_count; ++j)
      if (line->options[j]) zn_dsp_rect_add(&line->options[j]->rect);
  }
  zn_dsp_rect_add(&menu->area);
}

// Sets each text's row and leaves x and width to place. When area_set returns 0 the texts still
// get rectangles, of height 0, and are registered, so freeing works the same way.
template <typename Place>
void layout(ZN_MENU* menu, Place place) {
  int32_t height = area_set(menu);
  for (int32_t i = 0; i < menu->line_count; ++i) {
    ZN_MENU_LINE* line = menu->lines[i];
    if (!line) continue;
    // Rows count null lines too, so an unread line leaves a gap instead of moving the later ones
    // up.
    const int64_t y = menu->area.y + int64_t{i} * (int64_t{height} + menu->space);
    for (int32_t j = 0; j < line->option_count; ++j) {
      ZN_MENU_TEXT* text = line->options[j];
      if (!text) continue;
      text->rect = {0, static_cast<int16_t>(y), 0, static_cast<int16_t>(height)};
      place(line, text, height);
    }
  }
  rects_register(menu);
}

// x of a text of width w by the line's alignment; full-width lines fill the area.
void align(const ZN_MENU* menu, const ZN_MENU_LINE* line, ZN_MENU_TEXT* text, int32_t w, bool full_width) {
  const ZN_RECT& a = menu->area;
  if (line->align == 4 && full_width) w = a.width;
  int32_t x = a.x;
  if (line->align == 1) x = a.x + (a.width - w) / 2;
  else if (line->align == 3) x = a.x + a.width - w;
  text->rect.x = static_cast<int16_t>(x);
  text->rect.width = static_cast<int16_t>(w);
}

}  // namespace

int32_t zn_menu_init(ZN_MENU_CONFIG* config) {
  // The config is kept by pointer and read on each layout and report, so it must outlive the use
  // of the menus.
  s.config = config;
  s.module = zn_error_module_register("Menu", menu_messages, sizeof menu_messages / sizeof menu_messages[0]);
  return 1;
}

void zn_menu_deinit() {
  s.config = nullptr;
  s.module = 0;
}

// Returns 0 and leaves the slot null when the type is missing or invalid or memory runs out. Other
// missing keys are only reported, and the line is kept with what was read.
int32_t zn_menu_line_read(ZN_MENU* menu, int32_t index, const char* file, const char* section) {
  if (!menu || !menu->lines || index < 0 || index >= menu->line_count) return 0;
  // Keys count from 1 and indexes from 0: index 2 reads Type_03.
  int32_t number = index + 1;
  char key[32];
  snprintf(key, sizeof key, "Type_%02d", number);
  int32_t type = 0;
  if (!zn_io_ini_get_int_optional(section, key, &type, file)) {
    raise_key(ZN_MENU_ERR_FORMAT, file, section, key, "=");
    return 0;
  }
  uint32_t kind = static_cast<uint32_t>(type) & TYPE_MASK;
  if (kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != 64 && kind != 128) {
    char tail[24];
    snprintf(tail, sizeof tail, "=%d", type);
    raise_key(ZN_MENU_ERR_FORMAT, file, section, key, tail);
    return 0;
  }
  // Only kinds 8 and 64 have several options. A bad count falls back to 1, which also changes the
  // text key looked for below.
  int32_t count = 1;
  if (kind == 8 || kind == 64) {
    char other[32];
    snprintf(key, sizeof key, "NumOptions_%02d", number);
    snprintf(other, sizeof other, "NbOptions_%02d", number);
    if (!int_either(section, key, other, &count, file) || count < 1) {
      count = 1;
      raise_key(ZN_MENU_ERR_FORMAT, file, section, key, "=");
    }
  }
  // The option pointers lie right behind the line in the same block, so they are never freed
  // separately.
  size_t size = sizeof(ZN_MENU_LINE) + static_cast<size_t>(count) * sizeof(ZN_MENU_TEXT*);
  auto* line = static_cast<ZN_MENU_LINE*>(zn_mem_calloc(1, size));
  if (!line) {
    raise_where(ZN_MENU_ERR_MEMORY, file, section);
    return 0;
  }
  if (reporting()) {
    char name[ZN_ERROR_DETAIL_SIZE];
    snprintf(name, sizeof name, "Menu: %s, line: %d", menu->name, number);
    zn_mem_name(line, name);
  }
  line->type = static_cast<uint32_t>(type);
  line->option_count = count;
  line->options = reinterpret_cast<ZN_MENU_TEXT**>(line + 1);
  // Kind 1 has neither value nor notify mask, so these keys are not asked for and no error is
  // raised for them.
  if (kind != 1) {
    const char* names[2] = {"Value_%02d", "Notif_%02d"};
    int32_t* fields[2] = {&line->value, nullptr};
    int32_t mask = 0;
    // The mask is read through a signed local because the reader takes int32_t pointers and
    // notify_mask is unsigned.
    fields[1] = &mask;
    for (int k = 0; k < 2; ++k) {
      snprintf(key, sizeof key, names[k], number);
      if (!zn_io_ini_get_int_optional(section, key, fields[k], file)) raise_key(ZN_MENU_ERR_FORMAT, file, section, key, "=");
    }
    line->notify_mask = static_cast<uint32_t>(mask);
  }
  const char* names[2] = {"Font_%02d", "Align_%02d"};
  int32_t* fields[2] = {&line->font, &line->align};
  for (int k = 0; k < 2; ++k) {
    *fields[k] = 1;
    snprintf(key, sizeof key, names[k], number);
    if (!zn_io_ini_get_int_optional(section, key, fields[k], file)) raise_key(ZN_MENU_ERR_LINE, file, section, key, "");
  }
  // Texts the refresh callback rewrites get the full room of a text, so it can never write past them.
  int32_t room = line->type & REFRESHED ? ZN_MENU_TEXT_ROOM : 0;
  for (int32_t j = 0; j < count; ++j) {
    if (count == 1)
      snprintf(key, sizeof key, "Line_%02d", number);
    else
      snprintf(key, sizeof key, "Line_%02d_%02d", number, j + 1);
    char value[ZN_MENU_TEXT_ROOM + 1];
    // Reader reports are off for this read only; a missing text is reported below under its full
    // key.
    zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_OFF);
    zn_io_ini_get_string(section, key, value, ZN_MENU_TEXT_ROOM, file);
    zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
    if (zn_io_ini_last_failed(1)) {
      raise_key(ZN_MENU_ERR_LINE, file, section, key, "");
      continue;
    }
    // An empty text leaves the option null, so it takes a row but is neither drawn nor refreshed.
    if (!value[0]) continue;
    ZN_MENU_TEXT* text = text_new(value, room);
    if (!text) {
      raise_key(ZN_MENU_ERR_MEMORY, file, section, key, "");
      continue;
    }
    if (reporting()) zn_mem_name(text, value);
    line->options[j] = text;
  }
  // The line is stored only once complete, so an early return never leaves a half-built one in the
  // menu.
  menu->lines[index] = line;
  return 1;
}

int32_t zn_menu_load(ZN_MENU* menu, const char* file, const char* section, ZN_MENU_REFRESH refresh,
                     ZN_MENU_NOTIFY notify, const ZN_FONT* font, uint32_t flags) {
  if (!menu || !file || !section) {
    raise(ZN_MENU_ERR_POINTER);
    return 0;
  }
  // Clears the menu before anything can fail, so that zn_menu_free can run on a partly loaded one.
  // It also drops any pointers held, so a menu already loaded must be freed before it is loaded
  // again.
  memset(menu, 0, sizeof(*menu));
  // The layouts measure with the font and divide by its cell height.
  if (!font || font->cell_width < 1 || font->cell_height < 1) {
    raise_where(ZN_MENU_ERR_POINTER, file, section);
    return 0;
  }
  if (!zn_io_file_exists(file, 3)) {
    raise(ZN_MENU_ERR_FILE, file);
    return 0;
  }
  size_t name_size = strlen(section) + 1;
  menu->name = static_cast<char*>(zn_mem_malloc(name_size));
  if (!menu->name) {
    raise_where(ZN_MENU_ERR_MEMORY, file, section);
    return 0;
  }
  memcpy(menu->name, section, name_size);
  if (reporting()) zn_mem_name(menu->name, menu->name);
  // From here on each way out has to set KEEP_CLOSE; fail does so for the error paths.
  zn_io_ini_set_mode(file, KEEP_OPEN);
  auto fail = [&](int32_t code) {
    raise_where(code, file, section);
    zn_io_ini_set_mode(file, KEEP_CLOSE);
    zn_menu_free(menu);
    return 0;
  };
  // A menu of no lines has no line height.
  if (!int_either(section, "NumLines", "NbLines", &menu->line_count, file) || menu->line_count < 1)
    return fail(ZN_MENU_ERR_LINE);

  char value[ZN_IO_INI_LINE_SIZE + 1];
  int32_t p[4];
  zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_string(section, "Position", value, ZN_IO_INI_LINE_SIZE, file);
  zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  // All four numbers must be present. Otherwise the menu takes the middle of the screen:
  // 25,25,50,50 on 640 by 480 gives 160,120 and a size of 320 by 240.
  if (zn_io_ini_last_failed(1) || sscanf(value, "%d,%d,%d,%d", &p[0], &p[1], &p[2], &p[3]) != 4) {
    p[0] = p[1] = 25;
    p[2] = p[3] = 50;
    raise_where(ZN_MENU_ERR_POSITION, file, section);
  }
  menu->position = {static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1]), static_cast<int16_t>(p[2]),
                    static_cast<int16_t>(p[3])};
  menu->timeout = 10000;
  menu->delay = 500;
  menu->transparency = 50;
  // This default is larger than usual areas: two lines in an area 240 high give (240 - 10000) / 2,
  // below 1, and area_set reports the size. Menus of several lines therefore set Space.
  menu->space = 10000;
  menu->escape_value = 1;
  zn_io_ini_get_int_optional(section, "Timeout", &menu->timeout, file);
  zn_io_ini_get_int_optional(section, "Delay", &menu->delay, file);
  zn_io_ini_get_int_optional(section, "Transparency", &menu->transparency, file);
  zn_io_ini_get_int_optional(section, "Space", &menu->space, file);
  zn_io_ini_get_int_optional(section, "Escape", &menu->escape_value, file);
  int32_t default_line = 0;
  zn_io_ini_get_int_optional(section, "Default", &default_line, file);
  // The file counts from 1: Default 3 becomes index 2. A missing or out-of-range value becomes -1,
  // and zn_menu_activate then looks for a line itself.
  menu->default_line = default_line >= 1 && default_line <= menu->line_count ? default_line - 1 : -1;
  menu->current_line = menu->default_line;

  menu->lines = static_cast<ZN_MENU_LINE**>(zn_mem_calloc(menu->line_count, sizeof(ZN_MENU_LINE*)));
  if (!menu->lines) return fail(ZN_MENU_ERR_MEMORY);
  // Results are ignored on purpose of the null slots: one bad line does not stop the menu from
  // loading.
  for (int32_t i = 0; i < menu->line_count; ++i) zn_menu_line_read(menu, i, file, section);
  zn_io_ini_set_mode(file, KEEP_CLOSE);

  if (flags & 1)
    zn_menu_layout_by_width(menu, font);
  else
    zn_menu_layout_by_height(menu, font);
  menu->refresh = refresh;
  menu->notify = notify;
  return 1;
}

// Scales widths so that the widest text, over all options, fills the area: with an area of 320 and
// a widest text of 160, a text measuring 80 becomes 160 wide. Row height plays no part in it.
void zn_menu_layout_by_width(ZN_MENU* menu, const ZN_FONT* font) {
  if (!menu || !menu->lines) return;
  int32_t widest = 0;
  for (int32_t i = 0; i < menu->line_count; ++i) {
    ZN_MENU_LINE* line = menu->lines[i];
    for (int32_t j = 0; line && j < line->option_count; ++j) {
      int32_t w = text_width(font, line, line->options[j]);
      if (w > widest) widest = w;
    }
  }
  layout(menu, [&](ZN_MENU_LINE* line, ZN_MENU_TEXT* text, int32_t height) {
    // Nothing measurable: the rectangles are emptied, which also avoids a division by zero.
    if (widest == 0) {
      text->rect = {0, 0, 0, 0};
      return;
    }
    (void)height;
    align(menu, line, text, menu->area.width * text_width(font, line, text) / widest, true);
  });
}

// Keeps the font's proportions: a text 100 wide in a cell 16 high becomes 200 wide in a row of 32,
// then is limited to the area's width.
void zn_menu_layout_by_height(ZN_MENU* menu, const ZN_FONT* font) {
  if (!menu || !menu->lines || !font || font->cell_height < 1) return;
  layout(menu, [&](ZN_MENU_LINE* line, ZN_MENU_TEXT* text, int32_t height) {
    int32_t w = text_width(font, line, text) * height / font->cell_height;
    if (w > menu->area.width) w = menu->area.width;
    // Full-width lines sit at the left edge here.
    align(menu, line, text, w, false);
    if (line->align == 4) text->rect.x = menu->area.x;
  });
}

int32_t zn_menu_line_free(ZN_MENU_LINE* line) {
  if (!line) return 0;
  for (int32_t j = 0; j < line->option_count; ++j) {
    if (!line->options[j]) continue;
    // The rectangle lies inside the text's block, so it has to be removed before that block is
    // freed.
    zn_dsp_rect_remove(&line->options[j]->rect);
    zn_mem_free(line->options[j]);
  }
  memset(line, 0, sizeof(*line));
  // Frees the option array as well. The menu's slot still holds the old pointer, so a caller that
  // keeps the menu must clear it.
  zn_mem_free(line);
  return 1;
}

void zn_menu_free(ZN_MENU* menu) {
  if (!menu) return;
  if (menu->name) zn_mem_free(menu->name);
  // The lines go before the array that holds their pointers. A load that failed early has a line
  // count but no array, hence the test in the loop.
  for (int32_t i = 0; menu->lines && i < menu->line_count; ++i) zn_menu_line_free(menu->lines[i]);
  if (menu->lines) zn_mem_free(menu->lines);
  zn_dsp_rect_remove(&menu->area);
  memset(menu, 0, sizeof(*menu));
}

void zn_menu_activate(ZN_MENU* menu, uint32_t flag) {
  if (!menu) return;
  // A current line that still exists is kept, so showing a menu again returns to the last
  // selection.
  if (!line_at(menu, menu->current_line)) {
    menu->current_line = -1;
    ZN_MENU_LINE* line = line_at(menu, menu->default_line);
    if (line && (line->type & 0xC)) {
      menu->current_line = menu->default_line;
    } else {
      // Searches from the bottom and stops at the first hit, so the last line of kind 4 or 8 is
      // taken. With none, current_line stays -1.
      for (int32_t i = menu->line_count - 1; i >= 0 && menu->current_line < 0; --i)
        if (line_at(menu, i) && (menu->lines[i]->type & 0xC)) menu->current_line = i;
    }
  }
  menu->visible = flag & 1;
  // Restarts both the delay before input is accepted and the timeout.
  menu->action_time = os_tick_count();
}

int32_t zn_menu_action(ZN_MENU* menu, int32_t action) {
  if (!menu) return 0;
  uint32_t now = os_tick_count();
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 gives 10.
  uint32_t since = now - menu->action_time;
  // Input within the delay is dropped without touching action_time, so repeated presses do not
  // lengthen the wait.
  if (since < static_cast<uint32_t>(menu->delay)) return 0;
  // While hidden, everything but ESCAPE turns into a timeout, which a hidden menu refuses below.
  // ESCAPE with its default value of 1 is thus what opens it.
  if (!menu->visible && action != ZN_MENU_ESCAPE) action = ZN_MENU_TIMEOUT;
  if (action < 0 || action > 32) return 0;
  int32_t value = 0;
  ZN_MENU_LINE* current = line_at(menu, menu->current_line);
  switch (action) {
    case ZN_MENU_TIMEOUT:
      if (!menu->visible || since < static_cast<uint32_t>(menu->timeout)) return 0;
      value = menu->escape_value;
      break;
    case ZN_MENU_ESCAPE:
      value = menu->escape_value;
      break;
    case ZN_MENU_SELECT:
    case ZN_MENU_CUSTOM_1:
    case ZN_MENU_CUSTOM_2:
      // The action code doubles as a bit of the notify mask. A line that does not ask for this
      // action gives 0, which does nothing further but still counts as handled.
      value = current && (current->notify_mask & action) ? current->value : 0;
      break;
    case ZN_MENU_PREVIOUS:
    case ZN_MENU_NEXT: {
      // Taken before the move, so the value belongs to the line being left, while the callback
      // below receives the line arrived at.
      value = current && (current->notify_mask & action) ? current->value : 0;
      int32_t step = action == ZN_MENU_NEXT ? 1 : -1;
      int32_t n = menu->line_count;
      int32_t at = menu->current_line;
      for (int32_t k = 1; n > 0 && k <= n; ++k) {
        int32_t i = ((at + step * k) % n + n) % n;
        if (i == at) break;
        ZN_MENU_LINE* line = line_at(menu, i);
        if (line && (line->type & SELECTABLE) && line_allowed(line)) {
          menu->current_line = i;
          break;
        }
      }
      break;
    }
    default:
      return 0;
  }
  menu->action_time = now;
  // 1 toggles visibility and values from 1000 go to the callback; 0 and the rest have no effect
  // beyond restarting the timers.
  if (value == 1) {
    menu->visible = !menu->visible;
  } else if (value >= 1000 && menu->notify) {
    menu->notify(value, action, line_at(menu, menu->current_line));
  }
  return 1;
}

void zn_menu_draw(ZN_MENU* menu, const ZN_FONT* font, ZN_BITMAP* destination, const ZN_MENU_MARKER* marker,
                  uint32_t flags) {
  if (!menu || !font || font->cell_height < 1 || !destination || !menu->visible || !menu->lines) return;
  bool translucent = flags & ZN_MENU_DRAW_TRANSLUCENT;
  if (translucent) zn_bit_blend_set(menu->transparency);
  for (int32_t i = 0; i < menu->line_count; ++i) {
    ZN_MENU_LINE* line = menu->lines[i];
    if (!line || !line_allowed(line)) continue;
    // Tested before the refresh too, so the callback is not run for a line whose current option
    // has no text.
    if (!text_shown(line)) continue;
    if ((line->type & REFRESHED) && menu->refresh) menu->refresh(line);
    ZN_MENU_TEXT* text = text_shown(line);  // the callback may have changed the option
    if (!text) continue;
    const ZN_RECT& r = text->rect;
    int32_t natural = 0;
    if (line->type & VARIABLE) {
      // Looks at the length + 1 bytes allocated and no further. With a length of 10, a result of
      // 11 means no terminator was found, and one is put at index 10 before the text is used.
      if (strnlen(text->text, text->length + 1) > static_cast<size_t>(text->length)) {
        text->text[text->length] = 0;
        raise(ZN_MENU_ERR_TOO_LONG, text->text);
      }
      // The width at the row's height in the font's own proportions. One wider than the rectangle
      // becomes 0, and the text is then fitted to the rectangle instead.
      natural = text_width(font, line, text) * r.height / font->cell_height;
      if (natural > r.width) natural = 0;
    }
    uint32_t options = ZN_FONT_DRAW_SCALE;
    if (line->font == 1) options |= ZN_FONT_DRAW_PROPORTIONAL;
    if (line->align == 1) options |= ZN_FONT_DRAW_FIT;
    if (r.width < menu->area.width || natural) options |= ZN_FONT_DRAW_ASPECT;
    // Where the text shows: a kept natural width is centred (align 1) or at its edge.
    ZN_RECT shown = r;
    if (natural) {
      shown.width = static_cast<int16_t>(natural);
      if (line->align == 1) shown.x = static_cast<int16_t>(r.x + (r.width - natural) / 2);
      else if (line->align == 3) shown.x = static_cast<int16_t>(r.x + r.width - natural);
    }
    bool is_current = i == menu->current_line;
    // The frame needs FRAME to be the only flag set within 0xF3. It uses the marker's color but
    // not its bitmap, and is filled before the text so that the text stays on top.
    if (!translucent && is_current && (flags & 0xF3) == ZN_MENU_DRAW_FRAME && marker) {
      ZN_RECT frame = {static_cast<int16_t>(shown.x - 1), static_cast<int16_t>(shown.y - 1),
                       static_cast<int16_t>(shown.width + 2), static_cast<int16_t>(shown.height + 2)};
      zn_bit_fill(destination, &frame, static_cast<uint8_t>(marker->color & 0xFF));
    }
    // In a translucent menu the current line stays solid, which sets it apart from the blended
    // ones.
    if (translucent && !is_current && !(line->type & OPAQUE)) options |= ZN_FONT_DRAW_BLEND;
    // The text goes where its frame and markers are.
    zn_font_printf(font, destination, &shown, options, "%s", text->text);
    if (!is_current || !marker || !marker->bitmap || !marker->source || marker->source->height < 1) continue;
    int32_t mh = r.height;
    // Scales the marker to the row and keeps its shape: a source of 32 by 16 in a row of 40
    // becomes 80 wide. The height test above guards this division.
    int32_t mw = marker->source->width * mh / marker->source->height;
    if (flags & ZN_MENU_DRAW_MARKER_LEFT) {
      // Ends 2 pixels left of the text as shown, not of its laid-out rectangle, so the marker
      // follows a text that changes width.
      ZN_RECT at = {static_cast<int16_t>(shown.x - 2 - mw), r.y, static_cast<int16_t>(mw), static_cast<int16_t>(mh)};
      zn_bit_copy_transp(destination, marker->bitmap, &at, marker->source, ZN_BIT_COPY_STRETCH | ZN_BIT_COPY_ASPECT);
    }
    if (flags & ZN_MENU_DRAW_MARKER_RIGHT) {
      ZN_RECT at = {static_cast<int16_t>(shown.x + shown.width + 2), r.y, static_cast<int16_t>(mw),
                    static_cast<int16_t>(mh)};
      zn_bit_copy_transp(destination, marker->bitmap, &at, marker->source, ZN_BIT_COPY_STRETCH | ZN_BIT_COPY_ASPECT);
    }
  }
}
