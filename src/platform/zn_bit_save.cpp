// The picture writer: PCX at 4 and 8 bits, TGA at 15, 16, 24 and 32; in 3D display mode what is on
// the screen.
#include <algorithm>
#include <cstring>

#include "os_path.h"
#include "zn_bit.h"
#include "zn_bit_dsp.h"
#include "zn_io.h"
#include "zn_le.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

// An empty write counts as done without calling the file module; a partial write counts as
// failure.
bool put(ZN_FILE* file, const void* data, size_t size) {
  return size == 0 || zn_io_fwrite(data, 1, static_cast<uint32_t>(size), file) == static_cast<int32_t>(size);
}

// Run-length encodes one row: runs of 2 to 63 equal bytes, single bytes of 0xC0 and more as C1 xx.
size_t pcx_encode(const uint8_t* row, size_t n, uint8_t* out) {
  // The output needs room for 2 * n bytes, the worst case of single bytes from 0xC0 up. A run of
  // 100 equal bytes is split into 63 and 37, giving FF xx E5 xx. A lone 0x10 is stored as itself,
  // while a lone 0xC5 must be written C1 C5 or it would read as a run count.
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && row[i + run] == row[i]) run++;
    if (run > 1 || row[i] >= 0xC0) out[o++] = static_cast<uint8_t>(0xC0 | run);
    out[o++] = row[i];
    i += run;
  }
  return o;
}

void pcx_header(uint8_t* h, int32_t width, int32_t height, int32_t plane_bits, int32_t planes, int32_t line) {
  std::memset(h, 0, 128);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = static_cast<uint8_t>(plane_bits);
  // These two fields hold the last column and row, hence the minus one; the full size follows in
  // the next two.
  zn_le_u16_put(h + 8, static_cast<uint16_t>(width - 1));
  zn_le_u16_put(h + 10, static_cast<uint16_t>(height - 1));
  zn_le_u16_put(h + 12, static_cast<uint16_t>(width));
  zn_le_u16_put(h + 14, static_cast<uint16_t>(height));
  h[65] = static_cast<uint8_t>(planes);
  zn_le_u16_put(h + 66, static_cast<uint16_t>(line));
  zn_le_u16_put(h + 68, 1);
}

// A bitmap without its own palette is saved with the colours of the current display palette.
const ZN_PALETTE* palette_of(const ZN_BITMAP* bitmap) {
  return bitmap->palette != nullptr ? bitmap->palette : zn_bit_dsp_palette();
}

// Meant for depths of whole bytes; the 4-bit writer finds its half bytes itself.
const uint8_t* pixel_at(const ZN_BITMAP* b, int32_t x, int32_t y) {
  return b->pixels + static_cast<size_t>(y) * zn_bit_row_bytes(b->width, b->bpp) +
         static_cast<size_t>(zn_bit_row_bytes(x, b->bpp));
}

// 0 failed, 1 written; -1 failed in a way that leaves no file behind.
int32_t save_pcx_8(ZN_FILE* file, const ZN_BITMAP* b, const ZN_RECT& r) {
  uint8_t h[128];
  pcx_header(h, r.width, r.height, 8, 1, r.width);
  if (!put(file, h, sizeof(h))) return 0;
  auto* out = static_cast<uint8_t*>(zn_mem_malloc(static_cast<size_t>(r.width) * 2));
  if (out == nullptr) return 0;
  bool ok = true;
  for (int32_t y = r.y; y < r.y + r.height && ok; y++) ok = put(file, out, pcx_encode(pixel_at(b, r.x, y), r.width, out));
  zn_mem_free(out);
  if (!ok) return 0;
  // The 256 colours follow the picture as a 0x0C marker and 768 bytes, three per colour.
  uint8_t tail[1 + 768];
  tail[0] = 0x0C;
  for (int32_t i = 0; i < 256; i++) zn_pal_rgb_get(palette_of(b), i, tail + 1 + 3 * i);
  return put(file, tail, sizeof(tail)) ? 1 : -1;
}

