// The S3M loader on arbitrary module images; a song it accepts is started and rendered for a while.
#include <cstdint>
#include <cstddef>

#include "mus.h"
#include "mus_engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mus_startup_default();
  mus_init(16, 1, 1, 0, 0, 8, 360);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MUS_MEM_TRACKER* tracker = mus_mem_tracker_create();
  if (!tracker) return 0;
  MUS_SONG* song = mus_s3m_convert(data, size, size ? data[0] % 3 : 2, tracker);
  if (song) {
    mus_song_set(0, reinterpret_cast<uintptr_t>(song));
    if (mus_song_start(0) == 0) {
      mus_reset();
      mus_set_params(131072, 22050, 19, 1, 0, 0, 256, 128);
      // A few ticks of every channel: a longer render only repeats them.
      static int16_t out[4096];
      for (int i = 0; i < 3; ++i) mus_render(out, sizeof out);
    }
    mus_song_stop();
    mus_song_unload(0, tracker);
  }
  if (!mus_mem_tracker_destroy(tracker)) __builtin_trap();  // a song's blocks all come back
  return 0;
}
