// The bitmap record: allocation, loading by name, copy entry points, blend, fill, resize, bounds.
#include "zn_bit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "os_ascii.h"
#include "zn_bit_copy.h"
#include "zn_bit_dsp.h"
#include "zn_error.h"
#include "zn_mem.h"
#include "zn_pal.h"
#include "zn_pcx.h"
#include "zn_png.h"
#include "zn_jpeg.h"
#include "zn_tga.h"

// Manages a bitmap record from allocation or loading through drawing to release. Both copy calls
// go through one chooser, which prefers the display's routine, then its software one, then the
// dispatch by source depth found here. Resizing is built from the other operations: it allocates a
// second record, copies into it with stretching, frees the old one and takes its place. Fill and
// the bounds scans clip their rectangle with the same helper and address pixels by the same
// gapless row layout. The blend percentage is state shared by the whole program, and here it is
// only stored and handed back.
static int32_t blend_percent = 0;

// Called with width 1 it gives the bytes per pixel of the depths from 8 up, which is how the depth
// conversions use it. At 4 bits an odd width rounds up: 5 pixels take 3 bytes.
int32_t zn_bit_row_bytes(int32_t width, int32_t bpp) {
  switch (bpp) {
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 15:
    case 16: return width * 2;
    case 24: return width * 3;
    case 32: return width * 4;
    default: return 0;
  }
}

// The record is overwritten without freeing what it held, so it must not own pixels or a palette
// on entry. A size below 1 or a failed allocation leaves it all zero, while a null rectangle
// leaves it untouched.
int32_t zn_bit_alloc(ZN_BITMAP* bitmap, const ZN_RECT* rect, uint32_t options) {
  if (bitmap == nullptr || rect == nullptr) return 0;
  std::memset(bitmap, 0, sizeof(*bitmap));
  if (rect->width < 1 || rect->height < 1) return 0;
  int32_t depth = options & 0xFF;
  if (depth == 0) depth = 8;
  int32_t row = zn_bit_row_bytes(rect->width, depth);
  // An unknown depth is reported, yet the allocation goes on with one byte per pixel and the
  // record keeps the depth that was asked for.
  if (row == 0) {
    zn_bit_dsp_box("Invalid options in parameter of zn_bit_alloc ()");
    row = rect->width;
  }
  // Widened before multiplying because 32767 x 32767 pixels at 32 bits need 4294705156 bytes, more
  // than a signed 32-bit product can hold.
  const size_t size = static_cast<size_t>(row) * rect->height;
  auto* pixels = static_cast<uint8_t*>(zn_mem_malloc(size));
  if (pixels == nullptr) return 0;
  if (zn_bit_dsp_names_on()) zn_mem_name(pixels, "ZN_DSP bit_alloc bitmap buffer");
  std::memset(pixels, 0, size);
  bitmap->x = rect->x;
  bitmap->y = rect->y;
  bitmap->width = rect->width;
  bitmap->height = rect->height;
  bitmap->bpp = static_cast<int16_t>(depth);
  bitmap->pixels = pixels;
  return 1;
}

// Releases what the record owns but not the record itself. Each owned field is cleared after its
// release, so a second call finds no texture, palette or pixels left. Size and depth stay as they
// were.
void zn_bit_free(ZN_BITMAP* bitmap) {
  if (bitmap == nullptr) return;
  // The texture goes first, while the record passed to the 3D side still has its palette and
  // pixels.
  if (bitmap->texture != 0) {
    zn_bit_dsp_3d_free(bitmap);
    bitmap->texture = 0;
  }
  zn_pal_free(bitmap->palette);
  bitmap->palette = nullptr;
  if (bitmap->pixels != nullptr) zn_mem_free(bitmap->pixels);
  bitmap->pixels = nullptr;
}

