// The sound output's format: written by the sound module, read by the MP3 player beneath it, so it lives
// under both.
#pragma once

#include <cstdint>

struct ZN_SOUND_FORMAT {
  uint8_t bits;
  uint8_t channels;
  uint32_t lowest_rate;
  uint32_t highest_rate;  // every output of the sound module runs at this rate
};
