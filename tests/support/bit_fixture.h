// Bitmaps, display formats and picture files for the tests of the bitmap modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zn_bit.h"
#include "zn_pal.h"

// Puts the display state back to nothing (no mode, no format, no palette, no routines) and frees
// what the tests left in it.
void dsp_reset();
// The 16-bit pixel format of the display, with its key pixel.
void dsp_format_565();
void dsp_format_555();
// A 256-entry RGB display palette whose entry i is (i, 255 - i, i / 2), and lookup tables from it.
void dsp_palette_ramp();

// An allocated bitmap of the given depth whose pixel bytes are the given ones (padded with 0).
ZN_BITMAP bitmap_make(int16_t width, int16_t height, int16_t bpp, const std::vector<uint8_t>& bytes = {});
std::vector<uint8_t> bitmap_bytes(const ZN_BITMAP& bitmap);
// An RGB palette from triples.
ZN_PALETTE* palette_make(const std::vector<uint8_t>& rgb);

std::string file_bytes(const std::string& name);
void file_put(const std::string& name, const std::vector<uint8_t>& bytes);

// A PCX version 5 file: header fields as given, the encoded data, and for one plane the 0x0C
// marker and the 768-byte palette.
struct PcxSpec {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint8_t plane_bits = 8;
  uint8_t planes = 1;
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  uint16_t line = 0;
  std::vector<uint8_t> header_palette;  // up to 48 bytes
  std::vector<uint8_t> data;            // run-length encoded rows
  std::vector<uint8_t> palette;         // 768 bytes or fewer; one-plane files only
};
std::vector<uint8_t> pcx_file(const PcxSpec& spec);
// Run-length encodes bytes, a literal for every byte below 0xC0 and a run otherwise.
std::vector<uint8_t> pcx_literal(const std::vector<uint8_t>& bytes);

struct TgaSpec {
  uint8_t type = 2;
  uint8_t depth = 24;
  uint16_t width = 0, height = 0;
  bool top_down = false;
  bool right_to_left = false;
  std::vector<uint8_t> id;
  uint8_t map_type = 0;
  uint16_t map_first = 0, map_length = 0;
  uint8_t map_bits = 0;
  std::vector<uint8_t> map;
  std::vector<uint8_t> data;  // pixels or packets exactly as stored
};
std::vector<uint8_t> tga_file(const TgaSpec& spec);