// Picks the reader from the name alone, ignoring case; the file's content is not looked at here.
// The reader gets the name as the caller spelled it, since the upper-case copy serves only the
// comparison.
int32_t zn_bit_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t options) {
  if (file_name == nullptr) return 0;
  // Names longer than the comparison copy simply match no reader.
  char upper[256];
  const size_t length = std::strlen(file_name);
  if (length >= sizeof(upper)) return 0;
  // Runs up to and including index length so that the terminating zero is copied as well; strstr
  // needs it. The longest name that fits has 255 characters.
  for (size_t i = 0; i <= length; i++) upper[i] = os_ascii_upper(file_name[i]);
  // The extension is searched for anywhere in the name, and the first match wins: "a.pcx.png" goes
  // to the PCX reader. Testing for ".JPE" also catches ".jpeg".
  if (std::strstr(upper, ".PCX") || std::strstr(upper, ".PCC")) return zn_bit_pcx_read(bitmap, file_name, options);
  if (std::strstr(upper, ".PNG")) return zn_png_load(bitmap, file_name, options);
  if (std::strstr(upper, ".TGA")) return zn_bit_tga_read(bitmap, file_name, options);
  if (std::strstr(upper, ".JPG") || std::strstr(upper, ".JPE")) return zn_jpeg_load(bitmap, file_name, options);
  return 0;
}

int32_t zn_bit_load_traced(const char* file, int32_t line, ZN_BITMAP* bitmap, const char* file_name,
                           uint32_t options) {
  const int32_t result = zn_bit_load(bitmap, file_name, options);
  // The result is tested first, so the record is read only after a successful load. The pixel
  // block is then labelled with the picture's name and the place of the call.
  if (result && bitmap->pixels != nullptr) zn_mem_name_file_line(bitmap->pixels, file_name, file, line);
  return result;
}

// Returns a routine in every case: the two display lookups may give null, and the functions of
// this file are the last resort.
static ZN_BIT_COPY_FUNC copy_routine(int32_t transparent, uint32_t options) {
  ZN_BIT_COPY_FUNC routine = nullptr;
  // The current routine is asked for only once a display mode is set, and ZN_BIT_COPY_SOFTWARE
  // skips it. Resizing relies on that option.
  if (zn_bit_dsp_mode_set() && !(options & ZN_BIT_COPY_SOFTWARE)) routine = zn_bit_dsp_copy_current(transparent);
  if (routine == nullptr) routine = zn_bit_dsp_copy_soft(transparent);
  if (routine == nullptr) routine = transparent ? zn_bit_copy_transp_soft_bitmap : zn_bit_copy_soft_bitmap;
  return routine;
}

// The options are passed on unchanged after the choice, so the chosen routine sees the software
// bit too.
void zn_bit_copy(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                 const ZN_RECT* source_rect, uint32_t options) {
  copy_routine(0, options)(destination, source, destination_rect, source_rect, options);
}

void zn_bit_copy_transp(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                        const ZN_RECT* source_rect, uint32_t options) {
  copy_routine(1, options)(destination, source, destination_rect, source_rect, options);
}

void zn_bit_copy_traced(const char* file, int32_t line, ZN_BITMAP* destination, ZN_BITMAP* source,
                        const ZN_RECT* destination_rect, const ZN_RECT* source_rect, uint32_t options) {
  // The call site is stored before the copy starts, so a message shown during the copy can include
  // it. The text stays there afterwards until something else overwrites it.
  std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "zn_bit_copy (), file %s, line %d", file,
                static_cast<int>(line));
  zn_bit_copy(destination, source, destination_rect, source_rect, options);
}

void zn_bit_copy_transp_traced(const char* file, int32_t line, ZN_BITMAP* destination, ZN_BITMAP* source,
                               const ZN_RECT* destination_rect, const ZN_RECT* source_rect, uint32_t options) {
  std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "zn_bit_copy_transp (), file %s, line %d", file,
                static_cast<int>(line));
  zn_bit_copy_transp(destination, source, destination_rect, source_rect, options);
}

