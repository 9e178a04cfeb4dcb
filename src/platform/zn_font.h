// Bitmap fonts and text drawing.
#pragma once

#include <cstdint>

#include "zn_bit.h"

struct ZN_FONT;

// Formats the text and draws it into the bitmap (in the box when given); the drawn width, 0 when refused.
int32_t zn_font_printf(ZN_FONT* font, ZN_BITMAP* bitmap, const ZN_RECT* box, uint32_t options, const char* format,
                       ...) __attribute__((format(printf, 5, 6)));
