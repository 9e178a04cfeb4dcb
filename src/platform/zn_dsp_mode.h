// Video modes of the display: the list DirectDraw offers, the display start, mode sets and switches,
// and the way into and out of 3D mode.
#pragma once

#include <cstdint>

struct ZN_VIDEO_MODE {
  uint32_t width;
  uint32_t height;
  uint16_t depth;  // bits per pixel; read as signed where compared
  uint32_t refresh;  // Hz; 0 = default
  uint32_t flags;    // 1 Mode X, 2 Standard VGA; in the application's copy 8 = hardware 3D
  uint32_t card_number;
  uint32_t card_value_1;
  uint32_t card_value_2;
};

enum : uint32_t { ZN_VIDEO_MODE_X = 1, ZN_VIDEO_MODE_STANDARD_VGA = 2, ZN_VIDEO_MODE_3D = 8 };

struct ZN_DSP_DISPLAY_DESC;

struct OS_DDSURFACEDESC;

// The mode of that index in the list, or null when there is none.
ZN_VIDEO_MODE* zn_dsp_mode_at(int32_t index);
// The current mode, or null before one is chosen.
ZN_VIDEO_MODE* zn_dsp_mode_current_get();
// The depth that 64K colours stands for: 16 in 3D, else the virtual depth.
uint16_t zn_dsp_mode_depth_64k(bool in_3d);
// The depth a change of size looks for: 16 in 3D mode, the virtual depth with 64K colours, else the
// current mode's (the virtual depth before there is one). The menu greys what this does not find.
uint16_t zn_dsp_mode_search_depth();

int32_t zn_dsp_ddraw_init();
int zn_dsp_mode_enum_callback(const OS_DDSURFACEDESC* desc, void* context);
int32_t zn_dsp_mode_find(uint32_t width, uint32_t height, uint16_t depth);
int32_t zn_dsp_start(ZN_DSP_DISPLAY_DESC* desc);
int32_t zn_dsp_video_mode_set();
int32_t zn_dsp_video_mode_switch(int16_t index);
int32_t zn_dsp_3d_enter();
void zn_dsp_3d_leave();
void zn_dsp_3d_card_identify();
