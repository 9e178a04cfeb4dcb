// Engine bitmap utilities: TGA rows and clipping byte for byte, snapshot numbering, colour scaling that
// wraps, grey scale through palettes of any size, copies into a larger bitmap, and the alpha-map merge.
#include "gen_bit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "gen_info.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_pal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for tests that compare files and reports byte for byte. The reports are read back from
// error.txt in the test's own folder, so a test makes the call first and looks for the text
// afterwards.
class GenBit : public ::testing::Test {
 protected:
  // The reports' text buffer comes from the tracked heap, which goes with each test.
  void TearDown() override { gen_info_deinit(); }
  // A missing error.txt reads as an empty string, so comparing with "" means that nothing was
  // reported.
  std::string errors() const { return folder.read("error.txt").value_or(""); }
  // The text may stand anywhere in the log, so a match shows that the report was made, not which
  // of several calls made it.
  bool reported(const std::string& text) const { return errors().find(text) != std::string::npos; }
  // A missing file and an empty one both give no bytes; a test that must tell them apart asks
  // folder.read(name).has_value().
  Bytes file(const std::string& name) const {
    const std::string s = folder.read(name).value_or("");
    return Bytes(s.begin(), s.end());
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlives the box
  // capture and the library. TearDown runs before any of them goes.
  TempFolder folder;
  BoxCapture boxes;
  IoLibrary library{0};
};

// A 24-bit bitmap whose pixel (x, y) is (x, y, 100 + x + 10 y).
ZN_BITMAP rgb_bitmap(int16_t w, int16_t h) {
  Bytes b;
  // Rows are laid down from the top, red first. In the 4 x 4 bitmap red and green stay at 3 or
  // below and blue runs from 100 to 133, so swapped rows, columns or channels show in the bytes.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.insert(b.end(), {uint8_t(x), uint8_t(y), uint8_t(100 + x + 10 * y)});
  return bitmap_make(w, h, ZN_BIT_BPP24, b);
}

// The 18 bytes of an uncompressed true-colour TGA header: type 2 in byte 2, width and height low
// byte first from byte 12, then 24 bits a pixel. The descriptor 0 puts the origin at the bottom
// left, which is why the rows that follow go bottom-up.
Bytes tga_header(uint16_t w, uint16_t h) {
  return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 24, 0};
}

