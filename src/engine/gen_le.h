// Little-endian floats of the engine's files: the bit pattern travels as a little-endian u32, so a
// value comes back exactly as it was written, NaN payloads included.
#pragma once

#include <cstdint>
#include <cstring>

#include "zn_le.h"

inline float gen_le_f32_get(const uint8_t* p) {
  const uint32_t bits = zn_le_u32_get(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

inline void gen_le_f32_put(uint8_t* p, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  zn_le_u32_put(p, bits);
}
