// Depth conversions in place.
#include "zn_bit_conv.h"

#include <cstdio>
#include <cstring>

#include "zn_bit_dsp.h"
#include "zn_error.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

// Colours of a 4- or 8-bit bitmap: its palette, or the display's for the screen bitmap. Entries
// past the palette read as black and are never the magenta key.
struct Colors {
  // Sized for each value a byte can have, so a pixel read from an 8-bit bitmap can index it
  // without a range check.
  uint8_t rgb[256][3];
  // True for the bitmap's transparent index and for palette entries that are magenta.
  bool key[256];
};

// Null means that the bitmap has no known colours; zn_bit_convert refuses 4- and 8-bit sources in
// that case before any table is built.
const ZN_PALETTE* colors_source(const ZN_BITMAP* bitmap) {
  if (bitmap->palette != nullptr) return bitmap->palette;
  const ZN_BITMAP* screen = zn_bit_dsp_screen();
  // A different record that shares the screen's pixel buffer counts as the screen too. The null
  // test keeps two records without pixels from matching each other.
  if (screen != nullptr && (bitmap == screen || (bitmap->pixels != nullptr && bitmap->pixels == screen->pixels)))
    return zn_bit_dsp_palette();
  return nullptr;
}

void colors_build(const ZN_BITMAP* bitmap, Colors& c) {
  const ZN_PALETTE* palette = colors_source(bitmap);
  for (int32_t i = 0; i < 256; i++) {
    zn_pal_rgb_get(palette, i, c.rgb[i]);
    // The magenta test applies only to entries the palette really has. The transparent index is
    // marked even beyond them, and in a record fresh from zn_bit_alloc that index is 0.
    const bool in = palette != nullptr && i < palette->entries;
    c.key[i] = i == bitmap->transparent_index || (in && zn_bit_rgb_is_key(c.rgb[i]));
  }
}

// Allocates the buffer of the new depth, lets pixel(source row, x, destination pixel) fill it
// (returning true for a pixel to flag), then installs it.
template <typename PixelFn>
int32_t convert_with(ZN_BITMAP* bitmap, int32_t new_bpp, const char* name, PixelFn pixel) {
  // The row size for one pixel is the pixel size. This holds because the new depths are 8 bits and
  // up; a 4-bit target would not fit this scheme.
  const int32_t new_size = zn_bit_row_bytes(1, new_bpp);
  const size_t size = static_cast<size_t>(bitmap->width) * bitmap->height * new_size;
  // An empty bitmap still asks for one byte, so that a null result can only mean a lack of memory.
  auto* pixels = static_cast<uint8_t*>(zn_mem_malloc(size > 0 ? size : 1));
  if (pixels == nullptr) {
    zn_bit_dsp_box("Not enough memory to allocate the bitmap conversion buffer.");
    return 0;
  }
  if (zn_bit_dsp_names_on()) zn_mem_name(pixels, name);
  // Measured at the old depth, so it must be taken before bpp changes. A 4-bit row 5 pixels wide
  // is 3 bytes, with half a byte unused at its end.
  const int32_t row = zn_bit_row_bytes(bitmap->width, bitmap->bpp);
  bool flagged = false;
  uint8_t* d = pixels;
  for (int32_t y = 0; y < bitmap->height; y++) {
    const uint8_t* s = bitmap->pixels + static_cast<size_t>(y) * row;
    // The destination runs on without gaps across rows. The |= calls pixel for each position even
    // once flagged is true; a short-circuit || would stop writing pixels after the first
    // transparent one.
    for (int32_t x = 0; x < bitmap->width; x++, d += new_size) flagged |= pixel(s, x, d);
  }
  // The flag is only ever added here. One that was set before stays, even if no pixel was flagged
  // this time.
  if (flagged) bitmap->flags |= ZN_BIT_FLAG_TRANSPARENT;
  // The old buffer is given up only after the last pixel has been read from it. A failed
  // allocation returns earlier and leaves the bitmap unchanged.
  zn_mem_free(bitmap->pixels);
  bitmap->pixels = pixels;
  bitmap->bpp = static_cast<int16_t>(new_bpp);
  return 1;
}

// Even positions take the high half: the byte 0xA3 holds index 10 at x 0 and index 3 at x 1.
uint8_t index_4(const uint8_t* row, int32_t x) { return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4; }

// Used once the pixels no longer need the old palette, and only after a successful conversion.
// Clearing the pointer keeps zn_bit_free from releasing the same reference again.
void palette_drop(ZN_BITMAP* bitmap) {
  zn_pal_free(bitmap->palette);
  bitmap->palette = nullptr;
}

}  // namespace

