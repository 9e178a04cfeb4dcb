/*
 * Checks the FLI and FLC animation player by building small files in memory, writing them to disk,
 * opening them and comparing the frame buffer and palette after each step. Pictures come from
 * small formulas, and the fixture writer encodes them as sub-chunks, so the expected bytes are
 * known exactly. Most tests force the next frame and so do not wait for the file's delay; one test
 * covers the pacing. The I/O layer must be running before a file is opened, which the fixture sees
 * to. Further tests cover damaged data, drawing through a recorder, and a frame-by-frame
 * comparison with FFmpeg.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "copy_recorder.h"
#include "fli_writer.h"
#include "zn_bit.h"
#include "zn_fli.h"
#include "zn_io.h"
#include "zn_pal.h"

namespace fs = std::filesystem;
using fli_fixture::Bytes;
using fli_fixture::Rgb;

namespace {

// Fills row by row from the top with no padding, the layout the frame buffer has, so the two can
// be compared byte for byte.
Bytes picture(int w, int h, const std::function<uint8_t(int, int)>& f) {
  Bytes p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = f(x, y);
  return p;
}

// Distinct colours; six-bit ones stay below 64.
std::vector<Rgb> ramp(int n, int seed, bool six_bit = false) {
  std::vector<Rgb> c;
  // The mask keeps the low bits. Entry 10 with seed 0 and six bits gives red 70 & 63 = 6, green
  // 245 & 63 = 53 and blue 30.
  uint8_t mask = six_bit ? 63 : 255;
  for (int i = 0; i < n; ++i)
    c.push_back({static_cast<uint8_t>((i * 7 + seed) & mask), static_cast<uint8_t>((255 - i) & mask),
                 static_cast<uint8_t>((i * 3 + seed) & mask)});
  return c;
}

class FliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::path(::testing::TempDir()) / ("fli_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    config_ = {};
    // config_ is a member, so its address stays valid until TearDown has called zn_io_deinit.
    ASSERT_EQ(zn_io_init(&config_), 1u);
  }
  void TearDown() override {
    zn_io_deinit();
    fs::remove_all(dir_);
  }
  std::string put(const std::string& name, const Bytes& data) {
    std::string path = (dir_ / name).string();
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(fli_fixture::write(path, data));
    return path;
  }
  // Opens the data as a file, expecting success.
  void open(ZN_FLI& fli, const Bytes& data, const char* name = "a.flc") {
    // The string returned by put lives until the end of this statement, so the path pointer holds
    // for the length of the call.
    ASSERT_EQ(zn_fli_open(&fli, put(name, data).c_str(), 1), 1);
  }
  // Takes a copy, because the next frame is decoded into the same buffer.
  Bytes frame_of(const ZN_FLI& fli) { return Bytes(fli.frame_buffer, fli.frame_buffer + fli.frame_size); }

  fs::path dir_;
  ZN_IO_CONFIG config_;
};

TEST_F(FliTest, OpenReadsTheHeaderAndDecodesNothingYet) {
  // The delay is in milliseconds. An FLI speed of 5 is 5 * 1000 / 70 = 71.4, cut to 71, and a
  // speed of 1 gives 14. FLC speeds are milliseconds already, with 0 raised to 1; 0x10028 keeps
  // its low half, 0x28, which is 40.
  struct Case {
    bool flc;
    uint32_t speed;
    uint16_t kind;
    uint32_t delay;
  } cases[] = {
      {false, 5, ZN_FLI_KIND_FLI, 71},  // 1/70 s units
      {false, 0, ZN_FLI_KIND_FLI, 14},  // speed 0 counts as 1
      {true, 40, ZN_FLI_KIND_FLC, 40},
      {true, 0, ZN_FLI_KIND_FLC, 1},
      {true, 0x10028, ZN_FLI_KIND_FLC, 40},  // only the low 16 bits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ZN_FLI fli;
    // The header announces two frames although one is passed in; opening takes the count from the
    // header and does not look for the frames.
    open(fli, fli_fixture::file(c.flc, 6, 4, 2, c.speed, {fli_fixture::frame({fli_fixture::black()})}));
    EXPECT_EQ(fli.kind, c.kind);
    EXPECT_EQ(fli.delay, c.delay);
    EXPECT_EQ(fli.width, 6);
    EXPECT_EQ(fli.height, 4);
    EXPECT_EQ(fli.frame_size, 24u);
    EXPECT_EQ(fli.frame_count, 2);
    EXPECT_EQ(fli.current_frame, 0);
    EXPECT_EQ(fli.depth, 8);
    ASSERT_NE(fli.palette, nullptr);
    EXPECT_EQ(fli.palette->entries, 256);
    // Until a frame is decoded, the first, next and loop positions all stand at the start of the
    // data.
    EXPECT_EQ(fli.first_frame, fli.file_data);
    EXPECT_EQ(fli.next_frame, fli.file_data);
    EXPECT_EQ(fli.loop_frame, fli.file_data);
    // The buffer is zeroed at open, so a first frame that changes just part of the picture starts
    // from a defined one.
    EXPECT_EQ(frame_of(fli), Bytes(24, 0));
    zn_fli_close(&fli);
    EXPECT_EQ(fli.frame_buffer, nullptr);
    EXPECT_EQ(fli.file_data, nullptr);
    EXPECT_EQ(fli.palette, nullptr);
    EXPECT_EQ(fli.name, nullptr);
  }
}

TEST_F(FliTest, OpenRefusesWhatIsNoPlayableAnimation) {
  Bytes good = fli_fixture::file(true, 4, 4, 1, 1, {fli_fixture::frame({fli_fixture::black()})});
  // Each patched case differs from a playable file in one byte, so a refusal can be put down to
  // that field. The fields are little-endian: 0x80 at offset 9 is the high byte of the width and
  // turns 4 into 0x8004, or 32772.
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  struct Case {
    const char* what;
    Bytes data;
    int32_t mode;
  } cases[] = {
      {"magic", with(4, 0x13), 1},
      {"no frames", with(6, 0), 1},
      {"zero width", with(8, 0), 1},
      {"zero height", with(10, 0), 1},
      {"width above 32767", with(9, 0x80), 1},
      {"short header", Bytes(good.begin(), good.begin() + 100), 1},
      {"mode 0", good, 0},
      {"mode 3", good, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZN_FLI fli;
    // Filled with a non-zero pattern, so the comparison below proves that a failed open clears the
    // whole structure and leaves no stale pointer behind.
    memset(&fli, 0x5A, sizeof fli);
    EXPECT_EQ(zn_fli_open(&fli, put("bad.flc", c.data).c_str(), c.mode), 0);
    ZN_FLI zero{};
    EXPECT_EQ(memcmp(&fli, &zero, sizeof fli), 0);
  }
  ZN_FLI fli;
  EXPECT_EQ(zn_fli_open(&fli, (dir_ / "missing.flc").c_str(), 1), 0);
  // A null structure is refused with 0 as well.
  EXPECT_EQ(zn_fli_open(nullptr, (dir_ / "missing.flc").c_str(), 1), 0);
}

// Each sub-chunk kind, through pictures encoded by the fixture writer and decoded back.
TEST_F(FliTest, SubChunksRebuildTheirPictures) {
  const int w = 13, h = 7;  // odd width: DELTA_FLC needs its last-pixel word
  Bytes a = picture(w, h, [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 11); });
  // The second picture differs in three places, so the delta encoders have to skip unchanged
  // lines, write a run, write literals and reach the last column.
  Bytes b = a;
  for (int x = 2; x < 9; ++x) b[3 * w + x] = 200;  // a run
  b[5 * w + 12] = 77;                               // the odd last pixel
  b[6 * w + 0] = 1;
  b[6 * w + 1] = 2;  // a literal pair
  Bytes flat(static_cast<size_t>(w) * h, 42);
  struct Case {
    const char* what;
    bool flc;
    std::vector<Bytes> frames;
    // The buffer expected after each frame. Deltas store changes alone, so their cases begin with
    // a frame that sets the full picture.
    std::vector<Bytes> expected;
  } cases[] = {
      {"byte run", false, {fli_fixture::frame({fli_fixture::byte_run(a, w, h)})}, {a}},
      {"byte run of one colour", true, {fli_fixture::frame({fli_fixture::byte_run(flat, w, h)})}, {flat}},
      {"copy", false, {fli_fixture::frame({fli_fixture::copy(b)})}, {b}},
      {"delta fli",
       false,
       {fli_fixture::frame({fli_fixture::byte_run(a, w, h)}), fli_fixture::frame({fli_fixture::delta_fli(a, b, w, h)})},
       {a, b}},
      {"delta flc",
       true,
       {fli_fixture::frame({fli_fixture::copy(a)}), fli_fixture::frame({fli_fixture::delta_flc(a, b, w, h)})},
       {a, b}},
      {"black", true, {fli_fixture::frame({fli_fixture::copy(a)}), fli_fixture::frame({fli_fixture::black()})},
       {a, Bytes(a.size(), 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZN_FLI fli;
    open(fli, fli_fixture::file(c.flc, w, h, static_cast<uint16_t>(c.frames.size()), 1, c.frames));
    for (size_t k = 0; k < c.expected.size(); ++k) {
      // The 1 forces the step, so the file's delay plays no part.
      ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
      // current_frame counts from 1 once a frame has been decoded; 0 means that none has.
      EXPECT_EQ(fli.current_frame, k + 1);
      EXPECT_EQ(frame_of(fli), c.expected[k]) << "frame " << k + 1;
    }
    zn_fli_close(&fli);
  }
}

TEST_F(FliTest, HandMadeDeltaWords) {
  // With five columns, two pixel pairs cover columns 0 to 3, and column 4 can be reached just
  // through the last-pixel word.
  const int w = 5, h = 4;
  Bytes start(static_cast<size_t>(w) * h, 9);
  // Two lines: skip two lines (0xFFFE), set the last pixel of line 2 to 0x33, then one packet copying
  // one pair at column 1; the next line repeats the pair (4, 5) twice from column 0.
  Bytes payload = {2, 0, 0xFE, 0xFF, 0x33, 0x80, 1, 0, 1, 1, 7, 8, 1, 0, 0, 0xFE, 4, 5};
  Bytes file = fli_fixture::file(true, w, h, 2, 1,
                                 {fli_fixture::frame({fli_fixture::copy(start)}),
                                  fli_fixture::frame({fli_fixture::sub_chunk(7, payload)})});
  ZN_FLI fli;
  open(fli, file);
  // The first frame fills the picture with 9, so each pixel the delta leaves alone can be
  // recognised.
  zn_fli_frame_next(&fli, 1);
  ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
  Bytes expected = start;
  expected[2 * w + 4] = 0x33;
  expected[2 * w + 1] = 7;
  expected[2 * w + 2] = 8;
  // The count byte 0xFE is -2 when signed: the pair that follows is written twice, giving 4, 5, 4,
  // 5. Column 4 keeps its 9.
  for (int x = 0; x < 4; ++x) expected[3 * w + x] = x % 2 ? 5 : 4;
  EXPECT_EQ(frame_of(fli), expected);
  zn_fli_close(&fli);
}

TEST_F(FliTest, ColourChunksFillThePaletteAndMarkIt) {
  std::vector<Rgb> all = ramp(256, 1);
  // Scaled by 4, these become 252, 0, 4 and 8, 128, 252.
  std::vector<Rgb> six = {{63, 0, 1}, {2, 32, 63}};
  Bytes file = fli_fixture::file(false, 4, 2, 2, 1,
                                 {fli_fixture::frame({fli_fixture::color({{0, all}})}),
                                  fli_fixture::frame({fli_fixture::color({{10, six}, {3, six}}, true)})});
  ZN_FLI fli;
  open(fli, file);
  EXPECT_EQ(fli.palette_changed, 0u);
  ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
  EXPECT_EQ(fli.palette_changed, 1u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(fli.palette->color[i].red, all[i].r) << i;
    ASSERT_EQ(fli.palette->color[i].blue, all[i].b) << i;
  }
  // The player sets the mark and does not clear it by itself here. Clearing it by hand makes the
  // next check show that the second frame set it again.
  fli.palette_changed = 0;
  ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
  EXPECT_EQ(fli.palette_changed, 1u);
  // Packets skip from where the last one ended: entries 10, 11, then 15, 16; 6-bit values times 4.
  for (int i : {10, 15}) {
    EXPECT_EQ(fli.palette->color[i].red, 252);
    EXPECT_EQ(fli.palette->color[i].blue, 4);
    EXPECT_EQ(fli.palette->color[i + 1].green, 128);
  }
  // Entry 12 lies in the gap between the packets and must keep its colour from the first frame.
  EXPECT_EQ(fli.palette->color[12].red, all[12].r);
  zn_fli_close(&fli);
}

TEST_F(FliTest, FramesPlayInOrderLoopAndPace) {
  const int w = 4, h = 2;
  std::vector<Bytes> pics, frames;
  for (int k = 0; k < 3; ++k) {
    // Each picture is one solid value equal to its frame number, so the buffer tells which frame
    // was decoded.
    pics.push_back(Bytes(w * h, static_cast<uint8_t>(k + 1)));
    frames.push_back(fli_fixture::frame({fli_fixture::copy(pics.back())}));
  }
  // A prefix chunk before the first frame is stepped over; the long delay keeps unforced calls waiting.
  std::vector<Bytes> chunks = {fli_fixture::chunk(0xF100, Bytes(10, 0))};
  chunks.insert(chunks.end(), frames.begin(), frames.end());
  ZN_FLI fli;
  // The header counts three frames; the prefix chunk is not one of them. At FLC speed 60000 a
  // frame lasts a minute, far longer than the test takes.
  open(fli, fli_fixture::file(true, w, h, 3, 60000, chunks));
  EXPECT_EQ(zn_fli_frame_next(&fli, 0), 1);  // the first frame comes at once
  EXPECT_EQ(fli.current_frame, 1);
  EXPECT_EQ(zn_fli_frame_next(&fli, 0), 0);  // not yet time
  EXPECT_EQ(fli.current_frame, 1);
  // After frame 1 the forced steps go to 2 and 3, then wrap to 1 and carry on. The step to 2 after
  // the wrap shows that looping leaves the read position right.
  int order[] = {2, 3, 1, 2};
  for (int k : order) {
    ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
    EXPECT_EQ(fli.current_frame, k);
    EXPECT_EQ(frame_of(fli), pics[k - 1]);
  }
  // Rewinding resets the position and the count; the picture is cleared by a call of its own.
  zn_fli_rewind(&fli);
  EXPECT_EQ(fli.current_frame, 0);
  zn_fli_frame_clear(&fli);
  EXPECT_EQ(frame_of(fli), Bytes(w * h, 0));
  zn_fli_close(&fli);
}

// Damaged data: every read and write stays inside the file data, the frame buffer and the palette
// (the sanitizers watch), and playing goes on.
TEST_F(FliTest, DamagedChunksAreCutShort) {
  const int w = 6, h = 3;
  // A sound frame follows the damaged one, so there is something left to play after the damage.
  auto frame_file = [&](const Bytes& sub) {
    return fli_fixture::file(true, w, h, 2, 1, {fli_fixture::frame({sub}), fli_fixture::frame({fli_fixture::black()})});
  };
  Bytes bad_size = frame_file(fli_fixture::black());
  // The first frame chunk starts at offset 128, right after the header, with its size in four
  // little-endian bytes.
  bad_size[128] = 0;  // frame chunk size 0
  bad_size[129] = bad_size[130] = bad_size[131] = 0;
  Bytes huge_size = frame_file(fli_fixture::black());
  // The highest size byte becomes 0x7F, which claims about two gigabytes in a tiny file. Adding
  // such a size to a position before comparing it with the end is the mistake this case would
  // catch.
  huge_size[131] = 0x7F;
  Bytes truncated = frame_file(fli_fixture::copy(Bytes(w * h, 3)));
  // The sizes in the header and chunks stay as written, so they promise 20 bytes more than the
  // file has.
  truncated.resize(truncated.size() - 20);
  // The frame is 6 by 3. The runs of 127 overshoot a line, and 0x80 asks for 128 literal bytes
  // where two follow. A start line of 200 lies below the picture, and the word 0xC000 skips 16384
  // lines. The colour packet skips 250 entries and then asks for 20, which would end at 270.
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"byte run past the buffer", frame_file(fli_fixture::sub_chunk(15, {1, 127, 5, 127, 6, 127, 7}))},
      {"byte run literal past the data", frame_file(fli_fixture::sub_chunk(15, {1, 0x80, 1, 2}))},
      {"delta fli past the lines", frame_file(fli_fixture::sub_chunk(12, {200, 0, 90, 0, 3, 250, 127, 1, 2}))},
      {"delta fli run past the line", frame_file(fli_fixture::sub_chunk(12, {0, 0, 1, 0, 1, 4, 0x81, 9}))},
      {"delta flc skip beyond the frame", frame_file(fli_fixture::sub_chunk(7, {2, 0, 0x00, 0xC0, 1, 0, 0, 0x81, 1, 2}))},
      {"delta flc pairs past the line", frame_file(fli_fixture::sub_chunk(7, {1, 0, 1, 0, 5, 100, 1, 2, 3}))},
      {"delta flc bad opcode", frame_file(fli_fixture::sub_chunk(7, {1, 0, 0x00, 0x40}))},
      {"colours past 256", frame_file(fli_fixture::sub_chunk(4, {2, 0, 250, 20, 1, 2, 3, 4, 5, 6, 0, 0}))},
      {"copy longer than the frame", frame_file(fli_fixture::copy(Bytes(100, 8)))},
      {"sub-chunk size past its frame", frame_file(Bytes{0xFF, 0xFF, 0, 0, 16, 0, 1, 2, 3})},
      {"sub-chunk size 0", frame_file(Bytes{0, 0, 0, 0, 16, 0})},
      {"frame chunk size 0", bad_size},
      {"frame chunk size past the file", huge_size},
      {"truncated file", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZN_FLI fli;
    open(fli, c.data);
    // Kept to show that no damaged chunk makes the player swap or move the buffer.
    uint8_t* buffer = fli.frame_buffer;
    // Six steps through two frames, so the damaged frame is met again after looping. The results
    // are not checked, since a damaged file may or may not yield a frame; what counts is that the
    // frame number stays in range.
    for (int k = 0; k < 6; ++k) zn_fli_frame_next(&fli, 1);
    EXPECT_GE(fli.current_frame, 1);
    EXPECT_LE(fli.current_frame, 2);
    EXPECT_EQ(fli.frame_buffer, buffer);
    zn_fli_close(&fli);
  }
}

TEST_F(FliTest, DrawingLeavesTheFrameBufferAlone) {
  const int w = 4, h = 3;
  // The values run from 1 to 12. They are all different and not zero, so a shifted row or an
  // unwritten pixel shows, and they fit the 16 colours of the palette.
  Bytes pic = picture(w, h, [](int x, int y) { return static_cast<uint8_t>(1 + x + y * w); });
  ZN_FLI fli;
  open(fli, fli_fixture::file(false, w, h, 1, 1,
                              {fli_fixture::frame({fli_fixture::color({{0, ramp(16, 3)}}), fli_fixture::copy(pic)})}));
  zn_fli_frame_next(&fli, 1);
  uint8_t* buffer = fli.frame_buffer;
  ZN_BITMAP screen{};
  ZN_RECT size = {0, 0, w, h};
  ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP8), 1);
  zn_fli_draw(&fli, &screen, 1);
  // Reads the screen as one block of 12 bytes, which relies on its 4-byte rows following each
  // other without gaps.
  EXPECT_EQ(Bytes(screen.pixels, screen.pixels + w * h), pic);
  EXPECT_EQ(fli.frame_buffer, buffer);
  EXPECT_EQ(frame_of(fli), pic);
  // A higher count would mean that the draw had kept a reference to the palette.
  EXPECT_EQ(fli.palette->users, 1u);
  zn_bit_free(&screen);
  zn_fli_close(&fli);
}

// Every draw goes through a bitmap of its own holding the frame and a copy of the palette, stretched
// in software only in mode 2 and only when the sizes differ.
TEST_F(FliTest, DrawOptionsByModeAndSize) {
  const int w = 4, h = 3;
  Bytes pic = picture(w, h, [](int x, int y) { return static_cast<uint8_t>(1 + x + y * w); });
  ZN_FLI fli;
  open(fli, fli_fixture::file(true, w, h, 1, 1, {fli_fixture::frame({fli_fixture::copy(pic)})}));
  zn_fli_frame_next(&fli, 1);
  struct Case {
    int16_t width, height, bpp;
    int32_t mode;
    // Options 1 are expected for equal sizes and for mode 1 whatever the size; 130 is expected for
    // mode 2 when a side differs. The last case differs in height alone, so both sides have to be
    // compared.
    uint32_t options;
  } cases[] = {
      {4, 3, 8, 1, 1}, {4, 3, 8, 2, 1}, {8, 6, 16, 1, 1}, {8, 6, 16, 2, 130}, {4, 6, 32, 2, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp << " mode " << c.mode);
    // The screen has a size and a depth but no pixels: the test looks at the recorded copy, not at
    // drawn output.
    ZN_BITMAP screen{};
    screen.width = c.width;
    screen.height = c.height;
    screen.bpp = c.bpp;
    // Made anew for each case, so the single copy expected below belongs to this draw.
    CopyRecorder recorder;
    zn_fli_draw(&fli, &screen, c.mode);
    ASSERT_EQ(recorder.copies().size(), 1u);
    const RecordedCopy& copy = recorder.copies()[0];
    EXPECT_FALSE(copy.transparent);
    EXPECT_EQ(copy.options, c.options);
    EXPECT_EQ(copy.source_pixels, pic);
    // The source must be a bitmap with memory of its own; the decoder goes on using the frame
    // buffer for later deltas.
    EXPECT_NE(copy.source_bitmap->pixels, fli.frame_buffer);
  }
  EXPECT_EQ(fli.palette->users, 1u);
  zn_fli_close(&fli);
}

// The same files decoded by FFmpeg give the same pictures, frame by frame.
class FliReference : public FliTest {};

// Gives back one RGB picture of three bytes per pixel for each decoded frame, or an empty list on
// failure, which the caller's size check reports.
std::vector<Bytes> ffmpeg_frames(const std::string& path, int w, int h, const fs::path& dir) {
  std::string out = (dir / "frames.rgb").string();
  // The passthrough mode writes each frame once, without repeating or dropping frames to hold a
  // rate, so indexes match the file. The quotes keep a path with spaces together.
  std::string command = "ffmpeg -nostdin -v error -y -i '" + path +
                        "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  FILE* f = fopen(out.c_str(), "rb");
  if (!f) return {};
  std::vector<Bytes> frames;
  // Whole frames are read; a short read at the end stops the loop and is not added.
  Bytes frame(static_cast<size_t>(w) * h * 3);
  while (fread(frame.data(), 1, frame.size(), f) == frame.size()) frames.push_back(frame);
  fclose(f);
  return frames;
}

TEST_F(FliReference, EveryFrameMatchesFfmpeg) {
  // A missing ffmpeg fails the test instead of skipping it, so the comparison cannot drop out
  // unnoticed.
  ASSERT_EQ(std::system("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is installed by scripts/deps.sh --tests";
  // Even width: FFmpeg puts the last-pixel word of odd widths outside the picture; the unit tests above
  // cover that word.
  const int w = 32, h = 20;
  for (bool flc : {false, true}) {
    SCOPED_TRACE(flc ? "FLC" : "FLI");
    std::vector<Bytes> pics;
    pics.push_back(picture(w, h, [](int x, int y) { return static_cast<uint8_t>((x / 4 + y / 3) % 9); }));
    // Changes one rectangle, columns 11 to 19 and rows 5 to 11, as input for the first delta. The
    // lambda reads pics[0] while the argument is being built, before push_back can move the
    // vector's storage.
    pics.push_back(picture(w, h, [&](int x, int y) {
      return x > 10 && x < 20 && y > 4 && y < 12 ? 30 : pics[0][y * w + x];
    }));
    // Each fifth row becomes a ramp without runs, so this delta needs literal data, and other rows
    // must be skipped.
    pics.push_back(picture(w, h, [&](int x, int y) { return y % 5 == 0 ? static_cast<uint8_t>(x) : pics[1][y * w + x]; }));
    pics.push_back(Bytes(w * h, 0));
    pics.push_back(picture(w, h, [](int x, int y) { return static_cast<uint8_t>((x * y) % 251); }));
    // The same frame list serves both kinds; only the delta encoder and the colour depth depend on
    // flc.
    auto delta = flc ? fli_fixture::delta_flc : fli_fixture::delta_fli;
    std::vector<Bytes> frames = {
        fli_fixture::frame({fli_fixture::color({{0, ramp(256, 0, !flc)}}, !flc), fli_fixture::byte_run(pics[0], w, h)}),
        fli_fixture::frame({delta(pics[0], pics[1], w, h)}),
        fli_fixture::frame({fli_fixture::color({{20, ramp(40, 9, !flc)}}, !flc), delta(pics[1], pics[2], w, h)}),
        fli_fixture::frame({fli_fixture::black()}),
        fli_fixture::frame({fli_fixture::copy(pics[4])}),
    };
    Bytes data = fli_fixture::file(flc, w, h, static_cast<uint16_t>(frames.size()), 5, frames);
    std::string path = put(flc ? "ref.flc" : "ref.fli", data);
    std::vector<Bytes> theirs = ffmpeg_frames(path, w, h, dir_);
    // Checked before the loop, which indexes both lists with the same k.
    ASSERT_EQ(theirs.size(), frames.size());
    ZN_FLI fli;
    ASSERT_EQ(zn_fli_open(&fli, path.c_str(), 1), 1);
    for (size_t k = 0; k < frames.size(); ++k) {
      ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
      EXPECT_EQ(frame_of(fli), pics[k]) << "frame " << k + 1;
      // Six-bit colours are ours shifted left by 2; FFmpeg also fills the two low bits from the top ones.
      auto widen = [&](uint8_t c) { return static_cast<uint8_t>(flc ? c : c | c >> 6); };
      // A six-bit 53 is stored as 212, and 212 | 212 >> 6 is 215, the value FFmpeg gives. FLC
      // colours have eight bits and are compared as they are.
      Bytes ours(theirs[k].size());
      for (int i = 0; i < w * h; ++i) {
        // Uses the palette as it stands after this frame, so the conversion has to happen before
        // the next step: the third frame replaces entries 20 to 59.
        const ZN_PALETTE_RGB& c = fli.palette->color[fli.frame_buffer[i]];
        ours[3 * i] = widen(c.red);
        ours[3 * i + 1] = widen(c.green);
        ours[3 * i + 2] = widen(c.blue);
      }
      EXPECT_EQ(ours, theirs[k]) << "frame " << k + 1;
    }
    zn_fli_close(&fli);
  }
}

}  // namespace
