// Brings the library up to the file module for tests of file I/O and string files, and writes the
// files they read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zn_io.h"
#include "zn_io_pack.h"
#include "zn_mem.h"

// Error, list, memory, string and file modules, all with the same report switch; taken down in
// reverse order by the destructor (or earlier by down()).
class IoLibrary {
 public:
  explicit IoLibrary(uint32_t report, const char* archive_name = nullptr, const char* settings_name = nullptr);
  ~IoLibrary();
  IoLibrary(const IoLibrary&) = delete;
  IoLibrary& operator=(const IoLibrary&) = delete;

  uint32_t init_result() const { return init_result_; }
  ZN_IO_CONFIG& config() { return io_; }
  void io_down();  // only the file module
  void down();

 private:
  ZN_MODULE_CONFIG error_{};
  ZN_MODULE_CONFIG list_{};
  ZN_MEM_CONFIG mem_{};
  ZN_MODULE_CONFIG str_{};
  ZN_IO_CONFIG io_{};
  std::string archive_name_;
  std::string settings_name_;
  uint32_t init_result_ = 0;
  bool io_up_ = false;
  bool up_ = false;
};

void file_write(const std::string& name, const std::string& bytes);
// Writes an archive; returns its bytes.
std::string archive_write(const std::string& name, const std::vector<ZN_IO_PACK_ENTRY>& entries,
                          uint8_t table_xor = 0x37);

// Marks the current error as none, so a test can tell whether a call raised one.
void error_clear();
// The File I/O code raised last, or -1.
int32_t io_error();

// One call of a table of refusals and a text its report must hold.
struct ReportCase {
  const char* what;
  std::function<void()> call;
  std::string text;
};

// Runs each case and looks for its text in what the error log gained during that call.
void expect_reports(const std::vector<ReportCase>& cases, const std::function<std::string()>& log);
