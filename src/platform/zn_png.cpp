// PNG reader: chunks, one inflate stream over all IDAT data, row filters and Adam7. Rows are rebuilt
// while the stream inflates, each undone from a window of inflated bytes a few rows long straight into
// its place in the bitmap (or, for the Adam7 passes that leave columns between their pixels, into a
// pass row spread from there). The Up, Sub, Average and Paeth filters have SSE2 twins that give the
// same bytes as the plain code.
#include "zn_png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "zn_bit_file.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_pal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZN_PNG_SSE2 1
#endif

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

bool simd = true;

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
constexpr Pass whole[1] = {{0, 1, 0, 1}};

// The picture being rebuilt from the inflated stream. Inflate writes into the window; each row is
// taken out of it as soon as it is in whole, so the window holds at most a part of one row between
// fillings and is moved down only then.
struct Rows {
  uint8_t* pixels;  // the bitmap's, one row after another without padding
  size_t stride;
  int32_t width, height, bpp;
  size_t pixel_bytes;  // the distance the filters look left, 1 below 8 bits
  const Pass* passes;
  int32_t pass_count;
  int32_t pass;  // the pass being read; pass_count once every row is in
  int32_t pass_width, pass_height;
  int32_t row;  // the next row of the pass
  size_t row_length;  // bytes of each row of the pass, its filter byte not counted
  uint8_t* window;
  size_t window_size, start, end;  // rows begin at start; inflated bytes end at end
  uint8_t* scratch[2];  // the latest rows of a pass with columns between its pixels
  uint8_t* zeros;  // a row of zeros with its filter byte: the row above a pass's first, and rows the data never reached
  bool any;  // some image data came out
};

// The zlib header read by the reader itself, so that the stream inflates raw: the checksum at its
// end is not computed, since what inflated before damage is kept whether or not it matches.
struct Stream {
  z_stream z;
  uint8_t head[2];
  int32_t head_have;
  bool inflating;
  bool ended;
};

}  // namespace

int32_t zn_png_simd_set(int32_t on) {
  const int32_t was = simd;
  simd = on != 0;
  return was;
}

static int32_t zn_png_signature_check(ZN_FILE* file) {
  uint8_t head[8];
  return zn_io_fread(head, 1, 8, file) == 8 && std::memcmp(head, signature, 8) == 0;
}

// Reads the next chunk into *buffer, which grows to the largest chunk and serves them all; one cut
// short by the end of the file keeps the bytes that are there. 0 when not even a chunk head is left
// or its data cannot be held.
static int32_t zn_png_chunk_read(ZN_FILE* file, uint32_t left, ZN_PNG_CHUNK* chunk, uint8_t** buffer,
                                 uint32_t* capacity) {
  std::memset(chunk, 0, sizeof(*chunk));
  uint8_t head[8];
  if (left < 8 || zn_io_fread(head, 1, 8, file) != 8) return 0;
  left -= 8;
  chunk->length = be32(head);
  std::memcpy(chunk->type, head + 4, 4);
  if (chunk->length > left) chunk->length = left;
  if (chunk->length > *capacity) {
    if (*buffer != nullptr) zn_mem_free(*buffer);
    *buffer = static_cast<uint8_t*>(zn_mem_malloc(chunk->length));
    *capacity = *buffer != nullptr ? chunk->length : 0;
    if (*buffer == nullptr) return 0;
  }
  chunk->data = *buffer;
  if (chunk->length > 0) chunk->length = zn_io_fread(chunk->data, 1, chunk->length, file);
  uint8_t crc[4];
  if (zn_io_fread(crc, 1, 4, file) == 4) chunk->crc = be32(crc);
  return 1;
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

static uint8_t zn_png_paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int32_t p = int32_t(a) + b - c;
  const int32_t pa = p > a ? p - a : a - p;
  const int32_t pb = p > b ? p - b : b - p;
  const int32_t pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Undoes a row's filter from `raw` into `out` for the bytes from `from` on, the bytes before it
// already undone; `above` is the row above undone (zeros for a pass's first row) and n the distance
// to the byte on the left.
static void zn_png_unfilter_plain(uint8_t* out, const uint8_t* raw, const uint8_t* above, size_t from, size_t bytes,
                                  size_t n, int32_t filter) {
  const size_t head = n < bytes ? n : bytes;
  size_t x = from;
  switch (filter) {
    case 1:
      for (; x < head; x++) out[x] = raw[x];
      for (; x < bytes; x++) out[x] = uint8_t(raw[x] + out[x - n]);
      return;
    case 2:
      for (; x < bytes; x++) out[x] = uint8_t(raw[x] + above[x]);
      return;
    case 3:
      for (; x < head; x++) out[x] = uint8_t(raw[x] + above[x] / 2);
      for (; x < bytes; x++) out[x] = uint8_t(raw[x] + (out[x - n] + above[x]) / 2);
      return;
    case 4:
      for (; x < head; x++) out[x] = uint8_t(raw[x] + above[x]);  // the predictor of (0, b, 0) is b
      for (; x < bytes; x++) out[x] = uint8_t(raw[x] + zn_png_paeth(out[x - n], above[x], above[x - n]));
      return;
    default:  // none, or a filter PNG does not define: the bytes as they came
      if (x < bytes) std::memcpy(out + x, raw + x, bytes - x);
      return;
  }
}

#if ZN_PNG_SSE2
static __m128i zn_png_load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

static void zn_png_store4(uint8_t* p, __m128i v) {
  const int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, 4);
}

