// PNG reader: chunks, one inflate stream over all IDAT data, row filters and Adam7.
#include "zn_png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "zn_bit_file.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct ZN_PNG_CHUNK {
  uint32_t length;
  uint8_t type[4];
  uint8_t* data;
  uint32_t crc;
};

struct Image {
  int32_t width;
  int32_t height;
  int32_t bit_depth;
  int32_t color_type;
  int32_t filter_method;
  int32_t interlace;
  bool header;
};

// The inflated image data. Its room is what the header's image needs: the decoding reads no more,
// and a stream that inflates further (a small file can promise gigabytes) is cut there.
struct Data {
  uint8_t* bytes;
  size_t length;
  size_t room;
};

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool type_is(const ZN_PNG_CHUNK& chunk, const char* name) { return std::memcmp(chunk.type, name, 4) == 0; }

voidpf zlib_alloc(voidpf, uInt items, uInt size) { return zn_mem_calloc(items, size); }
void zlib_free(voidpf, voidpf block) { zn_mem_free(block); }

int32_t channels_of(int32_t color_type) {
  switch (color_type) {
    case 0:
    case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

int32_t bits_per_pixel(const Image& image) { return channels_of(image.color_type) * image.bit_depth; }

size_t row_bytes(int32_t width, int32_t bpp) { return (size_t(width) * bpp + 7) / 8; }

struct Pass {
  int32_t column, column_step, row, row_step;
};
constexpr Pass adam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

int32_t pass_width(const Image& image, const Pass& pass) {
  return (image.width - pass.column + pass.column_step - 1) / pass.column_step;
}
int32_t pass_height(const Image& image, const Pass& pass) {
  return (image.height - pass.row + pass.row_step - 1) / pass.row_step;
}

// Bytes of filtered rows (each with its filter byte) the image is made of.
size_t image_data_size(const Image& image) {
  const int32_t bpp = bits_per_pixel(image);
  if (image.interlace != 1) return size_t(image.height) * (1 + row_bytes(image.width, bpp));
  size_t total = 0;
  for (const Pass& pass : adam7) {
    const int32_t w = pass_width(image, pass), h = pass_height(image, pass);
    if (w > 0 && h > 0) total += size_t(h) * (1 + row_bytes(w, bpp));
  }
  return total;
}

}  // namespace

static int32_t zn_png_signature_check(ZN_FILE* file) {
  uint8_t head[8];
  return zn_io_fread(head, 1, 8, file) == 8 && std::memcmp(head, signature, 8) == 0;
}

// Reads the next chunk; one cut short by the end of the file keeps the bytes that are there. 0 when
// not even a chunk head is left or its data cannot be held.
static int32_t zn_png_chunk_read(ZN_FILE* file, uint32_t left, ZN_PNG_CHUNK* chunk) {
  std::memset(chunk, 0, sizeof(*chunk));
  uint8_t head[8];
  if (left < 8 || zn_io_fread(head, 1, 8, file) != 8) return 0;
  left -= 8;
  chunk->length = be32(head);
  std::memcpy(chunk->type, head + 4, 4);
  if (chunk->length > left) chunk->length = left;
  if (chunk->length > 0) {
    chunk->data = static_cast<uint8_t*>(zn_mem_malloc(chunk->length));
    if (chunk->data == nullptr) return 0;
    chunk->length = zn_io_fread(chunk->data, 1, chunk->length, file);
  }
  uint8_t crc[4];
  if (zn_io_fread(crc, 1, 4, file) == 4) chunk->crc = be32(crc);
  return 1;
}

static void zn_png_chunk_free(ZN_PNG_CHUNK* chunk) {
  if (chunk->data != nullptr) zn_mem_free(chunk->data);
  chunk->data = nullptr;
  chunk->length = 0;
}

// Layouts the bitmap functions cannot hold (1- and 2-bit pixels, 16-bit samples, grey with alpha)
// and the ones PNG itself forbids are refused here.
static int32_t zn_png_ihdr_read(const ZN_PNG_CHUNK& chunk, Image* image) {
  if (chunk.length < 13) return 0;
  const uint8_t* d = chunk.data;
  const uint32_t width = be32(d), height = be32(d + 4);
  const int32_t depth = d[8], type = d[9];
  if (width < 1 || width > 32767 || height < 1 || height > 32767) return 0;
  const bool indexed = (type == 0 || type == 3) && (depth == 4 || depth == 8);
  const bool rgb = (type == 2 || type == 6) && depth == 8;
  if (!indexed && !rgb) return 0;
  image->width = int32_t(width);
  image->height = int32_t(height);
  image->bit_depth = depth;
  image->color_type = type;
  image->filter_method = d[11];
  image->interlace = d[12];
  image->header = true;
  return 1;
}

static int32_t zn_png_idat_inflate(z_stream* stream, const ZN_PNG_CHUNK& chunk, Data* data, bool* ended) {
  if (*ended || chunk.length == 0 || data->room == 0) return 1;
  if (data->bytes == nullptr) {
    data->bytes = static_cast<uint8_t*>(zn_mem_malloc(data->room));
    if (data->bytes == nullptr) return 0;
  }
  stream->next_in = chunk.data;
  stream->avail_in = chunk.length;
  while (stream->avail_in > 0) {
    stream->next_out = data->bytes + data->length;
    stream->avail_out = uInt(data->room - data->length);
    const int status = inflate(stream, Z_NO_FLUSH);
    data->length = data->room - stream->avail_out;
    if (status == Z_BUF_ERROR) break;  // this chunk's input is used up
    // The stream's end, damage, or all the image holds: what came out before it is kept, later IDAT
    // data is not read.
    if (status != Z_OK || data->length == data->room) {
      *ended = true;
      break;
    }
  }
  return 1;
}

static uint8_t zn_png_paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int32_t p = int32_t(a) + b - c;
  const int32_t pa = p > a ? p - a : a - p;
  const int32_t pb = p > b ? p - b : b - p;
  const int32_t pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

static void zn_png_row_unfilter(uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes, int32_t filter) {
  for (size_t x = 0; x < bytes; x++) {
    const uint8_t a = x >= pixel_bytes ? row[x - pixel_bytes] : 0;
    const uint8_t b = previous != nullptr ? previous[x] : 0;
    const uint8_t c = previous != nullptr && x >= pixel_bytes ? previous[x - pixel_bytes] : 0;
    switch (filter) {
      case 1: row[x] = uint8_t(row[x] + a); break;
      case 2: row[x] = uint8_t(row[x] + b); break;
      case 3: row[x] = uint8_t(row[x] + (a + b) / 2); break;
      case 4: row[x] = uint8_t(row[x] + zn_png_paeth(a, b, c)); break;
      default: return;
    }
  }
}

// Places the pixels of one pass row into image row `out` at columns first, first + step, ...
static void zn_png_pass_row_put(uint8_t* out, const uint8_t* pass_row, int32_t pass_width, int32_t first, int32_t step,
                         int32_t bpp) {
  if (bpp >= 8) {
    const size_t n = size_t(bpp / 8);
    for (int32_t i = 0; i < pass_width; i++) std::memcpy(out + (first + size_t(i) * step) * n, pass_row + i * n, n);
    return;
  }
  const int32_t mask = (1 << bpp) - 1;
  for (int32_t i = 0; i < pass_width; i++) {
    const int32_t from = i * bpp, to = (first + i * step) * bpp;
    const int32_t value = (pass_row[from / 8] >> (8 - bpp - from % 8)) & mask;
    const int32_t shift = 8 - bpp - to % 8;
    out[to / 8] = uint8_t((out[to / 8] & ~(mask << shift)) | (value << shift));
  }
}

// Copies n bytes of the inflated data from *at into row, zeros where the data has run out.
static void take(const Data& data, size_t* at, uint8_t* row, size_t n) {
  const size_t have = *at < data.length ? data.length - *at : 0;
  const size_t copy = have < n ? have : n;
  if (copy > 0) std::memcpy(row, data.bytes + *at, copy);
  std::memset(row + copy, 0, n - copy);
  *at += n;
}

static int32_t zn_png_image_decode(const Image& image, const Data& data, uint8_t* out) {
  const int32_t bpp = bits_per_pixel(image);
  const size_t pixel_bytes = size_t(bpp + 7) / 8;
  const size_t bytes = row_bytes(image.width, bpp);
  size_t at = 0;
  uint8_t filter;
  if (image.interlace == 0) {
    for (int32_t y = 0; y < image.height; y++) {
      uint8_t* row = out + size_t(y) * bytes;
      take(data, &at, &filter, 1);
      take(data, &at, row, bytes);
      zn_png_row_unfilter(row, y > 0 ? row - bytes : nullptr, bytes, pixel_bytes, filter);
    }
    return 1;
  }
  if (image.interlace != 1) return 0;
  auto* rows = static_cast<uint8_t*>(zn_mem_malloc(2 * bytes));
  if (rows == nullptr) return 0;
  for (const Pass& pass : adam7) {
    const int32_t width = pass_width(image, pass);
    const int32_t height = pass_height(image, pass);
    const size_t pass_bytes = row_bytes(width > 0 ? width : 0, bpp);
    if (width <= 0 || height <= 0 || pass_bytes == 0) continue;
    uint8_t* current = rows;
    uint8_t* previous = nullptr;
    for (int32_t r = 0; r < height; r++) {
      take(data, &at, &filter, 1);
      take(data, &at, current, pass_bytes);
      zn_png_row_unfilter(current, previous, pass_bytes, pixel_bytes, filter);
      zn_png_pass_row_put(out + size_t(pass.row + r * pass.row_step) * bytes, current, width, pass.column,
                          pass.column_step, bpp);
      previous = current;
      current = current == rows ? rows + bytes : rows;
    }
  }
  zn_mem_free(rows);
  return 1;
}

int32_t zn_png_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t options) {
  if (bitmap == nullptr) return 0;
  std::memset(bitmap, 0, sizeof(*bitmap));
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  if (file == nullptr) return 0;
  uint32_t size = 0;
  if (zn_io_fseek(file, 0, SEEK_END) == 0) {
    const int32_t end = zn_io_ftell(file);
    if (end > 0) size = uint32_t(end);
  }
  zn_io_fseek(file, 0, SEEK_SET);
  if (!zn_png_signature_check(file)) {
    zn_io_fclose(file);
    return 0;
  }

  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  stream.zalloc = zlib_alloc;
  stream.zfree = zlib_free;
  if (inflateInit_(&stream, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) {
    zn_io_fclose(file);
    return 0;
  }
  Image image{};
  Data data{nullptr, 0, 0};
  ZN_PALETTE* palette = nullptr;
  bool ended = false, failed = false;
  uint32_t position = 8;
  ZN_PNG_CHUNK chunk;
  while (!failed && zn_png_chunk_read(file, size - position, &chunk)) {
    position += 12 + chunk.length;
    if (position > size) position = size;
    if (type_is(chunk, "IHDR")) {
      if (!zn_png_ihdr_read(chunk, &image)) failed = true;
      // Image data before the header has nowhere to go and is not inflated.
      if (!failed && data.bytes == nullptr) data.room = image_data_size(image);
    } else if (type_is(chunk, "PLTE")) {
      const int32_t entries = int32_t(chunk.length / 3) < 256 ? int32_t(chunk.length / 3) : 256;
      if ((options & 1) && image.color_type == 3 && entries > 0) {
        zn_pal_free(palette);
        palette = zn_pal_alloc(nullptr, int16_t(entries), ZN_PAL_RGB);
        if (palette == nullptr) {
          failed = true;
        } else {
          for (int32_t i = 0; i < entries; i++)
            palette->color[i] = {chunk.data[3 * i], chunk.data[3 * i + 1], chunk.data[3 * i + 2]};
        }
      }
    } else if (type_is(chunk, "IDAT")) {
      if (!zn_png_idat_inflate(&stream, chunk, &data, &ended)) failed = true;
    }
    const bool last = type_is(chunk, "IEND");
    zn_png_chunk_free(&chunk);
    if (last) break;
  }
  inflateEnd(&stream);
  zn_io_fclose(file);

  auto refuse = [&]() {
    zn_pal_free(palette);
    if (data.bytes != nullptr) zn_mem_free(data.bytes);
    zn_bit_free(bitmap);
    std::memset(bitmap, 0, sizeof(*bitmap));
    return 0;
  };
  if (failed || data.length == 0 || !image.header || image.filter_method != 0) return refuse();
  if ((options & 1) && image.color_type == 3 && palette == nullptr) return refuse();
  const int32_t bpp = bits_per_pixel(image);
  const ZN_RECT rect = {0, 0, int16_t(image.width), int16_t(image.height)};
  if (!zn_bit_alloc(bitmap, &rect, uint32_t(bpp))) return refuse();
  if (!zn_png_image_decode(image, data, bitmap->pixels)) return refuse();
  zn_mem_free(data.bytes);
  if ((options & 1) && palette == nullptr && image.color_type == 0) {
    palette = zn_pal_grayscale_get(bpp == 4 ? 16 : 256);
    if (palette != nullptr) bitmap->flags |= ZN_BIT_FLAG_GRAY;
  }
  bitmap->palette = palette;
  zn_bit_file_names(file_name, bitmap->pixels, palette != nullptr && image.color_type == 3 ? palette : nullptr);
  return 1;
}
