// Font sheets and description files for the tests of fonts, text drawing and text menus.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A PCX sheet of columns x rows cells of cell_w x cell_h pixels; fill(k, x, y) gives the pixel at (x, y) of
// cell k (cells counted left to right, then top to bottom). Palette entry i is (i, 255 - i, i / 2).
void font_sheet_write(const std::string& name, int cell_w, int cell_h, int columns, int rows,
                      const std::function<uint8_t(int k, int x, int y)>& fill);
// Cells wholly of colour k + 1.
void font_sheet_solid(const std::string& name, int cell_w, int cell_h, int columns, int rows);
void text_file_write(const std::string& name, const std::string& text);

// Runs once what makes the library keep blocks for good (the string files' cache, the box text) and
// returns the count of tracked blocks after it, for leak checks by block count.
int32_t warm_up();
