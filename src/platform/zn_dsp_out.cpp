// The output stage: the virtual screen copied onto the surfaces, presented, redrawn and resized.
#include "zn_dsp_out.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "os_box.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_surface.h"
#include "os_window.h"
#include "zn_bit_dsp.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_rect.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_mem.h"
#include "zn_pal.h"
#include "zn_dsp_splash.h"

namespace {

// Retries for a surface that is still drawing; the layer never keeps answering so, but a loop
// without a bound would hang on a driver that did.
constexpr int kRetries = 1000;

// Rows and columns of the bitmap that land on the surface.
struct Span {
  // All in pixels: the first visible bitmap pixel, where it lands on the surface, and the size of
  // the visible part. After a successful clip w and h are above 0.
  int32_t sx, sy, dx, dy, w, h;
};

// Returns false when there is no bitmap or nothing of it is visible, and then leaves s alone. A
// bitmap 100 wide at x = -10 on a surface 50 wide gives sx 10, dx 0 and a width of 90, which the
// right edge cuts to 50.
bool clip(const ZN_BITMAP* b, int32_t sw, int32_t sh, Span* s) {
  if (b == nullptr || b->pixels == nullptr) return false;
  int32_t dx = b->x, dy = b->y, sx = 0, sy = 0, w = b->width, h = b->height;
  // dx is negative here, so adding it to w takes away the hidden columns; dx can only become 0
  // after both uses.
  if (dx < 0) { sx = -dx; w += dx; dx = 0; }
  if (dy < 0) { sy = -dy; h += dy; dy = 0; }
  if (dx + w > sw) w = sw - dx;
  if (dy + h > sh) h = sh - dy;
  if (w <= 0 || h <= 0) return false;
  *s = {sx, sy, dx, dy, w, h};
  return true;
}

// Calls pixel once for each visible pixel with its source and destination address. Bitmap rows lie
// packed, width times SrcBytes apart, while surface rows are pitch bytes apart, which may be more
// than the visible row needs.
template <int SrcBytes, int DstBytes, class Pixel>
void copy_rows(const ZN_BITMAP* b, uint8_t* surface, int32_t pitch, int32_t sw, int32_t sh, Pixel pixel) {
  Span s;
  if (surface == nullptr || !clip(b, sw, sh, &s)) return;
  const size_t src_pitch = static_cast<size_t>(b->width) * SrcBytes;
  for (int32_t y = 0; y < s.h; y++) {
    const uint8_t* in = b->pixels + static_cast<size_t>(s.sy + y) * src_pitch + static_cast<size_t>(s.sx) * SrcBytes;
    uint8_t* out = surface + static_cast<size_t>(s.dy + y) * static_cast<size_t>(pitch) + static_cast<size_t>(s.dx) * DstBytes;
    for (int32_t x = 0; x < s.w; x++, in += SrcBytes, out += DstBytes) pixel(in, out);
  }
}

// Written byte by byte, low byte first, so the address need not be even.
void store16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

void store24(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
}

// Writes the fourth byte too. Colours from lut32 have 0 there, unlike the direct colour blits to
// 32 bits, which leave that byte alone.
void store32(uint8_t* out, uint32_t v) {
  store24(out, v);
  out[3] = static_cast<uint8_t>(v >> 24);
}


bool surface_ok(OS_SURFACE* s) { return s != nullptr; }

// The 3D path never makes surfaces: nothing of DirectDraw runs for it.
bool surfaces_live() {
  // Tested by the DirectDraw presents and redraws before they touch a surface, so they do nothing
  // in 3D mode or after the surfaces were released.
  return !zn_dsp_3d_on_or_asked() && zn_dsp.primary != nullptr && zn_dsp.back != nullptr;
}

void palette_table_run(const ZN_PALETTE* palette) {
  if (zn_dsp.palette_table != nullptr && palette != nullptr) zn_dsp.palette_table(palette);
}

// Locks the back buffer and copies the screen bitmap onto it.
void screen_to_back() {
  OS_DDSURFACEDESC d;
  // A failed lock has already asked the window to close, so there is nothing to undo here.
  if (!zn_dsp_surface_lock(zn_dsp.back, &d)) return;
  if (zn_dsp.blit) zn_dsp.blit(&zn_dsp.screen, static_cast<uint8_t*>(d.lpSurface), d.lPitch,
                               static_cast<int32_t>(d.dwWidth), static_cast<int32_t>(d.dwHeight));
  zn_dsp_surface_unlock(zn_dsp.back);
}

// A lost primary is restored and redrawn, and the present stops there.
int32_t lost(int32_t r, int32_t* result) {
  // Returns 1 when the loss was dealt with here, and only then fills result: 1 if the restore call
  // answered 0, else 0. Any other code returns 0 and is left to the caller.
  if (r != DDERR_SURFACELOST) return 0;
  *result = zn_dsp_surface_restore() == 0 ? 1 : 0;
  return 1;
}

}  // namespace

