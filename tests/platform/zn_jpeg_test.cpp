// JPEG reader: baseline files written by ImageMagick and cjpeg at each sampling, size and restart
// layout, read within a level of djpeg's integer decode, by the SIMD code and the plain code alike;
// the kinds it does not decode and damaged files refused with nothing read outside the file; a
// hand-coded scan for runs past a block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "io_fixture.h"
#include "picture_tools.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_jpeg.h"
#include "zn_mem.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool is_zero(const ZN_BITMAP& b) {
  ZN_BITMAP zero;
  std::memset(&zero, 0, sizeof(zero));
  return std::memcmp(&b, &zero, sizeof(b)) == 0;
}

void ppm_write(const std::string& name, int width, int height) {
  const Bytes rgba = picture_rgba(width, height);
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (size_t i = 0; i < rgba.size(); i += 4) ppm.insert(ppm.end(), rgba.begin() + i, rgba.begin() + i + 3);
  file_put(name, ppm);
}

// The pixels of a binary PPM with maximum 255.
Bytes ppm_pixels(const Bytes& ppm) {
  size_t at = 0;
  for (int fields = 0; fields < 4 && at < ppm.size(); at++) {
    if (ppm[at] == '\n' || ppm[at] == ' ') fields++;
  }
  return Bytes(ppm.begin() + at, ppm.end());
}

// Offset of the first segment with this marker (at its 0xFF), or 0.
size_t segment_at(const Bytes& file, uint8_t marker) {
  size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at + 1] == marker) return at;
    if (file[at + 1] == 0xDA) return 0;
    at += 2 + ((file[at + 2] << 8) | file[at + 3]);
  }
  return 0;
}

class JpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsp_reset();
    dsp_format_565();
  }
  void TearDown() override { dsp_reset(); }
  BoxCapture boxes;
  TempFolder folder;
  IoLibrary lib{0};
};

// Checked against djpeg's decode of files ImageMagick wrote.
class JpegReference : public JpegTest {};

