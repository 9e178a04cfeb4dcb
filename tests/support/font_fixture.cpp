#include "font_fixture.h"

#include <vector>

#include "bit_fixture.h"

void font_sheet_write(const std::string& name, int cell_w, int cell_h, int columns, int rows,
                      const std::function<uint8_t(int k, int x, int y)>& fill) {
  int w = cell_w * columns, h = cell_h * rows;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[y * w + x] = fill((y / cell_h) * columns + x / cell_w, x % cell_w, y % cell_h);
  PcxSpec spec;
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
