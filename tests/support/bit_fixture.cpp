/*
 * Sets up the global display state for bitmap tests and builds their input: bitmaps and palettes
 * from byte lists, and PCX and TGA files composed in memory. The display helpers all write zn_dsp,
 * so a 16-bit format has to be chosen before the ramp palette, whose lookup table is converted
 * through it. The picture builders share no state; they fill a zeroed header at fixed offsets and
 * append the variable parts.
 */
#include "bit_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "zn_dsp_state.h"
#include "zn_mem.h"

// The final assignment overwrites the pointers, so what they hold is released first.
void dsp_reset() {
  zn_pal_free(zn_dsp.palette);
  zn_bit_free(&zn_dsp.screen);
  zn_mem_free(zn_dsp.scale_line);
  zn_dsp = ZN_DSP_STATE{};
}

// The shift takes the top bits of an 8-bit component to their place in the pixel. In 565, red 0xF8
// << 8 is 0xF800, green 0xFC << 3 is 0x07E0 and blue 0xF8 >> 3 (shift -3) is 0x1F.
static void format_set(uint8_t r, int16_t rs, uint8_t g, int16_t gs, uint8_t b, int16_t bs) {
  zn_dsp.red_bits = r, zn_dsp.red_shift = rs;
  zn_dsp.green_bits = g, zn_dsp.green_shift = gs;
  zn_dsp.blue_bits = b, zn_dsp.blue_shift = bs;
  // Converted last, because the conversion needs the bits and shifts stored above.
  zn_dsp.key_pixel = zn_bit_rgb_to_16(255, 0, 255);
}

void dsp_format_565() { format_set(5, 8, 6, 3, 5, -3); }
void dsp_format_555() { format_set(5, 7, 5, 2, 5, -3); }

void dsp_palette_ramp() {
  zn_pal_free(zn_dsp.palette);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 256; i++) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  zn_dsp.palette = palette_make(rgb);
  for (int i = 0; i < 256; i++) {
    zn_dsp.lut16[i] = zn_bit_rgb_to_16(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    // Packed as 0x00RRGGBB: entry 200 is (200, 55, 100), so 0x00C83764.
    zn_dsp.lut32[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
  }
}

ZN_BITMAP bitmap_make(int16_t width, int16_t height, int16_t bpp, const std::vector<uint8_t>& bytes) {
  ZN_BITMAP bitmap;
  const ZN_RECT rect = {0, 0, width, height};
  zn_bit_alloc(&bitmap, &rect, uint32_t(bpp));
  // The size counts whole stored rows, so the given bytes must include any row padding; bytes
  // beyond the bitmap are ignored.
  const size_t size = size_t(zn_bit_row_bytes(width, bpp)) * height;
  if (bitmap.pixels && !bytes.empty()) std::memcpy(bitmap.pixels, bytes.data(), std::min(size, bytes.size()));
  return bitmap;
}

std::vector<uint8_t> bitmap_bytes(const ZN_BITMAP& bitmap) {
  if (!bitmap.pixels) return {};
  const size_t size = size_t(zn_bit_row_bytes(bitmap.width, bitmap.bpp)) * bitmap.height;
  return std::vector<uint8_t>(bitmap.pixels, bitmap.pixels + size);
}

ZN_PALETTE* palette_make(const std::vector<uint8_t>& rgb) {
  ZN_PALETTE* palette = zn_pal_alloc(nullptr, int16_t(rgb.size() / 3), ZN_PAL_RGB);
  // Whole triples only: 770 bytes make 256 entries and the last 2 bytes are dropped.
  std::memcpy(palette->color, rgb.data(), rgb.size() / 3 * 3);
  return palette;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void file_put(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Low byte first: 0x1234 is stored as 0x34, 0x12. Both positions must already exist in the vector.
static void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

// The fields are written unchecked, so a spec can also describe a malformed file.
std::vector<uint8_t> pcx_file(const PcxSpec& s) {
  std::vector<uint8_t> f(128, 0);
  f[0] = s.manufacturer, f[1] = s.version, f[2] = 1, f[3] = s.plane_bits;
  put16(f, 4, s.xmin), put16(f, 6, s.ymin), put16(f, 8, s.xmax), put16(f, 10, s.ymax);
  // The cap of 48 keeps the palette within bytes 16 to 63, clear of the fields after it.
  std::copy(s.header_palette.begin(), s.header_palette.begin() + std::min<size_t>(48, s.header_palette.size()),
            f.begin() + 16);
  f[65] = s.planes;
  put16(f, 66, s.line);
  put16(f, 68, 1);
  f.insert(f.end(), s.data.begin(), s.data.end());
  if (s.planes == 1) {
    f.push_back(0x0C);
    f.insert(f.end(), s.palette.begin(), s.palette.end());
  }
  return f;
}

std::vector<uint8_t> pcx_literal(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (uint8_t b : bytes) {
    // A byte with both top bits set would be read as a run count, so it is written as a run of
    // one: 0xC5 becomes 0xC1 0xC5, while 0x20 stays as it is.
    if (b >= 0xC0) out.push_back(0xC1);
    out.push_back(b);
  }
  return out;
}

std::vector<uint8_t> tga_file(const TgaSpec& s) {
  std::vector<uint8_t> f(18, 0);
  // The length has a single byte here, so an id must not exceed 255 bytes.
  f[0] = uint8_t(s.id.size()), f[1] = s.map_type, f[2] = s.type;
  put16(f, 3, s.map_first), put16(f, 5, s.map_length);
  f[7] = s.map_bits;
  put16(f, 12, s.width), put16(f, 14, s.height);
  f[16] = s.depth;
  f[17] = static_cast<uint8_t>((s.top_down ? 0x20 : 0) | (s.right_to_left ? 0x10 : 0));
  f.insert(f.end(), s.id.begin(), s.id.end());
  f.insert(f.end(), s.map.begin(), s.map.end());
  f.insert(f.end(), s.data.begin(), s.data.end());
  return f;
}
