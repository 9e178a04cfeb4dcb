#include "zn_fli.h"

#include <cstdio>
#include <cstring>

#include "os_timer.h"
#include "zn_bit.h"
#include "zn_bit_dsp.h"
#include "zn_io.h"
#include "zn_le.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

constexpr uint16_t CHUNK_PREFIX = 0xF100;
constexpr uint16_t CHUNK_FRAME = 0xF1FA;
constexpr uint32_t CHUNK_HEADER = 6;
constexpr uint32_t FRAME_HEADER = 16;

enum : uint16_t {
  SUB_COLOR_256 = 4,
  SUB_DELTA_FLC = 7,
  SUB_COLOR_64 = 11,
  SUB_DELTA_FLI = 12,
  SUB_BLACK = 13,
  SUB_BYTE_RUN = 15,
  SUB_FLI_COPY = 16,
};

uint16_t le16(const uint8_t* p) { return zn_le_u16_get(p); }
uint32_t le32(const uint8_t* p) { return zn_le_u32_get(p); }

// Reads one sub-chunk's bytes; every read past the end fails, so a damaged chunk stops where its data does.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool u8(uint8_t& v) {
    if (p >= end) return false;
    v = *p++;
    return true;
  }
  bool s8(int8_t& v) {
    uint8_t b;
    if (!u8(b)) return false;
    v = static_cast<int8_t>(b);
    return true;
  }
  bool u16(uint16_t& v) {
    if (end - p < 2) return false;
    v = le16(p);
    p += 2;
    return true;
  }
};

// Writes into the frame buffer only inside it.
struct Frame {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  void put(int32_t x, int32_t y, uint8_t v) {
    if (x >= 0 && x < width && y >= 0 && y < height) pixels[static_cast<size_t>(y) * width + x] = v;
  }
};

void decode_color(ZN_FLI* fli, Reader r, int shift) {
  fli->palette_changed = 1;
  ZN_PALETTE_RGB* colors = fli->palette ? fli->palette->color : nullptr;
  int32_t entries = fli->palette ? fli->palette->entries : 0;
  uint16_t packets;
  if (!r.u16(packets)) return;
  int32_t index = 0;
  for (uint32_t k = 0; k < packets; ++k) {
    uint8_t skip, count8;
    if (!r.u8(skip) || !r.u8(count8)) return;
    index += skip;
    int32_t count = count8 == 0 ? 256 : count8;
    for (int32_t c = 0; c < count; ++c, ++index) {
      uint8_t rgb[3];
      if (!r.u8(rgb[0]) || !r.u8(rgb[1]) || !r.u8(rgb[2])) return;
      if (colors && index < entries && index < 256) {
        colors[index].red = static_cast<uint8_t>(rgb[0] << shift);
        colors[index].green = static_cast<uint8_t>(rgb[1] << shift);
        colors[index].blue = static_cast<uint8_t>(rgb[2] << shift);
      }
    }
  }
}

// One line of a delta frame: each packet skips pixels, then a positive count copies that many units and a
// negative one repeats one unit; a unit is a pixel in the older delta and a pixel pair in the newer one.
// False when the chunk runs out.
template <int Unit>
bool decode_line_packets(Frame f, Reader& r, int32_t y, uint32_t packets) {
  int32_t x = 0;
  for (uint32_t packet = 0; packet < packets; ++packet) {
    uint8_t skip;
    int8_t count;
    if (!r.u8(skip) || !r.s8(count)) return false;
    x += skip;
    uint8_t unit[Unit];
    if (count > 0) {
      for (int32_t k = 0; k < count; ++k) {
        for (uint8_t& v : unit)
          if (!r.u8(v)) return false;
        for (uint8_t v : unit) f.put(x++, y, v);
      }
    } else if (count < 0) {
      for (uint8_t& v : unit)
        if (!r.u8(v)) return false;
      for (int32_t k = 0; k < -count; ++k)
        for (uint8_t v : unit) f.put(x++, y, v);
    }
  }
  return true;
}

void decode_delta_flc(Frame f, Reader r) {
  uint16_t lines;
  if (!r.u16(lines)) return;
  int32_t y = 0;
  for (uint32_t line = 0; line < lines; ++line) {
    uint16_t word;
    for (;;) {
      if (!r.u16(word)) return;
      uint16_t top = word & 0xC000;
      if (top == 0xC000) {
        y += -static_cast<int16_t>(word);
      } else if (top == 0x8000) {
        f.put(f.width - 1, y, static_cast<uint8_t>(word & 0xFF));
      } else if (top == 0x4000) {
        return;  // no such opcode: the rest of the chunk cannot be trusted
      } else {
        break;
      }
    }
    if (!decode_line_packets<2>(f, r, y, word)) return;
    ++y;
  }
}

void decode_delta_fli(Frame f, Reader r) {
  uint16_t first, lines;
  if (!r.u16(first) || !r.u16(lines)) return;
  int32_t y = first;
  for (uint32_t line = 0; line < lines; ++line, ++y) {
    uint8_t packets;
    if (!r.u8(packets)) return;
    if (!decode_line_packets<1>(f, r, y, packets)) return;
  }
}