int32_t zn_bit_convert_4_to_8(ZN_BITMAP* bitmap) {
  Colors c;
  colors_build(bitmap, c);
  // Made from the colour source rather than from bitmap->palette, so a bitmap that borrows the
  // display's colours ends up with a palette of its own. It has to happen before palette_drop
  // releases the original.
  ZN_PALETTE* replacement = zn_pal_alloc(colors_source(bitmap), 256, 0);
  const int32_t result = convert_with(bitmap, 8, "Bitmap 4->8 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
    *d = index_4(s, x);
    return c.key[*d];
  });
  if (!result) {
    // The new palette has not been installed yet, so nothing else would release it.
    zn_pal_free(replacement);
    return 0;
  }
  // Without memory for the copy the old palette serves the new indices just as well.
  if (replacement != nullptr) {
    palette_drop(bitmap);
    bitmap->palette = replacement;
  }
  return 1;
}

// Key pixels keep their palette colour, so a transparent index that isn't magenta can be told
// apart afterwards only by the flag on the whole bitmap.
int32_t zn_bit_convert_4_to_24(ZN_BITMAP* bitmap) {
  Colors c;
  colors_build(bitmap, c);
  if (!convert_with(bitmap, 24, "Bitmap 4->24 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
        const uint8_t i = index_4(s, x);
        std::memcpy(d, c.rgb[i], 3);
        return c.key[i];
      }))
    return 0;
  palette_drop(bitmap);
  return 1;
}

int32_t zn_bit_convert_4_to_32(ZN_BITMAP* bitmap, uint32_t target) {
  Colors c;
  colors_build(bitmap, c);
  const bool keyed = (target & ZN_BIT_CONVERT_KEY) != 0;
  if (!convert_with(bitmap, 32, "Bitmap 4->32 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
        const uint8_t i = index_4(s, x);
        std::memcpy(d, c.rgb[i], 3);
        // Without the key option each pixel is opaque and none is flagged. With it a key pixel
        // gets alpha 0 but keeps its palette colour.
        const bool key = keyed && c.key[i];
        d[3] = key ? 0 : 255;
        return key;
      }))
    return 0;
  palette_drop(bitmap);
  return 1;
}

static int32_t convert_8_to_16(ZN_BITMAP* bitmap, bool keyed) {
  Colors c;
  colors_build(bitmap, c);
  const ZN_BIT_FORMAT f = zn_bit_dsp_format();
  uint16_t table[256];
  // Each of the 256 colours is converted once, so the pixel loop only copies two bytes from the
  // table.
  for (int32_t i = 0; i < 256; i++) table[i] = zn_bit_format_pixel(f, c.rgb[i][0], c.rgb[i][1], c.rgb[i][2]);
  const uint8_t transparent = bitmap->transparent_index;
  if (!convert_with(bitmap, 16, "Bitmap 8->16 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
        const uint8_t i = s[x];
        // Here both kinds of key, the transparent index and magenta entries, become the display's
        // single key pixel.
        if (keyed && c.key[i]) {
          std::memcpy(d, &f.key, 2);
          return true;
        }
        std::memcpy(d, &table[i], 2);
        // In the unkeyed form the pixel is written in its own colour and only the transparent
        // index raises the flag; a magenta entry does not.
        return !keyed && i == transparent;
      }))
    return 0;
  palette_drop(bitmap);
  return 1;
}

int32_t zn_bit_convert_8_to_16(ZN_BITMAP* bitmap) { return convert_8_to_16(bitmap, false); }

int32_t zn_bit_convert_8_to_16_key(ZN_BITMAP* bitmap) { return convert_8_to_16(bitmap, true); }

// The colour is copied for key pixels too; they only raise the flag.
int32_t zn_bit_convert_8_to_24(ZN_BITMAP* bitmap) {
  Colors c;
  colors_build(bitmap, c);
  if (!convert_with(bitmap, 24, "Bitmap 8->24 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
        std::memcpy(d, c.rgb[s[x]], 3);
        return c.key[s[x]];
      }))
    return 0;
  palette_drop(bitmap);
  return 1;
}

int32_t zn_bit_convert_8_to_32(ZN_BITMAP* bitmap, uint32_t target) {
  Colors c;
  colors_build(bitmap, c);
  const bool keyed = (target & ZN_BIT_CONVERT_KEY) != 0;
  if (!convert_with(bitmap, 32, "Bitmap 8->32 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
        const uint8_t i = s[x];
        if (keyed && c.key[i]) {
          // Key pixels lose their colour here: they become mid grey with alpha 0, whereas the
          // 4-bit conversion keeps the palette colour.
          d[0] = d[1] = d[2] = 127;
          d[3] = 0;
          return true;
        }
        std::memcpy(d, c.rgb[i], 3);
        d[3] = 255;
        return false;
      }))
    return 0;
  palette_drop(bitmap);
  return 1;
}

