/*
 * Loads, creates, alters and saves pixel bitmaps on top of the zn_ platform calls, with the pixel
 * loops done here. Loading zeroes the struct first, and again on failure; loading with an alpha
 * map runs it twice, for the picture and then for the map, and merges the map into the picture's
 * fourth bytes. The loops take rows as packed without padding, so a pixel's offset follows from
 * the width alone. Operations tied to one pixel depth report a wrong depth through gen_error and
 * leave the bitmap alone. Nothing is remembered between calls.
 */
#include "gen_bit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gen_info.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

// byte x factor truncated toward zero, its low 8 bits kept: scaling wraps instead of clamping.
uint8_t scaled(uint8_t byte, float factor) {
  // 200 x 1.5 gives 300, which is kept as 44; 100 x -0.5 gives -50, kept as 206.
  const double product = std::trunc(static_cast<double>(byte) * factor);
  // Written as a negated comparison so that NaN gives 0 too; converting NaN or a value beyond 64
  // bits to an integer would be undefined.
  if (!(std::fabs(product) < 9.0e18)) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(product) & 0xFF);
}

size_t pixel_count(const ZN_BITMAP* bitmap) {
  // Each side is widened before the multiplication, so the product is formed in size_t.
  return static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
}

// Bytes a pixel takes; 0 for the packed 4-bit rows.
size_t pixel_bytes(int16_t bpp) { return bpp == ZN_BIT_BPP15 ? 2 : static_cast<size_t>(bpp) / 8; }

// The red, green and blue bytes of an entry, whichever the entry's size.
uint8_t* entry_of(ZN_PALETTE* palette, int32_t index) {
  // The index is not checked here and any type other than RGB is read as an entry with alpha, so
  // callers test the type and the bounds first.
  if (palette->type == ZN_PAL_TYPE_RGB) return reinterpret_cast<uint8_t*>(&palette->color[index]);
  return reinterpret_cast<uint8_t*>(&palette->color_alpha[index]);
}