TEST_F(JpegReference, BaselineFilesReadCloseToTheReferenceDecoder) {
  ASSERT_TRUE(tool_run("djpeg -version || djpeg -h; command -v djpeg")) << "djpeg is needed (scripts/deps.sh)";
  struct Case {
    int width, height;
    std::string writer;  // {in} and {out} replaced
  };
  const Case cases[] = {
      {37, 13, "convert {in} -sampling-factor 1x1 -quality 90 {out}"},
      {37, 13, "convert {in} -sampling-factor 2x1 -quality 90 {out}"},
      {37, 13, "convert {in} -sampling-factor 2x2 -quality 90 {out}"},
      {37, 13, "convert {in} -sampling-factor 1x2 -quality 90 {out}"},
      {37, 13, "convert {in} -sampling-factor 2x2 -quality 100 {out}"},
      {37, 13, "convert {in} -sampling-factor 2x1 -quality 40 {out}"},
      {17, 9, "cjpeg -sample 2x1 -quality 85 -outfile {out} {in}"},
      {48, 8, "cjpeg -sample 1x1 -restart 4B -outfile {out} {in}"},       // six MCUs, one restart
      {37, 13, "cjpeg -sample 2x2 -restart 1B -outfile {out} {in}"},      // markers cycle past D7
      {37, 13, "cjpeg -sample 2x1 -optimize -quality 75 -outfile {out} {in}"},
      {1, 1, "cjpeg -sample 2x2 -outfile {out} {in}"},
      {64, 32, "cjpeg -sample 2x2,2x1,1x2 -quality 95 -outfile {out} {in}"},  // chroma at different factors
      // Factors of 3: every third column or row needs its own chroma sample.
      {50, 13, "cjpeg -sample 3x1 -quality 95 -outfile {out} {in}"},
      {37, 29, "cjpeg -sample 1x3 -quality 95 -outfile {out} {in}"},
      {49, 49, "cjpeg -sample 3x2,1x1,1x2 -quality 95 -outfile {out} {in}"},
      {37, 13, "cjpeg -rgb -quality 95 -outfile {out} {in}"},  // an Adobe segment says red, green, blue
      // Fill bytes before the end marker.
      {37, 13, "(cjpeg -sample 2x2 -outfile t.jpg {in} && { head -c -2 t.jpg; printf '\\377\\377\\377\\331'; } > {out})"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string in = "in" + std::to_string(n) + ".ppm", out = "j" + std::to_string(n++) + ".jpg";
    ppm_write(in, c.width, c.height);
    std::string command = c.writer;
    command.replace(command.find("{in}"), 4, in);
    command.replace(command.find("{out}"), 5, out);
    ASSERT_TRUE(tool_run(command)) << command;
    ASSERT_TRUE(tool_run("djpeg -dct int -nosmooth -outfile " + out + ".ppm " + out)) << command;
    const Bytes theirs = ppm_pixels(file_vector(out + ".ppm"));
    ZN_BITMAP b;
    ASSERT_EQ(zn_bit_load(&b, out.c_str(), 0), 1) << command;
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    EXPECT_EQ(b.bpp, 24);
    EXPECT_EQ(b.palette, nullptr);
    const Bytes ours = bitmap_bytes(b);
    ASSERT_EQ(ours.size(), theirs.size()) << command;
    int worst = 0;
    long total = 0;
    for (size_t i = 0; i < ours.size(); i++) {
      const int d = std::abs(int(ours[i]) - int(theirs[i]));
      worst = std::max(worst, d);
      total += d;
    }
    // The inverse transform is djpeg's integer one; the colour conversion truncates where djpeg
    // rounds, which is the one level left between them.
    EXPECT_LE(worst, 1) << command;
    EXPECT_LE(double(total) / double(ours.size()), 0.6) << command;
    zn_bit_free(&b);
    // The plain code the SIMD code stands beside gives the same bytes.
    const int32_t was = zn_jpeg_simd_set(0);
    ASSERT_EQ(zn_bit_load(&b, out.c_str(), 0), 1) << command;
    zn_jpeg_simd_set(was);
    EXPECT_EQ(bitmap_bytes(b), ours) << command;
    zn_bit_free(&b);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(JpegTest, KindsOtherThanThreeComponentBaselineAreRefused) {
  ppm_write("in.ppm", 19, 11);
  const char* writers[] = {
      "cjpeg -progressive -outfile x.jpg in.ppm",
      "cjpeg -grayscale -outfile x.jpg in.ppm",
      "cjpeg -arithmetic -outfile x.jpg in.ppm",
      "convert in.ppm -colorspace CMYK x.jpg",
  };
  const int32_t blocks = zn_mem_count_get();
  for (const char* writer : writers) {
    ASSERT_TRUE(tool_run(writer)) << writer;
    ASSERT_TRUE(tool_run("djpeg -outfile x.ppm x.jpg")) << writer;  // a sound file of its kind
    ZN_BITMAP b;
    EXPECT_EQ(zn_jpeg_load(&b, "x.jpg", 0), 0) << writer;
    EXPECT_TRUE(is_zero(b)) << writer;
    EXPECT_EQ(zn_mem_count_get(), blocks) << writer;
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(JpegTest, DamagedFilesAreRefusedWithoutReadingOutside) {
  ppm_write("in.ppm", 37, 13);
  ASSERT_TRUE(tool_run("cjpeg -sample 2x2 -restart 2B -outfile good.jpg in.ppm"));
  const Bytes good = file_vector("good.jpg");
  const size_t sof = segment_at(good, 0xC0), dht = segment_at(good, 0xC4), dqt = segment_at(good, 0xDB),
               sos = segment_at(good, 0xDA);
  ASSERT_TRUE(sof && dht && dqt && sos);
  ZN_BITMAP b;
  file_put("good.jpg", good);
  ASSERT_EQ(zn_jpeg_load(&b, "good.jpg", 0), 1);
  const Bytes pixels = bitmap_bytes(b);
  zn_bit_free(&b);
  // The end marker cut off, or half of it: the scan is whole, and so is the picture.
  for (size_t cut_by : {1, 2}) {
    file_put("cut.jpg", Bytes(good.begin(), good.end() - long(cut_by)));
    ASSERT_EQ(zn_jpeg_load(&b, "cut.jpg", 0), 1) << cut_by;
    EXPECT_EQ(bitmap_bytes(b), pixels) << cut_by;
    zn_bit_free(&b);
  }

  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
  };
  auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + length); };
  auto ended = [](Bytes f) {
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
  };
  Bytes no_frame = good;
  no_frame.erase(no_frame.begin() + sof, no_frame.begin() + sof + 2 + ((good[sof + 2] << 8) | good[sof + 3]));
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"no start-of-image", with(0, {0xFF, 0xD9})},
      {"empty", {}},
      {"cut after the tables", cut(sos)},
      {"cut in the scan", cut(sos + (good.size() - sos) / 2)},
      {"scan cut short before its end marker", ended(cut(sos + (good.size() - sos) / 2))},
      {"segment longer than the file", with(dqt + 2, {0xFF, 0xF0})},
      {"segment length 1", with(dqt + 2, {0x00, 0x01})},
      {"quantisation table id 4", with(dqt + 4, {0x04})},
      {"16-bit quantisation table", with(dqt + 4, {0x10})},
      {"Huffman class 2", with(dht + 4, {0x20})},
      {"Huffman id 4", with(dht + 4, {0x04})},
      {"three codes of one bit", with(dht + 5, {3})},
      {"more symbols than the segment holds", with(dht + 5 + 15, {200})},
      {"horizontal sampling 0", with(sof + 11, {0x02})},
      {"vertical sampling 0", with(sof + 11, {0x20})},
      {"sampling 5", with(sof + 11, {0x51})},
      {"component on quantisation table 4", with(sof + 12, {4})},
      {"width 0", with(sof + 7, {0, 0})},
      {"height 0", with(sof + 5, {0, 0})},
      {"one component in the frame", with(sof + 9, {1})},
      {"one component in the scan", with(sos + 4, {1})},
      {"scan on an undefined table", with(sos + 6, {0x33})},
      {"scan before any frame", no_frame},
      {"huge picture with little data", with(sof + 5, {0x7F, 0xFF, 0x7F, 0xFF})},
  };
  const int32_t blocks = zn_mem_count_get();
  for (const Case& c : cases) {
    file_put("bad.jpg", c.file);
    std::memset(&b, 0x5A, sizeof(b));
    EXPECT_EQ(zn_jpeg_load(&b, "bad.jpg", 0), 0) << c.name;
    EXPECT_TRUE(is_zero(b)) << c.name;
    EXPECT_EQ(zn_mem_count_get(), blocks) << c.name;
  }
  EXPECT_TRUE(boxes.boxes().empty());

  error_clear();
  EXPECT_EQ(zn_jpeg_load(&b, "missing.jpg", 0), 0);
  EXPECT_TRUE(is_zero(b));
  EXPECT_EQ(io_error(), ZN_IO_ERR_OPEN);
}

