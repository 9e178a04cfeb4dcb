// The font module's shared buffers, for the text drawing that lives beside the loader.
#pragma once

#include <cstdint>

#include "zn_font.h"

// The 256-byte text buffer, or null when init could not allocate it.
char* zn_font_text_buffer();
// Converts a text into the shared code-point buffer in the font's encoding; returns the count.
int32_t zn_font_text_convert(const ZN_FONT* font, const char* text, const uint32_t** code_points);
// Reports a formatted text that did not fit the text buffer.
void zn_font_text_long_report(const char* text);
