// Stands in until the display state module's shut-down path is built.
#include "zn_dsp_state.h"

int32_t zn_dsp_quit(uint32_t) { return 0; }