static __m128i zn_png_abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Bytes where mask is set from `yes`, the others from `no`.
static __m128i zn_png_pick(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The same bytes as the plain code. Up sixteen bytes at a time; the others a pixel of three or four
// bytes at a time in one register, with four-byte loads and stores that stay inside the row: a
// three-byte pixel's fourth lane is the next pixel's first byte, written over on the next step, and
// the last such pixel is the plain code's. One-byte pixels leave all but Up to the plain code.
static void zn_png_unfilter_sse2(uint8_t* out, const uint8_t* raw, const uint8_t* above, size_t bytes, size_t n,
                                 int32_t filter) {
  size_t x = 0;
  if (filter == 2) {
    for (; x + 16 <= bytes; x += 16) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_add_epi8(r, b));
    }
  } else if ((n == 3 || n == 4) && filter == 1) {
    __m128i a = _mm_setzero_si128();
    for (; x + 4 <= bytes; x += n) {
      a = _mm_add_epi8(a, zn_png_load4(raw + x));
      zn_png_store4(out + x, a);
    }
  } else if ((n == 3 || n == 4) && filter == 3) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (; x + 4 <= bytes; x += n) {
      const __m128i b = zn_png_load4(above + x);
      // (a + b) / 2 rounded down: the rounded-up mean less the odd bit.
      const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
      a = _mm_add_epi8(zn_png_load4(raw + x), mean);
      zn_png_store4(out + x, a);
    }
  } else if ((n == 3 || n == 4) && filter == 4) {
    // In 16-bit lanes: p - a = b - c, p - b = a - c, p - c = (a - c) + (b - c).
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;
    for (; x + 4 <= bytes; x += n) {
      const __m128i b = _mm_unpacklo_epi8(zn_png_load4(above + x), zero);
      const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
      const __m128i pa = zn_png_abs16(bc), pb = zn_png_abs16(ac), pc = zn_png_abs16(_mm_add_epi16(bc, ac));
      // a unless b or c is nearer; then b unless c is nearer.
      const __m128i b_or_c = zn_png_pick(_mm_cmpgt_epi16(pb, pc), c, b);
      const __m128i predictor = zn_png_pick(_mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), b_or_c, a);
      a = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(zn_png_load4(raw + x), zero), predictor), low);
      zn_png_store4(out + x, _mm_packus_epi16(a, a));
      c = b;
    }
  }
  zn_png_unfilter_plain(out, raw, above, x, bytes, n, filter);
}
#endif

