// The display's main window: the window descriptor, fullscreen switching and the fatal-error path.
#pragma once

#include <cstdint>

#include "os_types.h"

struct ZN_LANG_LIST;

// One row of the application's resolution table; the table ends with a row of width 0.
struct ZN_DSP_RESOLUTION {
  int16_t width;
  int16_t height;
  int16_t preset;  // 1 low fullscreen preset, 2 high preset, 0 none
};

struct ZN_DSP_WINDOW_DESC {
  uint32_t debug;  // non-zero names the display's memory blocks
  char* class_name;
  char* title;
  char* menu_name;
  char* icon2_name;
  char* icon_name;
  char* cursor_name;  // null: the standard arrow
  ZN_DSP_RESOLUTION* resolutions;
  int16_t x, y;  // negative centres the window
  int16_t width, height;  // nominal client size
  int16_t min_width, margin_x, min_height, margin_y;
  int32_t game_menu_pos, language_menu_pos;
  ZN_LANG_LIST* languages;
  void (*menu_loaded)();
  int32_t display_menu_pos, resolution_menu_pos, mode_menu_pos, mode_item_first;
  uint32_t fullscreen_default;
  // The application's state flags, written by the display.
  int* active;
  int* display_ready;
  int* fullscreen;
  int* preset_low;
  int* preset_high;
  OS_HINSTANCE instance;
  char* command_line;
  int show_command;
  OS_WNDPROC window_proc;
  OS_HWND window;
};

// 1 when the display is now windowed, else 0.
int32_t zn_dsp_fullscreen_toggle();
// Box captioned with the window title, then a close request to the main window; returns 0.
int32_t zn_dsp_fatal_error(const char* text);