int32_t zn_bit_convert_15_to_16(ZN_BITMAP* bitmap) {
  const ZN_BIT_FORMAT f = zn_bit_dsp_format();
  // If the display uses the 15-bit layout, the stored pixels are already right and only the depth
  // number changes. No buffer is allocated and the flags stay.
  if (zn_bit_format_is_555(f)) {
    bitmap->bpp = 16;
    return 1;
  }
  return convert_with(bitmap, 16, "Bitmap 15->16 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
    uint16_t v;
    std::memcpy(&v, s + 2 * x, 2);
    uint8_t rgb[3];
    // Each pixel goes through 8 bits per channel to reach the display's layout. The 15-bit key
    // 0x7C1F widens to 248, 0, 248, which in a 5-6-5 layout becomes 0xF81F, the same pixel that
    // full magenta gives.
    zn_bit_widen_15(v, rgb);
    const uint16_t p = zn_bit_format_pixel(f, rgb[0], rgb[1], rgb[2]);
    std::memcpy(d, &p, 2);
    return false;
  });
}

static int32_t convert_15_to_true(ZN_BITMAP* bitmap, int32_t bpp, bool keyed, const char* name) {
  return convert_with(bitmap, bpp, name, [&](const uint8_t* s, int32_t x, uint8_t* d) {
    uint16_t v;
    std::memcpy(&v, s + 2 * x, 2);
    const bool key = v == ZN_BIT_KEY_15;
    // The key is written out as exact magenta because widening it would give 248, 0, 248, which
    // zn_bit_rgb_is_key does not accept.
    if (key) {
      d[0] = 255, d[1] = 0, d[2] = 255;
    } else {
      zn_bit_widen_15(v, d);
    }
    // At 32 bits the key counts only if the caller asked for it. At 24 bits there is no alpha byte
    // to write, and a magenta pixel raises the flag regardless of keyed.
    if (bpp == 32) {
      d[3] = (key && keyed) ? 0 : 255;
      return key && keyed;
    }
    return key;
  });
}

int32_t zn_bit_convert_15_to_24(ZN_BITMAP* bitmap) {
  return convert_15_to_true(bitmap, 24, false, "Bitmap 15->24 BPP Conversion");
}

int32_t zn_bit_convert_15_to_32(ZN_BITMAP* bitmap, uint32_t target) {
  return convert_15_to_true(bitmap, 32, (target & ZN_BIT_CONVERT_KEY) != 0, "Bitmap 15->32 BPP Conversion");
}

// Serves both 24 and 32 bits, with size as the step between pixels; a fourth byte is skipped, so
// alpha is lost. No pixel raises the flag here, and one set earlier remains.
static int32_t convert_true_to_16(ZN_BITMAP* bitmap, int32_t size, const char* name) {
  const ZN_BIT_FORMAT f = zn_bit_dsp_format();
  return convert_with(bitmap, 16, name, [&](const uint8_t* s, int32_t x, uint8_t* d) {
    const uint8_t* p = s + x * size;
    const uint16_t v = zn_bit_format_pixel(f, p[0], p[1], p[2]);
    std::memcpy(d, &v, 2);
    return false;
  });
}

int32_t zn_bit_convert_24_to_16(ZN_BITMAP* bitmap) {
  return convert_true_to_16(bitmap, 3, "Bitmap 24->16 BPP Conversion");
}

int32_t zn_bit_convert_24_to_32(ZN_BITMAP* bitmap, uint32_t target) {
  const bool keyed = (target & ZN_BIT_CONVERT_KEY) != 0;
  return convert_with(bitmap, 32, "Bitmap 24->32 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
    const uint8_t* p = s + x * 3;
    std::memcpy(d, p, 3);
    // A magenta pixel keeps its colour and gets alpha 0, so later tests by colour still recognise
    // it.
    const bool key = keyed && zn_bit_rgb_is_key(p);
    d[3] = key ? 0 : 255;
    return key;
  });
}

int32_t zn_bit_convert_32_to_16(ZN_BITMAP* bitmap) {
  return convert_true_to_16(bitmap, 4, "Bitmap 32->16 BPP Conversion");
}

int32_t zn_bit_convert_32_to_24(ZN_BITMAP* bitmap) {
  return convert_with(bitmap, 24, "Bitmap 32->24 BPP Conversion", [&](const uint8_t* s, int32_t x, uint8_t* d) {
    std::memcpy(d, s + x * 4, 3);
    // Only the colour decides. A pixel that was transparent through alpha alone becomes an
    // ordinary coloured pixel and is not flagged.
    return zn_bit_rgb_is_key(d);
  });
}

// Lets the cases below report a message and return failure in one statement.
static int32_t refuse(const char* text) {
  zn_bit_dsp_box(text);
  return 0;
}