static void zn_png_unfilter(uint8_t* out, const uint8_t* raw, const uint8_t* above, size_t bytes, size_t n,
                            int32_t filter) {
#if ZN_PNG_SSE2
  if (simd) return zn_png_unfilter_sse2(out, raw, above, bytes, n, filter);
#endif
  zn_png_unfilter_plain(out, raw, above, 0, bytes, n, filter);
}

// Places the pixels of one pass row into image row `out` at columns first, first + step, ...
static void zn_png_pass_row_put(uint8_t* out, const uint8_t* pass_row, int32_t pass_width, int32_t first, int32_t step,
                                int32_t bpp) {
  switch (bpp) {
    case 8:
      for (int32_t i = 0; i < pass_width; i++) out[first + size_t(i) * step] = pass_row[i];
      return;
    case 24:
      for (int32_t i = 0; i < pass_width; i++) std::memcpy(out + (first + size_t(i) * step) * 3, pass_row + size_t(i) * 3, 3);
      return;
    case 32:
      for (int32_t i = 0; i < pass_width; i++) std::memcpy(out + (first + size_t(i) * step) * 4, pass_row + size_t(i) * 4, 4);
      return;
    default: break;
  }
  const int32_t mask = (1 << bpp) - 1;
  for (int32_t i = 0; i < pass_width; i++) {
    const int32_t from = i * bpp, to = (first + i * step) * bpp;
    const int32_t value = (pass_row[from / 8] >> (8 - bpp - from % 8)) & mask;
    const int32_t shift = 8 - bpp - to % 8;
    out[to / 8] = uint8_t((out[to / 8] & ~(mask << shift)) | (value << shift));
  }
}

// Moves on to the next pass that has pixels, or past the last.
static void zn_png_rows_pass_next(Rows* rows) {
  for (rows->pass++; rows->pass < rows->pass_count; rows->pass++) {
    const Pass& pass = rows->passes[rows->pass];
    rows->pass_width = (rows->width - pass.column + pass.column_step - 1) / pass.column_step;
    rows->pass_height = (rows->height - pass.row + pass.row_step - 1) / pass.row_step;
    rows->row = 0;
    if (rows->pass_width > 0 && rows->pass_height > 0) break;
  }
  rows->row_length = rows->pass < rows->pass_count ? row_bytes(rows->pass_width, rows->bpp) : 0;
}

// The bitmap's pixels and the rows' room for the picture; 0 when they cannot be had.
static int32_t zn_png_rows_begin(Rows* rows, const Image& image) {
  rows->width = image.width;
  rows->height = image.height;
  rows->bpp = bits_per_pixel(image);
  rows->pixel_bytes = size_t(rows->bpp + 7) / 8;
  rows->stride = row_bytes(image.width, rows->bpp);
  rows->passes = image.interlace == 1 ? adam7 : whole;
  rows->pass_count = image.interlace == 1 ? 7 : 1;
  rows->pass = -1;
  zn_png_rows_pass_next(rows);
  // Several rows' worth, so that inflate mostly writes long runs (its fast path) and the part row
  // moved down between fillings is small beside them.
  const size_t filtered = 1 + rows->stride;
  rows->window_size = 8 * filtered > 65536 ? 8 * filtered : 65536;
  rows->pixels = static_cast<uint8_t*>(zn_mem_malloc(rows->stride * size_t(image.height)));
  rows->window = static_cast<uint8_t*>(zn_mem_malloc(rows->window_size));
  rows->zeros = static_cast<uint8_t*>(zn_mem_calloc(1, filtered));
  if (rows->pixels == nullptr || rows->window == nullptr || rows->zeros == nullptr) return 0;
  if (image.interlace == 1) {
    // The passes put pixels only: the bits past a row's last sub-byte pixel are no pass's.
    if (rows->bpp < 8) std::memset(rows->pixels, 0, rows->stride * size_t(image.height));
    rows->scratch[0] = static_cast<uint8_t*>(zn_mem_malloc(2 * rows->stride));
    if (rows->scratch[0] == nullptr) return 0;
    rows->scratch[1] = rows->scratch[0] + rows->stride;
  }
  return 1;
}