// Same depth on both sides: each row is one straight copy.
template <int Bytes>
void copy_straight(const ZN_BITMAP* b, uint8_t* surface, int32_t pitch, int32_t sw, int32_t sh) {
  Span s;
  if (surface == nullptr || !clip(b, sw, sh, &s)) return;
  // Copied row by row and not in one block, because the pitch of the surface can be larger than a
  // packed bitmap row.
  const size_t src_pitch = static_cast<size_t>(b->width) * Bytes;
  for (int32_t y = 0; y < s.h; y++)
    std::memcpy(surface + static_cast<size_t>(s.dy + y) * static_cast<size_t>(pitch) + static_cast<size_t>(s.dx) * Bytes,
                b->pixels + static_cast<size_t>(s.sy + y) * src_pitch + static_cast<size_t>(s.sx) * Bytes,
                static_cast<size_t>(s.w) * Bytes);
}

// The bytes are palette indices and are copied unchanged; the colours come from the palette
// attached to the primary.
void zn_dsp_blit_8_to_8(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) { copy_straight<1>(b, s, p, w, h); }
// Colours are looked up while copying, so a change in lut16 shows only after the screen has been
// copied again. The same goes for the 24 and 32-bit forms below.
void zn_dsp_blit_8_to_16(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<1, 2>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { store16(out, zn_dsp.lut16[*in]); });
}
void zn_dsp_blit_8_to_24(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<1, 3>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { store24(out, zn_dsp.lut24[*in]); });
}
void zn_dsp_blit_8_to_32(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<1, 4>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { store32(out, zn_dsp.lut32[*in]); });
}
// No conversion takes place, so the bitmap's pixels must already have the channel layout of the
// surface.
void zn_dsp_blit_16_to_16(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) { copy_straight<2>(b, s, p, w, h); }
// zn_bit_channel_from_16 with the shift split once into its right and left part, for the row loops
// (and their vector form) to apply without a branch.
struct Shift16 {
  // A positive shift moves right, a negative one left, and the unused part is 0. With five, six
  // and five bits, red 0xF800 needs 8 and gives 0xF8, while blue 0x001F needs -3 and gives 0xF8
  // too.
  uint32_t right, left;
  explicit Shift16(int16_t s)
      : right(s > 0 ? static_cast<uint32_t>(s) : 0u), left(s < 0 ? static_cast<uint32_t>(-s) : 0u) {}
  // The mask keeps five bits per channel. Six-bit green loses its lowest bit: 0x07E0 >> 3 is 0xFC,
  // and 0xF8 is left. The brightest value is therefore 0xF8, not 0xFF.
  uint32_t operator()(uint32_t p) const { return ((p >> right) << left) & 0xF8u; }
};

// The pixel's bytes blue, green, red from the low byte up, as surfaces of 24 and 32 bits lay them out.
struct Colour16 {
  // The shifts are taken from zn_dsp when the object is made. copy_16 makes a new one for each
  // blit, so a change of surface format is picked up.
  Shift16 blue{zn_dsp.blue_shift}, green{zn_dsp.green_shift}, red{zn_dsp.red_shift};
  uint32_t operator()(const uint8_t* in) const {
    // Put together from two bytes, so the source address need not be even.
    const uint32_t p = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8;
    return blue(p) | green(p) << 8 | red(p) << 16;
  }
};

#if defined(__SSE2__)
// Four pixels of a row onto a 32-bit surface at once, keeping each destination pixel's fourth byte.
void row_16_to_32_sse2(const Colour16& c, const uint8_t* in, uint8_t* out, int32_t count, int32_t* done) {
  const __m128i mask = _mm_set1_epi32(0xF8), keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // The shifts are known only at run time, so the counts sit in registers. Both shifts are applied
  // to every pixel; one of the two counts is 0 and changes nothing.
  const __m128i br = _mm_cvtsi32_si128(static_cast<int>(c.blue.right)), bl = _mm_cvtsi32_si128(static_cast<int>(c.blue.left));
  const __m128i gr = _mm_cvtsi32_si128(static_cast<int>(c.green.right)), gl = _mm_cvtsi32_si128(static_cast<int>(c.green.left));
  const __m128i rr = _mm_cvtsi32_si128(static_cast<int>(c.red.right)), rl = _mm_cvtsi32_si128(static_cast<int>(c.red.left));
  int32_t x = 0;
  // Handles whole groups of four and reports where it stopped. For a row of 10 pixels it does 8,
  // and the caller's plain loop does the last 2.
  for (; x + 4 <= count; x += 4) {
    // Loads exactly 8 bytes, four pixels, and widens each to 32 bits with zeros, so nothing is
    // read past the group.
    const __m128i p = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * x)), _mm_setzero_si128());
    const __m128i b = _mm_and_si128(_mm_sll_epi32(_mm_srl_epi32(p, br), bl), mask);
    const __m128i g = _mm_and_si128(_mm_sll_epi32(_mm_srl_epi32(p, gr), gl), mask);
    const __m128i r = _mm_and_si128(_mm_sll_epi32(_mm_srl_epi32(p, rr), rl), mask);
    const __m128i rgb = _mm_or_si128(b, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(r, 16)));
    __m128i* o = reinterpret_cast<__m128i*>(out + 4 * x);
    // Loads and stores without alignment, since clipping can start a row at any pixel. The old
    // fourth bytes are read back and merged with the new colours.
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), keep), rgb));
  }
  *done = x;
}
#endif