// Checks the request, then hands over to the routine for the pair of depths. It returns 1 if the
// bitmap has the wanted depth afterwards, including when nothing had to be done.
int32_t zn_bit_convert(ZN_BITMAP* bitmap, uint32_t target) {
  if (bitmap == nullptr) return 0;
  // Compares the depths with three option bits taken out: a target of 16 + 128 on a 16-bit bitmap
  // returns here. As this comes before the texture is freed, such a bitmap keeps its texture.
  if (static_cast<uint32_t>(bitmap->bpp) == (target & ~(2u | 64u | 128u))) return 1;
  // The texture is released before the pair of depths is checked, so it is gone even if the
  // conversion is then refused.
  if (bitmap->texture != 0) {
    zn_bit_dsp_3d_free(bitmap);
    bitmap->texture = 0;
  }
  // The low six bits hold the depth, up to 32; a target of 32 + 128 = 160 gives 32.
  const int32_t to = static_cast<int32_t>(target & 63);
  const int32_t from = bitmap->bpp;
  if (bitmap->pixels == nullptr) return 0;
  const bool keyed = (target & ZN_BIT_CONVERT_KEY) != 0;
  const char* invalid = "Invalid BPP conversion parameter in function zn_bit_convert.";
  switch (from) {
    case 1: return refuse("1->4, 8, 16, 24, 32 BPP conversion parameter in function zn_bit_convert isn't supported yet.");
    case 4:
      if (to == 16) return refuse("4->16 BPP conversion parameter in function zn_bit_convert isn't supported yet.");
      if (to != 8 && to != 24 && to != 32) return refuse(invalid);
      // Without this test the colour table would be all black and the picture would be lost
      // without any message.
      if (colors_source(bitmap) == nullptr) return refuse("Can't convert from 4 bpp without a palette");
      if (to == 8) return zn_bit_convert_4_to_8(bitmap);
      if (to == 24) return zn_bit_convert_4_to_24(bitmap);
      return zn_bit_convert_4_to_32(bitmap, target);
    case 8:
      // Reached when the target carries bits that the early test keeps but the six-bit mask drops.
      // The equal-depth lines for 24 and 32 bits do the same job.
      if (to == 8) return 1;
      if (to != 16 && to != 24 && to != 32) return refuse(invalid);
      if (colors_source(bitmap) == nullptr) return refuse("Can't convert from 8 bpp without a palette");
      if (to == 16) return keyed ? zn_bit_convert_8_to_16_key(bitmap) : zn_bit_convert_8_to_16(bitmap);
      if (to == 24) return zn_bit_convert_8_to_24(bitmap);
      return zn_bit_convert_8_to_32(bitmap, target);
    case 15:
      if (to == 8) return refuse("15->8 BPP conversion parameter in function zn_bit_convert isn't supported yet.");
      if (to == 16) return zn_bit_convert_15_to_16(bitmap);
      if (to == 24) return zn_bit_convert_15_to_24(bitmap);
      if (to == 32) return zn_bit_convert_15_to_32(bitmap, target);
      return refuse(invalid);
    case 24:
      if (to == 8) return refuse("24->8 BPP conversion parameter in function zn_bit_convert isn't supported yet.");
      if (to == 16) return zn_bit_convert_24_to_16(bitmap);
      if (to == 24) return 1;
      if (to == 32) return zn_bit_convert_24_to_32(bitmap, target);
      return refuse(invalid);
    case 32:
      if (to == 8) return refuse("32 -> 8 BPP conversion parameter in function zn_bit_convert isn't supported yet.");
      if (to == 16) return zn_bit_convert_32_to_16(bitmap);
      if (to == 24) return zn_bit_convert_32_to_24(bitmap);
      if (to == 32) return 1;
      return refuse(invalid);
    default:
      // Shows the text already in the shared buffer first, since the next statement overwrites it.
      // The traced copy functions leave their call site there. A 16-bit source has no case of its
      // own and ends here as well.
      zn_bit_dsp_box(zn_error_detail_text);
      std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text),
                    "Invalid conversion from %d to %d BPP in function zn_bit_convert.", static_cast<int>(from),
                    static_cast<int>(to));
      zn_bit_dsp_box(zn_error_detail_text);
      return 0;
  }
}

int32_t zn_bit_convert_traced(const char* file, int32_t line, ZN_BITMAP* bitmap, uint32_t target) {
  const int32_t result = zn_bit_convert(bitmap, target);
  // The label is set after the conversion because most conversions install a new pixel block.
  // Testing the result first also covers a null bitmap, for which zn_bit_convert returns 0.
  if (result && bitmap->pixels != nullptr) {
    char name[512];
    std::snprintf(name, sizeof(name), "zn_bit_convert () from %s, line %d\n", file, static_cast<int>(line));
    zn_mem_name(bitmap->pixels, name);
  }
  return result;
}