static void zn_png_rows_free(Rows* rows) {
  if (rows->window != nullptr) zn_mem_free(rows->window);
  if (rows->zeros != nullptr) zn_mem_free(rows->zeros);
  if (rows->scratch[0] != nullptr) zn_mem_free(rows->scratch[0]);
  rows->window = rows->zeros = rows->scratch[0] = rows->scratch[1] = nullptr;
}

// Undoes the filter of one row, its filter byte first, into its place.
static void zn_png_rows_take(Rows* rows, const uint8_t* filtered) {
  const Pass& pass = rows->passes[rows->pass];
  uint8_t* line = rows->pixels + size_t(pass.row + rows->row * pass.row_step) * rows->stride;
  if (pass.column_step == 1) {
    // A row of whole picture rows: the row above in the pass is already in the bitmap.
    const uint8_t* above = rows->row > 0 ? line - size_t(pass.row_step) * rows->stride : rows->zeros;
    zn_png_unfilter(line, filtered + 1, above, rows->row_length, rows->pixel_bytes, filtered[0]);
  } else {
    uint8_t* current = rows->scratch[rows->row & 1];
    const uint8_t* above = rows->row > 0 ? rows->scratch[(rows->row - 1) & 1] : rows->zeros;
    zn_png_unfilter(current, filtered + 1, above, rows->row_length, rows->pixel_bytes, filtered[0]);
    zn_png_pass_row_put(line, current, rows->pass_width, pass.column, pass.column_step, rows->bpp);
  }
  if (++rows->row == rows->pass_height) zn_png_rows_pass_next(rows);
}

// Takes every row that is in whole out of the window.
static void zn_png_rows_drain(Rows* rows) {
  while (rows->pass < rows->pass_count && rows->end - rows->start >= 1 + rows->row_length) {
    const size_t length = 1 + rows->row_length;  // the pass may end with this row
    zn_png_rows_take(rows, rows->window + rows->start);
    rows->start += length;
  }
}

// Moves the part row left in the window to its start.
static void zn_png_rows_compact(Rows* rows) {
  const size_t left = rows->end - rows->start;
  if (left > 0 && rows->start > 0) std::memmove(rows->window, rows->window + rows->start, left);
  rows->start = 0;
  rows->end = left;
}

