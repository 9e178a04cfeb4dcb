// The frame reader on fixture bytes: header search and refusals, frame sizes, the bit reservoir across
// the ring's end, and the Huffman decoder over every code of every table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "mp3_internal.h"

namespace {

// A stream reading from `bytes` through the memory source callbacks.
struct ByteStream {
  std::vector<uint8_t> bytes;
  MP3_MEM_SOURCE source{};
  std::unique_ptr<MP3_STREAM> stream{new MP3_STREAM{}};
  explicit ByteStream(std::vector<uint8_t> b) : bytes(std::move(b)) {
    source.image = bytes.data();
    source.end = bytes.data() + bytes.size();
    source.position = source.image;
    stream->source = &source;
    stream->read = mp3_mem_read;
    stream->rewind = mp3_mem_rewind;
  }
  size_t offset() const { return size_t(source.position - source.image); }
};

struct HeaderCase {
  const char* what;
  std::vector<uint8_t> bytes;
  int32_t result;
  size_t offset = 0;  // position after the search when the result is 0
  uint32_t length = 0, side = 0;  // frame length and header + side information bytes
};

TEST(Mp3Header, SearchParsesChecksAndRefuses) {
  const HeaderCase cases[] = {
      {"MPEG-1 128 kbit/s 44.1 kHz joint stereo", {0xFF, 0xFB, 0x90, 0x64}, 0, 4, 417, 36},
      {"48 kHz with padding", {0xFF, 0xFB, 0x96, 0x64}, 0, 4, 385, 36},
      {"LSF 22.05 kHz 64 kbit/s mono with CRC", {0xFF, 0xF2, 0x80, 0xC0}, 0, 4, 208, 15},
      {"a run of 0xFF before the frame", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x90, 0x64}, 0, 8, 417, 36},
      {"bit rate 15, rate 3, reserved layer and all-ones skipped",
       {0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xFB, 0x9C, 0x00, 0xFF, 0xF9, 0x90, 0x00, 0xFF, 0xFF, 0x90, 0x00,
        0xFF, 0xFB, 0x90, 0x64},
       0, 20, 417, 36},
      {"stray MPEG-2.5 sync with a valid header", {0x00, 0xFF, 0xE2, 0x40, 0xC0, 0xFF, 0xFB, 0x90, 0x64}, MP3_MPEG25},
      {"Layer I", {0xFF, 0xFE, 0x90, 0x00}, MP3_LAYER1},
      {"free format", {0xFF, 0xFB, 0x00, 0x64}, MP3_FREE_FORMAT},
      {"no frame before the end", {0x12, 0xFF, 0xFB, 0xF0, 0x00, 0x34}, MP3_END},
      {"fewer than four bytes", {0xFF, 0xFB}, MP3_END},
      {"a header that ends the data", {0xFF, 0xFB, 0x90}, MP3_END},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0);  // a read that reaches the end exactly reports the end
    ByteStream s(bytes);
    EXPECT_EQ(mp3_find_header(s.stream.get()), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(s.offset(), c.offset);
    EXPECT_EQ(mp3_frame_length(&s.stream->header), c.length);
    EXPECT_EQ(mp3_side_info_size(&s.stream->header), c.side);
  }
}

TEST(Mp3Header, FieldsAsCodedAndModeExtensionClearedForStereo) {
  ByteStream joint({0xFF, 0xFA, 0x96, 0x79, 0});  // CRC, mode 1, extension 3, copyright, emphasis 1
  ASSERT_EQ(mp3_find_header(joint.stream.get()), 0);
  const MP3_FRAME_HEADER& h = joint.stream->header;
  EXPECT_EQ(h.id, 1u);
  EXPECT_EQ(h.layer, 1u);
  EXPECT_EQ(h.protection_bit, 0u);
  EXPECT_EQ(h.bitrate_index, 9u);
  EXPECT_EQ(h.sampling_frequency, 1u);
  EXPECT_EQ(h.padding_bit, 1u);
  EXPECT_EQ(h.mode, 1u);
  EXPECT_EQ(h.mode_extension, 3u);
  EXPECT_EQ(h.copyright, 1u);
  EXPECT_EQ(h.original, 0u);
  EXPECT_EQ(h.emphasis, 1u);
  ByteStream stereo({0xFF, 0xFB, 0x90, 0x30, 0});  // mode 0 with extension bits set
  ASSERT_EQ(mp3_find_header(stereo.stream.get()), 0);
  EXPECT_EQ(stereo.stream->header.mode_extension, 0u);
}

TEST(Mp3Header, CrcWordReadAfterTheHeader) {
  ByteStream s({0xFF, 0xFA, 0x90, 0x64, 0xAB, 0xCD, 0x11});
  ASSERT_EQ(mp3_find_header(s.stream.get()), 0);
  EXPECT_EQ(mp3_read_crc(s.stream.get()), 0xABCDu);
  EXPECT_EQ(s.offset(), 6u);
}

// Bits of a linear copy of everything appended, the reservoir's model.
uint32_t linear_bits(const std::vector<uint8_t>& data, size_t bit, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i, ++bit) v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
  return v;
}

