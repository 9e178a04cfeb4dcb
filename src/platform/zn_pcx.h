// PCX version 5 pictures: 8-bit with the trailing 256-colour palette, 24-bit in three colour planes,
// 4-bit in four bit planes.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Option 1 keeps the palette of 4- and 8-bit files in the bitmap.
int32_t zn_bit_pcx_read(ZN_BITMAP* bitmap, const char* file_name, uint32_t options);