// The packet count byte of each line is not trusted (it cannot describe wide lines): each line is decoded
// until its pixels are filled. Runs keep going through the buffer, as the format lets them.
void decode_byte_run(Frame f, Reader r) {
  size_t size = static_cast<size_t>(f.width) * f.height;
  size_t pos = 0;
  for (int32_t y = 0; y < f.height; ++y) {
    uint8_t ignored;
    if (!r.u8(ignored)) return;
    size_t line_end = static_cast<size_t>(y + 1) * f.width;
    while (pos < line_end) {
      int8_t count;
      if (!r.s8(count)) return;
      if (count > 0) {
        uint8_t v;
        if (!r.u8(v)) return;
        for (int32_t k = 0; k < count; ++k, ++pos)
          if (pos < size) f.pixels[pos] = v;
      } else {
        for (int32_t k = 0; k < -count; ++k, ++pos) {
          uint8_t v;
          if (!r.u8(v)) return;
          if (pos < size) f.pixels[pos] = v;
        }
      }
    }
  }
}

void decode_frame(ZN_FLI* fli, const uint8_t* chunk, uint32_t size) {
  if (size < FRAME_HEADER) return;
  Frame f{fli->frame_buffer, fli->width, fli->height};
  uint16_t subs = le16(chunk + 6);
  const uint8_t* end = chunk + size;
  const uint8_t* p = chunk + FRAME_HEADER;
  for (uint32_t k = 0; k < subs; ++k) {
    if (end - p < static_cast<ptrdiff_t>(CHUNK_HEADER)) return;
    uint32_t sub_size = le32(p);
    uint16_t type = le16(p + 4);
    if (sub_size < CHUNK_HEADER) return;
    const uint8_t* sub_end = static_cast<size_t>(end - p) < sub_size ? end : p + sub_size;
    Reader r{p + CHUNK_HEADER, sub_end};
    switch (type) {
      case SUB_COLOR_256: decode_color(fli, r, 0); break;
      case SUB_COLOR_64: decode_color(fli, r, 2); break;
      case SUB_DELTA_FLC: decode_delta_flc(f, r); break;
      case SUB_DELTA_FLI: decode_delta_fli(f, r); break;
      case SUB_BLACK: memset(fli->frame_buffer, 0, fli->frame_size); break;
      case SUB_BYTE_RUN: decode_byte_run(f, r); break;
      case SUB_FLI_COPY: {
        size_t n = static_cast<size_t>(sub_end - r.p);
        memcpy(fli->frame_buffer, r.p, n < fli->frame_size ? n : fli->frame_size);
        break;
      }
      default: break;
    }
    p = sub_end;
  }
}

// The size of the chunk at p, or 0 when no whole chunk starts there.
uint32_t chunk_size_at(const ZN_FLI* fli, const uint8_t* p) {
  const uint8_t* end = fli->file_data + fli->data_size;
  if (p < fli->file_data || end - p < static_cast<ptrdiff_t>(CHUNK_HEADER)) return 0;
  uint32_t size = le32(p);
  if (size < CHUNK_HEADER || size > static_cast<size_t>(end - p)) return 0;
  return size;
}

}  // namespace

int32_t zn_fli_open(ZN_FLI* fli, const char* name, int32_t mode) {
  if (!fli) return 0;
  memset(fli, 0, sizeof(*fli));
  if ((mode != 1 && mode != 2) || !name) return 0;
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) return 0;
  uint8_t header[ZN_FLI_HEADER_SIZE];
  int32_t size = -1;
  if (zn_io_fseek(file, 0, SEEK_END) == 0) size = zn_io_ftell(file);
  zn_io_fseek(file, 0, SEEK_SET);
  bool ok = size >= static_cast<int32_t>(ZN_FLI_HEADER_SIZE) &&
            zn_io_fread(header, 1, ZN_FLI_HEADER_SIZE, file) == ZN_FLI_HEADER_SIZE;
  uint16_t magic = ok ? le16(header + 4) : 0;
  if (magic != ZN_FLI_MAGIC_FLI && magic != ZN_FLI_MAGIC_FLC) {
    zn_io_fclose(file);
    return 0;
  }
  uint16_t frames = le16(header + 6);
  uint16_t width = le16(header + 8);
  uint16_t height = le16(header + 10);
  uint32_t speed = le16(header + 16);
  // Sizes end up in the i16 fields of bitmaps; an animation without frames or pixels cannot be played.
  if (frames == 0 || width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF) {
    zn_io_fclose(file);
    return 0;
  }
  if (speed == 0) speed = 1;
  fli->kind = magic == ZN_FLI_MAGIC_FLI ? ZN_FLI_KIND_FLI : ZN_FLI_KIND_FLC;
  fli->delay = fli->kind == ZN_FLI_KIND_FLI ? speed * 1000 / 70 : speed;
  fli->width = width;
  fli->height = height;
  fli->frame_size = static_cast<uint32_t>(width) * height;
  fli->frame_count = frames;
  fli->depth = 8;

  uint32_t data_size = static_cast<uint32_t>(size) - ZN_FLI_HEADER_SIZE;
  size_t name_size = strlen(name) + 1;
  fli->frame_buffer = static_cast<uint8_t*>(zn_mem_malloc(fli->frame_size));
  fli->palette = zn_pal_alloc(nullptr, 256, ZN_PAL_RGB);
  fli->file_data = static_cast<uint8_t*>(zn_mem_malloc(data_size ? data_size : 1));
  fli->name = static_cast<char*>(zn_mem_malloc(name_size));
  if (!fli->frame_buffer || !fli->palette || !fli->file_data || !fli->name ||
      (data_size && zn_io_fread(fli->file_data, 1, data_size, file) != data_size)) {
    zn_io_fclose(file);
    zn_fli_close(fli);
    memset(fli, 0, sizeof(*fli));
    return 0;
  }
  zn_io_fclose(file);
  memset(fli->frame_buffer, 0, fli->frame_size);
  memcpy(fli->name, name, name_size);
  fli->data_size = data_size;
  fli->first_frame = fli->next_frame = fli->loop_frame = fli->file_data;
  return 1;
}