// DstBytes is 3 or 4. Both forms write three bytes per pixel and differ in the step between
// pixels.
template <int DstBytes>
void copy_16(const ZN_BITMAP* b, uint8_t* surface, int32_t pitch, int32_t sw, int32_t sh) {
  Span s;
  if (surface == nullptr || !clip(b, sw, sh, &s)) return;
  const Colour16 colour;
  const size_t src_pitch = static_cast<size_t>(b->width) * 2;
  for (int32_t y = 0; y < s.h; y++) {
    const uint8_t* in = b->pixels + static_cast<size_t>(s.sy + y) * src_pitch + static_cast<size_t>(s.sx) * 2;
    uint8_t* out = surface + static_cast<size_t>(s.dy + y) * static_cast<size_t>(pitch) + static_cast<size_t>(s.dx) * DstBytes;
    int32_t x = 0;
#if defined(__SSE2__)
    // Moves x past the pixels already done. Without SSE2, or for 24-bit surfaces, x stays 0 and
    // the plain loop below does the whole row with the same result.
    if constexpr (DstBytes == 4) row_16_to_32_sse2(colour, in, out, s.w, &x);
#endif
    // The fourth byte of a 32-bit surface pixel is left as it was.
    for (; x < s.w; x++) store24(out + static_cast<size_t>(x) * DstBytes, colour(in + 2 * x));
  }
}

void zn_dsp_blit_16_to_24(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) { copy_16<3>(b, s, p, w, h); }
void zn_dsp_blit_16_to_32(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) { copy_16<4>(b, s, p, w, h); }
// Virtual screens of 24 bits (bytes R, G, B) and 32 bits (R, G, B, A).
void zn_dsp_blit_24_to_16(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  // Fetched once per blit, not per pixel; the row loop finishes before f goes out of scope, so the
  // lambda can hold it by reference.
  const ZN_BIT_FORMAT f = zn_bit_dsp_format();
  copy_rows<3, 2>(b, s, p, w, h, [&f](const uint8_t* in, uint8_t* out) { store16(out, zn_bit_format_pixel(f, in[0], in[1], in[2])); });
}
// The bitmap stores red first and the surface blue first, so the outer two bytes change places.
void zn_dsp_blit_24_to_24(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<3, 3>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { out[0] = in[2]; out[1] = in[1]; out[2] = in[0]; });
}
// Writes three of the four bytes; the fourth byte of each surface pixel stays as it was.
void zn_dsp_blit_24_to_32(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<3, 4>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { out[0] = in[2]; out[1] = in[1]; out[2] = in[0]; });
}
void zn_dsp_blit_32_to_16(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  const ZN_BIT_FORMAT f = zn_bit_dsp_format();
  copy_rows<4, 2>(b, s, p, w, h, [&f](const uint8_t* in, uint8_t* out) { store16(out, zn_bit_format_pixel(f, in[0], in[1], in[2])); });
}
void zn_dsp_blit_32_to_24(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<4, 3>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { out[0] = in[2]; out[1] = in[1]; out[2] = in[0]; });
}
// Not a straight copy although both sides have 32 bits: red and blue change places and the
// bitmap's fourth byte is not carried over.
void zn_dsp_blit_32_to_32(const ZN_BITMAP* b, uint8_t* s, int32_t p, int32_t w, int32_t h) {
  copy_rows<4, 4>(b, s, p, w, h, [](const uint8_t* in, uint8_t* out) { out[0] = in[2]; out[1] = in[1]; out[2] = in[0]; });
}
// Stands in during 3D mode, so that zn_dsp.blit can be called without touching any surface.
void zn_dsp_blit_none(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t) {}

// PC_NOCOLLAPSE asks for an entry of its own for each colour, instead of matching it to an equal
// one already in the system palette.
static void entries_8(const ZN_PALETTE* palette, OS_PALETTEENTRY* e) {
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3];
    zn_pal_rgb_get(palette, i, rgb);
    e[i] = {rgb[0], rgb[1], rgb[2], PC_NOCOLLAPSE};
  }
}

// The first call creates the DirectDraw palette and attaches it to the primary; later calls only
// replace its entries. DDPCAPS_ALLOW256 makes all 256 entries free to define, including 0 and 255,
// which otherwise stay black and white.
void zn_dsp_palette_set_8(const ZN_PALETTE* palette) {
  if (palette == nullptr) return;
  OS_PALETTEENTRY e[256];
  entries_8(palette, e);
  if (zn_dsp.dd_palette == nullptr) {
    if (zn_dsp.ddraw == nullptr ||
        os_surface_palette_create(zn_dsp.ddraw, DDPCAPS_8BIT | DDPCAPS_ALLOW256, e, &zn_dsp.dd_palette) != DD_OK)
      return;
    os_surface_palette_set(zn_dsp.primary, zn_dsp.dd_palette);
  } else {
    os_surface_palette_entries_set(zn_dsp.dd_palette, 0, 0, 256, e);
  }
}

