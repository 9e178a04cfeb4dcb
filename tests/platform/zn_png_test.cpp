// PNG reader: files written by ImageMagick at every layout the reader accepts, interlaced or not and
// with each row filter, read pixel for pixel as ImageMagick reads them; hand-made files for the
// palette and grey-ramp rules, for damage the reader lives with and for what it refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "picture_tools.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_mem.h"
#include "zn_mem_heap.h"
#include "zn_pal.h"
#include "zn_png.h"

namespace {

using Bytes = std::vector<uint8_t>;

void be32_put(Bytes* out, uint32_t v) {
  out->insert(out->end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

Bytes chunk(const char* type, const Bytes& data, bool bad_crc = false) {
  Bytes out;
  be32_put(&out, uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), uInt(data.size()));
  be32_put(&out, uint32_t(crc) ^ (bad_crc ? 0xFFFFFFFFu : 0));
  return out;
}

Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t type, uint8_t interlace = 0, uint8_t filter = 0) {
  Bytes d;
  be32_put(&d, width);
  be32_put(&d, height);
  d.insert(d.end(), {depth, type, 0, filter, interlace});
  return chunk("IHDR", d);
}

Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
  out.resize(size);
  return out;
}

// Deflated with a window of 2^window_bits bytes, which its zlib header names.
Bytes deflated_window(const Bytes& raw, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, uLong(raw.size())));
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes png(const std::vector<Bytes>& chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

const Bytes iend = chunk("IEND", {});

// The bitmap's pixels as red, green, blue, alpha, through its palette at 4 and 8 bits.
Bytes rgba_of(const ZN_BITMAP& b) {
  Bytes out;
  const int32_t row = zn_bit_row_bytes(b.width, b.bpp);
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) {
      const uint8_t* p = b.pixels + size_t(y) * row;
      uint8_t rgba[4] = {0, 0, 0, 255};
      if (b.bpp <= 8) {
        zn_pal_rgb_get(b.palette, b.bpp == 8 ? p[x] : (x & 1) ? p[x / 2] & 15 : p[x / 2] >> 4, rgba);
      } else {
        std::memcpy(rgba, p + x * (b.bpp / 8), size_t(b.bpp / 8));
      }
      out.insert(out.end(), rgba, rgba + 4);
    }
  return out;
}

bool is_zero(const ZN_BITMAP& b) {
  ZN_BITMAP zero;
  std::memset(&zero, 0, sizeof(zero));
  return std::memcmp(&b, &zero, sizeof(b)) == 0;
}

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
  }
  void TearDown() override {
    zn_pal_grayscale_free_all();
    dsp_reset();
  }
  // Writes the picture as raw RGBA and converts it with ImageMagick; the pixels ImageMagick reads
  // back from its own file come with it.
  bool imagemagick_png(int width, int height, const std::string& options, const std::string& name, Bytes* theirs) {
    file_put("in.rgba", picture_rgba(width, height));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!tool_run("convert -size " + size + " -depth 8 rgba:in.rgba " + options + " " + name)) return false;
    if (!tool_run("convert " + name + " -depth 8 rgba:" + name + ".rgba")) return false;
    *theirs = file_vector(name + ".rgba");
    return true;
  }
  BoxCapture boxes;
  TempFolder folder;
  IoLibrary lib{0};
};

// Checked against the pixels ImageMagick reads from the files it wrote.
class PngReference : public PngTest {};

