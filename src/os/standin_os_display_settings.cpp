// Stands in until the display-mode service is built.
#include "os_display_settings.h"

bool os_display_settings_get(uint32_t, OS_DEVMODE*) { return false; }
int32_t os_display_settings_change(const OS_DEVMODE*, uint32_t) { return DISP_CHANGE_FAILED; }
