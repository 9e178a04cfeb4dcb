// Any text as a font description file, naming a small picture and a small animation that exist: load,
// look up, draw and free, within the buffers and without leaks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_platform.h"
#include "zn_bit.h"
#include "zn_error.h"
#include "zn_font.h"

namespace {

void put(const char* name, const std::vector<uint8_t>& bytes) {
  if (FILE* f = fopen(name, "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A two-frame 8 x 8 FLC, each frame one raw copy.
void animation_write() {
  std::vector<uint8_t> b(128, 0);
  put16(b, 4, 0xAF12), put16(b, 6, 2), put16(b, 8, 8), put16(b, 10, 8), put16(b, 16, 1);
  for (int f = 0; f < 2; ++f) {
    size_t at = b.size();
    b.resize(at + 16 + 6 + 64, 0);
    put32(b, at, 16 + 6 + 64), put16(b, at + 4, 0xF1FA), put16(b, at + 6, 1);
    put32(b, at + 16, 6 + 64), put16(b, at + 20, 16);
    for (int i = 0; i < 64; ++i) b[at + 22 + i] = static_cast<uint8_t>(i % 7 == f ? 0 : i + f);
  }
  put32(b, 0, static_cast<uint32_t>(b.size()));
  put("a.flc", b);
}

}  // namespace

// One load of each file kind and one scaled drawing first, so the blocks the library keeps for good (the
// string files' cache, the code-point buffer, the copies' line buffer) exist before the leak check counts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static ZN_MODULE_CONFIG quiet{};
  fuzz_platform_up();
  zn_font_init(&quiet);
  fuzz_picture_write("a.pcx");
  animation_write();
  const char* warm =
      "[Font Properties]\nName=W\nWidth=4\nHeight=4\nNumFiles=2\n[File001]\nName=a.pcx\nType=1\nNumLines=1\n"
      "Line001=AB\n[File002]\nName=a.flc\nType=5\nNumLines=1\nLine001=C\n";
  put("warm.fnt", std::vector<uint8_t>(warm, warm + strlen(warm)));
  ZN_FONT font;
  if (zn_font_load(&font, "warm.fnt", 5)) {
    ZN_BITMAP screen{};
    ZN_RECT rect = {0, 0, 64, 24};
    if (zn_bit_alloc(&screen, &rect, ZN_BIT_BPP8)) {
      zn_font_printf(&font, &screen, &rect, 4, "%s", "AB");
      zn_bit_free(&screen);
    }
    zn_font_free(&font);
  }
  return 0;
}

// Cells of up to 1024 pixels a side: larger ones only make the space character a block of a gigabyte.
bool small_cells(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"Width=", "Height="})
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
      if (atol(text.c_str() + at + strlen(key)) > 1024) return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!small_cells(data, size)) return 0;
  put("fuzz.fnt", std::vector<uint8_t>(data, data + size));
  const int32_t blocks = zn_mem_count_get();
  ZN_FONT font;
  if (zn_font_load(&font, "fuzz.fnt", size ? data[0] & 7 : 0)) {
    ZN_BITMAP screen{};
    ZN_RECT rect = {0, 0, 64, 24};
    if (zn_bit_alloc(&screen, &rect, ZN_BIT_BPP8)) {
      ZN_RECT box = {1, 1, 50, 20};
      for (uint32_t options : {0u, 8u, 4u, 12u, 76u, 78u}) zn_font_printf(&font, &screen, &box, options, "%s", "AbC a\xC3\xA9!");
      for (uint32_t cp : {32u, 65u, 0xE9u, 0x20ACu}) zn_font_char_draw(&font, cp, 3, &screen, &box, 4);
      zn_bit_free(&screen);
    }
    zn_font_free(&font);
  }
  if (zn_mem_count_get() != blocks) std::abort();  // a block left behind
  return 0;
}
