// Baseline JPEG reader: three-component, Huffman-coded, 8-bit samples, decoded from memory in one pass
// with an integer inverse DCT.
#include "zn_jpeg.h"

#include <cstring>

#include "zn_bit_file.h"
#include "zn_mem.h"

namespace {

constexpr int32_t tree_nodes = 512;

// An internal node holds the offsets of its 0 and 1 children; a leaf has 0 first and its symbol second.
struct ZN_JPEG_NODE {
  uint16_t first;
  uint16_t second;
};

struct ZN_JPEG_TREE {
  ZN_JPEG_NODE nodes[tree_nodes];
  int32_t used;
  bool defined;
};

struct ZN_JPEG_COMPONENT {
  int32_t h, v;
  int32_t quant, dc, ac;
};

struct ZN_JPEG_DECODER {
  const uint8_t* data;
  size_t length;
  size_t position;
  uint32_t bit_buffer;
  int32_t bits_left;
  bool overrun;  // the scan needed bytes past the end of the file
  int32_t width, height;
  int32_t max_h, max_v;
  int32_t mcu_width, mcu_height;
  int32_t restart_interval;
  int32_t next_restart;
  int32_t dc_predictor[3];
  uint8_t* image;
  bool frame;
  bool scanned;
  bool rgb;  // an Adobe segment says the components are red, green, blue, not YCbCr
  ZN_JPEG_COMPONENT components[3];
  uint8_t quant[4][64];  // zigzag order
  ZN_JPEG_TREE trees[8];  // DC 0-3, AC 0-3
};

constexpr uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The transform below leaves frequency k scaled by cos(k pi / 16) in each direction; the inputs are
// multiplied by the inverse first (1 / cos(k pi / 16), 4.12 fixed point).
constexpr int32_t inverse_cos[8] = {4096, 4176, 4433, 4926, 5793, 7373, 10703, 20995};

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

static void zn_jpeg_huffman_insert(ZN_JPEG_TREE* tree, uint32_t code, int32_t length, uint8_t symbol, bool* ok) {
  int32_t node = 0;
  for (int32_t bit = length - 1; bit >= 0; bit--) {
    uint16_t& child = (code >> bit) & 1 ? tree->nodes[node].second : tree->nodes[node].first;
    if (child == 0) {
      if (tree->used >= tree_nodes) {
        *ok = false;
        return;
      }
      child = uint16_t(tree->used++);
    }
    node = child;
  }
  tree->nodes[node].first = 0;
  tree->nodes[node].second = symbol;
}

// Canonical codes: each length's codes count up from the code left by the shorter ones, doubled at
// every length. A table that runs out of codes or of nodes is refused.
static int32_t zn_jpeg_huffman_build(ZN_JPEG_TREE* tree, const uint8_t counts[16], const uint8_t* symbols) {
  std::memset(tree, 0, sizeof(*tree));
  tree->used = 1;
  uint32_t code = 0;
  int32_t n = 0;
  bool ok = true;
  for (int32_t length = 1; length <= 16 && ok; length++) {
    for (int32_t i = 0; i < counts[length - 1] && ok; i++) {
      if (code >= (1u << length)) return 0;
      zn_jpeg_huffman_insert(tree, code++, length, symbols[n++], &ok);
    }
    code <<= 1;
  }
  tree->defined = ok && n > 0;
  return ok;
}

static int32_t bit_read(ZN_JPEG_DECODER* d) {
  if (d->bits_left == 0) {
    if (d->position >= d->length) {
      d->overrun = true;
      return 0;
    }
    d->bit_buffer = d->data[d->position++];
    if (d->bit_buffer == 0xFF) d->position++;  // the stuffed 0x00
    d->bits_left = 8;
  }
  d->bits_left--;
  return int32_t((d->bit_buffer >> d->bits_left) & 1);
}

static int32_t bits_read(ZN_JPEG_DECODER* d, int32_t n) {
  int32_t value = 0;
  for (int32_t i = 0; i < n; i++) value = (value << 1) | bit_read(d);
  return value;
}

// T.81 EXTEND: an n-bit magnitude whose top bit is 0 is negative.
static int32_t extend(int32_t value, int32_t n) {
  return n > 0 && value < (1 << (n - 1)) ? value - (1 << n) + 1 : value;
}

// -1 when the code leads off the tree.
static int32_t symbol_read(ZN_JPEG_DECODER* d, const ZN_JPEG_TREE& tree) {
  int32_t node = 0;
  while (tree.nodes[node].first != 0) {
    node = bit_read(d) ? tree.nodes[node].second : tree.nodes[node].first;
    if (node == 0) return -1;
  }
  return tree.nodes[node].second;
}

static int32_t zn_jpeg_coeffs_decode(ZN_JPEG_DECODER* d, int32_t c, int32_t coeffs[64]) {
  const ZN_JPEG_COMPONENT& component = d->components[c];
  const uint8_t* q = d->quant[component.quant];
  const int32_t n = symbol_read(d, d->trees[component.dc]);
  if (n < 0 || n > 16) return 0;
  int32_t predictor = d->dc_predictor[c] + extend(bits_read(d, n), n);
  // Only damaged data leaves the 16-bit range; kept there, no sum below can overflow.
  predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
  d->dc_predictor[c] = predictor;
  coeffs[0] = predictor * q[0];
  std::memset(coeffs + 1, 0, 63 * sizeof(int32_t));
  const ZN_JPEG_TREE& ac = d->trees[4 + component.ac];
  for (int32_t k = 1; k <= 63;) {
    const int32_t rs = symbol_read(d, ac);
    if (rs < 0) return 0;
    if (rs == 0x00) break;
    if (rs == 0xF0) {
      k += 16;
      continue;
    }
    const int32_t s = rs & 15;
    k += rs >> 4;
    const int32_t value = extend(bits_read(d, s), s);
    if (k > 63) break;  // a run past the block's end
    coeffs[k] = value * q[k];
    k++;
  }
  return 1;
}

static void zn_jpeg_idct_1d(int64_t* x, int32_t stride) {
  const int64_t x0 = x[0], x1 = x[stride] >> 2, x2 = x[2 * stride] >> 2, x3 = x[3 * stride] >> 2;
  const int64_t x4 = x[4 * stride] >> 2, x5 = x[5 * stride] >> 2, x6 = x[6 * stride] >> 2, x7 = x[7 * stride] >> 2;
  const int64_t a = x5 - x3, b = x1 + x7, c = x1 - x7, dd = x3 + x5;
  const int64_t e = ((c + a) * -391) >> 10;
  const int64_t f = (x0 * 362) >> 10;
  const int64_t g = ((a * -554) >> 10) + e;
  const int64_t h = ((x2 - x6) * 724) >> 10;
  const int64_t i = ((b - dd) * 724) >> 10;
  const int64_t j = ((c * 1337) >> 10) + e;
  const int64_t k = x4 + f, l = f - x4, m = x6 + h + x2;
  const int64_t n = m + k, o = l + h, p = l - h, q = k - m, r = j + i, s = i - g, t = j + dd + b;
  x[0] = n + t;
  x[stride] = r + o;
  x[2 * stride] = s + p;
  x[3 * stride] = q - g;
  x[4 * stride] = q + g;
  x[5 * stride] = p - s;
  x[6 * stride] = o - r;
  x[7 * stride] = n - t;
}

static void zn_jpeg_idct_block(const int32_t coeffs[64], uint8_t out[64]) {
  int64_t block[64];
  for (int32_t i = 0; i < 64; i++) {
    const int32_t at = zigzag[i];
    const int64_t scale = (int64_t(inverse_cos[at >> 3]) * inverse_cos[at & 7] + 2048) >> 12;
    block[at] = (int64_t(coeffs[i]) * scale) >> 2;  // times 1024
  }
  for (int32_t column = 0; column < 8; column++) zn_jpeg_idct_1d(block + column, 8);
  for (int32_t row = 0; row < 8; row++) zn_jpeg_idct_1d(block + 8 * row, 1);
  for (int32_t i = 0; i < 64; i++) {
    // Rounded: the transform's constants fall just short, so truncation would lose a level on flat areas.
    const int64_t v = ((block[i] + 512) >> 10) + 128;
    out[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

static int32_t zn_jpeg_block_decode(ZN_JPEG_DECODER* d, int32_t c, uint8_t out[64]) {
  int32_t coeffs[64];
  if (!zn_jpeg_coeffs_decode(d, c, coeffs)) return 0;
  zn_jpeg_idct_block(coeffs, out);
  return 1;
}

static int32_t zn_jpeg_mcu_decode(ZN_JPEG_DECODER* d, uint8_t* blocks) {
  for (int32_t c = 0; c < 3; c++)
    for (int32_t r = 0; r < d->components[c].v; r++)
      for (int32_t k = 0; k < d->components[c].h; k++, blocks += 64)
        if (!zn_jpeg_block_decode(d, c, blocks)) return 0;
  return 1;
}

static void zn_jpeg_mcu_upsample(const ZN_JPEG_DECODER* d, const uint8_t* blocks, uint8_t* mcu) {
  for (int32_t c = 0; c < 3; c++) {
    const ZN_JPEG_COMPONENT& component = d->components[c];
    for (int32_t r = 0; r < component.v; r++)
      for (int32_t k = 0; k < component.h; k++, blocks += 64) {
        const int32_t x0 = d->mcu_width * k / component.h, x1 = d->mcu_width * (k + 1) / component.h;
        const int32_t y0 = d->mcu_height * r / component.v, y1 = d->mcu_height * (r + 1) / component.v;
        for (int32_t dy = 0; dy < y1 - y0; dy++) {
          // Exact: a fixed-point step falls short for factors of 3 and takes the sample before.
          int32_t sy = dy * component.v / d->max_v;
          if (sy > 7) sy = 7;
          uint8_t* out = mcu + (size_t(y0 + dy) * d->mcu_width + x0) * 4 + c;
          for (int32_t dx = 0; dx < x1 - x0; dx++, out += 4) {
            int32_t sx = dx * component.h / d->max_h;
            if (sx > 7) sx = 7;
            *out = blocks[sy * 8 + sx];
          }
        }
      }
  }
}

static uint8_t clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

static void zn_jpeg_mcu_to_rgb(const ZN_JPEG_DECODER* d, const uint8_t* mcu, int32_t left, int32_t top) {
  const int32_t columns = d->width - left < d->mcu_width ? d->width - left : d->mcu_width;
  const int32_t rows = d->height - top < d->mcu_height ? d->height - top : d->mcu_height;
  for (int32_t y = 0; y < rows; y++) {
    const uint8_t* in = mcu + size_t(y) * d->mcu_width * 4;
    uint8_t* out = d->image + (size_t(top + y) * d->width + left) * 3;
    if (d->rgb) {
      for (int32_t x = 0; x < columns; x++, in += 4, out += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2];
      continue;
    }
    for (int32_t x = 0; x < columns; x++, in += 4, out += 3) {
      const int32_t yy = in[0], cb = in[1], cr = in[2];
      out[0] = clamp255(yy + (((cr - 128) * 0x166E9) >> 16));
      out[1] = clamp255(yy - ((cr * 0xB6D2 - 0x877600 + cb * 0x581A) >> 16));
      out[2] = clamp255(yy + (((cb - 128) * 0x1C5A2) >> 16));
    }
  }
}

static void zn_jpeg_restart(ZN_JPEG_DECODER* d) {
  d->bit_buffer = 0;
  d->bits_left = 0;
  d->next_restart = d->next_restart == 0xD7 ? 0xD0 : d->next_restart + 1;
  d->dc_predictor[0] = d->dc_predictor[1] = d->dc_predictor[2] = 0;
}

// The segment's body after its length field; 0 when the length does not fit the file.
static int32_t segment(ZN_JPEG_DECODER* d, const uint8_t** body, size_t* size) {
  if (d->position + 2 > d->length) return 0;
  const size_t length = be16(d->data + d->position);
  if (length < 2 || d->position + length > d->length) return 0;
  *body = d->data + d->position + 2;
  *size = length - 2;
  d->position += length;
  return 1;
}

static int32_t zn_jpeg_sof_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size) || size < 6) return 0;
  const int32_t height = be16(p + 1), width = be16(p + 3), count = p[5];
  // Greyscale, CMYK and four-component files are not ours to decode.
  if (count != 3 || size < 6 + 3 * 3u) return 0;
  if (width < 1 || width > 32767 || height < 1 || height > 32767) return 0;
  d->width = width;
  d->height = height;
  d->max_h = d->max_v = 1;
  for (int32_t c = 0; c < 3; c++) {
    const uint8_t* f = p + 6 + 3 * c;
    ZN_JPEG_COMPONENT& component = d->components[c];
    component.h = f[1] >> 4;
    component.v = f[1] & 15;
    component.quant = f[2];
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || component.quant > 3) return 0;
    if (component.h > d->max_h) d->max_h = component.h;
    if (component.v > d->max_v) d->max_v = component.v;
  }
  d->mcu_width = 8 * d->max_h;
  d->mcu_height = 8 * d->max_v;
  d->frame = true;
  return 1;
}

