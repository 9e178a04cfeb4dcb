// Against an independent implementation: PCX and TGA files written by ImageMagick read here pixel
// for pixel as ImageMagick itself decodes them, and the files written here read back by
// ImageMagick to the pixels they were made from. ImageMagick keeps a TGA's rows in the order they
// are stored and only notes the orientation, so its pixels are taken after -auto-orient.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_pal.h"
#include "zn_pcx.h"
#include "zn_tga.h"

namespace {

constexpr int W = 37, H = 5;  // odd, and not a multiple of 8

// Twenty colours in runs of three, so both formats' run-length paths are used.
std::vector<uint8_t> picture_rgb() {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const int c = (x / 3 + 2 * y) % 20;
      rgb.insert(rgb.end(), {uint8_t(c * 13), uint8_t(255 - c * 11), uint8_t((c * 71) % 256)});
    }
  return rgb;
}

bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

std::vector<uint8_t> bytes_of(const std::string& name) {
  const std::string s = file_bytes(name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The picture's pixels as red, green, blue bytes, through the palette for indexed depths.
std::vector<uint8_t> rgb_of(const ZN_BITMAP& b) {
  std::vector<uint8_t> out;
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) {
      const uint8_t* row = b.pixels + size_t(y) * zn_bit_row_bytes(b.width, b.bpp);
      uint8_t rgb[3];
      if (b.bpp == 8 || b.bpp == 4) {
        const int i = b.bpp == 8 ? row[x] : (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
        zn_pal_rgb_get(b.palette, i, rgb);
      } else if (b.bpp == 15) {
        const int v = row[2 * x] | row[2 * x + 1] << 8;
        rgb[0] = uint8_t(v >> 10 & 31), rgb[1] = uint8_t(v >> 5 & 31), rgb[2] = uint8_t(v & 31);
      } else {
        const int n = b.bpp / 8;
        rgb[0] = row[n * x], rgb[1] = row[n * x + 1], rgb[2] = row[n * x + 2];
      }
      out.insert(out.end(), rgb, rgb + 3);
    }
  return out;
}

// Eight-bit channels as the five bits a 15-bit pixel keeps of them, rounded as ImageMagick does.
std::vector<uint8_t> five_bits(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  for (uint8_t v : rgb) out.push_back(uint8_t((v * 31 + 127) / 255));
  return out;
}

class PictureReference : public ::testing::Test {
 protected:
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
    ASSERT_TRUE(run("convert -version >/dev/null")) << "ImageMagick's convert is needed (scripts/deps.sh)";
    std::vector<uint8_t> ppm;
    const std::string head = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    ppm.assign(head.begin(), head.end());
    const std::vector<uint8_t> rgb = picture_rgb();
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    file_put("in.ppm", ppm);
  }
  void TearDown() override { dsp_reset(); }
  BoxCapture boxes;
  TempFolder folder;
  IoLibrary lib{0};
};

TEST_F(PictureReference, FilesWrittenByImageMagickReadToItsOwnPixels) {
  struct Case {
    const char* options;
    const char* name;
    int16_t bpp;
    bool five;  // compare at five bits a channel
  };
  const Case cases[] = {
      {"-type Palette", "p8.pcx", 8, false},
      {"-type TrueColor", "p24.pcx", 24, false},
      {"-compress None", "t24.tga", 24, false},
      {"-compress RLE", "t24r.tga", 24, false},
      {"-orient TopLeft -compress None", "top.tga", 24, false},
      {"-alpha on -compress None", "t32.tga", 32, false},
      {"-alpha on -compress RLE", "t32r.tga", 32, false},
      {"-type Palette -compress None", "map.tga", 8, false},
      {"-depth 5 -compress None", "t16.tga", 15, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    ASSERT_TRUE(run("convert in.ppm " + std::string(c.options) + " " + name)) << name;
    ASSERT_TRUE(run("convert " + name + " -auto-orient -depth 8 rgb:" + name + ".rgb")) << name;
    ZN_BITMAP b;
    const int32_t ok = name.find(".pcx") != std::string::npos ? zn_bit_pcx_read(&b, c.name, 1)
                                                              : zn_bit_tga_read(&b, c.name, 1);
    ASSERT_EQ(ok, 1) << name;
    EXPECT_EQ(b.width, W);
    EXPECT_EQ(b.height, H);
    EXPECT_EQ(b.bpp, c.bpp) << name;
    const std::vector<uint8_t> theirs = bytes_of(name + ".rgb");
    EXPECT_EQ(rgb_of(b), c.five ? five_bits(theirs) : theirs) << name;
    zn_bit_free(&b);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PictureReference, FilesWrittenHereReadBackInImageMagick) {
  const std::vector<uint8_t> rgb = picture_rgb();
  // Indexed pictures: the twenty colours and each pixel's index; the 4-bit one takes 16 of them.
  std::vector<uint8_t> colours, expected4;
  for (int c = 0; c < 20; c++) colours.insert(colours.end(), {uint8_t(c * 13), uint8_t(255 - c * 11), uint8_t((c * 71) % 256)});
  ZN_BITMAP b8 = bitmap_make(W, H, 8), b4 = bitmap_make(W, H, 4);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const int c = (x / 3 + 2 * y) % 20, c4 = c % 16;
      b8.pixels[y * W + x] = uint8_t(c);
      b4.pixels[y * zn_bit_row_bytes(W, 4) + x / 2] |= uint8_t((x & 1) ? c4 : c4 << 4);
      expected4.insert(expected4.end(), colours.begin() + 3 * c4, colours.begin() + 3 * c4 + 3);
    }
  b8.palette = palette_make(colours);
  b4.palette = palette_make(colours);

  ZN_BITMAP b24 = bitmap_make(W, H, 24, rgb), b32 = bitmap_make(W, H, 32), b15 = bitmap_make(W, H, 15);
  for (int i = 0; i < W * H; i++) {
    std::copy(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3, b32.pixels + 4 * i);
    b32.pixels[4 * i + 3] = 255;
    const int v = (rgb[3 * i] >> 3) << 10 | (rgb[3 * i + 1] >> 3) << 5 | rgb[3 * i + 2] >> 3;
    b15.pixels[2 * i] = uint8_t(v), b15.pixels[2 * i + 1] = uint8_t(v >> 8);
  }
  std::vector<uint8_t> expected15;
  for (uint8_t v : rgb) expected15.push_back(uint8_t(v >> 3));

  struct Case {
    ZN_BITMAP* bitmap;
    const char* name;
    std::vector<uint8_t> expected;
    bool five;
  };
  const Case cases[] = {
      {&b8, "o8.pcx", rgb, false},   {&b4, "o4.pcx", expected4, false}, {&b24, "o24.tga", rgb, false},
      {&b32, "o32.tga", rgb, false}, {&b15, "o15.tga", expected15, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(zn_bit_save(c.bitmap, c.name, nullptr, 0), 1) << c.name;
    const std::string name = c.name;
    ASSERT_TRUE(run("convert " + name + " -auto-orient -depth 8 rgb:" + name + ".rgb")) << name;
    const std::vector<uint8_t> theirs = bytes_of(name + ".rgb");
    EXPECT_EQ(c.five ? five_bits(theirs) : theirs, c.expected) << name;
  }
  for (ZN_BITMAP* b : {&b8, &b4, &b24, &b32, &b15}) zn_bit_free(b);
}

}  // namespace
