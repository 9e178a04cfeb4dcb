// The platform modules a fuzzer of the file readers needs, brought up once in a scratch folder that
// goes when the fuzzer ends; each input is written to one file there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "os_box.h"
#include "os_stack.h"
#include "os_window.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

// Makes a scratch folder (in memory where the system offers a memory file system) and works in it; the
// folder is removed when the process exits. A fuzzer that stops on a fault exits without it, which keeps
// the files that showed the fault.
inline void fuzz_scratch_enter() {
  static std::string folder;
  if (!folder.empty()) return;
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/lorvane-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  folder = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(folder, ec);
  });
}

// Without tracked memory the blocks come from the runtime allocator, so the sanitizer sees every
// buffer's exact end.
inline void fuzz_platform_up(bool tracked_memory = true) {
  static ZN_MODULE_CONFIG quiet{0};
  static ZN_MEM_CONFIG mem_config{{0}, 8 << 20};
  static ZN_IO_CONFIG io_config{{0}, nullptr, nullptr};
  fuzz_scratch_enter();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  if (tracked_memory) zn_mem_init(&mem_config);
  zn_str_init(&quiet);
  zn_io_init(&io_config);
}

// Reports of refused inputs come by the hundred: their boxes are answered at once, their listings name
// no frames, so no symbol data is read for them, and the logs they write (in the scratch folder, which
// must be entered first) go nowhere instead of growing with every input.
inline void fuzz_reports_quiet() {
  os_box_hook_set([](const OS_BOX_RECORD&, void*) { return 1; }, nullptr);
  os_stack_capture_fake_set(nullptr, 0);
  for (const char* log : {"history.txt", "error.txt"}) {
    std::remove(log);
    if (symlink("/dev/null", log) != 0) std::abort();
  }
}

// The end of one input: the messages its boxes posted (the display's pause and resume) are dropped,
// or the queue would grow with every input and set the leak checker off each time.
inline void fuzz_input_done() { os_msg_reset(); }

inline bool fuzz_file_write(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

// A 16 x 8 PCX of 8 bits whose pixel (x, y) is x ^ y, with a grey palette.
inline void fuzz_picture_write(const char* name) {
  std::vector<uint8_t> b(128, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  put16(8, 15), put16(10, 7), put16(66, 16);
  b[65] = 1;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) b.insert(b.end(), {0xC1, static_cast<uint8_t>(x ^ y)});
  b.push_back(0x0C);
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  fuzz_file_write(name, b.data(), b.size());
}
