// Video modes of the display.
#pragma once

#include <cstdint>

struct ZN_VIDEO_MODE {
  uint32_t width;
  uint32_t height;
  uint16_t depth;  // bits per pixel; read as signed where compared
  uint32_t refresh;  // Hz; 0 = default
  uint32_t flags;    // 1 Mode X, 2 Standard VGA; in the application's copy 8 = hardware 3D
  uint32_t card_number;
  uint32_t card_value_1;
  uint32_t card_value_2;
};
