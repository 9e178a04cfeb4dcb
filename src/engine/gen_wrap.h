// The engine's side of the display's 3D interface: OpenGL set-up, mode change, bitmaps as sprites,
// frame read-back, clear and present.
#pragma once

#include <cstdint>

#include "zn_dsp_3d.h"

extern const ZN_DSP_3D_INTERFACE gen_wrap_3d_interface;

void gen_wrap_register_3d_interface();

int32_t gen_wrap_3d_init(OS_HWND window, ZN_RECT viewport, const char** renderer, const char** vendor);
// Slot 0 once the context is up: the strings, the clear and the viewport when one is given.
int32_t gen_wrap_3d_start(const ZN_RECT* viewport, const char** renderer, const char** vendor);
int32_t gen_wrap_3d_deinit();
int32_t gen_wrap_3d_video_mode_set(const ZN_VIDEO_MODE* mode, uint32_t fullscreen);
int32_t gen_wrap_3d_resize(ZN_RECT viewport);
int32_t gen_wrap_3d_flush();
int32_t gen_wrap_bit_3d_put(ZN_BITMAP* bitmap, const ZN_RECT* destination, const ZN_RECT* source, uint32_t options);
int32_t gen_wrap_bit_3d_get(ZN_BITMAP* out, const ZN_RECT* rect, uint32_t unused);
int32_t gen_wrap_bit_3d_free(ZN_BITMAP* bitmap);
int32_t gen_wrap_3d_screen_clear();
int32_t gen_wrap_3d_display_update();
int32_t gen_wrap_start_3d();

// 8 (hardware) unless the renderer names the generic software driver.
int32_t gen_wrap_3d_hardware_flag(const char* renderer);
// A destination rectangle in normalised device coordinates of the viewport (x, y top edge, w, h).
void gen_wrap_destination_ndc(const ZN_RECT* destination, ZN_RECT viewport, float* out);
ZN_RECT gen_wrap_viewport();
// The frame end, with the frame drawn and not yet shown: a pending snapshot is written from it.
void gen_wrap_frame_complete();
