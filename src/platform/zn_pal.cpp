// Palettes: counted colour tables, the grey-ramp cache, range operations, fades and display colours.
#include "zn_pal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zn_bit.h"
#include "zn_bit_dsp.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"

// Palettes are counted colour tables that several holders share: allocation and loading hand out
// one reference, zn_pal_free takes one back, and the last one out frees both the table and the
// struct. Grey ramps also sit in a list here, which keeps a reference of its own until
// zn_pal_grayscale_free_all. Reads and writes of entries branch on the type, since RGB and RGBA
// tables have different strides behind one union. The last two functions change the display's
// palette first and then pass the colours on to the display code.
static ZN_LIST* gray_cache = nullptr;

// Scales the blend setting from percent to a byte, rounding down: 50 gives 12750 / 100 = 127.
static int32_t blend_alpha() { return zn_bit_blend_get() * 255 / 100; }

// Does no bounds check, so callers keep i inside the entries. The alpha is dropped for an RGB
// table, and an unknown type writes nothing.
static void entry_set(ZN_PALETTE* palette, int32_t i, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (palette->type == ZN_PAL_TYPE_RGB) {
    palette->color[i] = {r, g, b};
  } else if (palette->type == ZN_PAL_TYPE_RGBA) {
    palette->color_alpha[i] = {r, g, b, a};
  }
}

void zn_pal_rgb_get(const ZN_PALETTE* palette, int32_t index, uint8_t rgb[3]) {
  // Black is stored before the checks, so a null palette, an index outside the entries or an
  // unknown type still leaves a defined colour.
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (palette == nullptr || index < 0 || index >= palette->entries) return;
  if (palette->type == ZN_PAL_TYPE_RGB && palette->color != nullptr) {
    const ZN_PALETTE_RGB& c = palette->color[index];
    rgb[0] = c.red, rgb[1] = c.green, rgb[2] = c.blue;
  } else if (palette->type == ZN_PAL_TYPE_RGBA && palette->color_alpha != nullptr) {
    const ZN_PALETTE_RGBA& c = palette->color_alpha[index];
    rgb[0] = c.red, rgb[1] = c.green, rgb[2] = c.blue;
  }
}

// Builds a table with one reference for the caller. A source takes precedence over ZN_PAL_GRAY,
// and its colours are converted when the two types differ; nothing of the source is shared
// afterwards.
ZN_PALETTE* zn_pal_alloc(const ZN_PALETTE* source, int16_t entries, uint32_t options) {
  if (entries < 1) return nullptr;
  auto* palette = static_cast<ZN_PALETTE*>(zn_mem_malloc(sizeof(ZN_PALETTE)));
  if (palette == nullptr) return nullptr;
  const int32_t names = zn_bit_dsp_names_on();
  if (names) zn_mem_name(palette, "ZN_DSP pal_alloc mypalette buffer");
  std::memset(palette, 0, sizeof(*palette));
  if (options & ZN_PAL_RGB) {
    palette->color = static_cast<ZN_PALETTE_RGB*>(zn_mem_calloc(entries, sizeof(ZN_PALETTE_RGB)));
    if (palette->color != nullptr && names) zn_mem_name(palette->color, "ZN_DSP pal_alloc mypalette->color buffer");
    palette->type = ZN_PAL_TYPE_RGB;
  } else {
    palette->color_alpha = static_cast<ZN_PALETTE_RGBA*>(zn_mem_calloc(entries, sizeof(ZN_PALETTE_RGBA)));
    if (palette->color_alpha != nullptr && names)
      zn_mem_name(palette->color_alpha, "ZN_DSP pal_alloc mypalette->color_alpha buffer");
    palette->type = ZN_PAL_TYPE_RGBA;
  }
  // Both table pointers occupy the same union storage, so this one test also catches a failed RGBA
  // allocation.
  if (palette->color == nullptr) {
    zn_mem_free(palette);
    return nullptr;
  }
  palette->entries = entries;
  if (source == nullptr && (options & ZN_PAL_GRAY)) {
    // The step of the ramp lets the last entry reach 256 for some counts: it stays white.
    const int32_t step = entries > 1 ? 256 / (entries - 1) : 0;
    // With 16 entries the step is 256 / 15 = 17 and the ramp runs 0, 17, ... 255; with 5 it is 64
    // and the last value, 256, is cut to 255. A single entry is black.
    for (int32_t i = 0; i < entries; i++) {
      const auto v = static_cast<uint8_t>(std::min(i * step, 255));
      entry_set(palette, i, v, v, v, 255);
    }
  } else if (source != nullptr && (source->type == ZN_PAL_TYPE_RGB || source->type == ZN_PAL_TYPE_RGBA)) {
    // Only the entries both tables have are copied; those past a shorter source keep what
    // zn_mem_calloc gave them.
    const int32_t n = std::min<int32_t>(entries, source->entries);
    for (int32_t i = 0; i < n; i++) {
      uint8_t rgb[3];
      zn_pal_rgb_get(source, i, rgb);
      // An RGB source has no alpha to copy, so its colours become opaque in an RGBA table.
      const uint8_t a = source->type == ZN_PAL_TYPE_RGBA ? source->color_alpha[i].alpha : 255;
      entry_set(palette, i, rgb[0], rgb[1], rgb[2], a);
    }
  }
  palette->users = 1;
  return palette;
}

