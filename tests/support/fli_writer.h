// Writes FLI and FLC files for tests: each frame is a list of sub-chunks, made from pictures by the
// encoders below (byte runs, line deltas, word deltas, raw copies) or written raw to show damaged data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fli_fixture {

using Bytes = std::vector<uint8_t>;

struct Rgb {
  uint8_t r, g, b;
};

// One colour packet: skip entries, then the colours (256 colours are written with count byte 0).
struct ColorPacket {
  uint8_t skip;
  std::vector<Rgb> colors;
};

Bytes sub_chunk(uint16_t type, const Bytes& payload);
// COLOR_256 (6-bit false) or COLOR_64 (6-bit true: components are written as they are given).
Bytes color(const std::vector<ColorPacket>& packets, bool six_bit = false);
Bytes black();
Bytes copy(const Bytes& pixels);
Bytes byte_run(const Bytes& pixels, int width, int height);
// Lines that differ between two pictures: DELTA_FLI writes bytes, DELTA_FLC pixel pairs with line skip
// words and, for odd widths, the last-pixel word.
Bytes delta_fli(const Bytes& before, const Bytes& after, int width, int height);
Bytes delta_flc(const Bytes& before, const Bytes& after, int width, int height);

Bytes frame(const std::vector<Bytes>& subs);
Bytes chunk(uint16_t type, const Bytes& payload);

// A whole file: header (magic 0xAF11 or 0xAF12), then the chunks as given.
Bytes file(bool flc, int width, int height, uint16_t frames, uint32_t speed, const std::vector<Bytes>& chunks);

bool write(const std::string& path, const Bytes& data);

}  // namespace fli_fixture
