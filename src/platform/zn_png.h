// PNG pictures.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Option 1 gives the bitmap a palette.
int32_t zn_png_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t options);
