// Stands in until the fonts and text drawing are built.
#include "zn_font.h"

int32_t zn_font_printf(ZN_FONT*, ZN_BITMAP*, const ZN_RECT*, uint32_t, const char*, ...) { return 0; }