static int32_t zn_jpeg_dht_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size)) return 0;
  while (size > 0) {
    if (size < 17) return 0;
    const int32_t table_class = p[0] >> 4, id = p[0] & 15;
    if (table_class > 1 || id > 3) return 0;
    size_t symbols = 0;
    for (int32_t i = 0; i < 16; i++) symbols += p[1 + i];
    if (symbols > 256 || 17 + symbols > size) return 0;
    if (!zn_jpeg_huffman_build(&d->trees[table_class * 4 + id], p + 1, p + 17)) return 0;
    p += 17 + symbols;
    size -= 17 + symbols;
  }
  return 1;
}

static int32_t zn_jpeg_dqt_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size)) return 0;
  for (size_t t = 0; t < size / 65; t++, p += 65) {
    // The whole byte is the id, so a 16-bit table (precision nibble 1) is refused here.
    if (p[0] > 3) return 0;
    std::memcpy(d->quant[p[0]], p + 1, 64);
  }
  return 1;
}

static int32_t zn_jpeg_dri_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size) || size < 2) return 0;
  d->restart_interval = be16(p);
  return 1;
}

// APP14 of the Adobe kind: its transform byte 0 means the three components are stored as red, green,
// blue; 1 (or no such segment) means YCbCr.
static int32_t zn_jpeg_app14_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size)) return 0;
  if (size >= 12 && std::memcmp(p, "Adobe", 5) == 0) d->rgb = p[11] == 0;
  return 1;
}

