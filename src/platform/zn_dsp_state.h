// The display's module state and the display descriptor the application fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_types.h"

struct ZN_BITMAP;
struct ZN_VIDEO_MODE;
struct ZN_DSP_WINDOW_DESC;

struct ZN_DSP_DISPLAY_DESC {
  uint32_t report;              // non-zero: every library box is logged to "Warning.txt"
  ZN_VIDEO_MODE* mode_out;      // the current mode, copied after every mode set
  ZN_BITMAP* screen_out;        // a copy of the screen bitmap record, sharing its pixels
  void (*redraw)();             // after every resize of the virtual screen
  uint32_t keep_aspect;
  uint32_t use_3d;              // run the display through the 3D interface
  uint32_t virtual_depth;       // 8, 16, 24 or 32
};

struct ZN_DSP_STATE {
  ZN_DSP_WINDOW_DESC* window_desc;
  ZN_DSP_DISPLAY_DESC* display_desc;
  OS_HWND window;
  OS_HINSTANCE instance;
  OS_HWND box_owner;  // the main window, or the splash window while it is shown

  uint32_t started;
  uint32_t mode_set;
  uint32_t output_set;
  uint32_t fullscreen;
  uint32_t hardware_3d;
  uint32_t running;

  char* box_text;  // the traced box's text buffer
  size_t box_text_size;
};

extern ZN_DSP_STATE zn_dsp;
