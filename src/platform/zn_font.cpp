/*
 * Loads bitmap fonts described by an ini file and finds the bitmap cell that draws a code point.
 * zn_font_load reads the properties and then the file sections, cutting pictures or decoded
 * animation frames into cells that become table entries; a space and aliases follow, and the table
 * is trimmed and sorted. During this s.loading counts the entries in use and switches
 * zn_font_char_find to a linear scan that answers 0 for a miss, so lookups in another font must
 * not overlap a load. zn_font_init comes first, as it sets up the error module and text buffer.
 * Frames may share a bitmap, and exactly one of them owns it.
 */
#include "zn_font.h"
#include "zn_font_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zn_fli.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

// Indexed by the codes passed to raise, so the order of the messages must follow the order of
// those codes.
const ZN_ERROR_TABLE font_messages[] = {
    "Invalid font pointer",
    "Couldn't find the font file",
    "Invalid font file format",
    "Not enough free memory to load the font",
    "Couldn't load the font palette",
    "Some characters couldn't be loaded. The text might be displayed incorrectly",
    "A character is defined more than once in the font",
    "Couldn't reallocate the memory to load an animated character",
    "The size of the bitmap is smaller than the size of the character",
    "The string isn't UTF-8 compliant",
    "The text is too long and was cut",
};

constexpr int32_t PATH_SIZE = 261;
constexpr int32_t VALUE_SIZE = 255;
// Folder (260) and a relative name (255) joined.
constexpr int32_t JOINED_SIZE = PATH_SIZE + VALUE_SIZE + 1;
// Growth step of both the character table and the code-point buffers, and also the table size from
// which lookups turn to binary search.
constexpr int32_t TABLE_STEP = 10;

const char* const PROPERTIES = "Font Properties";
const char* const CHARACTERS = "Character Properties";

struct FontState {
  // Non-zero also means initialised. That works because zn_error_init takes id 0 for its own
  // messages, so a registration after it gets 1 or more, or -1 when the registry is full.
  int32_t module;
  ZN_MODULE_CONFIG* config;
  char* text;
  int32_t text_size;
  // One buffer shared by font loading and zn_font_text_convert: each conversion overwrites it and
  // may move it.
  uint32_t* code_points;
  int32_t code_point_capacity;
  int32_t code_point_count;
  uint8_t owns_next;       // the bitmap just made goes to the next frame added
  // Stays at -1 outside a load; its sign selects how zn_font_char_find searches and what it
  // returns for a miss.
  int32_t loading = -1;    // entries in use while a font loads
};

FontState s;

bool reporting() { return zn_error_force || (s.config && s.config->report); }

void raise(int32_t code, const char* detail = nullptr) { zn_error_raise(s.module, code, s.config, detail); }

void label(void* block, const char* name) {
  if (block && reporting()) zn_mem_name(block, name);
}

// The character as the reports show it.
void char_text(uint32_t code_point, char* out, size_t size) {
  // 65 gives "A", while 0x20AC gives "20ac". The callers' 16 bytes hold the longest result, eight
  // digits.
  if (code_point < 256)
    snprintf(out, size, "%c", static_cast<char>(code_point));
  else
    snprintf(out, size, "%04x", code_point);
}

int zn_font_char_compare(const void* a, const void* b) {
  uint32_t x = static_cast<const ZN_FONT_ENTRY*>(a)->code_point;
  uint32_t y = static_cast<const ZN_FONT_ENTRY*>(b)->code_point;
  // Compared, not subtracted: 1 - 3000000000 wraps to 1294967297, which would sort the smaller
  // code after the larger.
  return (x > y) - (x < y);
}

// Version 2 fonts take text as UTF-8, others as one character per byte. The same choice applies to
// the ini lines and to text converted later, so both yield the same codes.
uint32_t convert_options(const ZN_FONT* font) {
  return font->version == 2 ? ZN_FONT_CONVERT_GROW | ZN_FONT_CONVERT_UTF_8 : ZN_FONT_CONVERT_GROW;
}

// Grows a code-point buffer to `wanted` entries.
bool grow(uint32_t** buffer, int32_t* capacity, int32_t wanted) {
  void* grown = zn_mem_realloc(*buffer, static_cast<size_t>(wanted) * sizeof(uint32_t));
  // On failure the old buffer and its capacity are left as they were, so the caller still owns a
  // usable block.
  if (!grown) {
    raise(ZN_FONT_ERR_MEMORY);
    return false;
  }
  *buffer = static_cast<uint32_t*>(grown);
  *capacity = wanted;
  if (reporting()) {
    char name[64];
    snprintf(name, sizeof name, "zn_font_utf_8_to_unicode buffer [%d]", wanted);
    zn_mem_name(grown, name);
  }
  return true;
}

ZN_BITMAP* new_bitmap() {
  auto* bitmap = static_cast<ZN_BITMAP*>(zn_mem_calloc(1, sizeof(ZN_BITMAP)));
  return bitmap;
}

void delete_bitmap(ZN_BITMAP* bitmap) {
  if (!bitmap) return;
  zn_bit_free(bitmap);
  zn_mem_free(bitmap);
}