void zn_fli_close(ZN_FLI* fli) {
  if (!fli) return;
  zn_bit_free(&fli->shown);
  if (fli->name) zn_mem_free(fli->name);
  if (fli->frame_buffer) zn_mem_free(fli->frame_buffer);
  zn_pal_free(fli->palette);
  if (fli->file_data) zn_mem_free(fli->file_data);
  fli->name = nullptr;
  fli->frame_buffer = nullptr;
  fli->palette = nullptr;
  fli->file_data = nullptr;
  fli->first_frame = fli->next_frame = fli->loop_frame = nullptr;
  fli->data_size = 0;
}

int32_t zn_fli_frame_next(ZN_FLI* fli, int32_t force) {
  if (!fli || !fli->file_data || !fli->frame_buffer) return 0;
  uint32_t now = os_tick_count();
  if (force != 1 && fli->current_frame != 0 && now - fli->last_frame_time < fli->delay) return 0;
  if (fli->current_frame < fli->frame_count) {
    ++fli->current_frame;
  } else {
    fli->current_frame = 1;
    fli->next_frame = fli->loop_frame;
  }
  fli->last_frame_time = now;
  uint32_t size = chunk_size_at(fli, fli->next_frame);
  if (size && le16(fli->next_frame + 4) == CHUNK_PREFIX) {
    fli->next_frame += size;
    size = chunk_size_at(fli, fli->next_frame);
  }
  if (!size) {
    // A damaged or missing chunk ends the animation here: the next frame starts over.
    fli->next_frame = fli->loop_frame;
    return 0;
  }
  int32_t result = 0;
  if (le16(fli->next_frame + 4) == CHUNK_FRAME) {
    decode_frame(fli, fli->next_frame, size);
    result = 1;
  }
  fli->next_frame += size;
  return result;
}

void zn_fli_rewind(ZN_FLI* fli) {
  if (!fli) return;
  fli->current_frame = 0;
  fli->next_frame = fli->first_frame;
}

void zn_fli_frame_clear(ZN_FLI* fli) {
  if (fli && fli->frame_buffer) memset(fli->frame_buffer, 0, fli->frame_size);
}

// Always through a bitmap of its own: a copy may convert its source in place (3D mode does), which must
// never reach the animation's frame buffer.
void zn_fli_draw(ZN_FLI* fli, ZN_BITMAP* destination, int32_t mode) {
  if (!fli || !destination || !fli->frame_buffer) return;
  // The previous frame goes only now: in 3D mode its texture lives until the frame end has drawn it.
  zn_bit_free(&fli->shown);
  ZN_BITMAP& frame = fli->shown;
  ZN_RECT rect = {0, 0, static_cast<int16_t>(fli->width), static_cast<int16_t>(fli->height)};
  if (!zn_bit_alloc(&frame, &rect, ZN_BIT_BPP8)) return;
  frame.x = fli->x;
  frame.y = fli->y;
  memcpy(frame.pixels, fli->frame_buffer, fli->frame_size);
  frame.palette = zn_pal_alloc(fli->palette, fli->palette ? fli->palette->entries : 256, ZN_PAL_RGB);
  uint32_t options = ZN_BIT_COPY_CENTER;
  if (mode == 2 && (fli->width != static_cast<uint16_t>(destination->width) ||
                    fli->height != static_cast<uint16_t>(destination->height))) {
    // A software stretch draws into the screen bitmap, which 3D mode never shows: there the display
    // stretches the frame itself.
    options = zn_bit_dsp_3d() ? ZN_BIT_COPY_STRETCH : ZN_BIT_COPY_STRETCH | ZN_BIT_COPY_SOFTWARE;
  }
  zn_bit_copy(destination, &frame, nullptr, nullptr, options);
}
