// Stands in until the PNG reader is built.
#include "zn_png.h"

int32_t zn_png_load(ZN_BITMAP*, const char*, uint32_t) { return 0; }
