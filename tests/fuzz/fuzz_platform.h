// The platform modules a fuzzer of the file readers needs, brought up once in a scratch folder; each
// input is written to one file there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

// Without tracked memory the blocks come from the runtime allocator, so the sanitizer sees every
// buffer's exact end.
inline void fuzz_platform_up(bool tracked_memory = true) {
  static ZN_MODULE_CONFIG quiet{0};
  static ZN_MEM_CONFIG mem_config{{0}, 8 << 20};
  static ZN_IO_CONFIG io_config{{0}, nullptr, nullptr};
  char folder[] = "/tmp/lorvane-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  if (tracked_memory) zn_mem_init(&mem_config);
  zn_str_init(&quiet);
  zn_io_init(&io_config);
}

inline bool fuzz_file_write(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}
