// The stream player on lame-made files: chunked rendering, resampling, 8-bit output, the end of a
// stream with and without looping, refused files, the ID3v1 tag and the gains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io_fixture.h"
#include "mp3.h"
#include "mp3_fixture.h"
#include "mp3_internal.h"
#include "zn_sound_format.h"

namespace {

// Most tests encode a short signal once, decode it through the public open, render and close
// calls, and compare the bytes with a second decode under other conditions. The fixture's helpers
// form that chain: file finds or makes the input, decode opens it, render_all pulls until the
// stream reports its end, and samples turns bytes into 16-bit values. The allocation count taken
// before each test must be back at the same value after it, so every opened stream has to be
// closed within the test.
#define BURSTS "synth 1 sine 440 synth 1 noise amod 10 0 0 0.2 vol 0.7"

ZN_SOUND_FORMAT format_of(uint8_t bits, uint8_t channels, uint32_t rate) { return {bits, channels, rate, rate}; }

class Mp3Stream : public ::testing::Test {
 protected:
  // The library member is constructed before this runs and destroyed after TearDown, so blocks it
  // holds throughout do not upset the balance.
  void SetUp() override { blocks_ = zn_mem_count_get(); }
  void TearDown() override { EXPECT_EQ(zn_mem_count_get(), blocks_) << "blocks left allocated"; }

  static std::string file(const std::string& name, const std::string& signal, uint32_t rate, uint32_t channels,
                          const std::string& lame) {
    std::string path = mp3_scratch_dir() + "/" + name + ".mp3";
    // The name alone decides whether a file is reused, so two tests sharing a name must ask for
    // the same signal, rate, channels and encoder options.
    if (mp3_file_bytes(path).empty()) path = mp3_make(name, signal, rate, channels, lame);
    return path;
  }
  static std::string stereo44() { return file("stereo44", BURSTS, 44100, 2, "-m j -b 128"); }

  // Renders the whole stream in chunks of `chunk` bytes (0-byte requests in between) up to its end.
  static std::vector<uint8_t> render_all(MP3_STREAM* s, uint32_t chunk, size_t limit = 1u << 24) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    // The limit, 16 MiB by default, ends the loop for a stream that never reports its end.
    for (bool more = true; more && out.size() < limit;) {
      uint8_t none = 0;
      // A request of nothing may decode a frame ahead into the buffer, but must neither drop nor
      // repeat a byte of the next real request.
      EXPECT_EQ(mp3_render(s, &none, 0), 1);
      more = mp3_render(s, buffer.data(), chunk) == 1;
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    // The last request is filled up with silence past what the stream made.
    if (out.size() > s->pass_output) out.resize(s->pass_output);
    return out;
  }
  static std::vector<uint8_t> decode(const std::string& path, ZN_SOUND_FORMAT format, uint32_t flags = MP3_OPEN_MEMORY) {
    MP3_STREAM* s = mp3_open(path.c_str(), flags, &format);
    EXPECT_NE(s, nullptr) << path;
    if (!s) return {};
    // One sample across all channels per request: 4 bytes for 16-bit stereo, 1 byte for 8-bit
    // mono.
    std::vector<uint8_t> out = render_all(s, format.bits / 8u * format.channels);
    mp3_close(s);
    return out;
  }
  static std::vector<int16_t> samples(const std::vector<uint8_t>& bytes) {
    // An odd last byte is dropped, and copying avoids reading 16-bit values through a byte
    // pointer.
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
  }

  IoLibrary library_{0};
  int32_t blocks_ = 0;
};

TEST_F(Mp3Stream, AnyChunkingGivesTheSameBytes) {
  const std::string path = stereo44();
  ASSERT_FALSE(path.empty());
  ZN_SOUND_FORMAT format = format_of(16, 2, 44100);
  const std::vector<uint8_t> exact = decode(path, format);
  ASSERT_EQ(exact.size() % 4608, 0u) << "whole frames of 1152 stereo samples";
  ASSERT_GT(exact.size(), 4608u * 20);
  // 1 and 7 bytes split samples, 4608 is exactly one frame, and 17640 runs across several frames
  // in one request.
  for (uint32_t chunk : {1u, 7u, 4608u, 17640u}) {
    SCOPED_TRACE(chunk);
    MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY, &format);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> out = render_all(s, chunk);
    mp3_close(s);
    // The length may fall short by at most one chunk; the comparison then covers the part both
    // have.
    ASSERT_GE(out.size() + chunk, exact.size());
    out.resize(std::min(out.size(), exact.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), exact.begin()));
  }
  // Read piece by piece from the file, the same.
  EXPECT_EQ(decode(path, format, 0), exact);
}