// A bitmap that no frame took is still ours to free.
void drop_unowned(ZN_BITMAP* bitmap) {
  // The flag is still set when no cell took the bitmap, for example because the cells lay outside
  // it or held duplicates. Once a frame has taken it, the flag is 0 and nothing is freed.
  if (s.owns_next) delete_bitmap(bitmap);
  s.owns_next = 0;
}

struct Loader {
  ZN_FONT* font;
  const char* file;
  uint32_t options;
  char folder[PATH_SIZE];
  // Cells outside their picture were dropped: reported at the end, but the later file sections
  // are still read, unlike after a failed file.
  bool dropped;
};

// The new entry for a code point the table does not hold yet; null when the table cannot grow.
ZN_FONT_ENTRY* entry_new(ZN_FONT* font) {
  // While loading, font->count is the capacity and s.loading the number in use; with 10 of 10 used
  // the table grows to 20. The caller advances s.loading after filling the entry, so a failure in
  // between leaves the slot free. Growing may move the table, so pointers to entries must not be
  // held across this call.
  if (s.loading >= font->count) {
    int32_t grown_count = font->count + TABLE_STEP;
    void* grown = zn_mem_realloc(font->table, static_cast<size_t>(grown_count) * sizeof(ZN_FONT_ENTRY));
    if (!grown) return nullptr;
    font->table = static_cast<ZN_FONT_ENTRY*>(grown);
    memset(font->table + font->count, 0, TABLE_STEP * sizeof(ZN_FONT_ENTRY));
    font->count = grown_count;
  }
  return font->table + s.loading;
}

// One row of cells to characters. Returns 1 when something failed.
int32_t zn_font_chars_add(Loader& l, ZN_BITMAP* bitmap, ZN_RECT& cell, const uint32_t* code_points, int32_t n) {
  ZN_FONT* font = l.font;
  int32_t failed = 0;
  // The cell moves on in the loop header, so it also moves after a continue, and a skipped
  // character does not shift the ones after it.
  for (int32_t k = 0; k < n; ++k, cell.x = static_cast<int16_t>(cell.x + cell.width)) {
    uint32_t cp = code_points[k];
    char detail[16];
    char_text(cp, detail, sizeof detail);
    // Cells are cut inside the picture only: a cell reaching out is narrowed, one wholly outside dropped.
    ZN_RECT c = cell;
    // In a picture 100 wide with cells 16 wide, the seventh cell starts at 96 and is narrowed to
    // 4; the eighth starts at 112, gets width -12 and is dropped.
    if (c.x + c.width > bitmap->width) c.width = static_cast<int16_t>(bitmap->width - c.x);
    if (c.y + c.height > bitmap->height) c.height = static_cast<int16_t>(bitmap->height - c.y);
    if (c.x < 0 || c.y < 0 || c.width < 1 || c.height < 1) {
      l.dropped = true;
      continue;
    }
    int32_t index = zn_font_char_find(font, cp);
    ZN_CHAR* character = nullptr;
    bool fresh = false;
    // The index counts from 1, and during a load 0 means not found. With ZN_FONT_LOAD_FRAMES a
    // repeated code point gains another frame; without it the first frame stays and the repeat is
    // reported, so the later frames of an animation need that option.
    if (index > 0) {
      if (!(l.options & ZN_FONT_LOAD_FRAMES)) {
        raise(ZN_FONT_ERR_TWICE, detail);
        continue;
      }
      character = font->table[index - 1].character;
    } else {
      character = static_cast<ZN_CHAR*>(zn_mem_calloc(1, sizeof(ZN_CHAR)));
      if (!character) {
        raise(ZN_FONT_ERR_MEMORY);
        failed = 1;
        continue;
      }
      label(character, detail);
      fresh = true;
    }
    void* frames = zn_mem_realloc(character->frames, (character->frame_count + 1) * sizeof(ZN_CHAR_DATA));
    if (!frames) {
      // A failed realloc leaves the old block alone, so an existing character keeps the frames it
      // has and just misses this one, while a new character is discarded.
      raise(fresh ? ZN_FONT_ERR_MEMORY : ZN_FONT_ERR_FRAMES, fresh ? nullptr : detail);
      if (fresh) zn_mem_free(character);
      failed = 1;
      continue;
    }
    character->frames = static_cast<ZN_CHAR_DATA*>(frames);
    // The entry joins the table only once its first frame is in place, so no character is ever frameless.
    if (fresh) {
      ZN_FONT_ENTRY* entry = entry_new(font);
      if (!entry) {
        raise(ZN_FONT_ERR_MEMORY);
        zn_mem_free(character->frames);
        zn_mem_free(character);
        failed = 1;
        continue;
      }
      entry->code_point = cp;
      entry->owner = 1;
      entry->character = character;
      ++s.loading;
    }
    ZN_CHAR_DATA& frame = character->frames[character->frame_count];
    memset(&frame, 0, sizeof frame);
    frame.bitmap = bitmap;
    // The first frame made from a bitmap takes ownership and clears the flag, so the other cells
    // cut from it get 0 and the bitmap is freed once.
    frame.owns_bitmap = s.owns_next;
    s.owns_next = 0;
    frame.cell = c;
    // Without a palette of its own the font adopts the first one a bitmap brings. The extra user
    // is counted because font and bitmap each release it.
    if (!font->palette && bitmap->palette) {
      font->palette = bitmap->palette;
      ++font->palette->users;
    }
    if (l.options & ZN_FONT_LOAD_BOUNDS) {
      // A space has no pixels to measure, so its boxes get half the cell width instead.
      if (cp == 32) {
        frame.box_1 = frame.box_2 = {0, 0, static_cast<int16_t>(font->cell_width / 2), font->cell_height};
      } else {
        zn_bit_bounds_set(bitmap, &c);
        frame.box_1 = bitmap->bounds_columns;
        frame.box_2 = bitmap->bounds_rows;
      }
    } else {
      frame.box_1 = frame.box_2 = c;
    }
    // Counted last, once the frame is filled in, because zn_font_char_free walks exactly this many
    // frames.
    ++character->frame_count;
  }
  return failed;
}

