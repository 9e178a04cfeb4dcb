// JPEG pictures.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Declares the call that loads a named JPEG file into a bitmap.
int32_t zn_jpeg_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t options);
