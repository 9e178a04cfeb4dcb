// Resize lists and screen snapshots.
#pragma once

#include <cstdint>

void zn_dsp_rect_list_free();
void zn_dsp_point_float_list_free();
int32_t zn_dsp_snapshot();
