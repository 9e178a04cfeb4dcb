// PCX reader. The writer is in zn_bit_save.cpp, beside the TGA writer whose rectangle and screen rules
// it shares.
#include "zn_pcx.h"

#include <algorithm>
#include <cstring>

#include "zn_bit_file.h"
#include "zn_le.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

constexpr size_t header_size = 128;
constexpr size_t palette_size = 768;

// The run-length stream: a byte of 0xC0 or more is a run of (byte & 0x3F) copies of the next.
struct Decoder {
  const uint8_t* data;
  size_t length;
  size_t pos = 0;
  int32_t run = 0;
  uint8_t value = 0;

  // Fills n bytes; false when the data ends first.
  bool fill(uint8_t* out, size_t n) {
    size_t i = 0;
    while (i < n) {
      if (run > 0) {
        const size_t k = std::min<size_t>(static_cast<size_t>(run), n - i);
        std::memset(out + i, value, k);
        i += k;
        run -= static_cast<int32_t>(k);
        continue;
      }
      if (pos >= length) return false;
      const uint8_t b = data[pos++];
      if (b >= 0xC0) {
        if (pos >= length) return false;
        run = b & 0x3F;
        value = data[pos++];
      } else {
        out[i++] = b;
      }
    }
    return true;
  }
};

int32_t refuse(ZN_BITMAP* bitmap, const char* file_name, uint8_t* data) {
  zn_bit_file_refuse("PCX", file_name);
  zn_mem_free(data);
  zn_bit_free(bitmap);
  return 0;
}

}  // namespace

int32_t zn_bit_pcx_read(ZN_BITMAP* bitmap, const char* file_name, uint32_t options) {
  uint8_t* data;
  size_t length;
  if (!zn_bit_file_load(bitmap, file_name, &data, &length)) return 0;
  if (length < header_size) return refuse(bitmap, file_name, data);
  const uint8_t* h = data;
  const int32_t plane_bits = h[3], planes = h[65];
  const int32_t width = zn_le_u16_get(h + 8) - zn_le_u16_get(h + 4) + 1;
  const int32_t height = zn_le_u16_get(h + 10) - zn_le_u16_get(h + 6) + 1;
  const int32_t line = zn_le_u16_get(h + 66);
  int32_t depth = 0;
  if (plane_bits == 8 && planes == 1) depth = 8;
  if (plane_bits == 8 && planes == 3) depth = 24;
  if (plane_bits == 1 && planes == 4) depth = 4;
  const size_t trailer = planes == 1 ? palette_size : 0;
  if (h[0] != 10 || h[1] != 5 || depth == 0 || width < 1 || width > 32767 || height < 1 || height > 32767 ||
      line < (depth == 4 ? (width + 7) / 8 : width) || length < header_size + trailer)
    return refuse(bitmap, file_name, data);

  const size_t line_size = static_cast<size_t>(planes) * line;
  // Refused before the pixels are allocated: a header may promise far more than the file holds.
  // Two encoded bytes give at most 63 decoded ones.
  const size_t encoded = length - header_size - trailer;
  if (line_size * height > encoded / 2 * 63 + encoded % 2) return refuse(bitmap, file_name, data);

  const ZN_RECT rect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  if (!zn_bit_alloc(bitmap, &rect, static_cast<uint32_t>(depth))) {
    zn_mem_free(data);
    return 0;
  }
  if ((options & 1) && (depth == 8 || depth == 4)) {
    bitmap->palette = zn_pal_alloc(nullptr, depth == 8 ? 256 : 16, ZN_PAL_RGB);
    if (bitmap->palette == nullptr) {
      zn_bit_free(bitmap);
      zn_mem_free(data);
      return 0;
    }
  }

  Decoder decoder{data + header_size, encoded};
  auto* buffer = static_cast<uint8_t*>(zn_mem_malloc(line_size));
  if (buffer == nullptr) {
    zn_bit_free(bitmap);
    zn_mem_free(data);
    return 0;
  }
  const int32_t row_bytes = zn_bit_row_bytes(width, depth);
  bool complete = true;
  for (int32_t y = 0; y < height && complete; y++) {
    // A run never reaches past the line, except in 4-bit files, where it goes on into the next
    // plane and the next row.
    complete = decoder.fill(buffer, line_size);
    if (depth != 4) decoder.run = 0;
    uint8_t* row = bitmap->pixels + static_cast<size_t>(y) * row_bytes;
    if (depth == 8) {
      std::memcpy(row, buffer, width);
    } else if (depth == 24) {
      for (int32_t x = 0; x < width; x++) {
        row[3 * x] = buffer[x];
        row[3 * x + 1] = buffer[line + x];
        row[3 * x + 2] = buffer[2 * line + x];
      }
    } else {
      for (int32_t x = 0; x < width; x++) {
        int32_t v = 0;
        for (int32_t p = 0; p < 4; p++)
          if (buffer[p * line + x / 8] & (0x80 >> (x % 8))) v |= 1 << p;
        row[x / 2] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
      }
    }
  }
  zn_mem_free(buffer);
  if (!complete) {
    return refuse(bitmap, file_name, data);
  }
  if (bitmap->palette != nullptr) {
    if (depth == 8) std::memcpy(bitmap->palette->color, data + length - palette_size, palette_size);
    else std::memcpy(bitmap->palette->color, h + 16, 48);
  }
  zn_mem_free(data);
  zn_bit_file_names(file_name, bitmap->pixels, bitmap->palette);
  return 1;
}
