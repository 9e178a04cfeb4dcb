// The output stage: presents, refresh and the resize of the virtual screen.
#pragma once

#include <cstdint>

#include "os_types.h"
#include "zn_bit.h"

int32_t zn_dsp_display_update();
int32_t zn_dsp_refresh();
// The present routine of the mode set.
int32_t zn_dsp_present();
void zn_dsp_present_if_fullscreen(int32_t unused);
int32_t zn_dsp_primary_update();
void zn_dsp_virtual_buffer_resize(ZN_BITMAP* bitmap, int16_t dw, int16_t dh, OS_RECT* picture);