void zn_font_bitmap_size_check(const Loader& l, const char* path, const ZN_BITMAP* bitmap, const char* line,
                               int32_t count, int32_t cell_width, int32_t cell_height) {
  // A warning and nothing more: loading goes on, and zn_font_chars_add narrows or drops the cells
  // that do not fit.
  if (!reporting()) return;
  if (bitmap->width >= cell_width * count && bitmap->height >= cell_height) return;
  char detail[ZN_ERROR_DETAIL_SIZE];
  snprintf(detail, sizeof detail, "Bitmap %s [%s] is %dx%d, and characters \"%s\" are %dx%d", l.file, path,
           bitmap->width, bitmap->height, line, cell_width * count, cell_height);
  raise(ZN_FONT_ERR_SIZE, detail);
}

// Grows a min/max box by the non-zero pixels of a frame.
void zn_font_bounds_extend(const ZN_FLI& fli, int32_t box[4]) {
  // The caller seeds the box with the frame size as minimum and 0 as maximum, so the first
  // non-zero pixel sets the minimum. Calling it for frame after frame yields the union of their
  // pixels.
  for (int32_t y = 0; y < fli.height; ++y) {
    const uint8_t* row = fli.frame_buffer + static_cast<size_t>(y) * fli.width;
    for (int32_t x = 0; x < fli.width; ++x) {
      if (!row[x]) continue;
      if (x < box[0]) box[0] = x;
      if (y < box[1]) box[1] = y;
      if (x > box[2]) box[2] = x;
      if (y > box[3]) box[3] = y;
    }
  }
}

bool line_get(Loader& l, const char* section, int32_t j, char* text) {
  char key[16];
  snprintf(key, sizeof key, "Line%03d", j);
  zn_io_ini_get_string(section, key, text, VALUE_SIZE, l.file);
  return !zn_io_ini_last_failed(1);
}

// The result lies in s.code_points, so one line's codes must be used up before the next line is
// converted.
int32_t convert_line(const Loader& l, const char* text) {
  return zn_font_utf_8_to_unicode(&s.code_points, &s.code_point_capacity, text, convert_options(l.font));
}

// Types 1 and 2. Returns true when the file failed.
bool load_picture(Loader& l, const char* section, const char* path, int32_t lines, int32_t cell_width,
                  int32_t cell_height) {
  ZN_BITMAP* bitmap = new_bitmap();
  if (!bitmap) return true;
  if (!zn_bit_load(bitmap, path, l.options & ZN_FONT_LOAD_PALETTE)) {
    zn_mem_free(bitmap);
    return true;
  }
  // Set once for the whole picture, since the characters of all its lines share this one bitmap.
  s.owns_next = 1;
  bool failed = false;
  // Rows below the picture give no cell, so their keys are not read (a count in the millions would
  // otherwise read key after key): they count as dropped cells, and the later files are read.
  const int32_t rows = cell_height > 0 ? (bitmap->height + cell_height - 1) / cell_height : lines;
  // rows is rounded up so that a partly visible last row counts: a picture 100 high with cells 16
  // high gives (100 + 15) / 16 = 7 rows, the last one cut to 4 pixels.
  const int32_t last = lines < rows ? lines : rows;
  if (lines > last) l.dropped = true;
  for (int32_t j = 1; j <= last; ++j) {
    char text[VALUE_SIZE + 1];
    // A missing line marks the file as failed, but the remaining lines are still read, so the font
    // gets as many characters as possible.
    if (!line_get(l, section, j, text)) {
      failed = true;
      continue;
    }
    int32_t n = convert_line(l, text);
    ZN_RECT cell = {0, static_cast<int16_t>((j - 1) * cell_height), static_cast<int16_t>(cell_width),
                    static_cast<int16_t>(cell_height)};
    zn_font_bitmap_size_check(l, path, bitmap, text, n, cell_width, cell_height);
    if (zn_font_chars_add(l, bitmap, cell, s.code_points, n)) failed = true;
  }
  drop_unowned(bitmap);
  return failed;
}

