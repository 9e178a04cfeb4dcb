// Stands in until the JPEG reader is built.
#include "zn_jpeg.h"

int32_t zn_jpeg_load(ZN_BITMAP*, const char*, uint32_t) { return 0; }
