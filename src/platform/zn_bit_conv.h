// Depth conversions in place: the record keeps its place and size, its pixels are replaced by a
// buffer of the new depth, and transparent pixels met on the way set ZN_BIT_FLAG_TRANSPARENT.
#pragma once

#include <cstdint>

#include "zn_bit.h"

// Target: low six bits the depth; ZN_BIT_CONVERT_KEY asks for the colour key.
constexpr uint32_t ZN_BIT_CONVERT_KEY = 64;

int32_t zn_bit_convert(ZN_BITMAP* bitmap, uint32_t target);
int32_t zn_bit_convert_traced(const char* file, int32_t line, ZN_BITMAP* bitmap, uint32_t target);

int32_t zn_bit_convert_4_to_8(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_4_to_24(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_4_to_32(ZN_BITMAP* bitmap, uint32_t target);
int32_t zn_bit_convert_8_to_16(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_8_to_16_key(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_8_to_24(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_8_to_32(ZN_BITMAP* bitmap, uint32_t target);
int32_t zn_bit_convert_15_to_16(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_15_to_24(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_15_to_32(ZN_BITMAP* bitmap, uint32_t target);
int32_t zn_bit_convert_24_to_16(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_24_to_32(ZN_BITMAP* bitmap, uint32_t target);
int32_t zn_bit_convert_32_to_16(ZN_BITMAP* bitmap);
int32_t zn_bit_convert_32_to_24(ZN_BITMAP* bitmap);