// Types 4 to 7. Returns true when the file failed.
bool load_animation(Loader& l, const char* section, const char* path, int32_t type, int32_t lines) {
  ZN_FLI fli;
  if (!zn_fli_open(&fli, path, 2)) return true;
  // Holds x, y, width and height. For types 4 and 6 it is one column at the top left, with a font
  // cell for each line.
  int32_t region[4] = {0, 0, l.font->cell_width, lines * l.font->cell_height};
  if (type == 5 || type == 7) {
    zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_OFF);
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int k = 0; k < 4; ++k) {
      region[k] = 0;
      zn_io_ini_get_int(section, keys[k], &region[k], l.file);
    }
    zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
    // With no size given, the region is measured: the animation is decoded once from start to end,
    // and the box around the non-zero pixels of its frames is used.
    if (region[2] == 0 && region[3] == 0) {
      int32_t box[4] = {fli.width, fli.height, 0, 0};
      zn_fli_rewind(&fli);
      zn_fli_frame_clear(&fli);
      for (int32_t f = 0; f < fli.frame_count; ++f) {
        // The forced call skips the delay check, so frames are decoded as fast as they can be.
        zn_fli_frame_next(&fli, 1);
        zn_font_bounds_extend(fli, box);
      }
      region[0] = box[0];
      region[1] = box[1];
      // The box holds inclusive positions, so columns 3 to 10 give 8. If no pixel was set in a
      // frame 320 wide, the result is 0 - 320 + 1 = -319, which the size check below rejects.
      region[2] = box[2] - box[0] + 1;
      region[3] = box[3] - box[1] + 1;
    }
  }
  // The region is cut to the frame, so nothing outside the frame buffer is ever read.
  if (region[0] < 0) region[2] += region[0], region[0] = 0;
  // Moving the edge inside also shortens the region: y -5 with height 20 becomes y 0 with height
  // 15, so the lower edge stays put.
  if (region[1] < 0) region[3] += region[1], region[1] = 0;
  if (region[0] + region[2] > fli.width) region[2] = fli.width - region[0];
  if (region[1] + region[3] > fli.height) region[3] = fli.height - region[1];
  // load_file has already refused a line count below 1, so this cannot divide by zero. More lines
  // than pixel rows give a height of 0 and end the load of this file.
  int32_t row_height = region[3] / lines;
  if (region[2] < 1 || row_height < 1) {
    zn_fli_close(&fli);
    return true;
  }
  ZN_RECT rect = {0, 0, static_cast<int16_t>(region[2]), static_cast<int16_t>(region[3])};
  bool failed = false;
  ZN_PALETTE* palette = nullptr;  // this file's palette copy, one local reference
  for (int32_t j = 1; j <= lines; ++j) {
    char text[VALUE_SIZE + 1];
    if (!line_get(l, section, j, text)) {
      failed = true;
      continue;
    }
    int32_t n = convert_line(l, text);
    // The size check wants a bitmap, so this empty one carries just the dimensions the frames will
    // have.
    ZN_BITMAP size_probe{};
    size_probe.width = rect.width;
    size_probe.height = rect.height;
    zn_font_bitmap_size_check(l, path, &size_probe, text, n, rect.width, row_height);
    // The whole animation is replayed for each line. The frame buffer is cleared too, because
    // delta frames change just some pixels and would otherwise build on the previous pass.
    zn_fli_rewind(&fli);
    zn_fli_frame_clear(&fli);
    // Each call advances current_frame by one even when a chunk is damaged, so the loop ends after
    // frame_count rounds.
    while (fli.current_frame < fli.frame_count) {
      zn_fli_frame_next(&fli, 1);
      if (fli.palette_changed || !palette) {
        // Gives up the local reference alone; bitmaps made earlier counted themselves as users and
        // keep the old copy.
        zn_pal_free(palette);
        palette = zn_pal_alloc(fli.palette, 256, ZN_PAL_RGB);
      }
      ZN_BITMAP* bitmap = new_bitmap();
      if (!bitmap || !zn_bit_alloc(bitmap, &rect, ZN_BIT_BPP8)) {
        zn_mem_free(bitmap);
        failed = true;
        break;
      }
      // Copied row by row because the two widths differ: the source steps by the full animation
      // width, the bitmap by the region width.
      for (int32_t y = 0; y < rect.height; ++y)
        memcpy(bitmap->pixels + static_cast<size_t>(y) * rect.width,
               fli.frame_buffer + static_cast<size_t>(region[1] + y) * fli.width + region[0], rect.width);
      bitmap->palette = palette;
      if (palette) ++palette->users;
      s.owns_next = 1;
      // A cell spans the full region width, so one line supplies one character; a second would
      // start at the right edge, get width 0 and be dropped.
      ZN_RECT cell = {0, static_cast<int16_t>((j - 1) * row_height), rect.width, static_cast<int16_t>(row_height)};
      if (zn_font_chars_add(l, bitmap, cell, s.code_points, n)) failed = true;
      drop_unowned(bitmap);
    }
  }
  zn_pal_free(palette);
  zn_fli_close(&fli);
  return failed;
}

