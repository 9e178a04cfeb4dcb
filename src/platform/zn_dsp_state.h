// The display's module state and the display descriptor the application fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_types.h"
#include "zn_bit.h"

struct ZN_PALETTE;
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

  uint32_t mode_3d;          // 3D mode entered
  uint32_t palette_changed;  // reloads the palette on the next windowed refresh

  // The 16-bit pixel format: per channel the number of bits and the shift of its top bit relative
  // to 8 (negative: a right shift); the key pixel is (255, 0, 255) in that format.
  uint8_t red_bits, green_bits, blue_bits;
  int16_t red_shift, green_shift, blue_shift;
  uint16_t key_pixel;

  ZN_BITMAP screen;  // the virtual screen
  int32_t virtual_depth;
  int32_t virtual_bytes;
  ZN_PALETTE* palette;          // the current display palette
  ZN_PALETTE* palette_default;

  // Colour lookup tables by palette index, in the surface's format.
  uint16_t lut16[256];
  uint32_t lut24[256];
  uint32_t lut32[256];
  // Output routines for the palette side: rebuild all entries, or one.
  void (*palette_table)(const ZN_PALETTE* palette);
  void (*palette_entry)(int32_t index, uint8_t red, uint8_t green, uint8_t blue);

  // Bitmap copy pairs: the current one (installed by the mode set) and the software one of the
  // virtual depth; null means the by-depth software dispatchers.
  ZN_BIT_COPY_FUNC copy, copy_transp;
  ZN_BIT_COPY_FUNC copy_soft, copy_transp_soft;

  uint8_t* scale_line;  // line buffer of the software transparent copies
  int32_t scale_line_size;
};

extern ZN_DSP_STATE zn_dsp;

// Asks the application to close: running and active cleared, WM_CLOSE posted to the main window.
int32_t zn_dsp_quit(uint32_t unused);