static int32_t zn_jpeg_sos_read(ZN_JPEG_DECODER* d) {
  const uint8_t* p;
  size_t size;
  if (!segment(d, &p, &size) || size < 1) return 0;
  // One interleaved scan of the three components of a baseline frame; anything else is refused.
  if (!d->frame || p[0] != 3 || size < 1 + 2 * 3u) return 0;
  for (int32_t c = 0; c < 3; c++) {
    ZN_JPEG_COMPONENT& component = d->components[c];
    component.dc = p[2 + 2 * c] >> 4;
    component.ac = p[2 + 2 * c] & 15;
    if (component.dc > 3 || component.ac > 3 || !d->trees[component.dc].defined ||
        !d->trees[4 + component.ac].defined)
      return 0;
  }
  const int32_t across = (d->width + d->mcu_width - 1) / d->mcu_width;
  const int32_t down = (d->height + d->mcu_height - 1) / d->mcu_height;
  int32_t blocks_per_mcu = 0;
  for (const ZN_JPEG_COMPONENT& component : d->components) blocks_per_mcu += component.h * component.v;
  // Every block takes at least two bits (a DC and an AC code): a picture larger than its data can hold
  // is refused before its memory is taken.
  if (uint64_t(across) * down * blocks_per_mcu * 2 > uint64_t(d->length - d->position) * 8) return 0;

  if (d->image != nullptr) zn_mem_free(d->image);
  d->image = static_cast<uint8_t*>(zn_mem_malloc(size_t(d->width) * d->height * 3));
  auto* blocks = static_cast<uint8_t*>(zn_mem_malloc(size_t(d->max_h) * d->max_v * 192));
  auto* mcu = static_cast<uint8_t*>(zn_mem_calloc(size_t(d->mcu_width) * d->mcu_height, 4));
  int32_t ok = d->image != nullptr && blocks != nullptr && mcu != nullptr;
  d->bits_left = 0;
  d->next_restart = 0xD0;
  d->dc_predictor[0] = d->dc_predictor[1] = d->dc_predictor[2] = 0;
  const int32_t total = across * down;
  for (int32_t done = 0; ok && done < total;) {
    if (!zn_jpeg_mcu_decode(d, blocks) || d->overrun) {
      ok = 0;
      break;
    }
    zn_jpeg_mcu_upsample(d, blocks, mcu);
    zn_jpeg_mcu_to_rgb(d, mcu, (done % across) * d->mcu_width, (done / across) * d->mcu_height);
    done++;
    if (d->restart_interval != 0 && done < total && done % d->restart_interval == 0) {
      d->position += 2;
      zn_jpeg_restart(d);
    }
  }
  if (blocks != nullptr) zn_mem_free(blocks);
  if (mcu != nullptr) zn_mem_free(mcu);
  d->bits_left = 0;
  if (!ok) {
    if (d->image != nullptr) zn_mem_free(d->image);
    d->image = nullptr;
    return 0;
  }
  d->scanned = true;
  return 1;
}

