// Stands in until the video-mode module is built.
#include "zn_dsp_mode.h"

int32_t zn_dsp_ddraw_init() { return 0; }
int32_t zn_dsp_start(ZN_DSP_DISPLAY_DESC*) { return 0; }
int32_t zn_dsp_video_mode_set() { return 0; }
int32_t zn_dsp_video_mode_switch(int16_t) { return 0; }
int32_t zn_dsp_3d_enter() { return 0; }
void zn_dsp_3d_leave() {}