TEST_F(PngReference, ImageMagickFilesReadToImageMagicksPixels) {
  ASSERT_TRUE(tool_run("convert -version")) << "ImageMagick's convert is needed (scripts/deps.sh)";
  const std::string rgb = "-alpha off -define png:color-type=2 -define png:bit-depth=8";
  const std::string rgba = "-define png:color-type=6 -define png:bit-depth=8";
  const std::string pal8 = "-alpha off -colors 200 -define png:color-type=3 -define png:bit-depth=8";
  const std::string pal4 = "-alpha off -colors 16 -define png:color-type=3 -define png:bit-depth=4";
  const std::string grey8 = "-alpha off -colorspace Gray -define png:color-type=0 -define png:bit-depth=8";
  const std::string grey4 =
      "-alpha off -colorspace Gray -posterize 16 -define png:color-type=0 -define png:bit-depth=4";
  struct Case {
    std::string options;
    int16_t bpp;
  };
  // -quality 9F: zlib level 9 and row filter F (0 none, 1 sub, 2 up, 3 average, 4 Paeth, 5 each
  // row's best).
  std::vector<Case> cases;
  for (const char* q : {"90", "91", "92", "93", "94", "95"}) {
    cases.push_back({rgb + " -quality " + q, 24});
    cases.push_back({rgba + " -quality " + q, 32});
    cases.push_back({pal4 + " -quality " + q, 4});
  }
  for (const std::string& interlace : {std::string(""), std::string(" -interlace PNG")}) {
    cases.push_back({rgb + interlace, 24});
    cases.push_back({rgba + interlace, 32});
    cases.push_back({pal8 + interlace, 8});
    cases.push_back({pal4 + interlace, 4});
    cases.push_back({grey8 + interlace, 8});
    cases.push_back({grey4 + interlace, 4});
  }
  struct Size {
    int width, height;
  };
  std::vector<std::pair<Case, Size>> sized;
  for (const Case& c : cases) sized.push_back({c, {37, 13}});
  // Rows that outgrow the window inflate runs into, and that IDAT chunks cut: each row's best filter.
  for (const std::string& interlace : {std::string(""), std::string(" -interlace PNG")}) {
    sized.push_back({{rgb + interlace, 24}, {301, 250}});
    sized.push_back({{rgba + interlace, 32}, {301, 250}});
    sized.push_back({{grey8 + interlace, 8}, {301, 250}});
  }
  int n = 0;
  for (const auto& [c, size] : sized) {
    const std::string name = "m" + std::to_string(n++) + ".png";
    SCOPED_TRACE(c.options + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
    Bytes theirs;
    ASSERT_TRUE(imagemagick_png(size.width, size.height, c.options, name, &theirs));
    for (const int32_t simd : {1, 0}) {  // the SIMD code and the plain code beside it
      const int32_t was = zn_png_simd_set(simd);
      ZN_BITMAP b;
      ASSERT_EQ(zn_bit_load(&b, name.c_str(), 1), 1) << "simd " << simd;
      zn_png_simd_set(was);
      EXPECT_EQ(b.width, size.width);
      EXPECT_EQ(b.height, size.height);
      ASSERT_EQ(b.bpp, c.bpp) << "simd " << simd;
      EXPECT_EQ(rgba_of(b), theirs) << "simd " << simd;
      zn_bit_free(&b);
    }
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PngReference, InterlacedAndPlainGiveTheSameBitmapAtEverySmallSize) {
  // Sub-byte pixels spread into rows by every pass, and passes that are empty at small sizes.
  const std::string grey4 = "-alpha off -colorspace Gray -posterize 16 -define png:color-type=0 -define png:bit-depth=4";
  for (int width = 1; width <= 9; width++)
    for (int height : {1, 3, 9}) {
      const std::string at = std::to_string(width) + "x" + std::to_string(height);
      Bytes theirs_plain, theirs_interlaced;
      ASSERT_TRUE(imagemagick_png(width, height, grey4, "p.png", &theirs_plain)) << at;
      ASSERT_TRUE(imagemagick_png(width, height, grey4 + " -interlace PNG", "i.png", &theirs_interlaced)) << at;
      ZN_BITMAP plain, interlaced;
      ASSERT_EQ(zn_png_load(&plain, "p.png", 0), 1) << at;
      ASSERT_EQ(zn_png_load(&interlaced, "i.png", 1), 1) << at;
      ASSERT_EQ(plain.bpp, 4) << at;
      ASSERT_EQ(interlaced.bpp, 4) << at;
      EXPECT_EQ(bitmap_bytes(interlaced), bitmap_bytes(plain)) << at;
      EXPECT_EQ(rgba_of(interlaced), theirs_interlaced) << at;
      zn_bit_free(&plain);
      zn_bit_free(&interlaced);
    }
}

TEST_F(PngTest, SimdFiltersGiveThePlainCodesBytes) {
  // Random bytes under every filter (and one PNG does not define), row after row, at widths around
  // the SIMD steps' ends: sums past 255 in Average, every Paeth tie, three- and four-byte pixels and
  // one-byte ones, plain and interlaced.
  struct Layout {
    uint8_t depth, type;
    int bits;
  };
  const Layout layouts[] = {{8, 2, 24}, {8, 6, 32}, {8, 0, 8}, {4, 0, 4}};
  uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1103515245 + 12345;
    return uint8_t(seed >> 23);
  };
  for (const Layout& layout : layouts)
    for (uint32_t width : {1u, 2u, 5u, 6u, 7u, 16u, 17u, 21u, 40u})
      for (uint8_t interlace : {uint8_t(0), uint8_t(1)}) {
        const int height = 11;
        struct Pass {
          int column, column_step, row, row_step;
        };
        const std::vector<Pass> passes = interlace ? std::vector<Pass>{{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                                                       {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}
                                                   : std::vector<Pass>{{0, 1, 0, 1}};
        Bytes raw;
        int rows = 0;
        for (const Pass& p : passes) {
          const int w = (int(width) - p.column + p.column_step - 1) / p.column_step;
          const int h = (height - p.row + p.row_step - 1) / p.row_step;
          for (int r = 0; w > 0 && r < h; r++, rows++) {
            raw.push_back(uint8_t(rows % 6 == 5 ? 7 : rows % 5));
            for (int i = 0; i < (w * layout.bits + 7) / 8; i++) raw.push_back(next() < 40 ? 255 : next());
          }
        }
        file_put("r.png", png({ihdr(width, height, layout.depth, layout.type, interlace), chunk("IDAT", deflated(raw)), iend}));
        Bytes with_simd;
        for (const int32_t simd : {1, 0}) {
          const int32_t was = zn_png_simd_set(simd);
          ZN_BITMAP b;
          ASSERT_EQ(zn_png_load(&b, "r.png", 0), 1);
          zn_png_simd_set(was);
          ASSERT_EQ(b.bpp, layout.bits);
          if (simd)
            with_simd = bitmap_bytes(b);
          else
            EXPECT_EQ(bitmap_bytes(b), with_simd) << layout.bits << " bits, width " << width << " interlace "
                                                  << int(interlace);
          zn_bit_free(&b);
        }
      }
}

TEST_F(PngTest, PaethTiesTakeLeftThenUpThenUpperLeft) {
  // 2 x 2 grey: upper-left c = 50; the bottom-right pixel is its Paeth predictor plus 10.
  struct Case {
    uint8_t left, up, predictor;
  };
  const Case cases[] = {
      {48, 51, 48},  // left and upper-left equally near: left
      {51, 48, 48},  // up and upper-left equally near: up
      {60, 60, 60},  // all three agree
      {50, 90, 90},  // only up differs from upper-left: up
  };
  for (const Case& c : cases) {
    file_put("t.png", png({ihdr(2, 2, 8, 0),
                           chunk("IDAT", deflated({0, 50, c.up, 4, uint8_t(c.left - 50), 10})), iend}));
    ZN_BITMAP b;
    ASSERT_EQ(zn_png_load(&b, "t.png", 0), 1);
    EXPECT_EQ(bitmap_bytes(b), (Bytes{50, c.up, c.left, uint8_t(c.predictor + 10)}))
        << int(c.left) << " " << int(c.up);
    zn_bit_free(&b);
  }
}

TEST_F(PngTest, PaletteOnlyWhenAskedAndGreyPicturesShareTheRamp) {
  // 5 x 1 at 4 bits: indices 0 1 2 3 4 in 3 row bytes.
  const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  file_put("p4.png", png({ihdr(5, 1, 4, 3), chunk("PLTE", plte), chunk("IDAT", deflated({0, 0x01, 0x23, 0x40})), iend}));
  ZN_BITMAP b;
  ASSERT_EQ(zn_png_load(&b, "p4.png", 1), 1);
  EXPECT_EQ(b.bpp, 4);
  EXPECT_EQ(bitmap_bytes(b), (Bytes{0x01, 0x23, 0x40}));
  ASSERT_NE(b.palette, nullptr);
  EXPECT_EQ(b.palette->entries, 5);
  EXPECT_EQ(b.palette->type, ZN_PAL_TYPE_RGB);
  EXPECT_EQ(std::memcmp(b.palette->color, plte.data(), plte.size()), 0);
  EXPECT_EQ(b.flags, 0);
  zn_bit_free(&b);
  ASSERT_EQ(zn_png_load(&b, "p4.png", 0), 1);
  EXPECT_EQ(b.palette, nullptr);
  zn_bit_free(&b);

  // Grey at 8 and 4 bits: the shared ramps of 256 and 16 entries, marked as grey.
  file_put("g8.png", png({ihdr(2, 1, 8, 0), chunk("IDAT", deflated({0, 7, 200})), iend}));
  file_put("g4.png", png({ihdr(2, 1, 4, 0), chunk("IDAT", deflated({0, 0x3C})), iend}));
  for (const auto& [name, entries] : {std::pair{"g8.png", 256}, std::pair{"g4.png", 16}}) {
    ASSERT_EQ(zn_png_load(&b, name, 1), 1) << name;
    ZN_PALETTE* ramp = zn_pal_grayscale_get(int16_t(entries));
    EXPECT_EQ(b.palette, ramp) << name;
    EXPECT_EQ(b.flags, ZN_BIT_FLAG_GRAY) << name;
    zn_pal_free(ramp);
    zn_bit_free(&b);
    ASSERT_EQ(zn_png_load(&b, name, 0), 1) << name;
    EXPECT_EQ(b.palette, nullptr) << name;
    EXPECT_EQ(b.flags, 0) << name;
    zn_bit_free(&b);
  }
}

TEST_F(PngTest, InflateTakesItsMemoryFromTheTrackedHeap) {
  // zlib's inflate state (some 7 KB) is larger than all the reader's own blocks for a 1 x 1 picture;
  // it shows in the peak only when tracked.
  file_put("one.png", png({ihdr(1, 1, 8, 2), chunk("IDAT", deflated({0, 1, 2, 3})), iend}));
  const int32_t used = zn_mem_used_get();
  ASSERT_LT(zn_mem_used_max_get() - used, 4096);
  ZN_BITMAP b;
  ASSERT_EQ(zn_png_load(&b, "one.png", 0), 1);
  EXPECT_GT(zn_mem_used_max_get() - used, 4096);
  zn_bit_free(&b);
  EXPECT_EQ(zn_mem_used_get(), used);
}

// A file of a few kilobytes that inflates to a large picture: the data is held once, sized by the
// header, so the heap takes a small multiple of the decoded picture (it took a new region as large as
// the data for every 16 KB step once past the first region), and a stream that inflates past what the
// header's image holds is cut there.
TEST_F(PngTest, MemoryStaysWithinASmallMultipleOfThePicture) {
  struct Case {
    uint32_t width, height;
    uint8_t interlace;
    size_t extra;  // inflated bytes past the image
  };
  for (const Case& c : {Case{2400, 2400, 0, 0}, Case{4000, 3000, 0, 0}, Case{2400, 2400, 1, 0},
                        Case{1000, 1000, 0, size_t(64) << 20}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " interlace " +
                 std::to_string(c.interlace));
    const size_t decoded = size_t(c.width) * c.height * 3;
    size_t rows = size_t(c.height) * (1 + size_t(c.width) * 3);
    if (c.interlace) rows += 15 * size_t(c.height);  // the passes' filter bytes, more than enough
    Bytes raw(rows + c.extra, 0);
    for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i % 7 == 0 ? 0 : 0x5A);
    const size_t before = size_t(zn_mem_heap_counters_get().used) + size_t(zn_mem_heap_counters_get().free);
    file_put("big.png", png({ihdr(c.width, c.height, 8, 2, c.interlace), chunk("IDAT", deflated(raw)), iend}));
    ZN_BITMAP b;
    ASSERT_EQ(zn_png_load(&b, "big.png", 0), 1);
    EXPECT_EQ(b.width, int16_t(c.width));
    EXPECT_EQ(b.height, int16_t(c.height));
    zn_bit_free(&b);
    const ZN_MEM_HEAP_COUNTERS after = zn_mem_heap_counters_get();
    const size_t taken = size_t(after.used) + size_t(after.free) - before;
    EXPECT_LT(taken, 3 * decoded) << "bytes of new regions for a picture of " << decoded;
  }
}

TEST_F(PngTest, DamageOutsideTheImageDataStillLoads) {
  // 3 x 2 RGB, rows filtered with sub and up.
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const Bytes raw = {1, 1, 2, 3, 3, 3, 3, 3, 3, 3, 2, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  const Bytes z = deflated(raw);
  const size_t third = z.size() / 3;
  const Bytes part1(z.begin(), z.begin() + third), part2(z.begin() + third, z.begin() + 2 * third),
      part3(z.begin() + 2 * third, z.end());
  const Bytes whole = png({ihdr(3, 2, 8, 2), chunk("IDAT", z), iend});
  Bytes bad_checksum = z;
  bad_checksum.back() ^= 0xFF;
  Bytes cut_in_chunk = png({ihdr(3, 2, 8, 2), chunk("IDAT", z)});
  cut_in_chunk.resize(cut_in_chunk.size() - 4);  // its CRC gone
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"every CRC wrong",
       png({chunk("IHDR", Bytes(whole.begin() + 16, whole.begin() + 29), true), chunk("IDAT", z, true),
            chunk("IEND", {}, true)})},
      {"image data in three chunks around unknown ones",
       png({ihdr(3, 2, 8, 2), chunk("tEXt", {'a', 0, 'b'}), chunk("IDAT", part1), chunk("IDAT", part2),
            chunk("zzZz", {1, 2}), chunk("IDAT", part3), iend})},
      {"no IEND", png({ihdr(3, 2, 8, 2), chunk("IDAT", z)})},
      {"file ends inside the last chunk", cut_in_chunk},
      {"chunks after IEND ignored", png({ihdr(3, 2, 8, 2), chunk("IDAT", z), iend, ihdr(9, 9, 8, 6)})},
      {"the stream's checksum wrong", png({ihdr(3, 2, 8, 2), chunk("IDAT", bad_checksum), iend})},
      {"the stream's header a byte to a chunk",
       png({ihdr(3, 2, 8, 2), chunk("IDAT", {z[0]}), chunk("IDAT", {z[1]}), chunk("IDAT", Bytes(z.begin() + 2, z.end())),
            iend})},
      {"a stream with a 512-byte window", png({ihdr(3, 2, 8, 2), chunk("IDAT", deflated_window(raw, 9)), iend})},
  };
  for (const Case& c : cases) {
    file_put("d.png", c.file);
    ZN_BITMAP b;
    ASSERT_EQ(zn_png_load(&b, "d.png", 0), 1) << c.name;
    EXPECT_EQ(b.bpp, 24) << c.name;
    EXPECT_EQ(bitmap_bytes(b), pixels) << c.name;
    zn_bit_free(&b);
  }

  // Image data that stops after the first row: the rows missing come out as zero.
  const Bytes short_stream = deflated(Bytes(raw.begin(), raw.begin() + 10));
  file_put("s.png", png({ihdr(3, 2, 8, 2), chunk("IDAT", short_stream), iend}));
  ZN_BITMAP b;
  ASSERT_EQ(zn_png_load(&b, "s.png", 0), 1);
  Bytes expected(pixels.begin(), pixels.begin() + 9);
  expected.resize(18, 0);
  EXPECT_EQ(bitmap_bytes(b), expected);
  zn_bit_free(&b);
  // Data that stops inside a row: the rest of it is zeros under its filter (here up, so the pixels of
  // the row above).
  file_put("s.png", png({ihdr(3, 2, 8, 2), chunk("IDAT", deflated(Bytes(raw.begin(), raw.begin() + 14))), iend}));
  ASSERT_EQ(zn_png_load(&b, "s.png", 0), 1);
  EXPECT_EQ(bitmap_bytes(b), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 4, 5, 6, 7, 8, 9}));
  zn_bit_free(&b);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PngTest, RefusedFilesLeaveAZeroRecordAndNoBlocks) {
  const Bytes idat = chunk("IDAT", deflated({0, 1, 2, 3}));
  auto with_head = [](uint8_t method_and_window, uint8_t flags) {
    Bytes z = deflated({0, 1, 2, 3});
    z[0] = method_and_window;
    z[1] = flags;
    return z;
  };
  struct Case {
    const char* name;
    Bytes file;
    uint32_t options;
  };
  const Case cases[] = {
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, 0},
      {"signature only", png({}), 0},
      {"no header", png({idat, iend}), 0},
      {"no image data", png({ihdr(1, 1, 8, 2), iend}), 0},
      {"image data that is not a zlib stream", png({ihdr(1, 1, 8, 2), chunk("IDAT", {1, 2, 3, 4, 5}), iend}), 0},
      // Headers whose check bits hold, over the deflated data of a whole picture.
      {"a stream that asks for a preset dictionary", png({ihdr(1, 1, 8, 2), chunk("IDAT", with_head(0x78, 0x20)), iend}), 0},
      {"a stream with a 64 KB window", png({ihdr(1, 1, 8, 2), chunk("IDAT", with_head(0x88, 0x1C)), iend}), 0},
      {"a stream of compression method 7", png({ihdr(1, 1, 8, 2), chunk("IDAT", with_head(0x77, 0x09)), iend}), 0},
      {"header cut to 12 bytes", png({chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0}), idat, iend}), 0},
      {"width 0", png({ihdr(0, 1, 8, 2), idat, iend}), 0},
      {"height 0", png({ihdr(1, 0, 8, 2), idat, iend}), 0},
      {"width 32768", png({ihdr(32768, 1, 8, 2), idat, iend}), 0},
      {"height past 2^31", png({ihdr(1, 0x80000001u, 8, 2), idat, iend}), 0},
      {"filter method 1", png({ihdr(1, 1, 8, 2, 0, 1), idat, iend}), 0},
      {"interlace method 2", png({ihdr(1, 1, 8, 2, 2), idat, iend}), 0},
      {"colour type 1", png({ihdr(1, 1, 8, 1), idat, iend}), 0},
      {"colour type 5", png({ihdr(1, 1, 8, 5), idat, iend}), 0},
      {"colour type 7", png({ihdr(1, 1, 8, 7), idat, iend}), 0},
      {"grey with alpha", png({ihdr(1, 1, 8, 4), idat, iend}), 0},
      {"16-bit samples", png({ihdr(1, 1, 16, 2), idat, iend}), 0},
      {"16-bit grey", png({ihdr(1, 1, 16, 0), idat, iend}), 0},
      {"2-bit palette", png({ihdr(1, 1, 2, 3), idat, iend}), 0},
      {"1-bit grey", png({ihdr(1, 1, 1, 0), idat, iend}), 0},
      {"RGB at 4 bits", png({ihdr(1, 1, 4, 2), idat, iend}), 0},
      {"palette picture asked with its palette but without PLTE", png({ihdr(1, 1, 8, 3), idat, iend}), 1},
  };
  const int32_t blocks = zn_mem_count_get();
  for (const Case& c : cases) {
    file_put("bad.png", c.file);
    ZN_BITMAP b;
    std::memset(&b, 0x5A, sizeof(b));
    EXPECT_EQ(zn_png_load(&b, "bad.png", c.options), 0) << c.name;
    EXPECT_TRUE(is_zero(b)) << c.name;
    EXPECT_EQ(zn_mem_count_get(), blocks) << c.name;
  }
  EXPECT_TRUE(boxes.boxes().empty());

  // A missing file is the file module's to report.
  error_clear();
  ZN_BITMAP b;
  EXPECT_EQ(zn_png_load(&b, "missing.png", 0), 0);
  EXPECT_TRUE(is_zero(b));
  EXPECT_EQ(io_error(), ZN_IO_ERR_OPEN);
}

}  // namespace