int32_t save_pcx_4(ZN_FILE* file, const ZN_BITMAP* b, const ZN_RECT& r) {
  // Planes of whole bytes, an even number of them as the format wants.
  const int32_t line = ((r.width + 7) / 8 + 1) & ~1;
  uint8_t h[128];
  pcx_header(h, r.width, r.height, 1, 4, line);
  // Sixteen colours fit into the header, so this depth has no colour table at the end.
  for (int32_t i = 0; i < 16; i++) zn_pal_rgb_get(palette_of(b), i, h + 16 + 3 * i);
  if (!put(file, h, sizeof(h))) return -1;
  const size_t size = static_cast<size_t>(line) * 4;
  // One block serves both buffers: the first third holds the four planes of a row, the rest their
  // encoded form at its worst-case double size.
  auto* planes = static_cast<uint8_t*>(zn_mem_malloc(size * 3));
  if (planes == nullptr) return 0;
  uint8_t* out = planes + size;
  bool ok = true;
  for (int32_t y = r.y; y < r.y + r.height && ok; y++) {
    // The bits below are only or-ed in, so the previous row has to be wiped first.
    std::memset(planes, 0, size);
    const uint8_t* row = b->pixels + static_cast<size_t>(y) * zn_bit_row_bytes(b->width, 4);
    for (int32_t i = 0; i < r.width; i++) {
      const int32_t x = r.x + i;
      // Two pixels share a byte, with the even column in the high half.
      const int32_t v = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
      // Bit p of the colour goes to plane p, leftmost pixel in the highest bit. Colour 5 at i = 9
      // sets bit 0x40 of byte 1 in planes 0 and 2.
      for (int32_t p = 0; p < 4; p++)
        if (v & (1 << p)) planes[p * line + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    ok = put(file, out, pcx_encode(planes, size, out));
  }
  zn_mem_free(planes);
  const uint8_t end = 0x0C;
  return ok && put(file, &end, 1) ? 1 : 0;
}

int32_t save_tga(ZN_FILE* file, const ZN_BITMAP* b, const ZN_RECT& r) {
  const int32_t depth = b->bpp == 15 ? 16 : b->bpp;
  uint8_t h[18] = {};
  h[2] = 2;
  zn_le_u16_put(h + 12, static_cast<uint16_t>(r.width));
  zn_le_u16_put(h + 14, static_cast<uint16_t>(r.height));
  h[16] = static_cast<uint8_t>(depth);
  if (!put(file, h, sizeof(h))) return 0;
  const int32_t size = depth / 8;
  const size_t bytes = static_cast<size_t>(r.width) * size;
  auto* line = static_cast<uint8_t*>(zn_mem_malloc(bytes));
  if (line == nullptr) return 0;
  const ZN_BIT_FORMAT f = zn_bit_dsp_format();
  // True when the pixels are already laid out as 5-5-5, so they need no regrouping.
  const bool native = b->bpp == 15 || zn_bit_format_is_555(f);
  bool ok = true;
  // Rows go out from the bottom up, the TGA order when the descriptor byte h[17] is zero, as it is
  // here.
  for (int32_t y = r.y + r.height - 1; y >= r.y && ok; y--) {
    const uint8_t* s = pixel_at(b, r.x, y);
    for (int32_t i = 0; i < r.width; i++) {
      uint8_t* d = line + static_cast<size_t>(i) * size;
      const uint8_t* p = s + static_cast<size_t>(i) * size;
      if (size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        if (!native) {
          // Each channel is reduced to its top five bits and packed again: 255, 128, 0 become 31,
          // 16, 0 and give 0x7E00.
          v = static_cast<uint16_t>((zn_bit_channel_from_16(v, f.shift[0]) >> 3) << 10 |
                                    (zn_bit_channel_from_16(v, f.shift[1]) >> 3) << 5 |
                                    (zn_bit_channel_from_16(v, f.shift[2]) >> 3));
        }
        zn_le_u16_put(d, v & 0x7FFF);
      } else {
        // Memory holds red first, while the file wants blue first.
        d[0] = p[2], d[1] = p[1], d[2] = p[0];
        if (size == 4) d[3] = p[3];
      }
    }
    ok = put(file, line, bytes);
  }
  zn_mem_free(line);
  return ok ? 1 : 0;
}

}  // namespace

// Works in place and undoes itself when called twice; depths other than 24 and 32 are left alone.
void zn_bit_swap_rb(ZN_BITMAP* bitmap) {
  if (bitmap == nullptr || bitmap->pixels == nullptr || (bitmap->bpp != 24 && bitmap->bpp != 32)) return;
  const size_t size = bitmap->bpp / 8;
  uint8_t* p = bitmap->pixels;
  uint8_t* end = p + static_cast<size_t>(bitmap->width) * bitmap->height * size;
  for (; p < end; p += size) std::swap(p[0], p[2]);
}

int32_t zn_bit_save(ZN_BITMAP* bitmap, const char* file_name, const ZN_RECT* rect, uint8_t options) {
  if (bitmap == nullptr || file_name == nullptr) return 0;
  ZN_RECT r = {0, 0, bitmap->width, bitmap->height};
  if (rect != nullptr) {
    if (rect->width < 1 || rect->height < 1 || rect->x >= bitmap->width || rect->y >= bitmap->height ||
        rect->x + rect->width < 1 || rect->y + rect->height < 1)
      return 0;
    // Negative origins shorten the size before it is limited to the bitmap: x = -5 with width 20
    // becomes x = 0 with width 15.
    int32_t x = rect->x, y = rect->y, w = rect->width, h = rect->height;
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    w = std::min(w, bitmap->width - x);
    h = std::min(h, bitmap->height - y);
    r = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
  }
  ZN_FILE* file = zn_io_fopen(file_name, "wb");
  if (file == nullptr) return 0;
  ZN_BITMAP screen = {};
  const ZN_BITMAP* b = bitmap;
  // In 3D mode the bitmap only supplies the size for clipping the rectangle, and the pixels are
  // fetched from the screen, unless the options ask for the bitmap itself.
  if (zn_bit_dsp_3d() && !(options & ZN_BIT_SAVE_BITMAP)) {
    if (!zn_bit_dsp_3d_get(&screen, &r) || screen.pixels == nullptr || screen.bpp != 24) {
      zn_bit_free(&screen);
      zn_io_fclose(file);
      return 0;
    }
    b = &screen;
    // The fetched picture is just the requested area, so the rectangle restarts at its origin.
    r = {0, 0, screen.width, screen.height};
  }
  int32_t result = 0;
  if (b->pixels != nullptr) {
    switch (b->bpp) {
      case 8: result = save_pcx_8(file, b, r); break;
      case 4: result = save_pcx_4(file, b, r); break;
      case 15:
      case 16:
      case 24:
      case 32: result = save_tga(file, b, r); break;
      default: break;
    }
  }
  // The file is closed before a possible removal, since Windows normally refuses to delete an open
  // file.
  zn_io_fclose(file);
  if (result < 0) {
    os_file_remove(file_name);
    result = 0;
  }
  zn_bit_free(&screen);
  return result;
}