bool load_file(Loader& l, int32_t i) {
  char section[16];
  // The first section is File000001 in a version 2 font and File001 otherwise.
  snprintf(section, sizeof section, l.font->version == 2 ? "File%06d" : "File%03d", i);
  char name[VALUE_SIZE + 1];
  zn_io_ini_get_string(section, "Name", name, VALUE_SIZE, l.file);
  if (zn_io_ini_last_failed(1)) return true;
  int32_t type = 0;
  zn_io_ini_get_int(section, "Type", &type, l.file);
  if (zn_io_ini_last_failed(1)) return true;
  char path[JOINED_SIZE];
  snprintf(path, sizeof path, "%s%s", l.folder, name);
  int32_t lines = 0;
  // NumLines is tried quietly because NbLines is accepted in its place; a failure is final when
  // that second key is missing too.
  zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_int(section, "NumLines", &lines, l.file);
  bool missing = zn_io_ini_last_failed(1);
  zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  if (missing) {
    zn_io_ini_get_int(section, "NbLines", &lines, l.file);
    if (zn_io_ini_last_failed(1)) return true;
  }
  if (lines < 1) return true;
  switch (type) {
    case 1:
      return load_picture(l, section, path, lines, l.font->cell_width, l.font->cell_height);
    case 2: {
      int32_t width = l.font->cell_width, height = l.font->cell_height;
      zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_OFF);
      zn_io_ini_get_int(section, "Width", &width, l.file);
      // Falls back to the font's cell size whatever the failed read left in the variable.
      if (zn_io_ini_last_failed(1)) width = l.font->cell_width;
      zn_io_ini_get_int(section, "Height", &height, l.file);
      if (zn_io_ini_last_failed(1)) height = l.font->cell_height;
      zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
      // Keeps the later casts to int16_t exact and the row calculation in load_picture free of a
      // zero height.
      if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) return true;
      return load_picture(l, section, path, lines, width, height);
    }
    case 4: case 5: case 6: case 7:
      return load_animation(l, section, path, type, lines);
    default:
      return true;
  }
}

// The space every font has: one empty cell with glyph boxes half a cell wide.
bool space_add(ZN_FONT* font) {
  auto* character = static_cast<ZN_CHAR*>(zn_mem_calloc(1, sizeof(ZN_CHAR)));
  auto* frame = static_cast<ZN_CHAR_DATA*>(zn_mem_calloc(1, sizeof(ZN_CHAR_DATA)));
  ZN_BITMAP* bitmap = new_bitmap();
  ZN_RECT cell = {0, 0, font->cell_width, font->cell_height};
  // The entry is requested after the three allocations succeed, and s.loading advances at the very
  // end, so a failure leaves no half-filled entry in use.
  ZN_FONT_ENTRY* entry = character && frame && bitmap ? entry_new(font) : nullptr;
  if (!entry || !zn_bit_alloc(bitmap, &cell, ZN_BIT_BPP8)) {
    raise(ZN_FONT_ERR_MEMORY);
    zn_mem_free(character);
    zn_mem_free(frame);
    zn_mem_free(bitmap);
    return false;
  }
  label(character, "ZN_CHAR Space Character");
  label(frame, "ZN_CHAR_DATA Space Character");
  label(bitmap, "ZN_BITMAP Space Character");
  bitmap->palette = font->palette;
  if (font->palette) ++font->palette->users;
  frame->owns_bitmap = 1;
  frame->bitmap = bitmap;
  frame->cell = cell;
  frame->box_1 = frame->box_2 = {0, 0, static_cast<int16_t>(font->cell_width / 2), font->cell_height};
  character->frame_count = 1;
  character->frames = frame;
  entry->code_point = 32;
  entry->owner = 1;
  entry->character = character;
  ++s.loading;
  return true;
}