ZN_PALETTE* zn_pal_alloc_traced(const char* file, int32_t line, const ZN_PALETTE* source, int16_t entries,
                                uint32_t options) {
  ZN_PALETTE* palette = zn_pal_alloc(source, entries, options);
  if (palette != nullptr) {
    zn_mem_name_file_line(palette, "zn_pal_alloc (ZN_PALETTE *)", file, line);
    // Names the table as well as the struct, because they are separate blocks. Reading color works
    // for either type through the union.
    zn_mem_name_file_line(palette->color,
                          palette->type == ZN_PAL_TYPE_RGB ? "zn_pal_alloc (ZN_PALETTE_RGB *)"
                                                           : "zn_pal_alloc (ZN_PALETTE_RGBA *)",
                          file, line);
  }
  return palette;
}

ZN_PALETTE* zn_pal_load(const char* file_name) {
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  if (file == nullptr) return nullptr;
  // A file shorter than a palette is read from its start; what it lacks stays black.
  zn_io_fseek(file, 0, SEEK_END);
  const int32_t length = zn_io_ftell(file);
  // The palette is taken from the end of the file, so a file of 1000 bytes is read from offset
  // 232.
  zn_io_fseek(file, length > 768 ? length - 768 : 0, SEEK_SET);
  ZN_PALETTE* palette = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB);
  if (palette != nullptr) {
    if (zn_bit_dsp_names_on()) {
      std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "(zn_pal_load (%s)", file_name);
      zn_mem_name(palette, zn_error_detail_text);
    }
    // 256 entries of three bytes fill exactly 768 bytes, which lets the file be read straight into
    // the table. Clearing it first is what keeps the entries of a short file black.
    std::memset(palette->color, 0, 768);
    zn_io_fread(palette->color, 1, 768, file);
  }
  zn_io_fclose(file);
  return palette;
}

ZN_PALETTE* zn_pal_load_traced(const char* file, int32_t line, const char* file_name) {
  ZN_PALETTE* palette = zn_pal_load(file_name);
  if (palette != nullptr) {
    zn_mem_name_file_line(palette, file_name, file, line);
    zn_mem_name_file_line(palette->color, file_name, file, line);
  }
  return palette;
}

// Gives back one reference. The table and struct go when the count reaches zero, and a palette
// whose count is already zero is freed too.
void zn_pal_free(ZN_PALETTE* palette) {
  if (palette == nullptr) return;
  if (palette->users > 0) palette->users--;
  if (palette->users > 0) return;
  if (palette->type == ZN_PAL_TYPE_RGB || palette->type == ZN_PAL_TYPE_RGBA) {
    zn_mem_free(palette->color);
  } else {
    // With an unknown type the table is left alone, but the struct is still freed below.
    zn_bit_dsp_box("Wrong palette type");
  }
  zn_mem_free(palette);
}