// Chosen by the source's depth. 15 and 16 bits share a routine, as both store two bytes per pixel.
// Null means that no routine exists for the depth.
static ZN_BIT_COPY_FUNC member_of_depth(int32_t bpp, int32_t transparent) {
  switch (bpp) {
    case 8: return transparent ? zn_bit_copy_transp_soft_8 : zn_bit_copy_soft_8;
    case 15:
    case 16: return transparent ? zn_bit_copy_transp_soft_16 : zn_bit_copy_soft_16;
    case 24: return transparent ? zn_bit_copy_transp_soft_24 : zn_bit_copy_soft_24;
    case 32: return transparent ? zn_bit_copy_transp_soft_32 : zn_bit_copy_soft_32;
    default: return nullptr;
  }
}

static void soft_dispatch(int32_t transparent, ZN_BITMAP* destination, ZN_BITMAP* source,
                          const ZN_RECT* destination_rect, const ZN_RECT* source_rect, uint32_t options) {
  if (source == nullptr || destination == nullptr) return;
  // Tested ahead of the lookup, which would also give null for 4 bits, so that this depth gets a
  // message of its own.
  if (source->bpp == 4) {
    zn_bit_dsp_box("ZN_BIT_BPP4 isn't implemented yet in zn_bit_copy ()");
    return;
  }
  ZN_BIT_COPY_FUNC member = member_of_depth(source->bpp, transparent);
  if (member == nullptr) {
    zn_bit_dsp_box(transparent ? "Unknown bitmap type in zn_bit_copy_transp_soft_bitmap ()"
                               : "Unknown bitmap type in zn_bit_copy_soft_bitmap ()");
    return;
  }
  member(destination, source, destination_rect, source_rect, options);
}

// This and its transparent twin have the signature of ZN_BIT_COPY_FUNC, so copy_routine can return
// them like any display routine.
void zn_bit_copy_soft_bitmap(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                             const ZN_RECT* source_rect, uint32_t options) {
  soft_dispatch(0, destination, source, destination_rect, source_rect, options);
}

void zn_bit_copy_transp_soft_bitmap(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                    const ZN_RECT* source_rect, uint32_t options) {
  soft_dispatch(1, destination, source, destination_rect, source_rect, options);
}

// Values are limited to 0 to 100: -5 is stored as 0 and 250 as 100.
void zn_bit_blend_set(int32_t percent) { blend_percent = percent < 1 ? 0 : percent > 100 ? 100 : percent; }

int32_t zn_bit_blend_get() { return blend_percent; }

// Clips a rectangle to the bitmap as fill and bounds do; false when it lies wholly outside.
static bool clip_region(const ZN_BITMAP* bitmap, const ZN_RECT* region, ZN_RECT* out) {
  if (region == nullptr) {
    *out = {0, 0, bitmap->width, bitmap->height};
    return true;
  }
  int32_t x = region->x, y = region->y, w = region->width, h = region->height;
  // A region that starts exactly at the right or bottom edge passes and comes out with width or
  // height 0, so the loops over it do nothing.
  if (!(x <= bitmap->width && x + w > 0 && y <= bitmap->height && y + h > 0)) return false;
  // With a bitmap 100 wide, x -10 and w 200: the right side is cut to 100 - (-10) = 110, then the
  // left side takes off 10 more, giving x 0 and w 100. The negative x must be added to w before it
  // is set to 0.
  if (x + w > bitmap->width) w = bitmap->width - x;
  if (y + h > bitmap->height) h = bitmap->height - y;
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  *out = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
  return true;
}

