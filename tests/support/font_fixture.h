// Font sheets and description files for the tests of fonts, text drawing and text menus.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "box_capture.h"
#include "zn_io.h"
#include "zn_mem.h"

// A PCX sheet of columns x rows cells of cell_w x cell_h pixels; fill(k, x, y) gives the pixel at (x, y) of
// cell k (cells counted left to right, then top to bottom). Palette entry i is (i, 255 - i, i / 2).
void font_sheet_write(const std::string& name, int cell_w, int cell_h, int columns, int rows,
                      const std::function<uint8_t(int k, int x, int y)>& fill);
// Cells wholly of colour k + 1.
void font_sheet_solid(const std::string& name, int cell_w, int cell_h, int columns, int rows);
void text_file_write(const std::string& name, const std::string& text);

// The modules under the fonts and text menus, brought up in a fresh temporary folder with every report
// captured. Before the fonts start, what makes the library keep blocks for good (the string files'
// cache, the box text, the copies' line buffer) runs once; at the end the fonts stop and no tracked block
// may be left beyond those.
class TextModules {
 public:
  explicit TextModules(uint32_t font_report);
  ~TextModules();
  TextModules(const TextModules&) = delete;
  TextModules& operator=(const TextModules&) = delete;

  // Reports of the module naming the message, and the detail of the first one.
  int reports(const std::string& module, const std::string& message) const;
  std::string detail(const std::string& module, const std::string& message) const;
  BoxCapture& capture() { return capture_; }
  // Starts the file module again with this resource archive in front of the disk.
  void archive_use(const char* name);

 private:
  TempFolder folder_;
  BoxCapture capture_;
  ZN_MODULE_CONFIG error_config_{};
  ZN_MEM_CONFIG mem_config_{};
  ZN_IO_CONFIG io_config_{};
  ZN_MODULE_CONFIG font_config_{};
  int32_t blocks_ = 0;
  std::string archive_;
};