void zn_dsp_palette_set_8_system(const ZN_PALETTE* palette) {
  if (palette == nullptr) return;
  OS_PALETTEENTRY e[256];
  entries_8(palette, e);
  // The 20 system colours stay: references to system entries 0-9 and 246-255.
  for (int i = 0; i < 10; i++) e[i] = {static_cast<uint8_t>(i), 0, 0, PC_EXPLICIT};
  // With PC_EXPLICIT the first byte is an index into the hardware palette and not a red value.
  for (int i = 246; i < 256; i++) e[i] = {static_cast<uint8_t>(i), 0, 0, PC_EXPLICIT};
  if (zn_dsp.dd_palette == nullptr) {
    if (zn_dsp.ddraw == nullptr || os_surface_palette_create(zn_dsp.ddraw, DDPCAPS_8BIT, e, &zn_dsp.dd_palette) != DD_OK)
      return;
    os_surface_palette_set(zn_dsp.primary, zn_dsp.dd_palette);
  } else {
    // Writes the 236 entries from 10 to 245 only; the references at both ends were set when the
    // palette was created.
    os_surface_palette_entries_set(zn_dsp.dd_palette, 0, 10, 236, e + 10);
  }
}

void zn_dsp_palette_table_16(const ZN_PALETTE* palette) {
  if (palette == nullptr) return;
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3];
    zn_pal_rgb_get(palette, i, rgb);
    // The value depends on the surface's channel layout, so the table has to be built again after
    // a change of format. zn_dsp_output_routines_choose does that.
    zn_dsp.lut16[i] = zn_bit_rgb_to_16(rgb[0], rgb[1], rgb[2]);
  }
}

// Surfaces of 24 and 32 bits take a colour as 0xRRGGBB.
static void palette_table_packed(const ZN_PALETTE* palette, uint32_t* lut) {
  if (palette == nullptr) return;
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3];
    zn_pal_rgb_get(palette, i, rgb);
    // Red 0x12, green 0x34 and blue 0x56 give 0x123456. store24 writes the low byte first, so the
    // surface receives blue, green, red.
    lut[i] = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
}

void zn_dsp_palette_table_24(const ZN_PALETTE* palette) { palette_table_packed(palette, zn_dsp.lut24); }

void zn_dsp_palette_table_32(const ZN_PALETTE* palette) { palette_table_packed(palette, zn_dsp.lut32); }

void zn_dsp_palette_table_none(const ZN_PALETTE*) {}

// Changes the attached palette, so pixels already on an 8-bit screen take the new colour without a
// new copy. Nothing happens before the palette exists or for an index outside 0 to 255.
void zn_dsp_palette_entry_8(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (zn_dsp.dd_palette == nullptr || index < 0 || index > 255) return;
  OS_PALETTEENTRY e{red, green, blue, PC_NOCOLLAPSE};
  os_surface_palette_entries_set(zn_dsp.dd_palette, 0, static_cast<uint32_t>(index), 1, &e);
}

// Changes the table only: pixels already on the surface keep the old colour until the next blit.
// The 24 and 32-bit forms work the same way.
void zn_dsp_palette_entry_16(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index >= 0 && index < 256) zn_dsp.lut16[index] = zn_bit_rgb_to_16(red, green, blue);
}

void zn_dsp_palette_entry_24(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index >= 0 && index < 256) zn_dsp.lut24[index] = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

void zn_dsp_palette_entry_32(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index >= 0 && index < 256) zn_dsp.lut32[index] = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

void zn_dsp_palette_entry_none(int32_t, uint8_t, uint8_t, uint8_t) {}

// Gives the address of one pixel. Nothing is clipped, so x and y must lie on the surface.
static uint8_t* at(uint8_t* surface, int32_t pitch, int32_t x, int32_t y, int32_t bytes) {
  return surface + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
}

// The put_pixel routines take the start of a locked surface and a palette index. A null surface is
// ignored, so a failed lock's empty description draws nothing.
void zn_dsp_put_pixel_8(uint8_t* s, int32_t pitch, int32_t x, int32_t y, uint8_t index) {
  if (s) *at(s, pitch, x, y, 1) = index;
}
void zn_dsp_put_pixel_16(uint8_t* s, int32_t pitch, int32_t x, int32_t y, uint8_t index) {
  if (s) store16(at(s, pitch, x, y, 2), zn_dsp.lut16[index]);
}
void zn_dsp_put_pixel_24(uint8_t* s, int32_t pitch, int32_t x, int32_t y, uint8_t index) {
  if (s) store24(at(s, pitch, x, y, 3), zn_dsp.lut24[index]);
}
void zn_dsp_put_pixel_32(uint8_t* s, int32_t pitch, int32_t x, int32_t y, uint8_t index) {
  if (s) store32(at(s, pitch, x, y, 4), zn_dsp.lut32[index]);
}
void zn_dsp_put_pixel_none(uint8_t*, int32_t, int32_t, int32_t, uint8_t) {}

