// Stands in until the 3D interface table is built: no operations installed.
#include "zn_dsp_3d.h"

ZN_DSP_3D_INTERFACE zn_dsp_3d = {};

void zn_dsp_3d_interface_set(const ZN_DSP_3D_INTERFACE*) {}