TEST_F(Mp3Stream, BufferHoldsTwoFramesAndSmallRequestsAreServedFromIt) {
  const std::string path = stereo44();
  ZN_SOUND_FORMAT format = format_of(16, 2, 44100);
  MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY, &format);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pcm_capacity, 12701u);
  uint8_t buffer[16];
  EXPECT_EQ(mp3_render(s, buffer, 0), 1) << "a request of nothing with nothing buffered decodes a frame";
  EXPECT_EQ(s->buffered, 4608);
  // The cast holds only because the stream was opened with MP3_OPEN_MEMORY.
  const MP3_MEM_SOURCE* src = static_cast<const MP3_MEM_SOURCE*>(s->source);
  const uint8_t* position = src->position;
  EXPECT_EQ(mp3_render(s, buffer, 16), 1);
  EXPECT_EQ(src->position, position) << "served without reading";
  EXPECT_EQ(s->buffered, 4608 - 16);
  // Serving moves the read offset forward and lowers the count, so the two still add up to the
  // 4608 bytes decoded.
  EXPECT_EQ(s->read_offset, 16u);
  mp3_close(s);
}

struct RateCase {
  const char* name;
  uint32_t file_rate;
  const char* lame;
  uint32_t out_rate;
  // Input samples per output sample in 16.16 fixed point, rounded down: 48000 / 44100 * 65536
  // gives 71331.
  uint32_t step;
};

TEST_F(Mp3Stream, ResamplesNearestSampleWithThePhaseCarriedAcrossGranules) {
  const RateCase cases[] = {
      {"lsf22", 22050, "-m s -b 64 --resample 22.05", 44100, 32768},
      {"mpeg48", 48000, "-m s -b 128 --resample 48", 44100, 71331},
      {"mpeg32", 32000, "-m s -b 96 --resample 32", 44100, 47554},
      {"lsf16", 16000, "-m s -b 48 --resample 16", 48000, 21845},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, BURSTS, c.file_rate, 2, c.lame);
    ASSERT_FALSE(path.empty());
    const std::vector<int16_t> base = samples(decode(path, format_of(16, 2, c.file_rate)));
    const std::vector<int16_t> got = samples(decode(path, format_of(16, 2, c.out_rate)));
    ASSERT_EQ(uint32_t((uint64_t(c.file_rate) * 65536) / c.out_rate), c.step);
    std::vector<int16_t> expect;
    uint32_t p = 0;
    // 1152 values are one granule of 576 stereo samples. Counting granules rather than frames
    // suits LSF files too, whose frames hold only one.
    for (size_t g = 0; g + 1 < base.size() / 1152 + 1; ++g) {
      // The whole part of the phase picks the input sample and the fraction is ignored, so there
      // is no interpolation.
      for (; p < 576u << 16; p += c.step) {
        expect.push_back(base[(g * 576 + (p >> 16)) * 2]);
        expect.push_back(base[(g * 576 + (p >> 16)) * 2 + 1]);
      }
      // The remainder carries over: at step 71331 the first granule gives 530 samples and leaves
      // 37805430 - 37748736 = 56694, so the next one starts 0.87 of a sample in. Resetting to zero
      // would drift.
      p -= 576u << 16;
    }
    ASSERT_EQ(got.size(), expect.size());
    EXPECT_TRUE(got == expect);
  }
}

TEST_F(Mp3Stream, EightBitOutputIsTheTopByteOfTheOffsetSample) {
  const std::string path = file("mono48", "synth 1 sine 300 vol 0.9", 48000, 1, "-m m -b 64");
  ASSERT_FALSE(path.empty());
  const std::vector<int16_t> wide = samples(decode(path, format_of(16, 1, 48000)));
  const std::vector<uint8_t> narrow = decode(path, format_of(8, 1, 48000));
  ASSERT_EQ(narrow.size(), wide.size());
  size_t low = 0, high = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    // Adding 32768 makes the sample unsigned before the low byte is cut off: -32768 becomes 0, 0
    // becomes 128 and 32767 becomes 255.
    ASSERT_EQ(narrow[i], uint8_t((int32_t(wide[i]) + 32768) >> 8)) << i;
    low += narrow[i] < 0x40;
    high += narrow[i] > 0xC0;
  }
  // Both outer quarters of the range must occur, or a nearly silent decode would satisfy the
  // comparison above.
  EXPECT_GT(low, 0u);
  EXPECT_GT(high, 0u);
}