// Fills whole rows including any bytes past the visible width, as pitch is a byte count. The value
// is a byte and not a colour: 0x12 on a 16-bit surface gives pixels of 0x1212.
static void fill_bytes(uint8_t* s, int32_t pitch, int32_t height, uint8_t value) {
  if (s && pitch > 0 && height > 0) std::memset(s, value, static_cast<size_t>(pitch) * static_cast<size_t>(height));
}
void zn_dsp_fill_8(uint8_t* s, int32_t p, int32_t h, uint8_t v) { fill_bytes(s, p, h, v); }
void zn_dsp_fill_16(uint8_t* s, int32_t p, int32_t h, uint8_t v) { fill_bytes(s, p, h, v); }
void zn_dsp_fill_24(uint8_t* s, int32_t p, int32_t h, uint8_t v) { fill_bytes(s, p, h, v); }
void zn_dsp_fill_32(uint8_t* s, int32_t p, int32_t h, uint8_t v) { fill_bytes(s, p, h, v); }
void zn_dsp_fill_none(uint8_t*, int32_t, int32_t, uint8_t) {}

// Sets the five output routines for one pair of depths. The pair 0, 0 picks the empty ones for 3D.
// An unknown pair returns 0 and leaves the earlier routines in place.
int32_t zn_dsp_output_routines_choose(int32_t virtual_depth, int32_t surface_depth) {
  using Blit = void (*)(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);
  struct Row {
    int32_t v, s;
    Blit blit;
  };
  // The pairs that can be shown. An 8-bit surface takes only an 8-bit screen, since there is no
  // routine that reduces direct colours to a palette.
  static constexpr Row rows[] = {
      {8, 8, zn_dsp_blit_8_to_8},     {8, 16, zn_dsp_blit_8_to_16},   {8, 24, zn_dsp_blit_8_to_24},
      {8, 32, zn_dsp_blit_8_to_32},   {16, 16, zn_dsp_blit_16_to_16}, {16, 24, zn_dsp_blit_16_to_24},
      {16, 32, zn_dsp_blit_16_to_32}, {24, 16, zn_dsp_blit_24_to_16}, {24, 24, zn_dsp_blit_24_to_24},
      {24, 32, zn_dsp_blit_24_to_32}, {32, 16, zn_dsp_blit_32_to_16}, {32, 24, zn_dsp_blit_32_to_24},
      {32, 32, zn_dsp_blit_32_to_32},
  };
  if (virtual_depth == 0 && surface_depth == 0) {
    zn_dsp.blit = zn_dsp_blit_none;
    zn_dsp.palette_table = zn_dsp_palette_table_none;
    zn_dsp.palette_entry = zn_dsp_palette_entry_none;
    zn_dsp.put_pixel = zn_dsp_put_pixel_none;
    zn_dsp.fill = zn_dsp_fill_none;
    return 1;
  }
  const Row* found = nullptr;
  for (const Row& r : rows)
    if (r.v == virtual_depth && r.s == surface_depth) found = &r;
  if (found == nullptr) return 0;
  zn_dsp.blit = found->blit;
  // The blit depends on both depths, but palette, pixel and fill routines depend on the surface
  // alone. Only 32 can reach the default, as the table holds no other depth.
  switch (surface_depth) {
    case 8:
      zn_dsp.palette_table = zn_dsp_palette_set_8;
      zn_dsp.palette_entry = zn_dsp_palette_entry_8;
      zn_dsp.put_pixel = zn_dsp_put_pixel_8;
      zn_dsp.fill = zn_dsp_fill_8;
      break;
    case 16:
      zn_dsp.palette_table = zn_dsp_palette_table_16;
      zn_dsp.palette_entry = zn_dsp_palette_entry_16;
      zn_dsp.put_pixel = zn_dsp_put_pixel_16;
      zn_dsp.fill = zn_dsp_fill_16;
      break;
    case 24:
      zn_dsp.palette_table = zn_dsp_palette_table_24;
      zn_dsp.palette_entry = zn_dsp_palette_entry_24;
      zn_dsp.put_pixel = zn_dsp_put_pixel_24;
      zn_dsp.fill = zn_dsp_fill_24;
      break;
    default:
      zn_dsp.palette_table = zn_dsp_palette_table_32;
      zn_dsp.palette_entry = zn_dsp_palette_entry_32;
      zn_dsp.put_pixel = zn_dsp_put_pixel_32;
      zn_dsp.fill = zn_dsp_fill_32;
      break;
  }
  // The tables of a new format are built at once: an 8-bit screen would show black until the next
  // palette change otherwise.
  palette_table_run(zn_dsp.palette != nullptr ? zn_dsp.palette : zn_dsp.palette_default);
  return 1;
}

// Reads the client area twice over: in its own coordinates and in those of the screen, which the
// windowed present needs. Without a window both rectangles keep their old values.
void zn_dsp_client_rect_read() {
  if (zn_dsp.window == nullptr) return;
  os_window_client_rect_get(zn_dsp.window, &zn_dsp.rect_client);
  OS_POINT o{0, 0};
  os_window_client_to_screen(zn_dsp.window, &o);
  // An origin at 100, 50 and a client of 640x480 give 100, 50, 740, 530.
  zn_dsp.rect_client_screen = {o.x, o.y, o.x + zn_dsp.rect_client.right - zn_dsp.rect_client.left,
                               o.y + zn_dsp.rect_client.bottom - zn_dsp.rect_client.top};
}