// Reads the zlib header (which may come a byte at a time) and starts the raw inflate it calls for;
// a header that is not one makes the stream end without image data.
static void zn_png_stream_head(Stream* stream) {
  while (stream->head_have < 2 && stream->z.avail_in > 0) {
    stream->head[stream->head_have++] = *stream->z.next_in++;
    stream->z.avail_in--;
  }
  if (stream->head_have < 2) return;
  const int32_t method = stream->head[0] & 15, window_bits = 8 + (stream->head[0] >> 4);
  const bool preset_dictionary = (stream->head[1] & 0x20) != 0;
  if ((stream->head[0] * 256 + stream->head[1]) % 31 != 0 || method != 8 || window_bits > 15 || preset_dictionary ||
      inflateInit2_(&stream->z, -window_bits, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) {
    stream->ended = true;
    return;
  }
  stream->inflating = true;
}

// Inflates one IDAT chunk's data into the rows.
static void zn_png_idat_inflate(Stream* stream, Rows* rows, const ZN_PNG_CHUNK& chunk) {
  if (stream->ended || chunk.length == 0) return;
  stream->z.next_in = chunk.data;
  stream->z.avail_in = chunk.length;
  if (!stream->inflating) zn_png_stream_head(stream);
  if (!stream->inflating) return;
  while (stream->z.avail_in > 0) {
    if (rows->end == rows->window_size) zn_png_rows_compact(rows);
    stream->z.next_out = rows->window + rows->end;
    stream->z.avail_out = uInt(rows->window_size - rows->end);
    const int status = inflate(&stream->z, Z_NO_FLUSH);
    const size_t produced = rows->window_size - rows->end - stream->z.avail_out;
    rows->end += produced;
    if (produced > 0) rows->any = true;
    zn_png_rows_drain(rows);
    // Every row in, the stream's end, or damage: what came out before it is kept, later IDAT data is
    // not read.
    if (rows->pass == rows->pass_count || (status != Z_OK && status != Z_BUF_ERROR)) {
      stream->ended = true;
      return;
    }
    if (status == Z_BUF_ERROR) return;  // this chunk's input is used up
  }
}

// Rows the data stopped short of: a part row is completed with zeros and undone as its filter byte
// says, and the rows after it are zeros.
static void zn_png_rows_finish(Rows* rows) {
  if (rows->pass == rows->pass_count) return;
  if (rows->end > rows->start) {
    if (rows->start + 1 + rows->row_length > rows->window_size) zn_png_rows_compact(rows);
    std::memset(rows->window + rows->end, 0, rows->start + 1 + rows->row_length - rows->end);
    zn_png_rows_take(rows, rows->window + rows->start);
  }
  while (rows->pass < rows->pass_count) zn_png_rows_take(rows, rows->zeros);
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

  Stream stream;
  std::memset(&stream, 0, sizeof(stream));
  stream.z.zalloc = zlib_alloc;
  stream.z.zfree = zlib_free;
  Image image{};
  Rows rows;
  std::memset(&rows, 0, sizeof(rows));
  bool started = false;
  ZN_PALETTE* palette = nullptr;
  bool failed = false;
  uint32_t position = 8;
  ZN_PNG_CHUNK chunk;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  while (!failed && zn_png_chunk_read(file, size - position, &chunk, &buffer, &capacity)) {
    position += 12 + chunk.length;
    if (position > size) position = size;
    if (type_is(chunk, "IHDR")) {
      // Once the image data has begun, its rows are laid out by the header before.
      if (!started && !zn_png_ihdr_read(chunk, &image)) failed = true;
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
    } else if (type_is(chunk, "IDAT") && image.header) {
      // Image data before the header has nowhere to go and is not inflated.
      if (!started) {
        started = true;
        if (image.filter_method != 0 || image.interlace > 1 || !zn_png_rows_begin(&rows, image)) failed = true;
      }
      if (!failed) zn_png_idat_inflate(&stream, &rows, chunk);
    }
    if (type_is(chunk, "IEND")) break;
  }
  if (buffer != nullptr) zn_mem_free(buffer);
  if (stream.inflating) inflateEnd(&stream.z);
  zn_io_fclose(file);
  if (!failed && rows.any) zn_png_rows_finish(&rows);
  zn_png_rows_free(&rows);

  if (failed || !rows.any || ((options & 1) && image.color_type == 3 && palette == nullptr)) {
    zn_pal_free(palette);
    if (rows.pixels != nullptr) zn_mem_free(rows.pixels);
    std::memset(bitmap, 0, sizeof(*bitmap));
    return 0;
  }
  bitmap->width = int16_t(image.width);
  bitmap->height = int16_t(image.height);
  bitmap->bpp = int16_t(rows.bpp);
  bitmap->pixels = rows.pixels;
  if ((options & 1) && palette == nullptr && image.color_type == 0) {
    palette = zn_pal_grayscale_get(rows.bpp == 4 ? 16 : 256);
    if (palette != nullptr) bitmap->flags |= ZN_BIT_FLAG_GRAY;
  }
  bitmap->palette = palette;
  zn_bit_file_names(file_name, bitmap->pixels, palette != nullptr && image.color_type == 3 ? palette : nullptr);
  return 1;
}