// An 8 x 8 picture coded by hand: quantisation 1 everywhere, DC codes 0 -> size 0, 10 -> size 4;
// AC codes 00 end of block, 01 sixteen zeros, 10 fifteen zeros then a 1-bit value.
Bytes hand_coded(const std::string& scan_bits) {
  Bytes f = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'x', 'y'};  // an APP0 to skip
  f.insert(f.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  f.insert(f.end(), 64, 1);
  f.insert(f.end(), {0xFF, 0xC0, 0x00, 0x11, 8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
  f.insert(f.end(), {0xFF, 0xC4, 0x00, 0x15, 0x00, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
  f.insert(f.end(), {0xFF, 0xC4, 0x00, 0x16, 0x10, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF0, 0xF1});
  f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
  std::string bits = scan_bits;
  while (bits.size() % 8) bits += '1';
  for (size_t i = 0; i < bits.size(); i += 8) {
    const uint8_t byte = uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2));
    f.push_back(byte);
    if (byte == 0xFF) f.push_back(0);
  }
  f.insert(f.end(), {0xFF, 0xD9});
  return f;
}

TEST_F(JpegTest, HandCodedScans) {
  struct Case {
    const char* name;
    std::string bits;  // luma block, then the two chroma blocks
    int grey;          // every channel of every pixel
  };
  const Case cases[] = {
      {"Y, Cb and Cr 128 give grey 128", "000" "000" "000", 128},
      {"a run past coefficient 63 ends the block", "0" "01" "01" "01" "10" "1" "000" "000", 128},
      {"four sixteen-zero runs fill the block without an end code", "0" "01" "01" "01" "01" "000" "000", 128},
      {"DC +8 lifts the block by one level", "10" "1000" "00" "000" "000", 129},
      {"DC -8 lowers it by one level", "10" "0111" "00" "000" "000", 127},
  };
  for (const Case& c : cases) {
    file_put("h.jpg", hand_coded(c.bits));
    ZN_BITMAP b;
    ASSERT_EQ(zn_jpeg_load(&b, "h.jpg", 0), 1) << c.name;
    EXPECT_EQ(bitmap_bytes(b), Bytes(8 * 8 * 3, uint8_t(c.grey))) << c.name;
    zn_bit_free(&b);
  }
}

}  // namespace