static int32_t zn_jpeg_decode(ZN_JPEG_DECODER* d) {
  if (d->length < 2 || d->data[0] != 0xFF || d->data[1] != 0xD8) return 0;
  d->position = 2;
  while (d->position + 2 <= d->length) {
    // Any number of 0xFF fill bytes may stand before a marker.
    while (d->position + 2 < d->length && d->data[d->position] == 0xFF && d->data[d->position + 1] == 0xFF)
      d->position++;
    // The byte after the next one is the marker, whatever the next one is.
    const uint8_t marker = d->data[d->position + 1];
    d->position += 2;
    int32_t ok = 1;
    switch (marker) {
      case 0xD9: return d->scanned;
      case 0xC0: ok = zn_jpeg_sof_read(d); break;
      case 0xC4: ok = zn_jpeg_dht_read(d); break;
      case 0xDB: ok = zn_jpeg_dqt_read(d); break;
      case 0xDD: ok = zn_jpeg_dri_read(d); break;
      case 0xDA: ok = zn_jpeg_sos_read(d); break;
      case 0xEE: ok = zn_jpeg_app14_read(d); break;
      default: {
        // Progressive, lossless, arithmetic-coded and extended frames are refused.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return 0;
        const uint8_t* body;
        size_t size;
        ok = segment(d, &body, &size);
      }
    }
    if (!ok) return 0;
  }
  // A file that ends after a whole scan without its end marker still holds the picture.
  return d->scanned;
}

int32_t zn_jpeg_load(ZN_BITMAP* bitmap, const char* file_name, uint32_t) {
  if (bitmap == nullptr) return 0;
  std::memset(bitmap, 0, sizeof(*bitmap));
  uint8_t* data;
  size_t length;
  if (!zn_bit_file_read(file_name, &data, &length)) return 0;
  auto* d = static_cast<ZN_JPEG_DECODER*>(zn_mem_calloc(1, sizeof(ZN_JPEG_DECODER)));
  int32_t result = 0;
  if (d != nullptr) {
    d->data = data;
    d->length = length;
    if (zn_jpeg_decode(d)) {
      bitmap->width = int16_t(d->width);
      bitmap->height = int16_t(d->height);
      bitmap->bpp = 24;
      bitmap->pixels = d->image;
      zn_bit_file_names(file_name, bitmap->pixels, nullptr);
      result = 1;
    } else if (d->image != nullptr) {
      zn_mem_free(d->image);
    }
    zn_mem_free(d);
  }
  zn_mem_free(data);
  return result;
}