// Low byte first whatever the machine's own order: 640 (0x0280) is stored as 0x80, 0x02.
void put16(uint8_t* at, int32_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

int32_t gen_bit_load_file(ZN_BITMAP* bitmap, const char* name) {
  if (bitmap == nullptr) return 0;
  // Pixels or a palette the struct still points to are forgotten here, not freed; a bitmap that is
  // in use has to be freed before it is loaded again.
  std::memset(bitmap, 0, sizeof *bitmap);
  gen_test_if_filename_is_8_3(name);
  const int32_t result = zn_bit_load(bitmap, name, 1);
  if (!result) {
    gen_error("gen_bit_load_file: error while loading %s (maybe not found)", name ? name : "(null)");
    zn_bit_free(bitmap);
    // Zeroed after the free, so that a caller who frees or tests the bitmap after a failure finds
    // no stale pointers.
    std::memset(bitmap, 0, sizeof *bitmap);
  }
  return result;
}

void gen_bit_free(ZN_BITMAP* bitmap) {
  if (bitmap != nullptr) zn_bit_free(bitmap);
}

int32_t gen_bit_create(ZN_BITMAP* bitmap, int32_t width, int32_t height, uint32_t options) {
  // A ZN_RECT holds 16-bit sizes, so width and height must fit in them.
  const ZN_RECT rect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  return zn_bit_alloc(bitmap, &rect, options);
}

// The map's bytes are taken directly as alpha levels; its palette is not consulted.
void gen_bit_modify_alpha(ZN_BITMAP* bitmap, const ZN_BITMAP* alpha_map, float factor) {
  if (bitmap == nullptr || alpha_map == nullptr) return;
  if (bitmap->bpp != ZN_BIT_BPP32) {
    gen_error("gen_bit_modify_alpha: source bitmap must be in 32 bits format");
    return;
  }
  if (alpha_map->bpp != ZN_BIT_BPP8) {
    gen_error("gen_bit_modify_alpha: alpha bitmap must be in 8 bits format");
    return;
  }
  if (bitmap->width != alpha_map->width || bitmap->height != alpha_map->height) {
    gen_error("gen_bit_modify_alpha: width and height of the alpha map should be the same that the texture");
    return;
  }
  if (bitmap->pixels == nullptr || alpha_map->pixels == nullptr) return;
  const size_t count = pixel_count(bitmap);
  // Only the fourth byte of each pixel changes. A factor of 1 copies the map as it is, and a
  // product above 255 wraps as in scaled().
  for (size_t i = 0; i < count; ++i) bitmap->pixels[i * 4 + 3] = scaled(alpha_map->pixels[i], factor);
}

void gen_bit_scale_colors(ZN_BITMAP* bitmap, float red, float green, float blue, float alpha) {
  if (bitmap == nullptr) return;
  const float factors[4] = {red, green, blue, alpha};
  // With a palette the colours live in its entries, so those are scaled and the pixel indices
  // stay. The alpha factor has no effect here.
  if (bitmap->bpp == ZN_BIT_BPP8) {
    ZN_PALETTE* palette = bitmap->palette;
    if (palette == nullptr) return;
    const int32_t entries = palette->entries < 256 ? palette->entries : 256;
    for (int32_t i = 0; i < entries; ++i) {
      if (palette->type != ZN_PAL_TYPE_RGB && palette->type != ZN_PAL_TYPE_RGBA) {
        gen_error("gen_bit_scale_colors: wrong palette type -> %i", palette->type);
        continue;
      }
      uint8_t* c = entry_of(palette, i);
      for (int k = 0; k < 3; ++k) c[k] = scaled(c[k], factors[k]);
    }
    return;
  }
  if (bitmap->bpp != ZN_BIT_BPP24 && bitmap->bpp != ZN_BIT_BPP32) {
    gen_error("gen_bit_scale_colors: only 8, 24 and 32 bits support for now");
    return;
  }
  if (bitmap->pixels == nullptr) return;
  const size_t step = pixel_bytes(bitmap->bpp);
  const size_t count = pixel_count(bitmap);
  // The step is 3 or 4 bytes and k runs along with it, so the alpha factor is reached only in
  // 32-bit bitmaps.
  for (size_t i = 0; i < count; ++i)
    for (size_t k = 0; k < step; ++k) bitmap->pixels[i * step + k] = scaled(bitmap->pixels[i * step + k], factors[k]);
}

int32_t gen_bit_resize(ZN_BITMAP* bitmap, int32_t width, int32_t height) {
  // The platform refuses such a size itself, with its own report, and keeps the bitmap as it was.
  if (width < 1 || height < 1) gen_error("gen_bit_resize: wrong height (%i) or width (%i)", height, width);
  const ZN_RECT rect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  return zn_bit_resize(bitmap, &rect, nullptr);
}

void gen_bit_convert_to_grey_scale(ZN_BITMAP* bitmap) {
  if (bitmap == nullptr) return;
  if (bitmap->bpp != ZN_BIT_BPP8) {
    gen_error("gen_bit_convert_to_grey_scale: only 256 color bitmaps suported");
    return;
  }
  ZN_PALETTE* palette = bitmap->palette;
  if (palette == nullptr) {
    gen_error("gen_bit_convert_to_grey_scale: no palette");
    return;
  }
  // Each index is replaced by the grey level of its colour, so the old palette must stay unchanged
  // until this loop is done.
  if (bitmap->pixels != nullptr) {
    const size_t count = pixel_count(bitmap);
    for (size_t i = 0; i < count; ++i) {
      uint8_t rgb[3];
      zn_pal_rgb_get(palette, bitmap->pixels[i], rgb);  // black past the entries
      // The plain average, rounded down: 30, 60 and 91 add up to 181 and give 60.
      bitmap->pixels[i] = static_cast<uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
    }
  }
  // Grey levels go up to 255: a shorter palette gives way to a full ramp.
  if (palette->entries >= 256 && (palette->type == ZN_PAL_TYPE_RGB || palette->type == ZN_PAL_TYPE_RGBA)) {
    // Entry k becomes grey k, which makes the levels just stored in the pixels valid as indices.
    for (int32_t k = 0; k < 256; ++k) {
      uint8_t* c = entry_of(palette, k);
      c[0] = c[1] = c[2] = static_cast<uint8_t>(k);
    }
    return;
  }
  ZN_PALETTE* ramp = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB | ZN_PAL_GRAY);
  if (ramp == nullptr) return;
  // Freed only once the ramp exists, and after the pixel loop has read its last colour from it.
  zn_pal_free(palette);
  bitmap->palette = ramp;
}

void gen_bit_fit_into_bitmap(ZN_BITMAP* destination, const ZN_BITMAP* source, int32_t x, int32_t y) {
  if (destination == nullptr || source == nullptr) return;
  if (destination->bpp != source->bpp) {
    gen_error("gen_bit_fit_into_bitmap: dest and source has to be the same bpp");
    return;
  }
  // The source must fit whole; nothing is clipped. Touching the right or bottom edge is still a
  // fit.
  if (x < 0 || y < 0 || x + source->width > destination->width || y + source->height > destination->height) {
    gen_error("gen_bit_fit_into_bitmap: source bitmap cant fit on dest bitmap");
    return;
  }
  if (destination->pixels == nullptr || source->pixels == nullptr) return;
  const size_t bytes = pixel_bytes(source->bpp);
  const size_t row = static_cast<size_t>(source->width) * bytes;
  // Destination rows are as wide as the destination, source rows as wide as the source. At x 10, y
  // 5 in a 24-bit destination 100 wide, the first row lands at byte (5 x 100 + 10) x 3 = 1530.
  for (int32_t r = 0; r < source->height; ++r)
    std::memcpy(destination->pixels + (static_cast<size_t>(y + r) * destination->width + x) * bytes,
                source->pixels + static_cast<size_t>(r) * row, row);
}

