// The splash screen: a borderless picture window in the middle of the desktop while the program starts.
#pragma once

#include <cstdint>

#include "os_types.h"
#include "zn_bit.h"

struct ZN_DSP_WINDOW_DESC;
struct OS_BITMAPINFO256;
struct OS_LOGPALETTE256;

struct ZN_DSP_SPLASH {
  OS_HWND window;  // null when none
  uint32_t shown;
  ZN_BITMAP picture;  // 8 bits, its width a multiple of 4
  OS_BITMAPINFO256* info;
  OS_LOGPALETTE256* log_palette;
  OS_HPALETTE palette;
  OS_HBITMAP dib;
  char* text;
  int32_t text_x, text_y;
  uint32_t text_color;  // COLORREF
};

extern ZN_DSP_SPLASH zn_dsp_splash;

// 1 shown; 0 without a Bitmap key, with an unreadable picture or when the window fails.
int32_t zn_dsp_splash_on(const char* file, const char* section, ZN_DSP_WINDOW_DESC* desc);
// Removes the splash when shown, then shows the main window and hides the cursor.
int32_t zn_dsp_splash_off();  // 1
void zn_dsp_splash_paint(OS_HWND window);
OS_LRESULT zn_dsp_splash_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam);
