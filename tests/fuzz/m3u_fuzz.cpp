// The play-list reader and its picks on arbitrary list files.
#include <cstring>

#include "fuzz_platform.h"
#include "zn_sound.h"

// Writes the input to list.m3u, loads it and, if it has entries, draws names until the list must
// have wrapped.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_file_write("list.m3u", data, size)) return 0;
  const int32_t count = zn_sound_playlist_load("list.m3u");
  if (count > 0) {
    zn_sound_playlist_start_set(static_cast<int32_t>(size % 3), static_cast<int32_t>(size % 2));
    // With 3 entries this asks 7 times, so a null after the last entry aborts.
    for (int32_t i = 0; i < 2 * count + 1; ++i) {
      const char* name = zn_sound_playlist_next();
      if (!name || std::strlen(name) > 254) std::abort();
    }
  }
  zn_sound_playlist_free();
  return 0;
}