// Looks for a ramp with exactly this many entries and makes one if there is none. Callers asking
// for the same size get the same palette, so a change to its colours shows for all of them; each
// gives its reference back with zn_pal_free.
ZN_PALETTE* zn_pal_grayscale_get(int16_t entries) {
  if (gray_cache == nullptr && !zn_list_create(&gray_cache)) return nullptr;
  zn_list_iter_reset(gray_cache);
  while (zn_list_iter_has_next(gray_cache)) {
    auto* palette = static_cast<ZN_PALETTE*>(zn_list_iter_next(gray_cache));
    if (palette->entries == entries) {
      palette->users++;
      return palette;
    }
  }
  ZN_PALETTE* palette = zn_pal_alloc(nullptr, entries, ZN_PAL_RGB | ZN_PAL_GRAY);
  if (palette == nullptr) return nullptr;
  palette->users = 2;  // the cache's and the caller's
  if (zn_bit_dsp_report_on()) zn_mem_name(palette, "zn_pal_grayscale_get");
  if (!zn_list_append(gray_cache, palette)) {
    // The ramp did not enter the list, so no second reference exists; leaving 2 would keep it from
    // ever being freed.
    palette->users = 1;  // the caller's only
  }
  return palette;
}

void zn_pal_grayscale_free_all() {
  if (gray_cache == nullptr) return;
  // Only the cache's own reference goes: a ramp a bitmap still holds stays valid for it.
  while (zn_list_count(gray_cache) > 0) {
    zn_pal_free(static_cast<ZN_PALETTE*>(zn_list_pop_first(gray_cache)));
  }
  zn_list_destroy(gray_cache);
  gray_cache = nullptr;
}

// A range that starts outside the palette or is reversed does nothing, while one that runs over
// the end is trimmed: 250 to 300 in 256 entries fills 250 to 255.
void zn_pal_range_fill(ZN_PALETTE* palette, const ZN_PALETTE_RANGE* range) {
  if (palette == nullptr || range == nullptr) return;
  if (range->first < 0 || range->last < range->first || range->first >= palette->entries) return;
  const int32_t last = std::min<int32_t>(range->last, palette->entries - 1);
  for (int32_t i = range->first; i <= last; i++) {
    if (palette->type == ZN_PAL_TYPE_RGB) {
      palette->color[i] = {range->red, range->green, range->blue};
    } else if (palette->type == ZN_PAL_TYPE_RGBA) {
      palette->color_alpha[i] = {range->red, range->green, range->blue, range->alpha};
    }
  }
}

// Copies entries to the same indexes and gives those the source lacks the range's colour. Without
// a range the whole destination is covered and the filler is black with the blend alpha: a
// 16-entry source into 256 entries leaves 16 to 255 black.
void zn_pal_range_copy(ZN_PALETTE* destination, const ZN_PALETTE* source, const ZN_PALETTE_RANGE* range) {
  if (destination == nullptr) return;
  int32_t first = 0;
  int32_t last = destination->entries - 1;
  uint8_t r = 0, g = 0, b = 0;
  int32_t alpha = blend_alpha();
  if (range != nullptr) {
    if (range->first < 0 || range->last < range->first || range->first > destination->entries) return;
    first = range->first;
    last = std::min<int32_t>(range->last, destination->entries - 1);
    r = range->red, g = range->green, b = range->blue;
    alpha = range->alpha;
  }
  for (int32_t i = first; i <= last; i++) {
    if (source != nullptr && i < source->entries &&
        (source->type == ZN_PAL_TYPE_RGB || source->type == ZN_PAL_TYPE_RGBA)) {
      uint8_t rgb[3];
      zn_pal_rgb_get(source, i, rgb);
      // An RGBA source keeps its own alpha; the range's or blend alpha stands in only for an RGB
      // source.
      const auto a = static_cast<uint8_t>(source->type == ZN_PAL_TYPE_RGBA ? source->color_alpha[i].alpha : alpha);
      entry_set(destination, i, rgb[0], rgb[1], rgb[2], a);
    } else {
      entry_set(destination, i, r, g, b, static_cast<uint8_t>(alpha));
    }
  }
}

