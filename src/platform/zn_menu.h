// Text menus: a section of a string file laid out as lines of text in a rectangle of the screen, drawn
// with a bitmap font, turning the caller's actions into values (1 shows or hides the menu, 1000 and up go
// to the caller's notify callback).
#pragma once

#include <cstdint>

#include "zn_bit.h"
#include "zn_error.h"

struct ZN_FONT;

struct ZN_MENU_CONFIG : ZN_MODULE_CONFIG {
  int32_t screen_width;   // base of percentages in x and width
  int32_t screen_height;  // base of percentages in y and height
  ZN_BITMAP* screen;      // handed over by the bring-up; menus draw into the bitmap each draw call names
};

struct ZN_MENU_TEXT {
  int32_t length;  // room for the text, in characters
  ZN_RECT rect;    // where it is drawn; in the resize list
  char* text;      // room for length characters and the terminator, in the same block
};

struct ZN_MENU_LINE {
  uint32_t type;  // line type and the 3D flags
  int32_t value;
  int32_t font;   // 1: proportional text
  int32_t align;  // 1 centre, 2 left, 3 right, 4 full width
  uint32_t notify_mask;
  int32_t option_count;
  int32_t current_option;  // set by the caller; an index outside the options draws nothing
  ZN_MENU_TEXT** options;  // null where a text could not be read
};

typedef void (*ZN_MENU_REFRESH)(ZN_MENU_LINE* line);
typedef void (*ZN_MENU_NOTIFY)(int32_t value, int32_t action, ZN_MENU_LINE* line);

struct ZN_MENU {
  char* name;
  ZN_RECT position;  // as the Position key gives it
  ZN_RECT area;      // in pixels; in the resize list
  int32_t timeout;
  int32_t delay;
  int32_t transparency;
  uint32_t action_time;
  int32_t escape_value;
  uint32_t visible;
  ZN_MENU_REFRESH refresh;
  ZN_MENU_NOTIFY notify;
  int32_t space;
  int32_t line_count;
  int32_t default_line;  // 0-based, -1 for none
  int32_t current_line;  // 0-based, -1 for none
  ZN_MENU_LINE** lines;  // null for a line that could not be read
};

// Drawn beside the current line; the low byte of color is the palette index of the frame.
struct ZN_MENU_MARKER {
  ZN_BITMAP* bitmap;
  const ZN_RECT* source;
  uint32_t color;
};

enum : uint32_t {
  ZN_MENU_LABEL = 1,
  ZN_MENU_VARIABLE = 2,
  ZN_MENU_ENTRY = 4,
  ZN_MENU_OPTIONS = 8,
  ZN_MENU_ONLY_3D = 16,
  ZN_MENU_NOT_3D = 32,
  ZN_MENU_OPTIONS_FIXED = 64,
  ZN_MENU_ENTRY_VARIABLE = 128,
};

enum : int32_t {
  ZN_MENU_TIMEOUT = 0,
  ZN_MENU_ESCAPE = 1,
  ZN_MENU_SELECT = 2,
  ZN_MENU_PREVIOUS = 4,
  ZN_MENU_NEXT = 8,
  ZN_MENU_CUSTOM_1 = 16,
  ZN_MENU_CUSTOM_2 = 32,
};

// Drawing flags.
enum : uint32_t {
  ZN_MENU_DRAW_FRAME = 2,
  ZN_MENU_DRAW_MARKER_LEFT = 4,
  ZN_MENU_DRAW_MARKER_RIGHT = 8,
  ZN_MENU_DRAW_TRANSLUCENT = 64,
};

enum : int32_t {
  ZN_MENU_ERR_POINTER = 0,
  ZN_MENU_ERR_FILE = 1,
  ZN_MENU_ERR_FORMAT = 2,
  ZN_MENU_ERR_MEMORY = 3,
  ZN_MENU_ERR_POSITION = 4,
  ZN_MENU_ERR_LINE = 5,
  ZN_MENU_ERR_SIZE = 6,
  ZN_MENU_ERR_TOO_LONG = 7,
};

// Room of every text that the refresh callback may rewrite.
constexpr int32_t ZN_MENU_TEXT_ROOM = 255;

int32_t zn_menu_init(ZN_MENU_CONFIG* config);
void zn_menu_deinit();

int32_t zn_menu_load(ZN_MENU* menu, const char* file_name, const char* section, ZN_MENU_REFRESH refresh,
                     ZN_MENU_NOTIFY notify, const ZN_FONT* font, uint32_t flags);
void zn_menu_free(ZN_MENU* menu);
int32_t zn_menu_line_free(ZN_MENU_LINE* line);
int32_t zn_menu_line_read(ZN_MENU* menu, int32_t index, const char* file_name, const char* section);
void zn_menu_layout_by_width(ZN_MENU* menu, const ZN_FONT* font);
void zn_menu_layout_by_height(ZN_MENU* menu, const ZN_FONT* font);

void zn_menu_activate(ZN_MENU* menu, uint32_t flag);
int32_t zn_menu_action(ZN_MENU* menu, int32_t action);
void zn_menu_draw(ZN_MENU* menu, const ZN_FONT* font, ZN_BITMAP* destination, const ZN_MENU_MARKER* marker,
                  uint32_t flags);
