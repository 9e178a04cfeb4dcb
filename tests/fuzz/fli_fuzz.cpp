// Any bytes as an FLI/FLC file: open, play every frame twice round and draw, within the buffers.
#include <cstdint>
#include <cstdio>

#include "zn_bit.h"
#include "zn_fli.h"
#include "zn_io.h"

namespace {
const char* const kPath = "fli_fuzz_input.flc";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZN_IO_CONFIG config{};
  static bool up = zn_io_init(&config) != 0;
  (void)up;
  FILE* f = fopen(kPath, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  ZN_FLI fli;
  if (zn_fli_open(&fli, kPath, 2)) {
    // Small pictures only: the fuzzer looks for faults, not for slow large frames.
    if (fli.frame_size <= 1 << 16) {
      int frames = fli.frame_count < 40 ? 2 * fli.frame_count + 1 : 81;
      for (int k = 0; k < frames; ++k) zn_fli_frame_next(&fli, 1);
      ZN_BITMAP screen{};
      ZN_RECT rect = {0, 0, 16, 12};
      if (zn_bit_alloc(&screen, &rect, ZN_BIT_BPP8)) {
        zn_fli_draw(&fli, &screen, 2);
        zn_bit_free(&screen);
      }
    }
    zn_fli_close(&fli);
  }
  return 0;
}
