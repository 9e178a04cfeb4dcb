// Stands in until the output stage is built.
#include "zn_dsp_out.h"

int32_t zn_dsp_display_update() { return 0; }
int32_t zn_dsp_refresh() { return 0; }
int32_t zn_dsp_present() { return 0; }
void zn_dsp_present_if_fullscreen(int32_t) {}
int32_t zn_dsp_primary_update() { return 0; }
void zn_dsp_virtual_buffer_resize(ZN_BITMAP*, int16_t, int16_t, OS_RECT*) {}
