/*
 * Writes font sheets and text files for tests, and keeps the library modules under the fonts
 * running for the life of a TextModules object. The constructor starts the error, memory, file and
 * font modules in that order; the destructor stops the last three in reverse and compares the
 * block count with the one taken after warm_up(). archive_use() restarts the file module in
 * between and moves that baseline along.
 */
#include "font_fixture.h"

#include <vector>

#include <gtest/gtest.h>

#include "bit_fixture.h"
#include "zn_font.h"
#include "zn_bit.h"
#include "zn_error.h"
#include "zn_io_ini.h"
#include "zn_mem.h"

void font_sheet_write(const std::string& name, int cell_w, int cell_h, int columns, int rows,
                      const std::function<uint8_t(int k, int x, int y)>& fill) {
  int w = cell_w * columns, h = cell_h * rows;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  // With 8 x 8 cells in 4 columns, pixel (17, 9) lies in cell 1 * 4 + 2 = 6, at (1, 1) within it.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[y * w + x] = fill((y / cell_h) * columns + x / cell_w, x % cell_w, y % cell_h);
  PcxSpec spec;
  // The header holds the last column and row, not the size, hence the - 1.
  spec.xmax = static_cast<uint16_t>(w - 1);
  spec.ymax = static_cast<uint16_t>(h - 1);
  spec.line = static_cast<uint16_t>(w);
  spec.data = pcx_literal(pixels);
  for (int i = 0; i < 256; ++i) spec.palette.insert(spec.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  file_put(name, pcx_file(spec));
}

void font_sheet_solid(const std::string& name, int cell_w, int cell_h, int columns, int rows) {
  font_sheet_write(name, cell_w, cell_h, columns, rows, [](int k, int, int) { return static_cast<uint8_t>(k + 1); });
}

void text_file_write(const std::string& name, const std::string& text) {
  file_put(name, std::vector<uint8_t>(text.begin(), text.end()));
}

namespace {

void warm_up() {
  text_file_write("warm.txt", "[S]\nK=1\n");
  zn_io_ini_set_mode("warm.txt", 1);
  zn_io_ini_set_mode("warm.txt", 2);
  ZN_MODULE_CONFIG on{1};
  zn_error_raise(-1, 0, &on, "warm up");
  ZN_BITMAP a{}, b{};
  ZN_RECT small = {0, 0, 2, 2}, wide = {0, 0, 1200, 4};
  if (zn_bit_alloc(&a, &small, ZN_BIT_BPP8) && zn_bit_alloc(&b, &wide, ZN_BIT_BPP8))
    zn_bit_copy_transp(&b, &a, nullptr, nullptr, ZN_BIT_COPY_STRETCH);
  zn_bit_free(&a);
  zn_bit_free(&b);
}

}  // namespace

TextModules::TextModules(uint32_t font_report) {
  zn_error_init(&error_config_);
  EXPECT_EQ(zn_mem_init(&mem_config_), 1);
  EXPECT_EQ(zn_io_init(&io_config_), 1u);
  warm_up();
  // Read after warm_up() and before the fonts start, so lasting blocks are in the baseline and
  // blocks the fonts leave behind are not.
  blocks_ = zn_mem_count_get();
  font_config_.report = font_report;
  EXPECT_EQ(zn_font_init(&font_config_), 1);
  // Drops the box raised by warm_up(), so reports() and detail() start from an empty list.
  capture_.clear();
}

TextModules::~TextModules() {
  zn_font_deinit();
  EXPECT_EQ(zn_mem_count_get(), blocks_) << "blocks left behind";
  dsp_reset();  // the copies' line buffer lives in the heap that goes now
  zn_io_deinit();
  zn_mem_deinit();
}

void TextModules::archive_use(const char* name) {
  // The archive's table of content stays with the file module; the leak check counts it in.
  const int32_t before = zn_mem_count_get();
  zn_io_deinit();
  archive_ = name;
  // The configuration gets a pointer into archive_, a member, so the name outlives this call.
  io_config_.archive_name = archive_.data();
  EXPECT_EQ(zn_io_init(&io_config_), 1u);
  warm_up();
  // Only the change across the restart is added, which keeps blocks the test already holds out of
  // the baseline.
  blocks_ += zn_mem_count_get() - before;
  capture_.clear();
}

int TextModules::reports(const std::string& module, const std::string& message) const {
  int n = 0;
  // The module name has to open the text, and the space after it stops a name from matching a
  // longer one that begins the same way.
  for (const CapturedBox& box : capture_.boxes())
    if (box.text.rfind("In module " + module + " ", 0) == 0 && box.text.find(message) != std::string::npos) ++n;
  return n;
}

// Gives what follows the first blank line after the message: a box ending in the message, a blank
// line and "abc" yields "abc".
std::string TextModules::detail(const std::string& module, const std::string& message) const {
  for (const CapturedBox& box : capture_.boxes())
    if (box.text.rfind("In module " + module + " ", 0) == 0 && box.text.find(message) != std::string::npos)
      return box.text.substr(box.text.find("\n\n", box.text.find(message)) + 2);
  return "<none>";
}