// Turns the colour index into the bytes of one pixel, then repeats these over the clipped region.
// A null rectangle fills the whole bitmap; a depth of 4 or an unknown one draws nothing.
void zn_bit_fill(ZN_BITMAP* bitmap, const ZN_RECT* rect, uint8_t color_index) {
  if (bitmap == nullptr || bitmap->pixels == nullptr) return;
  ZN_RECT r;
  if (!clip_region(bitmap, rect, &r)) return;
  // The colour in the record's own byte order.
  uint8_t color[4] = {color_index, 0, 0, 0};
  int32_t size;
  switch (bitmap->bpp) {
    case 8: size = 1; break;
    case 15:
    case 16: {
      const uint16_t v = zn_bit_dsp_lut16(color_index);
      std::memcpy(color, &v, 2);
      size = 2;
      break;
    }
    case 24:
    case 32:
      // The index is looked up in the display's palette, not in the bitmap's own. The alpha byte
      // is set for both depths, but at 24 bits size is 3 and it is not copied.
      zn_pal_rgb_get(zn_bit_dsp_palette(), color_index, color);
      color[3] = 255;
      size = bitmap->bpp / 8;
      break;
    default: return;
  }
  for (int32_t row = r.y; row < r.y + r.height; row++) {
    // Rows have no padding, so the offset follows from the width: row 2, x 5 in a 24-bit bitmap
    // 100 wide is (2 x 100 + 5) x 3 = 615.
    uint8_t* p = bitmap->pixels + (static_cast<size_t>(row) * bitmap->width + r.x) * size;
    if (size == 1) {
      std::memset(p, color_index, r.width);
    } else {
      for (int32_t i = 0; i < r.width; i++, p += size) std::memcpy(p, color, size);
    }
  }
}

// The record stays at its address while its contents are exchanged. On each failure return it is
// left as it was. The new contents start from zn_bit_alloc, so flags, transparent index and stored
// bounds start at zero, and x and y come from the rectangle used for the size.
int32_t zn_bit_resize(ZN_BITMAP* bitmap, const ZN_RECT* destination_rect, const ZN_RECT* source_rect) {
  if (bitmap == nullptr) {
    zn_bit_dsp_box("Invalid bitmap pointer in zn_bit_resize\n");
    return 0;
  }
  if (destination_rect == nullptr && source_rect == nullptr) {
    zn_bit_dsp_box("Invalid rectangle pointers in zn_bit_resize\n");
    return 0;
  }
  if (destination_rect != nullptr && (destination_rect->width < 1 || destination_rect->height < 1)) {
    zn_bit_dsp_box("Invalid rectangle destination size in zn_bit_resize\n");
    return 0;
  }
  if (source_rect != nullptr && (source_rect->width < 1 || source_rect->height < 1 ||
                                 source_rect->x > bitmap->width || source_rect->y > bitmap->height)) {
    zn_bit_dsp_box("Invalid rectangle source size in zn_bit_resize\n");
    return 0;
  }
  // With only a source rectangle the new size equals the source size, so the stretch copy cuts
  // that part out at its own scale. With only a destination the whole bitmap is scaled.
  if (destination_rect == nullptr) destination_rect = source_rect;
  ZN_BITMAP resized;
  if (!zn_bit_alloc(&resized, destination_rect, static_cast<uint32_t>(bitmap->bpp) & 0xFF)) {
    zn_bit_dsp_box("Can't allocate bitmap in zn_bit_resize\n");
    return 0;
  }
  resized.palette = bitmap->palette;
  // Both records point at the palette for a moment. The count must rise before zn_bit_free gives
  // up the old record's reference, or the palette could vanish while the new record still uses it.
  if (resized.palette != nullptr) resized.palette->users++;
  zn_bit_copy(&resized, bitmap, nullptr, source_rect, ZN_BIT_COPY_SOFTWARE | ZN_BIT_COPY_STRETCH);
  // Must come after the copy, which reads the old pixels, and before the assignment, which
  // overwrites the only pointers to them.
  zn_bit_free(bitmap);
  *bitmap = resized;
  return 1;
}

