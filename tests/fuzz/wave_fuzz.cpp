// The WAVE reader of the sound effects on arbitrary file contents: every byte it claims is there, and
// it leaves no tracked block behind, kept or refused.
#include <cstdlib>

#include "fuzz_platform.h"
#include "zn_sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_file_write("fuzz.wav", data, size)) return 0;
  char name[] = "fuzz.wav";
  ZN_SOUND_EFFECT effect{};
  effect.name = name;
  const int32_t blocks = zn_mem_count_get();
  if (zn_sound_effect_wave_read(&effect)) {
    if (effect.samples == nullptr && effect.sample_bytes != 0) std::abort();
    if (zn_mem_count_get() != blocks + (effect.samples ? 1 : 0)) std::abort();  // the samples, nothing else
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < effect.sample_bytes; ++i) sum = static_cast<uint8_t>(sum + effect.samples[i]);
    zn_mem_free(effect.samples);
  }
  if (zn_mem_count_get() != blocks) std::abort();
  return 0;
}
