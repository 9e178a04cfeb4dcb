#include "zn_dsp_state.h"

ZN_DSP_STATE zn_dsp;
