// Output converters: a chunk of the 32-bit stereo accumulator (16-bit scale x 256) into the caller's
// sample format, interleaved or into separate left and right buffers.
#pragma once

#include <cstdint>

typedef void (*MUS_CONV)(const int32_t* accumulator, void* out, uint32_t frames);
typedef void (*MUS_CONV_SPLIT)(const int32_t* accumulator, void* left, void* right, uint32_t frames);

// Index bits: 0 16-bit, 1 stereo, 2 signed, 3 byte-swapped, 4 left and right swapped.
inline uint32_t mus_conv_index(uint8_t mode) { return ((mode >> 2) & 28u) | (mode & 3u); }

extern const MUS_CONV mus_conv[32];
extern const MUS_CONV_SPLIT mus_conv_split[32];