int32_t gen_bit_load_with_alpha(ZN_BITMAP* bitmap, const char* picture, const char* alpha_map) {
  if (!gen_bit_load_file(bitmap, picture)) return 0;
  if (alpha_map == nullptr) return 1;
  // Only 32-bit pixels have a byte for the alpha. This comes before the map is loaded, so a map
  // that fails can leave the picture already converted.
  if (bitmap->bpp != ZN_BIT_BPP32) zn_bit_convert(bitmap, ZN_BIT_BPP32);
  ZN_BITMAP map;
  // The map needs no free on this path, since a failed load has already released and zeroed it.
  // The picture stays loaded, so the caller still has to free it despite the 0.
  if (!gen_bit_load_file(&map, alpha_map)) return 0;
  int32_t merged = 0;
  if (map.bpp != ZN_BIT_BPP8) {
    gen_history("CONVERTING ALPHA MAP TO 8 bits!!\n");
    zn_bit_convert(&map, ZN_BIT_BPP8);
  }
  if (map.bpp != ZN_BIT_BPP8) {
    gen_error("gen_bit_load_with_alpha: the alpha map file should be 256 colors (8 bits) and GREY SCALE -> %s.. bpp %i",
              alpha_map, map.bpp);
  } else {
    // A map without the grey flag is only reported; the merge still goes ahead with its bytes.
    if (!(map.flags & ZN_BIT_FLAG_GRAY))
      gen_error("gen_bit_load_with_alpha: the alpha map file should not have a palette, it should be GREY SCALE -> %s",
                alpha_map);
    if (map.width != bitmap->width || map.height != bitmap->height) {
      gen_error("gen_bit_load_with_alpha: width and height of the alpha map should be the same that the texture %s %s",
                picture, alpha_map);
    } else if (bitmap->bpp == ZN_BIT_BPP32) {
      gen_bit_modify_alpha(bitmap, &map, 1.0f);
      merged = 1;
    }
  }
  // From here on the map was loaded, so it is freed whether or not it was merged.
  zn_bit_free(&map);
  return merged;
}

int32_t gen_bit_tga_save(const ZN_BITMAP* bitmap, const char* name, const ZN_RECT* rect) {
  if (bitmap == nullptr) return 0;
  if (bitmap->bpp != ZN_BIT_BPP24) {
    gen_error("gen_bit_tga_save: bitmap has to be 24 bits");
    return 0;
  }
  if (bitmap->pixels == nullptr || name == nullptr) return 0;
  int32_t x = 0, y = 0, width = bitmap->width, height = bitmap->height;
  if (rect != nullptr) {
    x = rect->x;
    y = rect->y;
    width = rect->width;
    height = rect->height;
    // A region starting at the right or bottom edge holds nothing.
    if (width < 1 || height < 1 || x >= bitmap->width || y >= bitmap->height || x + width < 1 || y + height < 1)
      return 0;
    // A negative start cuts the part outside: x -10 with width 50 becomes x 0 with width 40. It
    // has to come before the right edge is tested, which uses the new x and width.
    if (x < 0) {
      width += x;
      x = 0;
    }
    if (x + width > bitmap->width) width = bitmap->width - x;
    if (y < 0) {
      height += y;
      y = 0;
    }
    if (y + height > bitmap->height) height = bitmap->height - y;
  }
  if (width < 1 || height < 1) return 0;
  const size_t row = static_cast<size_t>(width) * 3;
  // The buffer comes first, so that a failure leaves no empty file behind.
  auto* buffer = static_cast<uint8_t*>(zn_mem_malloc(row));
  if (buffer == nullptr) return 0;
  ZN_FILE* file = zn_io_fopen(name, "wb");
  if (file == nullptr) {
    zn_mem_free(buffer);
    return 0;
  }
  uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0};
  // The size written is the clipped one, matching the rows that follow.
  put16(header + 12, width);
  put16(header + 14, height);
  bool ok = zn_io_fwrite(header, 1, sizeof header, file) == static_cast<int32_t>(sizeof header);
  // Rows go out from the lowest to the highest, as this header's bottom-up picture expects. A
  // short write ends the loop, and the file and buffer are still released below.
  for (int32_t r = y + height - 1; ok && r >= y; --r) {
    std::memcpy(buffer, bitmap->pixels + (static_cast<size_t>(r) * bitmap->width + x) * 3, row);
    // TGA keeps blue first, so red and blue change places. The swap is done in the row buffer,
    // leaving the bitmap untouched.
    for (size_t p = 0; p < row; p += 3) {
      const uint8_t red = buffer[p];
      buffer[p] = buffer[p + 2];
      buffer[p + 2] = red;
    }
    ok = zn_io_fwrite(buffer, 1, static_cast<uint32_t>(row), file) == static_cast<int32_t>(row);
  }
  zn_io_fclose(file);
  zn_mem_free(buffer);
  return ok ? 1 : 0;
}

int32_t gen_bit_snapshot_tga(const ZN_BITMAP* bitmap) {
  char name[16];
  // The numbers are tried from 0 on each call, so a deleted snapshot's number is used again. With
  // all 10000 names taken nothing is saved and the result is 0.
  for (int32_t n = 0; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "Snap%04d.tga", static_cast<int>(n));
    if (!zn_io_file_exists(name, 1)) return gen_bit_tga_save(bitmap, name, nullptr);
  }
  return 0;
}

void gen_bit_snapshot() { gen_error("gen_bit_snapshot: only ps2 version avaliable"); }
