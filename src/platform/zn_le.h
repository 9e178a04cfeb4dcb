// Little-endian fields of the file formats, read and written byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t zn_le_u16_get(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t zn_le_u32_get(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void zn_le_u16_put(uint8_t* p, uint16_t v)
{
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void zn_le_u32_put(uint8_t* p, uint32_t v)
{
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Floats travel as the bit pattern of a little-endian u32, so a value comes back exactly as it was
// written, NaN payloads included.
inline float zn_le_f32_get(const uint8_t* p)
{
  const uint32_t bits = zn_le_u32_get(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

inline void zn_le_f32_put(uint8_t* p, float value)
{
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  zn_le_u32_put(p, bits);
}
