// The display's module state and the display descriptor the application fills; the state's set-up, the
// [Display] settings, the shut-down and the quit request.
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

  OS_HMENU menu_kept;  // the bar while it is hidden
  uint32_t colors_64k;       // the mode's depth equals the virtual depth (16 in 3D mode)
  uint32_t minimised;
  uint32_t menu_pending;     // a menu loop waits for the desktop mode
  uint32_t fit_in_progress;

  // DirectDraw objects (the mode set makes them).
  struct OS_DDRAW* ddraw;
  struct OS_SURFACE* primary;
  struct OS_SURFACE* back;
  struct OS_DDPALETTE* dd_palette;
  struct OS_DDCLIPPER* clipper;

  // The video-mode list and its indices (-1 = none).
  ZN_VIDEO_MODE* modes;
  int32_t mode_capacity;
  int16_t mode_count;
  int16_t mode_current, mode_desktop, mode_fullscreen, mode_windowed;
  int16_t preset_low, preset_high;  // rows of the resolution table
  int32_t config_width, config_height, config_depth;  // the settings' Resolution

  OS_RECT rect_window, rect_client, rect_client_screen, rect_back, rect_full;
  int32_t frame_overhead;  // window height minus client height, overlapped style with a menu
  // The window's place and client size when it was last windowed: what the settings keep while the
  // display is fullscreen.
  int32_t windowed_x, windowed_y, windowed_w, windowed_h;
  // Where the picture shows on the window, from its top left (the menu strip included); in 3D mode the
  // 3D viewport.
  OS_RECT rect_picture;

  struct ZN_LIST* rect_list;   // resize lists
  struct ZN_LIST* point_list;
  void (*menu_loaded)();
  OS_HWND splash_window;       // while the splash is shown
  const char* renderer;        // the 3D driver's strings
  const char* vendor;

  // Output routines of the surface format. The copy puts the screen bitmap at its x, y on the
  // locked surface of width x height pixels.
  void (*blit)(const ZN_BITMAP* bitmap, uint8_t* surface, int32_t pitch, int32_t width, int32_t height);
  void (*put_pixel)(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, uint8_t index);
  void (*fill)(uint8_t* surface, int32_t pitch, int32_t height, uint8_t value);
  int32_t (*present)();
  uint32_t present_failed;  // the fullscreen blit's failure is reported once
};

extern ZN_DSP_STATE zn_dsp;

// The display descriptor asks for 3D: the mode set goes through the 3D interface, even before 3D
// mode is entered.
bool zn_dsp_3d_asked();
// In 3D mode, or asked for it: what the window's placement and menu strip follow.
bool zn_dsp_3d_on_or_asked();

int32_t zn_dsp_state_init();
void zn_dsp_state_free();
void zn_dsp_config_read();
void zn_dsp_config_write();
void zn_dsp_config_fullscreen_force();
void zn_dsp_shutdown();
void zn_dsp_deinit();
void zn_dsp_ddraw_release();
int32_t zn_dsp_quit(uint32_t unused);
int32_t zn_dsp_surface_restore();
void zn_dsp_mask_decode(uint16_t mask, int16_t* shift, uint8_t* bits);
uint8_t zn_dsp_bits_count(uint16_t mask);
