// TGA pictures: uncompressed and run-length encoded true colour, colour-mapped.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Option 1 keeps the colour map of colour-mapped files in the bitmap.
int32_t zn_bit_tga_read(ZN_BITMAP* bitmap, const char* file_name, uint32_t options);
