// The play-list reader and its picks on arbitrary list files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_sound.h"
#include "zn_str.h"

namespace {
ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG mem_config{{0}, 8 << 20};
ZN_IO_CONFIG io_config{{0}, nullptr, nullptr};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/lorvane-m3u-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&mem_config);
  zn_str_init(&quiet);
  zn_io_init(&io_config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen("list.m3u", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int32_t count = zn_sound_playlist_load("list.m3u");
  if (count > 0) {
    zn_sound_playlist_start_set(size % 3, size % 2);
    for (int32_t i = 0; i < 2 * count + 1; ++i) {
      const char* name = zn_sound_playlist_next();
      if (!name || std::strlen(name) > 254) std::abort();
    }
  }
  zn_sound_playlist_free();
  return 0;
}