// Returns 1 with desc filled in, and then the caller must call zn_dsp_surface_unlock. On failure
// desc is emptied, the window is asked to close and 0 comes back.
int32_t zn_dsp_surface_lock(OS_SURFACE* surface, OS_DDSURFACEDESC* desc) {
  if (desc == nullptr) return 0;
  for (int i = 0; i < kRetries; i++) {
    *desc = OS_DDSURFACEDESC{};
    // DirectDraw checks the size field, and a failed try may have changed the description, so it
    // is set up again each time round.
    desc->dwSize = sizeof(OS_DDSURFACEDESC);
    int32_t r = surface_ok(surface) ? os_surface_lock(surface, nullptr, desc, DDLOCK_WAIT) : DDERR_INVALIDPARAMS;
    if (r == DD_OK) return 1;
    if (r == DDERR_WASSTILLDRAWING) continue;
    // Restoring the primary also restores the back buffer of its flip chain, so the lock can be
    // tried again. If the restore fails the loop ends.
    if (r == DDERR_SURFACELOST && os_surface_restore(zn_dsp.primary) == DD_OK) continue;
    break;
  }
  *desc = OS_DDSURFACEDESC{};
  if (zn_dsp.window != nullptr) os_msg_post(zn_dsp.window, WM_CLOSE, 0, 0);
  return 0;
}

void zn_dsp_surface_unlock(OS_SURFACE* surface) {
  if (surface != nullptr) os_surface_unlock(surface, nullptr);
}

// Draws onto the back buffer only; a present has to follow before it is seen. Bit 0 of options
// centres the bitmap first and leaves the new position in its record, even if nothing is drawn
// afterwards.
void zn_dsp_bitmap_put(ZN_BITMAP* bitmap, uint8_t options) {
  if (bitmap == nullptr) return;
  if (options & 1) {
    const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
    int32_t w, h;
    if (zn_dsp.fullscreen && m != nullptr) {
      w = static_cast<int32_t>(m->width);
      h = static_cast<int32_t>(m->height);
    } else {
      w = zn_dsp.rect_client.right - zn_dsp.rect_client.left;
      h = zn_dsp.rect_client.bottom - zn_dsp.rect_client.top;
    }
    // A bitmap larger than the area gets a negative position: (640 - 800) >> 1 is -80. The blit
    // then clips equal parts from both sides.
    bitmap->x = static_cast<int16_t>((w - bitmap->width) >> 1);
    bitmap->y = static_cast<int16_t>((h - bitmap->height) >> 1);
  }
  if (zn_dsp.back == nullptr || zn_dsp.blit == nullptr) return;
  OS_DDSURFACEDESC d;
  if (!zn_dsp_surface_lock(zn_dsp.back, &d)) return;
  zn_dsp.blit(bitmap, static_cast<uint8_t*>(d.lpSurface), d.lPitch, static_cast<int32_t>(d.dwWidth),
              static_cast<int32_t>(d.dwHeight));
  zn_dsp_surface_unlock(zn_dsp.back);
}

// In 3D mode the layer draws its own picture, so only the present runs. Otherwise the screen is
// centred and copied to the back buffer first.
int32_t zn_dsp_display_update() {
  if (!zn_dsp.mode_3d) zn_dsp_bitmap_put(&zn_dsp.screen, 1);
  return zn_dsp_present();
}

int32_t zn_dsp_present() { return zn_dsp.present != nullptr ? zn_dsp.present() : 0; }

int32_t zn_dsp_present_window() {
  if (!surfaces_live()) return 0;
  // Read again for every present, so the picture follows a window that was moved or resized in
  // between.
  zn_dsp_client_rect_read();
  // Has the size of the client area but starts at the back buffer's corner, so the copy is made
  // one to one without scaling.
  OS_RECT src{0, 0, zn_dsp.rect_client.right - zn_dsp.rect_client.left, zn_dsp.rect_client.bottom - zn_dsp.rect_client.top};
  for (int i = 0; i < kRetries; i++) {
    int32_t r = os_surface_blt(zn_dsp.primary, &zn_dsp.rect_client_screen, zn_dsp.back, &src, DDBLT_WAIT, nullptr);
    if (r == DDERR_WASSTILLDRAWING) continue;
    int32_t result;
    if (lost(r, &result)) return result;
    return r == DD_OK ? 1 : 0;
  }
  return 0;
}

// Copies the picture rectangle onto the same place of the primary, so whatever lies around it
// stays untouched. A lost surface is handled without the message; other errors and running out of
// tries both reach it.
int32_t zn_dsp_present_full() {
  if (!surfaces_live()) return 0;
  for (int i = 0; i < kRetries; i++) {
    int32_t r = os_surface_blt(zn_dsp.primary, &zn_dsp.rect_full, zn_dsp.back, &zn_dsp.rect_full, DDBLT_WAIT, nullptr);
    if (r == DDERR_WASSTILLDRAWING) continue;
    int32_t result;
    if (lost(r, &result)) return result;
    if (r == DD_OK) return 1;
    break;
  }
  // Once only: a box on every failing frame would look like a hang in fullscreen.
  if (!zn_dsp.present_failed) {
    zn_dsp.present_failed = 1;
    os_box_show(nullptr, "DDRVAL!=DD_OK", nullptr, 0);
  }
  return 0;
}

