// Engine bitmap utilities over the platform's bitmaps.
#pragma once

#include <cstdint>

struct ZN_BITMAP;

void gen_bit_free(ZN_BITMAP* bitmap);
int32_t gen_bit_create(ZN_BITMAP* bitmap, int32_t width, int32_t height, uint32_t options);
void gen_bit_load_with_alpha(ZN_BITMAP* bitmap, const char* picture, const char* alpha_map);