// Reads MapSrc and MapDst and adds an alias for each pair whose source the font lacks and whose
// target it has.
bool aliases_add(Loader& l) {
  ZN_FONT* font = l.font;
  char source[VALUE_SIZE + 1], target[VALUE_SIZE + 1];
  // The mapping is optional, so neither a missing key nor a missing section is reported, and their
  // absence returns false, meaning no failure.
  zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_set_mode(l.file, ZN_IO_INI_SECTION_REPORTS_OFF);
  zn_io_ini_get_string(CHARACTERS, "MapSrc", source, VALUE_SIZE, l.file);
  bool have = !zn_io_ini_last_failed(1);
  zn_io_ini_get_string(CHARACTERS, "MapDst", target, VALUE_SIZE, l.file);
  have = have && !zn_io_ini_last_failed(1);
  zn_io_ini_set_mode(l.file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  zn_io_ini_set_mode(l.file, ZN_IO_INI_SECTION_REPORTS_TOGGLE);
  if (!have) return false;
  uint32_t* from = nullptr;
  uint32_t* to = nullptr;
  int32_t from_capacity = 0, to_capacity = 0;
  int32_t n_from = zn_font_utf_8_to_unicode(&from, &from_capacity, source, convert_options(font));
  int32_t n_to = zn_font_utf_8_to_unicode(&to, &to_capacity, target, convert_options(font));
  // Codes are paired by position, and the surplus of the longer list is ignored.
  int32_t pairs = n_from < n_to ? n_from : n_to;
  bool failed = false;
  for (int32_t k = 0; k < pairs; ++k) {
    // Depends on s.loading still being 0 or more: outside a load a miss returns the default index
    // and would pass for a hit.
    if (zn_font_char_find(font, from[k]) > 0) continue;
    int32_t index = zn_font_char_find(font, to[k]);
    if (index <= 0) continue;
    if (s.loading >= font->count) {
      // Grows by the pairs still to come, so one growth is enough: with 8 pairs, at k = 3, it adds
      // 5 entries.
      int32_t grown_count = font->count + (pairs - k);
      void* grown = zn_mem_realloc(font->table, static_cast<size_t>(grown_count) * sizeof(ZN_FONT_ENTRY));
      if (!grown) {
        raise(ZN_FONT_ERR_MEMORY);
        failed = true;
        break;
      }
      font->table = static_cast<ZN_FONT_ENTRY*>(grown);
      memset(font->table + font->count, 0, (grown_count - font->count) * sizeof(ZN_FONT_ENTRY));
      font->count = grown_count;
    }
    // Read through the index after any growth, because the realloc may have moved the table.
    ZN_CHAR* character = font->table[index - 1].character;
    ZN_FONT_ENTRY& entry = font->table[s.loading++];
    entry.code_point = from[k];
    // An alias shares the character without owning it, so zn_font_free releases it once, through
    // the original entry.
    entry.owner = 0;
    entry.character = character;
  }
  zn_mem_free(from);
  zn_mem_free(to);
  return failed;
}

// Failures that end a load: the record goes back to empty, with nothing of it left allocated.
int32_t load_fail(Loader& l, int32_t code, const char* detail) {
  raise(code, detail);
  zn_io_ini_set_mode(l.file, KEEP_CLOSE);
  // Has to be reset on this exit as well, or later lookups in other fonts would still search as if
  // a load were running.
  s.loading = -1;
  zn_font_free(l.font);
  memset(l.font, 0, sizeof(*l.font));
  return 0;
}

}  // namespace

int32_t zn_font_init(ZN_MODULE_CONFIG* config) {
  // A second call without zn_font_deinit in between is refused and changes nothing.
  if (s.module) return 0;
  s.config = config;
  s.module = zn_error_module_register("Font", font_messages, sizeof font_messages / sizeof font_messages[0]);
  s.text = static_cast<char*>(zn_mem_malloc(ZN_FONT_TEXT_SIZE));
  // Running out of memory here does not fail the init; the size stays 0 and zn_font_text_buffer
  // then returns null.
  s.text_size = s.text ? ZN_FONT_TEXT_SIZE : 0;
  s.loading = -1;
  return 1;
}

void zn_font_deinit() {
  if (s.code_points) zn_mem_free(s.code_points);
  s.code_points = nullptr;
  s.code_point_capacity = 0;
  s.code_point_count = 0;
  if (s.text) zn_mem_free(s.text);
  s.text = nullptr;
  s.text_size = 0;
  zn_error_detail_text[0] = 0;
  // Back to 0, so that zn_font_init may run again; it then registers anew under another id.
  s.module = 0;
  s.config = nullptr;
}