// Relies on red, green and blue being adjacent bytes in both structs, so fade can index all three
// from red. The caller has already ruled out other types.
static uint8_t* entry_bytes(ZN_PALETTE* palette, int32_t i) {
  if (palette->type == ZN_PAL_TYPE_RGB) return &palette->color[i].red;
  return &palette->color_alpha[i].red;
}

// One fade step of the entries first .. first + count - 1 (kept inside the palette) toward the
// targets that target_of gives; returns the entries that still differed.
template <typename Target>
static int32_t fade(ZN_PALETTE* palette, uint8_t first, uint8_t count, uint8_t step, Target target_of) {
  if (palette == nullptr || count == 0) return 0;
  if (palette->type != ZN_PAL_TYPE_RGB && palette->type != ZN_PAL_TYPE_RGBA) return 0;
  // The sum is made in int, so first 200 with count 100 gives 300, trimmed to the palette's
  // entries, and does not wrap at 256.
  const int32_t end = std::min<int32_t>(first + count, palette->entries);
  int32_t changed = 0;
  for (int32_t i = first; i < end; i++) {
    uint8_t target[3];
    target_of(i, target);
    uint8_t* c = entry_bytes(palette, i);
    bool differed = false;
    for (int32_t k = 0; k < 3; k++) {
      const int32_t v = c[k], t = target[k];
      if (v > t) {
        // The step is cut short at the target so that a channel never overshoots: 10 toward 3 by 5
        // goes to 5, then to 3. Both calls count the entry as changed and the next returns 0,
        // which tells the caller the fade is done. Alpha is not touched.
        c[k] = static_cast<uint8_t>(v - step > t ? v - step : t);
        differed = true;
      } else if (v < t) {
        c[k] = static_cast<uint8_t>(v + step < t ? v + step : t);
        differed = true;
      }
    }
    if (differed) changed++;
  }
  return changed;
}

int32_t zn_pal_fade_to_color(ZN_PALETTE* palette, uint8_t first, uint8_t count, const uint8_t color[3],
                             uint8_t step) {
  return fade(palette, first, count, step, [color](int32_t, uint8_t t[3]) {
    t[0] = color[0], t[1] = color[1], t[2] = color[2];
  });
}

int32_t zn_pal_fade_to_palette(ZN_PALETTE* palette, uint8_t first, uint8_t count, const ZN_PALETTE* target,
                               uint8_t step) {
  if (target == nullptr) return 0;
  // Entries past the target's end read as black, so they fade to black.
  return fade(palette, first, count, step, [target](int32_t i, uint8_t t[3]) { zn_pal_rgb_get(target, i, t); });
}

void zn_pal_set(const ZN_PALETTE* palette) {
  if (palette == nullptr) return;
  ZN_PALETTE* display = zn_bit_dsp_palette();
  if (display == nullptr) return;
  // Covers indexes 0 to 255, cut to the display's own size; display entries the palette lacks turn
  // black.
  const ZN_PALETTE_RANGE all = {0, 255, 0, 0, 0, 0};
  zn_pal_range_copy(display, palette, &all);
  zn_bit_dsp_palette_table(display);
  zn_bit_dsp_palette_changed();
}

void zn_pal_color_set(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index < 0 || index > 255) return;
  ZN_PALETTE* display = zn_bit_dsp_palette();
  if (display == nullptr || index >= display->entries) return;
  // The stored table and the display entry are changed together, so a later read or fade of the
  // display palette starts from the colour set here.
  entry_set(display, index, red, green, blue, static_cast<uint8_t>(blend_alpha()));
  zn_bit_dsp_palette_entry(index, red, green, blue);
}
