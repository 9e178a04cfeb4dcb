// The display's 3D interface: ten operations a renderer installs. Until it does, and for every slot
// it leaves empty, a default stands in that only says it was called too early.
#pragma once

#include <cstdint>

#include "os_types.h"
#include "zn_bit.h"

struct ZN_VIDEO_MODE;

struct ZN_DSP_3D_INTERFACE {
  // Result bit value 8: hardware 3D. Both strings are stored through the pointers.
  int32_t (*init)(OS_HWND window, ZN_RECT viewport, const char** renderer, const char** vendor);
  int32_t (*deinit)();
  int32_t (*video_mode_set)(const ZN_VIDEO_MODE* mode, uint32_t fullscreen);  // non-zero: set
  int32_t (*resize)(ZN_RECT viewport);
  int32_t (*flush)();
  int32_t (*bit_3d_put)(ZN_BITMAP* bitmap, const ZN_RECT* destination, const ZN_RECT* source, uint32_t options);
  int32_t (*bit_3d_get)(ZN_BITMAP* out, const ZN_RECT* rect, uint32_t unused);  // non-zero: read
  int32_t (*bit_3d_free)(ZN_BITMAP* bitmap);
  int32_t (*screen_clear)();
  int32_t (*display_update)();
};

enum : int32_t { ZN_DSP_3D_HARDWARE = 8 };

// Null puts every default back; a null slot takes its default. The table is copied, not kept.
void zn_dsp_3d_interface_set(const ZN_DSP_3D_INTERFACE* table);
// The installed operations.
extern ZN_DSP_3D_INTERFACE zn_dsp_3d;

int32_t zn_dsp_3d_init_default(OS_HWND, ZN_RECT, const char**, const char**);
int32_t zn_dsp_3d_deinit_default();
int32_t zn_dsp_3d_video_mode_set_default(const ZN_VIDEO_MODE*, uint32_t);
int32_t zn_dsp_3d_resize_default(ZN_RECT);
int32_t zn_dsp_3d_flush_default();
int32_t zn_bit_3d_put_default(ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t);
int32_t zn_bit_3d_get_default(ZN_BITMAP*, const ZN_RECT*, uint32_t);
int32_t zn_bit_3d_free_default(ZN_BITMAP*);
int32_t zn_dsp_3d_screen_clear_default();
int32_t zn_dsp_3d_display_update_default();
