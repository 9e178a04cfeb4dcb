// TGA reader.
#include "zn_tga.h"

#include <algorithm>
#include <cstring>

#include "zn_bit_file.h"
#include "zn_le.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

constexpr size_t header_size = 18;

// Single way out for a malformed file: reports it, then frees both the loaded data and whatever
// the bitmap already holds, so a caller may return its result directly at any stage of the read.
int32_t refuse(ZN_BITMAP* bitmap, const char* file_name, uint8_t* data) {
  zn_bit_file_refuse("TGA", file_name);
  zn_mem_free(data);
  zn_bit_free(bitmap);
  return 0;
}

// One colour-map entry of 15/16, 24 or 32 bits (stored blue, green, red) as red, green, blue.
void map_entry(const uint8_t* p, int32_t bytes, ZN_PALETTE_RGB* out) {
  // Two bytes hold 5 bits for each colour, which are widened to 8. In a four-byte entry p[3] is
  // ignored.
  if (bytes == 2) {
    uint8_t rgb[3];
    zn_bit_widen_15(zn_le_u16_get(p), rgb);
    *out = {rgb[0], rgb[1], rgb[2]};
  } else if (bytes >= 3) {
    *out = {p[2], p[1], p[0]};
  }
}

}  // namespace

// Returns 1 with the bitmap filled, or 0 with the file data freed. The header is checked
// completely before anything is allocated, then the pixels are placed top row first, and mirroring
// and colour order are put right at the end.
int32_t zn_bit_tga_read(ZN_BITMAP* bitmap, const char* file_name, uint32_t options) {
  uint8_t* data;
  size_t length;
  if (!zn_bit_file_load(bitmap, file_name, &data, &length)) return 0;
  if (length < header_size) return refuse(bitmap, file_name, data);
  const uint8_t* h = data;
  const int32_t id_length = h[0], map_type = h[1], type = h[2];
  const int32_t map_first = zn_le_u16_get(h + 3), map_length = zn_le_u16_get(h + 5), map_bits = h[7];
  const int32_t width = zn_le_u16_get(h + 12), height = zn_le_u16_get(h + 14), depth = h[16];
  const bool top_down = (h[17] & 0x20) != 0;
  const bool right_to_left = (h[17] & 0x10) != 0;
  // Colour-mapped pixels must be 8-bit indices, while true colour takes any of the four depths.
  const bool depth_ok = type == 1 ? depth == 8 : (depth == 15 || depth == 16 || depth == 24 || depth == 32);
  const int32_t map_bytes = (map_bits + 7) / 8;
  // A true-colour file may carry a colour map too; its size still counts, because the pixels begin
  // after it. 256 entries of 24 bits take 256 * 3 = 768 bytes.
  const size_t map_size = map_type != 0 ? static_cast<size_t>(map_length) * map_bytes : 0;
  if ((type != 1 && type != 2 && type != 10) || !depth_ok || width < 1 || width > 32767 || height < 1 ||
      height > 32767 || (type == 1 && (map_type != 1 || map_bytes < 2 || map_bytes > 4)) ||
      header_size + id_length + map_size > length)
    return refuse(bitmap, file_name, data);

  // Rounding up gives a 15-bit pixel two bytes, the same as a 16-bit one.
  const int32_t size = (depth + 7) / 8;
  const size_t row = static_cast<size_t>(width) * size;
  const uint8_t* p = data + header_size + id_length + map_size;
  const uint8_t* end = data + length;
  // Refused before the pixels are allocated: a header may promise far more than the file holds.
  // A run packet of 1 + size bytes gives at most 128 pixels.
  const size_t left = static_cast<size_t>(end - p);
  const size_t total = static_cast<size_t>(width) * height;
  if (type != 10 ? left < row * height : left / (1 + size) * 128 < total) return refuse(bitmap, file_name, data);

  // 16-bit files become 15-bit bitmaps, as both keep 5 bits per colour. The casts in rect cannot
  // overflow, since both sides were limited to 32767.
  const int32_t bpp = depth == 16 ? 15 : depth;
  const ZN_RECT rect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  if (!zn_bit_alloc(bitmap, &rect, static_cast<uint32_t>(bpp))) {
    zn_mem_free(data);
    return 0;
  }
  const uint8_t* map = data + header_size + id_length;
  if ((options & 1) && type == 1) {
    bitmap->palette = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB);
    if (bitmap->palette == nullptr) {
      zn_bit_free(bitmap);
      zn_mem_free(data);
      return 0;
    }
    // The map may start above 0: with map_first 16, entry 0 lands in colour 16, which is where the
    // unchanged pixel indices look for it. Entries that would pass 255 are dropped.
    for (int32_t i = 0; i < map_length && map_first + i < 256; i++)
      map_entry(map + static_cast<size_t>(i) * map_bytes, map_bytes, &bitmap->palette->color[map_first + i]);
  }

  // Files are stored bottom row first unless the header bit says otherwise, so in a picture of 10
  // rows stored row 0 goes to bitmap row 9.
  auto row_of = [&](int32_t n) { return bitmap->pixels + (top_down ? n : height - 1 - n) * row; };
  if (type != 10) {
    for (int32_t y = 0; y < height; y++, p += row) std::memcpy(row_of(y), p, row);
  } else {
    // Packets run on across rows; pixels past the last one are dropped.
    size_t stored = 0;
    while (stored < total) {
      if (p >= end) return refuse(bitmap, file_name, data);
      const uint8_t packet = *p++;
      const int32_t count = (packet & 0x7F) + 1;
      const bool run = (packet & 0x80) != 0;
      // A run packet carries one pixel and a raw packet carries count pixels; the check covers the
      // whole packet before any of it is copied.
      if (static_cast<size_t>(end - p) < static_cast<size_t>(run ? 1 : count) * size)
        return refuse(bitmap, file_name, data);
      for (int32_t i = 0; i < count && stored < total; i++, stored++) {
        const int32_t y = static_cast<int32_t>(stored / width), x = static_cast<int32_t>(stored % width);
        std::memcpy(row_of(y) + static_cast<size_t>(x) * size, run ? p : p + static_cast<size_t>(i) * size, size);
      }
      p += static_cast<size_t>(run ? 1 : count) * size;
    }
  }
  zn_mem_free(data);
  // Pixels are swapped from both ends inwards. With width 5, 0 trades with 4 and 1 with 3, and the
  // middle one stays.
  if (right_to_left) {
    // Rows stored from the right edge: each is turned round so the picture is not mirrored.
    for (int32_t y = 0; y < height; y++) {
      uint8_t* r = bitmap->pixels + static_cast<size_t>(y) * row;
      for (int32_t a = 0, b = width - 1; a < b; a++, b--)
        std::swap_ranges(r + static_cast<size_t>(a) * size, r + static_cast<size_t>(a + 1) * size, r + static_cast<size_t>(b) * size);
    }
  }
  // The odd bytes are the high halves of the little-endian pixels, so 0xFC1F becomes 0x7C1F.
  if (bpp == 15) {
    // The attribute bit means nothing to a 15-bit bitmap; clear, the magenta key compares equal.
    for (size_t i = 1; i < static_cast<size_t>(width) * height * 2; i += 2) bitmap->pixels[i] &= 0x7F;
  }
  if (bpp == 24 || bpp == 32) zn_bit_swap_rb(bitmap);
  zn_bit_file_names(file_name, bitmap->pixels, bitmap->palette);
  return 1;
}
