// Any bytes as an FLI/FLC file: open, play every frame twice round and draw, within the buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_platform.h"
#include "zn_bit.h"
#include "zn_fli.h"

namespace {
const char* const kPath = "fuzz.flc";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small pictures only: a header may ask for a frame of a gigabyte, which the fuzzer need not allocate.
  if (size >= 12 && static_cast<uint32_t>(data[8] | data[9] << 8) * static_cast<uint32_t>(data[10] | data[11] << 8) > 1u << 16)
    return 0;
  if (!fuzz_file_write(kPath, data, size)) return 0;
  const int32_t blocks = zn_mem_count_get();
  ZN_FLI fli;
  if (zn_fli_open(&fli, kPath, 2)) {
    int frames = fli.frame_count < 40 ? 2 * fli.frame_count + 1 : 81;
    for (int k = 0; k < frames; ++k) zn_fli_frame_next(&fli, 1);
    ZN_BITMAP screen{};
    ZN_RECT rect = {0, 0, 16, 12};
    if (zn_bit_alloc(&screen, &rect, ZN_BIT_BPP8)) {
      zn_fli_draw(&fli, &screen, 2);
      zn_bit_free(&screen);
    }
    zn_fli_close(&fli);
  }
  if (zn_mem_count_get() != blocks) std::abort();  // a block left behind
  return 0;
}