TEST_F(Mp3Stream, EndFillsSilenceAndLoopingStartsAgain) {
  const std::string path = stereo44();
  for (uint8_t bits : {8, 16}) {
    SCOPED_TRACE(int(bits));
    ZN_SOUND_FORMAT format = format_of(bits, 2, 44100);
    const std::vector<uint8_t> once = decode(path, format);
    // 8-bit samples are unsigned with their rest at the middle; 16-bit ones are signed and rest at
    // zero.
    const uint8_t silence = bits == 8 ? 0x80 : 0;
    MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY, &format);
    ASSERT_NE(s, nullptr);
    // The 0x55 filling differs from both kinds of silence, so a byte the renderer leaves unwritten
    // is noticed.
    std::vector<uint8_t> all(once.size() + 1000, 0x55);
    EXPECT_EQ(mp3_render(s, all.data(), uint32_t(all.size())), 0);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), all.begin()));
    EXPECT_TRUE(std::all_of(all.begin() + once.size(), all.end(), [&](uint8_t b) { return b == silence; }));
    std::vector<uint8_t> more(100, 0x55);
    // Asking again after the end must keep giving silence and 0, not start over.
    EXPECT_EQ(mp3_render(s, more.data(), 100), 0);
    EXPECT_TRUE(std::all_of(more.begin(), more.end(), [&](uint8_t b) { return b == silence; }));
    mp3_close(s);

    s = mp3_open(path.c_str(), MP3_OPEN_MEMORY | MP3_OPEN_LOOP, &format);
    ASSERT_NE(s, nullptr);
    // Two full passes and the first 999 bytes of a third; the odd count ends inside a sample.
    std::vector<uint8_t> looped(once.size() * 2 + 999);
    EXPECT_EQ(mp3_render(s, looped.data(), uint32_t(looped.size())), 1);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), looped.begin()));
    // This holds only if the second pass starts from the same decoder state as the first, with
    // nothing carried over from the end.
    EXPECT_TRUE(std::equal(once.begin(), once.end(), looped.begin() + once.size())) << "the second pass is the first";
    EXPECT_TRUE(std::equal(looped.begin() + 2 * once.size(), looped.end(), once.begin()));
    mp3_close(s);
  }
}

TEST_F(Mp3Stream, LoopingFileThatNeverSoundsEnds) {
  // One frame cut from inside a stream: its main data points back to bytes the cut file lacks.
  const std::vector<uint8_t> bytes = mp3_file_bytes(stereo44());
  ASSERT_GT(bytes.size(), 4000u);
  size_t at = 0;
  for (int frame = 0; frame < 40; ++frame) {
    bool padding = (bytes[at + 2] >> 1) & 1;
    // The back-reference is the 9 bits right after the 4-byte header: bytes 0x12 and 0x80 give 18
    // * 2 + 1 = 37. This layout assumes frames without a checksum.
    uint32_t mdb = uint32_t(bytes[at + 4]) << 1 | bytes[at + 5] >> 7;
    if (frame > 0 && mdb > 0) break;
    // At 128 kbit/s and 44100 Hz a frame is 417 bytes, plus one when its padding bit is set.
    at += 417 + padding;
  }
  bool padding = (bytes[at + 2] >> 1) & 1;
  std::vector<uint8_t> cut(bytes.begin() + long(at), bytes.begin() + long(at + 417 + padding));
  // A sync byte here confirms that the walk above stayed on frame boundaries.
  ASSERT_EQ(cut[0], 0xFF);
  const std::string path = mp3_scratch_dir() + "/cut.mp3";
  file_write(path, std::string(cut.begin(), cut.end()));
  ZN_SOUND_FORMAT format = format_of(16, 2, 44100);
  MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY | MP3_OPEN_LOOP, &format);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> out(4608, 0x55);
  // Looping must give up after a pass without output; restarting for ever would never fill the
  // request. The result is 0 despite the loop flag, and the buffer holds silence.
  EXPECT_EQ(mp3_render(s, out.data(), uint32_t(out.size())), 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
  mp3_close(s);
}

