// The splash screen shown while the application starts.
#pragma once

#include <cstdint>

struct ZN_DSP_WINDOW_DESC;

// 1 shown, 0 not (no picture named in the section, an unreadable picture, or no window).
int32_t zn_dsp_splash_on(const char* file_name, const char* section, ZN_DSP_WINDOW_DESC* desc);
// Removes the splash when shown, then shows the main window and hides the cursor.
int32_t zn_dsp_splash_off();
