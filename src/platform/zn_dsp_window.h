// The display's main window: the window descriptor, fullscreen switching and the fatal-error path.
#pragma once

#include <cstdint>

#include "os_types.h"
#include "zn_bit.h"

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

int32_t zn_dsp_window_init(ZN_DSP_WINDOW_DESC* desc);
int32_t zn_dsp_window_create(ZN_DSP_WINDOW_DESC* desc);
// Places the window; with out given, only computes the window rectangle there.
void zn_dsp_window_fit(int32_t x, int32_t y, int32_t width, int32_t height, OS_RECT* out);
void zn_dsp_window_moved();
// Reads the window, client and client-on-screen rectangles; while windowed they are also the place
// and size the settings keep.
void zn_dsp_rects_read();
// Where the picture shows on the window now (kept in the state), as a 3D viewport: GL counts rows
// from the bottom of the drawable.
ZN_RECT zn_dsp_picture_viewport();
// The same, given to the 3D interface in 3D mode.
void zn_dsp_picture_place();
// 1 when the display is now windowed, else 0.
int32_t zn_dsp_fullscreen_toggle();
int32_t zn_dsp_preset_low();
int32_t zn_dsp_preset_high();
OS_LRESULT zn_dsp_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam);
// Box captioned with the window title, then a close request to the main window; returns 0.
int32_t zn_dsp_fatal_error(const char* text);
void zn_dsp_active_set(int32_t on);
// The 3D engine's registration of its 3D interface, called by the window start; the bring-up sets it
// (the engine sits above this library).
extern void (*zn_dsp_3d_register)();