// Bounding box of the pixels for which opaque(pixel address) holds. Fixed from the plain min/max
// scan: the rightmost and bottom pixels count whatever came first, and a region without any
// opaque pixel gives the region itself.
template <typename Opaque>
static int32_t bounds_scan(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region, int32_t size, Opaque opaque) {
  // The output is cleared before the region is read, so the two must not be the same rectangle.
  if (bitmap == nullptr || bitmap->pixels == nullptr || out == nullptr) return 0;
  *out = {0, 0, 0, 0};
  ZN_RECT r;
  if (!clip_region(bitmap, region, &r)) return 0;
  // These starting values lie outside every pixel position, so the first opaque pixel replaces all
  // four. A right still at -1 afterwards means that none was found.
  int32_t left = bitmap->width, top = bitmap->height, right = -1, bottom = -1;
  for (int32_t y = r.y; y < r.y + r.height; y++) {
    const uint8_t* p = bitmap->pixels + (static_cast<size_t>(y) * bitmap->width + r.x) * size;
    for (int32_t x = r.x; x < r.x + r.width; x++, p += size) {
      if (!opaque(p)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {
    *out = r;
  } else {
    *out = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right - left + 1),
            static_cast<int16_t>(bottom - top + 1)};
  }
  return 1;
}

// Index 0 is the empty pixel of this scan; the record's transparent_index is not consulted.
int32_t zn_bit_bounds_8(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region) {
  return bounds_scan(bitmap, out, region, 1, [](const uint8_t* p) { return *p != 0; });
}

int32_t zn_bit_bounds_16(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region) {
  // 15-bit bitmaps have a fixed layout and so a fixed key, while the 16-bit key depends on the
  // display's format. The null test is needed because the depth is read before bounds_scan checks
  // the pointer.
  const uint16_t key = (bitmap != nullptr && bitmap->bpp == 15) ? ZN_BIT_KEY_15 : zn_bit_dsp_format().key;
  return bounds_scan(bitmap, out, region, 2, [key](const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v != key;
  });
}

int32_t zn_bit_bounds_24(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region) {
  return bounds_scan(bitmap, out, region, 3, [](const uint8_t* p) { return !zn_bit_rgb_is_key(p); });
}

// Alpha plays no part: a pixel counts as opaque unless its colour is magenta.
int32_t zn_bit_bounds_32(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region) {
  return bounds_scan(bitmap, out, region, 4, [](const uint8_t* p) { return !zn_bit_rgb_is_key(p); });
}

// For 4-bit and unknown depths it returns 0 without writing to the output.
int32_t zn_bit_bounds_get(ZN_BITMAP* bitmap, ZN_RECT* out, const ZN_RECT* region) {
  if (bitmap == nullptr) return 0;
  switch (bitmap->bpp) {
    case 8: return zn_bit_bounds_8(bitmap, out, region);
    case 15:
    case 16: return zn_bit_bounds_16(bitmap, out, region);
    case 24: return zn_bit_bounds_24(bitmap, out, region);
    case 32: return zn_bit_bounds_32(bitmap, out, region);
    default: return 0;
  }
}

// Stores the box and two bands through it. In a 64 x 48 bitmap with box x 10, y 5, 20 x 30 and no
// region, the columns band is 10, 0, 20 x 48 and the rows band 0, 5, 64 x 30. On failure no field
// changes.
int32_t zn_bit_bounds_set(ZN_BITMAP* bitmap, const ZN_RECT* region) {
  ZN_RECT bounds;
  if (!zn_bit_bounds_get(bitmap, &bounds, region)) return 0;
  bitmap->bounds = bounds;
  if (region == nullptr) {
    bitmap->bounds_columns = {bounds.x, 0, bounds.width, bitmap->height};
    bitmap->bounds_rows = {0, bounds.y, bitmap->width, bounds.height};
  } else {
    bitmap->bounds_columns = {bounds.x, region->y, bounds.width, std::min(region->height, bitmap->height)};
    bitmap->bounds_rows = {region->x, bounds.y, std::min(region->width, bitmap->width), bounds.height};
  }
  return 1;
}

// The value depends on the display's format at the time of the call. In a 5-5-5 layout magenta
// gives 0x7C00 + 0x1F = 0x7C1F.
uint16_t zn_bit_rgb_to_16(uint8_t red, uint8_t green, uint8_t blue) {
  return zn_bit_format_pixel(zn_bit_dsp_format(), red, green, blue);
}