TEST_F(Mp3Stream, CutStreamSoundsFromTheFirstFrameItsReservoirCovers) {
  // Cut at a frame whose main data points back before the cut: frames are gathered without output
  // until one's back-reference is covered; from there on the output is the uncut stream's tail.
  const std::string path = stereo44();
  const std::vector<uint8_t> bytes = mp3_file_bytes(path);
  size_t at = 0;
  int frame = 0;
  for (; frame < 60; ++frame) {
    uint32_t mdb = uint32_t(bytes[at + 4]) << 1 | bytes[at + 5] >> 7;
    // The chosen frame needs more than 100 bytes from before the cut, so it cannot be decoded from
    // the cut file alone.
    if (frame >= 10 && mdb > 100) break;
    at += 417 + ((bytes[at + 2] >> 1) & 1);
  }
  ASSERT_LT(frame, 60);
  const std::string cut = mp3_scratch_dir() + "/tail.mp3";
  file_write(cut, std::string(bytes.begin() + long(at), bytes.end()));
  ZN_SOUND_FORMAT format = format_of(16, 2, 44100);
  const std::vector<uint8_t> full = decode(path, format);
  const std::vector<uint8_t> tail = decode(cut, format);
  const size_t frame_bytes = 4608;
  ASSERT_EQ(tail.size() % frame_bytes, 0u);
  // Had every frame after the cut sounded, the sizes would be equal: cutting at frame 12 alone
  // removes 12 * 4608 = 55296 bytes.
  ASSERT_LT(tail.size(), full.size() - frame * frame_bytes) << "the first frame after the cut makes no sound";
  ASSERT_GT(tail.size(), 4 * frame_bytes);
  // After one frame the decoder's history is the uncut stream's.
  EXPECT_TRUE(std::equal(tail.begin() + frame_bytes, tail.end(), full.end() - long(tail.size() - frame_bytes)));
}

TEST_F(Mp3Stream, RefusedAtOpenWithNothingLeftOpen) {
  const std::string good = stereo44();
  const std::string dir = mp3_scratch_dir();
  const std::string mpeg25 = file("mpeg25", "synth 1 sine 440", 11025, 1, "-m m -b 32 --resample 11.025");
  const std::string free_format = file("free", "synth 1 sine 440", 44100, 2, "-b 128 --freeformat");
  // A Layer II header first, then the Layer III file.
  std::vector<uint8_t> layer2 = {0xFF, 0xFD, 0x90, 0x64};
  layer2.resize(418, 0);
  std::vector<uint8_t> rest = mp3_file_bytes(good);
  layer2.insert(layer2.end(), rest.begin(), rest.end());
  file_write(dir + "/layer2.mp3", std::string(layer2.begin(), layer2.end()));
  file_write(dir + "/empty.mp3", "");
  file_write(dir + "/text.mp3", std::string(3000, 'x'));
  struct Case {
    std::string what, path;
    ZN_SOUND_FORMAT format;
  } cases[] = {
      {"12-bit output", good, format_of(12, 2, 44100)},
      {"three channels", good, format_of(16, 3, 44100)},
      {"no channels", good, format_of(16, 0, 44100)},
      {"missing file", dir + "/missing.mp3", format_of(16, 2, 44100)},
      {"MPEG-2.5", mpeg25, format_of(16, 2, 44100)},
      {"free format", free_format, format_of(16, 2, 44100)},
      {"Layer II first", dir + "/layer2.mp3", format_of(16, 2, 44100)},
      {"empty", dir + "/empty.mp3", format_of(16, 2, 44100)},
      {"no frame", dir + "/text.mp3", format_of(16, 2, 44100)},
  };
  // An empty path would be refused as a missing file, and the case would pass for the wrong
  // reason.
  ASSERT_FALSE(mpeg25.empty());
  ASSERT_FALSE(free_format.empty());
  for (const Case& c : cases)
    for (uint32_t flags : {0u, uint32_t(MP3_OPEN_MEMORY)}) {
      SCOPED_TRACE(c.what + (flags ? " (memory)" : " (file)"));
      EXPECT_EQ(mp3_open(c.path.c_str(), flags, &c.format), nullptr);
      // Checked after each open so that a leak is reported under the case that caused it, not just
      // at the end of the test.
      EXPECT_EQ(zn_mem_count_get(), blocks_);
    }
  mp3_close(nullptr);
}

