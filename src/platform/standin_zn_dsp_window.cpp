// Stands in until the main window module is built.
#include "zn_dsp_window.h"

int32_t zn_dsp_fullscreen_toggle() { return 0; }
int32_t zn_dsp_fatal_error(const char*) { return 0; }
