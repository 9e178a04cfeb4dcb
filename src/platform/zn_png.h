// PNG pictures.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Option 1 gives the bitmap a palette.
int32_t zn_png_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t options);
// Tests: 0 makes the reader take its plain code where a SIMD twin exists, 1 (the start) the SIMD code
// where the processor has it; the setting before.
int32_t zn_png_simd_set(int32_t on);