TEST_F(Mp3Stream, Id3v1TagKeptAsStored) {
  const std::string tagged =
      file("tagged", "synth 1 sine 440", 44100, 2, "-b 128 --id3v1-only --tt Title --ta Artist --tl Album --ty 1999");
  ASSERT_FALSE(tagged.empty());
  ZN_SOUND_FORMAT format = format_of(16, 2, 44100);
  MP3_STREAM* s = mp3_open(tagged.c_str(), MP3_OPEN_MEMORY, &format);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::memcmp(s->tag, "TAG", 3), 0);
  // The lengths are given explicitly because the stored fields have fixed widths; a four-digit
  // year fills its field and leaves no terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mp3_tag_title(s)), 5), "Title");
  EXPECT_EQ(mp3_tag_title(s)[5], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mp3_tag_artist(s)), 6), "Artist");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mp3_tag_album(s)), 5), "Album");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mp3_tag_year(s)), 4), "1999");
  // The tag is not taken for a frame: the stream still ends cleanly.
  std::vector<uint8_t> all = render_all(s, 4);
  // One second of 16-bit stereo is 176400 bytes; up to one frame less is accepted.
  EXPECT_GT(all.size(), 44100u * 4 - 4608);
  mp3_close(s);
  s = mp3_open(stereo44().c_str(), MP3_OPEN_MEMORY, &format);
  ASSERT_NE(s, nullptr);
  const uint8_t zeros[98] = {};
  // A stream without a tag must read as zeros rather than leave the bytes unset.
  EXPECT_EQ(std::memcmp(s->tag, zeros, 98), 0);
  mp3_close(s);
}

TEST_F(Mp3Stream, VolumeAndPanScaleTheChannels) {
  const std::string stereo = stereo44();
  const std::string mono = file("mono44", BURSTS, 44100, 1, "-m m -b 96");
  ASSERT_FALSE(mono.empty());
  struct Case {
    const char* what;
    std::string path;
    int32_t volume, pan;
    // Pan lowers only the side it moves away from, and volume scales both: volume 80 with pan -50
    // gives 0.8 on the left and 0.8 * 0.5 = 0.4 on the right.
    float left, right;
  } cases[] = {
      {"stereo at half volume", stereo, 50, 0, 0.5f, 0.5f},
      {"stereo panned right", stereo, 100, 50, 0.5f, 1.0f},
      {"stereo panned left at 80", stereo, 80, -50, 0.8f, 0.4f},
      {"mono panned right", mono, 100, 50, 0.5f, 1.0f},
      {"mono hard left", mono, 100, -100, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZN_SOUND_FORMAT format = format_of(16, 2, 44100);
    const std::vector<int16_t> full = samples(decode(c.path, format));
    MP3_STREAM* s = mp3_open(c.path.c_str(), MP3_OPEN_MEMORY, &format);
    ASSERT_NE(s, nullptr);
    // Both are set before the first render, so the gains hold for the whole output.
    mp3_set_volume(s, c.volume);
    mp3_set_pan(s, c.pan);
    EXPECT_FLOAT_EQ(s->left_gain, c.left);
    EXPECT_FLOAT_EQ(s->right_gain, c.right);
    const std::vector<int16_t> got = samples(render_all(s, 4));
    mp3_close(s);
    ASSERT_EQ(got.size(), full.size());
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // Samples are interleaved, so odd positions belong to the right channel.
      double expect = full[i] * double(i % 2 ? c.right : c.left);
      worst = std::max(worst, std::fabs(got[i] - expect));
    }
    // The two runs are turned into whole numbers separately, so scaling the full-gain sample can
    // miss by a little.
    EXPECT_LE(worst, 2.0);
  }
}

TEST_F(Mp3Stream, MonoOutputOfAMonoFileIsTheLeftOfItsStereoOutput) {
  const std::string mono = file("mono44", BURSTS, 44100, 1, "-m m -b 96");
  const std::vector<int16_t> one = samples(decode(mono, format_of(16, 1, 44100)));
  const std::vector<int16_t> two = samples(decode(mono, format_of(16, 2, 44100)));
  // The size is settled first because the loop reads two stereo values for each mono one.
  ASSERT_EQ(two.size(), one.size() * 2);
  for (size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(two[2 * i], one[i]);
    ASSERT_EQ(two[2 * i + 1], one[i]);
  }
}

}  // namespace