int32_t zn_font_load(ZN_FONT* font, const char* file_name, uint32_t options) {
  if (!font) {
    raise(ZN_FONT_ERR_POINTER);
    return 0;
  }
  // Clears the record without releasing anything, so a font already loaded into it must go through
  // zn_font_free first.
  memset(font, 0, sizeof(*font));
  if (!file_name || !zn_io_file_exists(file_name, 3)) {
    raise(ZN_FONT_ERR_FILE, file_name ? file_name : "(null)");
    return 0;
  }
  Loader l{font, file_name, options, {}, false};
  if (zn_io_fgetdir(file_name, l.folder, PATH_SIZE) < 0) l.folder[0] = 0;
  // The file stays open for the many reads below. Each exit from here on has to undo this, through
  // load_fail or at the end of the load.
  zn_io_ini_set_mode(file_name, KEEP_OPEN);

  char value[VALUE_SIZE + 1];
  int32_t name_length = zn_io_ini_get_string(PROPERTIES, "Name", value, VALUE_SIZE, file_name);
  if (zn_io_ini_last_failed(1)) return load_fail(l, ZN_FONT_ERR_FORMAT, file_name);
  font->name = static_cast<char*>(zn_mem_malloc(name_length + 1));
  if (!font->name) return load_fail(l, ZN_FONT_ERR_MEMORY, file_name);
  memcpy(font->name, value, name_length + 1);
  label(font->name, font->name);

  int32_t version = 1, width = 0, height = 0, files = 0;
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_int(PROPERTIES, "Version", &version, file_name);
  // Any value but 2 counts as version 1. It must be settled before the file sections are read, as
  // both their names and their text encoding depend on it.
  font->version = version == 2 ? 2 : 1;
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  zn_io_ini_get_int(PROPERTIES, "Width", &width, file_name);
  // Noted straight away, since the next read replaces the last result.
  bool missing = zn_io_ini_last_failed(1);
  zn_io_ini_get_int(PROPERTIES, "Height", &height, file_name);
  missing = missing || zn_io_ini_last_failed(1);
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_int(PROPERTIES, "NumFiles", &files, file_name);
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  if (zn_io_ini_last_failed(1)) {
    zn_io_ini_get_int(PROPERTIES, "NbFiles", &files, file_name);
    missing = missing || zn_io_ini_last_failed(1);
  }
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_string(PROPERTIES, "Palette", value, VALUE_SIZE, file_name);
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  if (value[0]) {
    char path[JOINED_SIZE];
    snprintf(path, sizeof path, "%s%s", l.folder, value);
    // Loaded before the pictures, so that zn_font_chars_add finds a palette present and does not
    // adopt one of theirs.
    font->palette = zn_pal_load(path);
    if (!font->palette) return load_fail(l, ZN_FONT_ERR_PALETTE, path);
  }
  // Sizes and counts of 0 or below would make an empty font or cells of no pixels.
  if (missing || width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF || files < 1)
    return load_fail(l, ZN_FONT_ERR_FORMAT, file_name);
  font->cell_width = static_cast<int16_t>(width);
  font->cell_height = static_cast<int16_t>(height);

  s.loading = 0;
  bool failed = false;
  // Stops at the first failed file but keeps what was loaded. Missing characters raise an error,
  // and the load still returns 1.
  for (int32_t i = 1; i <= files && !failed; ++i) failed = load_file(l, i);
  if (zn_font_char_find(font, 32) <= 0 && !space_add(font)) failed = true;
  // Aliases come after the space, so a mapping can use it as its target.
  if (aliases_add(l)) failed = true;
  if (failed || l.dropped) raise(ZN_FONT_ERR_CHARS);

  zn_io_ini_set_mode(file_name, KEEP_CLOSE);
  int32_t used = s.loading;
  // Gives back the spare slots. An empty table is freed outright instead of being resized to 0,
  // and if shrinking fails the larger block simply stays in use.
  if (used < font->count) {
    if (used == 0) {
      zn_mem_free(font->table);
      font->table = nullptr;
    } else if (void* shrunk = zn_mem_realloc(font->table, used * sizeof(ZN_FONT_ENTRY))) {
      font->table = static_cast<ZN_FONT_ENTRY*>(shrunk);
    }
  }
  font->count = used;
  // Must precede the reset of s.loading, because lookups outside a load use binary search on
  // tables of 10 entries or more.
  if (font->table) qsort(font->table, used, sizeof(ZN_FONT_ENTRY), zn_font_char_compare);
  s.loading = -1;
  // default_index is still 0 here, so a missing space returns 0 and the default becomes entry 1.
  int32_t space = zn_font_char_find(font, 32);
  font->default_index = static_cast<int16_t>(space > 0 && font->table[space - 1].code_point == 32 ? space : 1);
  return 1;
}

void zn_font_free(ZN_FONT* font) {
  if (!font) return;
  if (font->name) zn_mem_free(font->name);
  zn_pal_free(font->palette);
  for (int32_t k = 0; font->table && k < font->count; ++k)
    if (font->table[k].owner) zn_font_char_free(font->table[k].character);
  if (font->table) zn_mem_free(font->table);
  memset(font, 0, sizeof(*font));
}

// Releases just the bitmaps its frames own. Other characters cut from the same picture still point
// to such a bitmap, so freeing one character alone can leave them without pixels.
int32_t zn_font_char_free(ZN_CHAR* character) {
  if (!character) return 0;
  for (int32_t f = 0; f < character->frame_count; ++f)
    if (character->frames[f].owns_bitmap == 1) delete_bitmap(character->frames[f].bitmap);
  if (character->frames) zn_mem_free(character->frames);
  zn_mem_free(character);
  return 1;
}

int32_t zn_font_char_find(const ZN_FONT* font, uint32_t code_point) {
  // A loaded font without a table answers with its default index, while a null font, or a search
  // during a load, gives 0.
  if (!font || !font->table) return font && s.loading < 0 ? font->default_index : 0;
  if (s.loading < 0 && font->count >= TABLE_STEP) {
    ZN_FONT_ENTRY key{code_point, 0, nullptr};
    auto* hit = static_cast<const ZN_FONT_ENTRY*>(
        bsearch(&key, font->table, font->count, sizeof(ZN_FONT_ENTRY), zn_font_char_compare));
    if (hit) return static_cast<int32_t>(hit - font->table) + 1;
  } else {
    // During a load the slots beyond s.loading are spare and are left out of the scan.
    int32_t n = s.loading >= 0 && s.loading < font->count ? s.loading : font->count;
    for (int32_t k = 0; k < n; ++k)
      if (font->table[k].character && font->table[k].code_point == code_point) return k + 1;
  }
  // After loading, an unknown code point yields the default character, so a caller cannot tell it
  // from a real hit by the index.
  return s.loading >= 0 ? 0 : font->default_index;
}

ZN_CHAR* zn_font_char_get(const ZN_FONT* font, uint32_t code_point) {
  int32_t index = zn_font_char_find(font, code_point);
  if (index < 1 || index > font->count) return nullptr;
  return font->table[index - 1].character;
}