TEST(Mp3Reservoir, ReadsMatchALinearCopyAcrossTheRingEnd) {
  std::mt19937 rng(7);
  std::vector<uint8_t> all(600000);
  for (auto& b : all) b = static_cast<uint8_t>(rng());
  ByteStream s(all);
  MP3_STREAM* st = s.stream.get();
  size_t total = 0;
  // (bytes, back-reference) pairs: wraps whose part past the ring end is 1 to 4 bytes, each followed by
  // an append at that small write position and a frame whose main data begins at the ring's last byte
  // (its first 32-bit reads take the three bytes after the ring end); then random sizes.
  std::vector<std::pair<uint32_t, int32_t>> steps = {{4093, 0}, {4, 0}};
  for (uint32_t over = 1; over <= 4; ++over) {
    size_t at = 0;
    for (auto& st_ : steps) at += st_.first;
    steps.push_back({uint32_t(MP3_RING - at % MP3_RING + over), 0});
    steps.push_back({100, 0});
    steps.push_back({200, int32_t(100 + over + 1)});
  }
  for (int i = 0; i < 300; ++i) steps.push_back({1 + rng() % 1400, -1});
  for (auto [n, fixed_back] : steps) {
    // Only what the ring still holds can be read back: the back-reference and the new bytes.
    uint32_t back = fixed_back >= 0 ? uint32_t(fixed_back)
                                     : uint32_t(std::min<size_t>({total, rng() % 512, size_t(MP3_RING - n)}));
    uint32_t write_before = st->reservoir_write;
    mp3_reservoir_append(st, n);
    st->reservoir_bit = ((write_before + MP3_RING - back) % MP3_RING) * 8;
    size_t bit = (total - back) * 8;
    total += n;
    const size_t end = total * 8 > 32 ? total * 8 - 32 : 0;
    for (bool first = true; bit + 25 < end; first = false) {
      uint32_t k = fixed_back >= 0 ? (first ? 7 : 25) : 1 + rng() % 25;
      ASSERT_EQ(mp3_reservoir_getbits(st, k), linear_bits(all, bit, k)) << "at bit " << bit << " after " << total;
      bit += k;
    }
  }
  EXPECT_EQ(mp3_reservoir_getbits(st, 0), 0u);
}

TEST(Mp3Reservoir, SkipMovesBothWaysModuloTheRing) {
  ByteStream s(std::vector<uint8_t>(16, 0));
  MP3_STREAM* st = s.stream.get();
  st->reservoir_bit = 5;
  mp3_reservoir_skipbits(st, -10);
  EXPECT_EQ(st->reservoir_bit, 32768u - 5);
  mp3_reservoir_skipbits(st, 12);
  EXPECT_EQ(st->reservoir_bit, 7u);
}

// Writes `n` bits of `v` at bit position `bit` of `out`.
void put_bits(std::vector<uint8_t>& out, size_t& bit, uint32_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, ++bit) {
    if (bit / 8 >= out.size()) out.push_back(0);
    if ((v >> (n - 1 - i)) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  }
}

TEST(Mp3Huffman, EveryCodeOfEveryTableDecodesToItsValue) {
  for (uint32_t t = 1; t < 34; ++t) {
    SCOPED_TRACE("table " + std::to_string(t));
    const MP3_HUFF_TABLE* table = mp3_huff_table(t);
    if (t == 4 || t == 14) {
      EXPECT_EQ(table, nullptr);
      continue;
    }
    ASSERT_NE(table, nullptr);
    // A complete prefix code: the Kraft sum is exactly one.
    uint64_t kraft = 0;
    for (uint32_t i = 0; i < table->count; ++i) kraft += uint64_t(1) << (19 - ((table->entries[i] >> 8) & 31));
    EXPECT_EQ(kraft, uint64_t(1) << 19);
    // Every code, in table order and reversed, through the reservoir.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<uint8_t> bytes;
      size_t bit = 0;
      for (uint32_t k = 0; k < table->count; ++k) {
        uint32_t e = table->entries[pass ? table->count - 1 - k : k];
        uint32_t len = (e >> 8) & 31;
        put_bits(bytes, bit, e >> (32 - len), len);
      }
      bytes.resize(bytes.size() + 8, 0);
      ByteStream s(bytes);
      MP3_STREAM* st = s.stream.get();
      mp3_reservoir_append(st, uint32_t(bytes.size()));
      st->reservoir_bit = 0;
      for (uint32_t k = 0; k < table->count; ++k) {
        uint32_t e = table->entries[pass ? table->count - 1 - k : k];
        int32_t x = -1, y = -1;
        ASSERT_EQ(mp3_huff_decode_pair(st, t, &x, &y), (e >> 8) & 31) << "entry " << k;
        ASSERT_EQ(uint32_t(x), (e >> 4) & 15);
        ASSERT_EQ(uint32_t(y), e & 15);
      }
    }
  }
  const MP3_HUFF_TABLE* zero = mp3_huff_table(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->count, 1u);
  EXPECT_EQ(zero->entries[0], 0u);
}

TEST(Mp3Huffman, LinbitsOfTheEscapeTables) {
  const uint32_t expect[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  for (uint32_t t = 16; t < 32; ++t) EXPECT_EQ(mp3_huff_table(t)->linbits, expect[t - 16]) << t;
  // Tables 17-23 share table 16's codes and 25-31 share table 24's.
  for (uint32_t t = 17; t < 32; ++t) {
    const MP3_HUFF_TABLE* base = mp3_huff_table(t < 24 ? 16 : 24);
    ASSERT_EQ(mp3_huff_table(t)->count, base->count);
    EXPECT_EQ(std::memcmp(mp3_huff_table(t)->entries, base->entries, base->count * 4), 0) << t;
  }
}

}  // namespace
