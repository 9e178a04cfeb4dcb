// The WAVE reader of the sound effects on arbitrary file contents.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
  char folder[] = "/tmp/lorvane-wave-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&mem_config);
  zn_str_init(&quiet);
  zn_io_init(&io_config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen("fuzz.wav", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char name[] = "fuzz.wav";
  ZN_SOUND_EFFECT effect{};
  effect.name = name;
  if (zn_sound_effect_wave_read(&effect)) {
    // Every byte the reader claims must be there.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < effect.sample_bytes; ++i) sum = static_cast<uint8_t>(sum + effect.samples[i]);
    zn_mem_free(effect.samples);
  }
  return 0;
}