// Blue, green, red of the pixels (x, y) of rgb_bitmap.
Bytes bgr(std::initializer_list<std::pair<int, int>> pixels) {
  Bytes b;
  // The values come from the formula of rgb_bitmap and not from a bitmap, so the expectation
  // doesn't depend on the code under test. The caller lists the pixels in file order.
  for (auto [x, y] : pixels) b.insert(b.end(), {uint8_t(100 + x + 10 * y), uint8_t(y), uint8_t(x)});
  return b;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Row 1 comes before row 0, and pixel (0, 1) is written as 110, 1, 0. The whole file must be 18 +
// 12 bytes: an exact comparison also rules out row padding or a footer.
TEST_F(GenBit, TgaRowsGoBottomUpInBlueGreenRed) {
  ZN_BITMAP b = rgb_bitmap(2, 2);
  ASSERT_EQ(gen_bit_tga_save(&b, "a.tga", nullptr), 1);
  EXPECT_EQ(file("a.tga"), concat(tga_header(2, 2), bgr({{0, 1}, {1, 1}, {0, 0}, {1, 0}})));
  zn_bit_free(&b);
}

// A region is cut to the part inside the bitmap, and one with nothing left is refused. {-1, 0, 3,
// 1} covers columns -1 to 1 and keeps 0 and 1; {1, -2, 1, 3} covers rows -2 to 0 and keeps row 0;
// {-3, 0, 3, 1} ends just before column 0 and keeps nothing.
TEST_F(GenBit, TgaRegionsAreClippedToTheBitmap) {
  ZN_BITMAP b = rgb_bitmap(4, 4);
  struct Case {
    // Left, top, width and height; the last two are sizes, not the far corner.
    ZN_RECT rect;
    int32_t result;
    Bytes bytes;
  } cases[] = {
      {{-1, 0, 3, 1}, 1, concat(tga_header(2, 1), bgr({{0, 0}, {1, 0}}))},
      {{3, 2, 5, 5}, 1, concat(tga_header(1, 2), bgr({{3, 3}, {3, 2}}))},
      {{1, -2, 1, 3}, 1, concat(tga_header(1, 1), bgr({{1, 0}}))},
      {{4, 0, 1, 1}, 0, {}},  // starts at the right edge: nothing in it
      {{0, 4, 1, 1}, 0, {}},
      {{-3, 0, 3, 1}, 0, {}},
      {{0, 0, 0, 1}, 0, {}},
      {{0, 0, 1, -1}, 0, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case, so that a file written by an earlier case can't hide that a
    // refused region left none.
    const std::string name = "r" + std::to_string(n++) + ".tga";
    EXPECT_EQ(gen_bit_tga_save(&b, name.c_str(), &c.rect), c.result) << name;
    EXPECT_EQ(file(name), c.bytes) << name;
    EXPECT_EQ(folder.read(name).has_value(), c.result == 1) << name << ": no file for a refused region";
  }
  ZN_BITMAP eight = bitmap_make(2, 2, ZN_BIT_BPP8);
  EXPECT_EQ(gen_bit_tga_save(&eight, "e.tga", nullptr), 0);
  EXPECT_TRUE(reported("gen_bit_tga_save: bitmap has to be 24 bits"));
  zn_bit_free(&eight);
  zn_bit_free(&b);
}

// Numbers 0, 1 and 3 are taken, so the gap at 2 must be filled. Counting the files or going on
// from the highest number would miss it, and number 3 must keep its old content.
TEST_F(GenBit, SnapshotsTakeTheFirstFreeNumber) {
  file_write("Snap0000.tga", "x");
  file_write("Snap0001.tga", "x");
  file_write("Snap0003.tga", "x");
  ZN_BITMAP b = rgb_bitmap(1, 1);
  EXPECT_EQ(gen_bit_snapshot_tga(&b), 1);
  EXPECT_EQ(file("Snap0002.tga"), concat(tga_header(1, 1), bgr({{0, 0}})));
  EXPECT_EQ(file("Snap0003.tga"), Bytes{'x'});
  zn_bit_free(&b);
}

TEST_F(GenBit, ColourScalingWrapsAtEveryDepth) {
  // 200 x 2 = 400, and 400 - 256 = 144: the result wraps and isn't held at 255. The fourth factor,
  // 3.0, has no channel to act on at 24 bits.
  ZN_BITMAP b24 = bitmap_make(1, 1, ZN_BIT_BPP24, {200, 10, 255});
  gen_bit_scale_colors(&b24, 2.0f, 0.5f, 1.0f, 3.0f);
  EXPECT_EQ(bitmap_bytes(b24), (Bytes{144, 5, 255})) << "400 keeps its low byte";
  // With 32 bits the fourth factor does reach the alpha byte: 100 x 1.5 = 150.
  ZN_BITMAP b32 = bitmap_make(1, 1, ZN_BIT_BPP32, {200, 10, 255, 100});
  gen_bit_scale_colors(&b32, 2.0f, 0.5f, 1.0f, 1.5f);
  EXPECT_EQ(bitmap_bytes(b32), (Bytes{144, 5, 255, 150}));

  // At 8 bits the palette is scaled and not the pixels. The last of the four entries is checked,
  // so the scaling has to reach the end of a short palette; the alpha factor 0 would turn 77 into
  // 0 if it were applied.
  ZN_BITMAP b8 = bitmap_make(1, 1, ZN_BIT_BPP8, {0});
  b8.palette = zn_pal_alloc(nullptr, 4, 0);  // RGBA, four entries only
  ASSERT_NE(b8.palette, nullptr);
  b8.palette->color_alpha[3] = {200, 10, 255, 77};
  gen_bit_scale_colors(&b8, 2.0f, 0.5f, 1.0f, 0.0f);
  EXPECT_EQ(b8.palette->color_alpha[3].red, 144);
  EXPECT_EQ(b8.palette->color_alpha[3].green, 5);
  EXPECT_EQ(b8.palette->color_alpha[3].alpha, 77) << "palette alpha is kept";

  // A depth that isn't supported is reported and its bytes stay 1, 2, though the factors of 2
  // would have changed them.
  ZN_BITMAP b16 = bitmap_make(1, 1, ZN_BIT_BPP16, {1, 2});
  gen_bit_scale_colors(&b16, 2.0f, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(bitmap_bytes(b16), (Bytes{1, 2}));
  EXPECT_TRUE(reported("gen_bit_scale_colors: only 8, 24 and 32 bits support for now"));
  for (ZN_BITMAP* b : {&b24, &b32, &b8, &b16}) zn_bit_free(b);
}

TEST_F(GenBit, GreyScaleAveragesThePaletteAndLeavesARamp) {
  // Full palette: entry 7 is (10, 20, 31); the palette becomes the ramp in place.
  ZN_BITMAP full = bitmap_make(2, 1, ZN_BIT_BPP8, {7, 255});
  // 256 entries of three bytes, all white; entry 7 starts at byte 21.
  std::vector<uint8_t> rgb(768, 255);
  rgb[21] = 10, rgb[22] = 20, rgb[23] = 31;
  full.palette = palette_make(rgb);
  gen_bit_convert_to_grey_scale(&full);
  // (10 + 20 + 31) / 3 = 20.33, cut to 20. The pixel that held index 7 now holds the grey itself,
  // which is right only together with a palette whose entry k is the grey k.
  EXPECT_EQ(bitmap_bytes(full), (Bytes{20, 255}));
  for (int k : {0, 20, 255}) {
    uint8_t c[3];
    zn_pal_rgb_get(full.palette, k, c);
    EXPECT_EQ(c[0], k);
    EXPECT_EQ(c[2], k);
  }
  // A four-entry palette: indices past it read as black, and a full ramp replaces it.
  ZN_BITMAP small = bitmap_make(3, 1, ZN_BIT_BPP8, {1, 3, 9});
  small.palette = palette_make({0, 0, 0, 30, 60, 90, 0, 0, 0, 3, 3, 3});
  gen_bit_convert_to_grey_scale(&small);
  // Index 1 gives (30 + 60 + 90) / 3 = 60, index 3 gives 3, and index 9 lies past the four entries
  // and gives 0.
  EXPECT_EQ(bitmap_bytes(small), (Bytes{60, 3, 0}));
  // Four entries would no longer do: the pixels now hold greys such as 60, so the palette needs
  // all 256.
  ASSERT_EQ(small.palette->entries, 256);
  uint8_t c[3];
  zn_pal_rgb_get(small.palette, 60, c);
  EXPECT_EQ(c[1], 60);

  // Without a palette there is nothing to average, so the index 5 must stay as it is.
  ZN_BITMAP bare = bitmap_make(1, 1, ZN_BIT_BPP8, {5});
  gen_bit_convert_to_grey_scale(&bare);
  EXPECT_EQ(bitmap_bytes(bare), Bytes{5});
  EXPECT_TRUE(reported("gen_bit_convert_to_grey_scale: no palette"));
  ZN_BITMAP deep = rgb_bitmap(1, 1);
  gen_bit_convert_to_grey_scale(&deep);
  EXPECT_TRUE(reported("gen_bit_convert_to_grey_scale: only 256 color bitmaps suported"));
  for (ZN_BITMAP* b : {&full, &small, &bare, &deep}) zn_bit_free(b);
}

// The first copy just fits: two columns from 2 and two rows from 1 fill the 4 x 3 bitmap to its
// corner. The copy is whole or not at all; nothing is clipped.
TEST_F(GenBit, FitCopiesRowsOnlyWhereTheSourceFits) {
  ZN_BITMAP source = bitmap_make(2, 2, ZN_BIT_BPP8, {1, 2, 3, 4});
  ZN_BITMAP destination = bitmap_make(4, 3, ZN_BIT_BPP8);
  gen_bit_fit_into_bitmap(&destination, &source, 2, 1);
  EXPECT_EQ(bitmap_bytes(destination), (Bytes{0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4}));
  const Bytes before = bitmap_bytes(destination);
  // One step too far on each side: 3 + 2 passes the width 4, 0 + 2 rows from row 2 pass the height
  // 3, and -1 starts outside.
  for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    gen_bit_fit_into_bitmap(&destination, &source, x, y);
    EXPECT_EQ(bitmap_bytes(destination), before) << x << "," << y;
  }
  EXPECT_TRUE(reported("gen_bit_fit_into_bitmap: source bitmap cant fit on dest bitmap"));
  // One pixel at 0, 0 would fit, so the different depth alone is the reason to refuse.
  ZN_BITMAP wide = rgb_bitmap(1, 1);
  gen_bit_fit_into_bitmap(&destination, &wide, 0, 0);
  EXPECT_EQ(bitmap_bytes(destination), before);
  EXPECT_TRUE(reported("gen_bit_fit_into_bitmap: dest and source has to be the same bpp"));
  for (ZN_BITMAP* b : {&source, &destination, &wide}) zn_bit_free(b);
}

// 255 x 0.5 = 127.5 becomes 127 and 3 x 0.5 = 1.5 becomes 1: the fraction is dropped, not rounded.
// The alpha the bitmap had before, 4 and 8, plays no part, and the colours stay.
TEST_F(GenBit, AlphaComesFromTheMapScaledAndTruncated) {
  ZN_BITMAP b = bitmap_make(2, 1, ZN_BIT_BPP32, {1, 2, 3, 4, 5, 6, 7, 8});
  ZN_BITMAP map = bitmap_make(2, 1, ZN_BIT_BPP8, {255, 3});
  gen_bit_modify_alpha(&b, &map, 0.5f);
  EXPECT_EQ(bitmap_bytes(b), (Bytes{1, 2, 3, 127, 5, 6, 7, 1}));
  ZN_BITMAP tall = bitmap_make(2, 2, ZN_BIT_BPP8);
  gen_bit_modify_alpha(&b, &tall, 1.0f);
  EXPECT_EQ(bitmap_bytes(b), (Bytes{1, 2, 3, 127, 5, 6, 7, 1}));
  EXPECT_TRUE(reported("gen_bit_modify_alpha: width and height of the alpha map should be the same that the texture"));
  // The map serves as both arguments, so its depth and size pass as an alpha map and only the
  // 8-bit target is wrong.
  gen_bit_modify_alpha(&map, &map, 1.0f);
  EXPECT_TRUE(reported("gen_bit_modify_alpha: source bitmap must be in 32 bits format"));
  for (ZN_BITMAP* x : {&b, &map, &tall}) zn_bit_free(x);
}

// An 8-bit grey PNG, which loads with the grey flag.
Bytes grey_png(uint32_t w, uint32_t h, const Bytes& pixels) {
  // PNG stores its integers with the high byte first.
  auto be32 = [](Bytes& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  };
  auto chunk = [&](Bytes& out, const char* type, const Bytes& data) {
    // The length counts the data alone, without the type or the checksum.
    be32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    be32(out, uint32_t(crc32(crc, data.data(), uInt(data.size()))));
  };
  Bytes header;
  be32(header, w);
  be32(header, h);
  // Eight bits a sample and colour type 0, which is grey without a palette; the zeros after it are
  // the standard compression and filter methods and no interlacing.
  header.insert(header.end(), {8, 0, 0, 0, 0});
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Every PNG row starts with its filter type; 0 means that the pixels follow unchanged.
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
  }
  // size goes in as the room available and comes back as the bytes used, so the buffer is cut to
  // it before it becomes the chunk.
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
  packed.resize(size);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

TEST_F(GenBit, PictureAndAlphaMapMergeIntoThirtyTwoBits) {
  TgaSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.top_down = true;
  spec.data = {30, 20, 10, 60, 50, 40};  // blue, green, red
  file_put("pic.tga", tga_file(spec));
  file_put("alpha.png", grey_png(2, 1, {9, 200}));
  file_put("big.png", grey_png(2, 2, {1, 2, 3, 4}));

  ZN_BITMAP b;
  ASSERT_EQ(gen_bit_load_with_alpha(&b, "pic.tga", "alpha.png"), 1) << errors();
  ASSERT_EQ(b.bpp, ZN_BIT_BPP32);
  // The file's blue, green, red turns into red, green, blue, and each map pixel becomes the alpha
  // byte as it is, 9 and 200.
  EXPECT_EQ(bitmap_bytes(b), (Bytes{10, 20, 30, 9, 40, 50, 60, 200}));
  EXPECT_EQ(errors(), "");
  gen_bit_free(&b);

  ASSERT_EQ(gen_bit_load_with_alpha(&b, "pic.tga", nullptr), 1);
  EXPECT_EQ(b.bpp, ZN_BIT_BPP24) << "without a map the picture stays as read";
  gen_bit_free(&b);

  // A result of 0 doesn't mean an empty bitmap: the picture was loaded before the map was refused,
  // so the caller still has to free it.
  EXPECT_EQ(gen_bit_load_with_alpha(&b, "pic.tga", "big.png"), 0);
  EXPECT_TRUE(reported("gen_bit_load_with_alpha: width and height of the alpha map should be the same that the "
                       "texture pic.tga big.png"));
  EXPECT_NE(b.pixels, nullptr) << "the picture stays, without its alpha";
  gen_bit_free(&b);

  // Here the picture itself is missing, so no pixels are left behind and there is nothing to free
  // before the next load.
  EXPECT_EQ(gen_bit_load_with_alpha(&b, "gone.tga", "alpha.png"), 0);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_TRUE(reported("gen_bit_load_file: error while loading gone.tga (maybe not found)"));
  EXPECT_EQ(gen_bit_load_with_alpha(&b, "pic.tga", "nomap.png"), 0);
  EXPECT_TRUE(reported("gen_bit_load_file: error while loading nomap.png (maybe not found)"));
  gen_bit_free(&b);
}

TEST_F(GenBit, ResizeReportsEmptySizesAndLeavesTheRefusalToThePlatform) {
  ZN_BITMAP b = bitmap_make(2, 2, ZN_BIT_BPP8, {1, 2, 3, 4});
  for (auto [w, h] : {std::pair{0, 3}, std::pair{3, -1}}) {
    // Drops the box of the pass before, so that the count of one below belongs to this call.
    boxes.clear();
    EXPECT_EQ(gen_bit_resize(&b, w, h), 0);
    EXPECT_TRUE(reported("gen_bit_resize: wrong height (" + std::to_string(h) + ") or width (" + std::to_string(w) +
                         ")"));
    // The resize is still asked for, and the platform refuses it with its own report.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Invalid rectangle destination size in zn_bit_resize\n");
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.pixels[3], 4);
  }
  // Only a result other than zero is asked for, not the value 1.
  EXPECT_NE(gen_bit_resize(&b, 4, 2), 0);
  EXPECT_EQ(b.width, 4);
  zn_bit_free(&b);
}

// Each refusal in its own words, and a refused call leaves its bitmap as it was.
TEST_F(GenBit, RefusalsAreReportedInTheirOwnWordsAndChangeNothing) {
  TgaSpec picture;
  picture.width = 2;
  picture.height = 1;
  picture.data = {30, 20, 10, 60, 50, 40};
  file_put("pic.tga", tga_file(picture));
  TgaSpec mapped;  // 8-bit, colour-mapped: loads with a palette and without the grey flag
  // Type 1 holds indices into the colour map; the map's entries are blue, green, red, so index 0
  // is red and index 1 green.
  mapped.type = 1;
  mapped.depth = 8;
  mapped.width = 2;
  mapped.height = 1;
  mapped.map_type = 1;
  mapped.map_length = 2;
  mapped.map_bits = 24;
  mapped.map = {0, 0, 255, 0, 255, 0};
  mapped.data = {0, 1};
  file_put("mapped.tga", tga_file(mapped));
  TgaSpec deep = picture;  // 16 bits a pixel, read as 15: the conversion to 8 bits refuses it
  deep.depth = 16;
  deep.data = {0x1F, 0x00, 0xE0, 0x03};
  file_put("deep.tga", tga_file(deep));

  ZN_BITMAP b32 = bitmap_make(2, 1, ZN_BIT_BPP32, {1, 2, 3, 4, 5, 6, 7, 8});
  ZN_BITMAP other32 = bitmap_make(2, 1, ZN_BIT_BPP32, {9, 9, 9, 9, 9, 9, 9, 9});
  ZN_BITMAP b8 = bitmap_make(2, 1, ZN_BIT_BPP8, {0, 1});
  b8.palette = palette_make({10, 20, 30, 40, 50, 60});
  ZN_BITMAP loaded{};
  // The calls are only stored here and run in expect_reports, and they hold the bitmaps by
  // reference, so nothing may be freed before that returns.
  const std::vector<ReportCase> cases = {
      {"snapshot", [] { gen_bit_snapshot(); }, "gen_bit_snapshot: only ps2 version avaliable"},
      {"alpha map of 32 bits", [&] { gen_bit_modify_alpha(&b32, &other32, 1.0f); },
       "gen_bit_modify_alpha: alpha bitmap must be in 8 bits format"},
      {"palette of no known type",
       [&] {
         b8.palette->type = 7;
         gen_bit_scale_colors(&b8, 2, 2, 2, 2);
         // The real type goes back at once, because the palette is still read and freed below.
         b8.palette->type = ZN_PAL_TYPE_RGB;
       },
       "gen_bit_scale_colors: wrong palette type -> 7"},
      {"alpha map with a palette",
       [&] {
         // A map with a palette is reported but still merged, so the result is 1, unlike the
         // 15-bit map below, which gives 0.
         EXPECT_EQ(gen_bit_load_with_alpha(&loaded, "pic.tga", "mapped.tga"), 1);
         gen_bit_free(&loaded);
       },
       "gen_bit_load_with_alpha: the alpha map file should not have a palette, it should be GREY SCALE -> mapped.tga"},
      {"alpha map that stays at 15 bits",
       [&] {
         EXPECT_EQ(gen_bit_load_with_alpha(&loaded, "pic.tga", "deep.tga"), 0);
         gen_bit_free(&loaded);
       },
       "gen_bit_load_with_alpha: the alpha map file should be 256 colors (8 bits) and GREY SCALE -> deep.tga.. bpp 15"},
  };
  expect_reports(cases, [this] { return errors(); });
  // Had the 32-bit map been used, the factor 1.0 would have put its 9 in place of the alphas 4 and
  // 8.
  EXPECT_EQ(bitmap_bytes(b32), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(b8.palette->color[0].red, 10) << "an entry of an unknown palette is left alone";
  for (ZN_BITMAP* x : {&b32, &other32, &b8}) zn_bit_free(x);
}

}  // namespace
