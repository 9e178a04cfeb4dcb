// Stands in until the splash screen is built.
#include "zn_splash.h"

int32_t zn_dsp_splash_on(const char*, const char*, ZN_DSP_WINDOW_DESC*) { return 0; }
int32_t zn_dsp_splash_off() { return 0; }