int16_t zn_font_char_frame_count(const ZN_FONT* font, uint32_t code_point) {
  // A cell width of 0 marks a record that was never loaded or has been freed.
  if (!font || !font->cell_width) return 0;
  ZN_CHAR* character = zn_font_char_get(font, code_point);
  return character ? character->frame_count : 0;
}

ZN_BITMAP* zn_font_char_frame_get(const ZN_FONT* font, uint32_t code_point, int16_t frame, ZN_RECT rects[3]) {
  if (!font || !font->cell_width) return nullptr;
  ZN_CHAR* character = zn_font_char_get(font, code_point);
  if (!character || character->frame_count < 1 || !character->frames) return nullptr;
  int32_t n = frame < 1 ? 1 : frame;
  // Frames count from 1 and wrap around: with 4 frames, frame 6 gives (6 - 1) % 4 = 1, the second
  // one. Values below 1 give the first.
  n = (n - 1) % character->frame_count;
  const ZN_CHAR_DATA& data = character->frames[n];
  if (rects) {
    rects[0] = data.cell;
    rects[1] = data.box_1;
    rects[2] = data.box_2;
  }
  return data.bitmap;
}

int32_t zn_font_utf_8_to_unicode(uint32_t** buffer, int32_t* capacity, const char* text, uint32_t options) {
  if (!text || !buffer || !capacity) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  if (!(options & ZN_FONT_CONVERT_UTF_8)) {
    int32_t length = static_cast<int32_t>(strlen(text));
    if (*capacity < length + 1 || !*buffer) {
      if (!grow(buffer, capacity, length + 1)) return 0;
    }
    // Runs up to and including the terminator. Reading unsigned bytes keeps 0xE9 at 233 instead of
    // a huge code.
    for (int32_t k = 0; k <= length; ++k) (*buffer)[k] = bytes[k];
    return length;
  }
  bool can_grow = options & ZN_FONT_CONVERT_GROW;
  int32_t count = 0;
  // Stores one code point; false when the buffer is full and may not grow (it then ends with a terminator).
  auto store = [&](uint32_t cp) -> int32_t {
    // The result is 1 when stored, 0 when the buffer is full and may not grow, and -1 when growing
    // failed. With capacity 4, the fifth code finds it full, entry 3 becomes the terminator and
    // the conversion returns 3.
    if (count >= *capacity || !*buffer) {
      if (can_grow) {
        if (!grow(buffer, capacity, *capacity + TABLE_STEP)) return -1;
      } else {
        if (*capacity > 0 && *buffer) (*buffer)[*capacity - 1] = 0;
        return 0;
      }
    }
    (*buffer)[count++] = cp;
    return 1;
  };
  size_t i = 0;
  while (bytes[i]) {
    uint8_t lead = bytes[i];
    int32_t length = 1;
    uint32_t cp = lead;
    // The leading bits give the sequence length, and the remaining bits start the code point.
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07;
    // A stray continuation byte or a lead byte of no sequence stands for itself.
    bool valid = true;
    int32_t k = 1;
    // Checking for the terminator keeps a truncated sequence from reading past the end of the
    // text.
    for (; k < length && bytes[i + k]; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
      // Adds six bits for each further byte: E2 82 AC starts at 2, becomes 2 * 64 + 2 = 130, then
      // 130 * 64 + 44 = 8364, which is 0x20AC. A byte that is no continuation is still merged in,
      // and the sequence is reported as invalid.
      cp = cp << 6 | (bytes[i + k] & 0x3F);
    }
    if (!valid && reporting()) {
      // Only the bytes read so far: the sequence may end at the terminator.
      char sequence[5] = {};
      memcpy(sequence, bytes + i, length == 2 ? 1 : k);
      char detail[ZN_ERROR_DETAIL_SIZE];
      snprintf(detail, sizeof detail, "In %s, %s is an invalid UTF-8 code", text, sequence);
      raise(ZN_FONT_ERR_UTF_8, detail);
    }
    i += k;  // a sequence cut short by the end of the text stops at the terminator
    int32_t stored = store(cp);
    if (stored < 0) return 0;
    if (stored == 0) return count - 1 < 0 ? 0 : count - 1;
  }
  // The terminator takes the same path, so it too may grow the buffer or, when full, replace the
  // last code. The returned length leaves it out.
  int32_t stored = store(0);
  if (stored < 0) return 0;
  if (stored == 0) return count - 1 < 0 ? 0 : count - 1;
  return count - 1;
}

char* zn_font_text_buffer() { return s.text_size ? s.text : nullptr; }

// The codes belong to the shared buffer and hold until the next conversion or font load, so a
// caller that needs them longer must copy them.
int32_t zn_font_text_convert(const ZN_FONT* font, const char* text, const uint32_t** code_points) {
  int32_t n = zn_font_utf_8_to_unicode(&s.code_points, &s.code_point_capacity, text, convert_options(font));
  s.code_point_count = n;
  *code_points = s.code_points;
  return n;
}

// zn_error_raise cuts the text to its detail buffer, so its length does not matter here.
void zn_font_text_long_report(const char* text) { raise(ZN_FONT_ERR_TEXT_LONG, text); }