// Returns 1 in every case, even without surfaces, where the two copying presents return 0.
int32_t zn_dsp_present_flip() {
  if (!surfaces_live()) return 1;
  for (int i = 0; i < kRetries; i++) {
    int32_t r = os_surface_flip(zn_dsp.primary, nullptr, 0);
    if (r == DDERR_WASSTILLDRAWING) continue;
    int32_t result;
    // Called for the restore and redraw it does; the answer is not needed.
    lost(r, &result);
    break;
  }
  return 1;
}

int32_t zn_dsp_present_3d() {
  zn_dsp_3d.display_update();
  return 1;
}

// Does nothing in a window. The argument is not used.
void zn_dsp_present_if_fullscreen(int32_t) {
  if (zn_dsp.fullscreen && zn_dsp.present != nullptr) zn_dsp.present();
}

// Redraws the screen from scratch and returns 1 on every path. In a window it fills only the back
// buffer, and a later present shows it; in fullscreen it draws both buffers and flips.
int32_t zn_dsp_refresh() {
  if (!surfaces_live()) return 1;
  if (!zn_dsp.fullscreen) {
    OS_DDSURFACEDESC d;
    if (!zn_dsp_surface_lock(zn_dsp.back, &d)) return 1;
    if (zn_dsp.palette_changed) palette_table_run(zn_dsp.palette_default != nullptr ? zn_dsp.palette_default : zn_dsp.palette);
    if (zn_dsp.blit) zn_dsp.blit(&zn_dsp.screen, static_cast<uint8_t*>(d.lpSurface), d.lPitch,
                                 static_cast<int32_t>(d.dwWidth), static_cast<int32_t>(d.dwHeight));
    zn_dsp_surface_unlock(zn_dsp.back);
    return 1;
  }
  if (zn_dsp_splash.shown && zn_dsp_splash.picture.pixels != nullptr) {
    // The copy converts its source in place and drops its palette: copy a temporary, keep the palette.
    const ZN_BITMAP& picture = zn_dsp_splash.picture;
    ZN_PALETTE* splash_palette = picture.palette;
    zn_bit_fill(&zn_dsp.screen, nullptr, 0);
    ZN_BITMAP temp{};
    ZN_RECT whole{0, 0, picture.width, picture.height};
    if (zn_bit_alloc(&temp, &whole, static_cast<uint32_t>(picture.bpp))) {
      std::memcpy(temp.pixels, picture.pixels,
                  static_cast<size_t>(zn_bit_row_bytes(picture.width, picture.bpp)) * static_cast<size_t>(picture.height));
      temp.palette = splash_palette;
      // The temporary counts as one more user of the palette, so dropping it there does not take
      // the palette from the splash picture.
      if (splash_palette != nullptr) splash_palette->users++;
      temp.transparent_index = picture.transparent_index;
      zn_bit_copy(&zn_dsp.screen, &temp, nullptr, nullptr, ZN_BIT_COPY_CENTER);
      zn_bit_free(&temp);
    }
    palette_table_run(splash_palette);
  } else {
    palette_table_run(zn_dsp.palette_default != nullptr ? zn_dsp.palette_default : zn_dsp.palette);
  }
  OS_DDBLTFX fx{sizeof(OS_DDBLTFX), 0};
  // Both buffers of the flip chain must hold the picture. The first pass draws one and flips it to
  // the front, the second draws the other; without it the back buffer would keep old contents for
  // the next present.
  for (int pass = 0; pass < 2; pass++) {
    os_surface_blt(zn_dsp.back, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    screen_to_back();
    if (pass == 0) os_surface_flip(zn_dsp.primary, nullptr, DDFLIP_WAIT);
  }
  return 1;
}

// Copies the screen straight onto the primary and leaves the back buffer alone. It works on a copy
// of the record, so the position set to 0 for a window does not reach zn_dsp.screen.
int32_t zn_dsp_primary_update() {
  if (!surfaces_live() || zn_dsp.blit == nullptr) return 1;
  ZN_BITMAP copy = zn_dsp.screen;
  // The layer's windowed primary is the client area itself.
  if (!zn_dsp.fullscreen) copy.x = copy.y = 0;
  OS_DDSURFACEDESC d;
  if (!zn_dsp_surface_lock(zn_dsp.primary, &d)) return 1;
  zn_dsp.blit(&copy, static_cast<uint8_t*>(d.lpSurface), d.lPitch, static_cast<int32_t>(d.dwWidth),
              static_cast<int32_t>(d.dwHeight));
  zn_dsp_surface_unlock(zn_dsp.primary);
  return 1;
}

// dw and dh are changes, not sizes. A side whose new size would leave the allowed range keeps its
// old one, while the other may still change. Hardware 3D does not draw from this buffer's size, so
// the call ends at once there.
void zn_dsp_virtual_buffer_resize(ZN_BITMAP* bitmap, int16_t dw, int16_t dh, OS_RECT* picture) {
  if (bitmap == nullptr || zn_dsp.hardware_3d) return;
  ZN_DSP_WINDOW_DESC* wd = zn_dsp.window_desc;
  const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
  const int32_t mx = wd ? wd->margin_x : 0, my = wd ? wd->margin_y : 0;
  const int32_t min_w = wd ? wd->min_width : 1, min_h = wd ? wd->min_height : 1;
  const int32_t max_w = m ? static_cast<int32_t>(m->width) - mx : 32767;
  const int32_t max_h = m ? static_cast<int32_t>(m->height) - my : 32767;
  auto place = [&](ZN_BITMAP& b) {
    // Centred where every frame puts it: the margins bound the size only, so the picture
    // rectangle the fullscreen present copies is the one the picture is drawn in.
    if (zn_dsp.fullscreen && m != nullptr) {
      b.x = static_cast<int16_t>((static_cast<int32_t>(m->width) - b.width) / 2);
      b.y = static_cast<int16_t>((static_cast<int32_t>(m->height) - b.height) / 2);
    } else {
      b.x = b.y = 0;
    }
    if (picture != nullptr) *picture = {b.x, b.y, b.x + b.width, b.y + b.height};
  };
  // Runs before the test for no change, so a call with 0, 0 still places the bitmap and updates
  // the picture rectangle.
  place(*bitmap);
  if (dw == 0 && dh == 0) return;
  ZN_BITMAP r = *bitmap;
  if (dw != 0 && r.width + dw >= min_w && r.width + dw <= max_w) {
    r.width = static_cast<int16_t>(r.width + dw);
    // Moves the left edge by half the change to stay centred. In a mode 800 wide, going from 640
    // to 700 takes x from 80 to 50, which is (800 - 700) / 2.
    if (zn_dsp.fullscreen) r.x = static_cast<int16_t>(r.x - (dw >> 1));
  }
  if (dh != 0 && r.height + dh >= min_h && r.height + dh <= max_h) {
    r.height = static_cast<int16_t>(r.height + dh);
    if (zn_dsp.fullscreen) r.y = static_cast<int16_t>(r.y - (dh >> 1));
  }
  if (picture != nullptr) *picture = {r.x, r.y, r.x + r.width, r.y + r.height};
  if (r.width == bitmap->width && r.height == bitmap->height) return;
  const int32_t nw = wd ? wd->width : 0, nh = wd ? wd->height : 0;
  if (zn_dsp.display_desc != nullptr && zn_dsp.display_desc->keep_aspect && nw > 0 && nh > 0) {
    // The side that changed more leads and the other follows the window's original ratio. For
    // 640x480 with dw = 160 and dh = 0 the width leads, and the height becomes 480 * 800 / 640 =
    // 600.
    if (std::abs(bitmap->width - r.width) < std::abs(bitmap->height - r.height))
      r.width = static_cast<int16_t>(nw * r.height / nh);
    else
      r.height = static_cast<int16_t>(nh * r.width / nw);
    // The side that follows the ratio stays inside the mode too; both shrink to keep the ratio.
    if (r.width > max_w) {
      r.width = static_cast<int16_t>(max_w);
      r.height = static_cast<int16_t>(nh * r.width / nw);
    }
    // Checked after the width, so the height has the last word. If only 500 rows are allowed, the
    // 800x600 of such a change becomes 500 high and 640 * 500 / 480 = 666 wide.
    if (r.height > max_h) {
      r.height = static_cast<int16_t>(max_h);
      r.width = static_cast<int16_t>(nw * r.height / nh);
    }
    if (r.width == bitmap->width && r.height == bitmap->height) return;
    // The ratio changed the size again, so the half-step moves above no longer centre it and the
    // position is worked out anew.
    if (zn_dsp.fullscreen) place(r);
  }
  const int32_t bytes = (r.bpp + 7) / 8;
  const size_t size = static_cast<size_t>(bytes) * static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  // Never asks for 0 bytes, which could free the block. On success the old address may no longer
  // be valid, so the new one goes into the record before anything else uses the bitmap.
  auto* pixels = static_cast<uint8_t*>(zn_mem_realloc(bitmap->pixels, size > 0 ? size : 1));
  // The bitmap's record has not been changed yet, so after a failure it still describes its old
  // pixels and size.
  if (pixels == nullptr) {
    zn_dsp_fatal_error("Sorry, I can't allocate enough memory! Please close other applications and try again");
    return;
  }
  if (wd != nullptr && wd->debug) zn_mem_name(pixels, "ZN_DSP resize virtual buffer");
  r.pixels = pixels;
  *bitmap = r;
  // The application's record holds the pixel address too and must be renewed before its redraw
  // callback runs below.
  if (zn_dsp.display_desc != nullptr && zn_dsp.display_desc->screen_out != nullptr && bitmap == &zn_dsp.screen)
    *zn_dsp.display_desc->screen_out = r;
  // With a new width the old rows no longer line up, so the buffer starts empty and the redraw
  // callback has to fill it.
  std::memset(pixels, 0, size);
  zn_dsp_rect_resize_all();
  if (zn_dsp.mode_3d) zn_dsp_3d.resize(ZN_RECT{r.x, r.y, r.width, r.height});
  if (zn_dsp.display_desc != nullptr && zn_dsp.display_desc->redraw != nullptr && zn_dsp.started)
    zn_dsp.display_desc->redraw();
  // While zn_dsp_video_mode_set is running mode_set is 0 and this is skipped; that routine
  // refreshes by itself once the sizes are settled.
  if (zn_dsp.mode_set) zn_dsp_refresh();
}
