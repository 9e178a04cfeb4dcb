// The audio callback's work: one 512-frame period of the software mixer, for the music stream alone
// and with a handful of effects playing over it.
#include <benchmark/benchmark.h>

#include <vector>

#include "os_const_dx.h"
#include "os_sound.h"

namespace {

void mix_period(benchmark::State& state) {
  os_sound_backend_set(OS_SOUND_BACKEND_VIRTUAL);
  OS_DSOUND* ds = nullptr;
  os_sound_create(&ds);
  const OS_WAVEFORMAT stream{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  const OS_WAVEFORMAT effect{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  std::vector<OS_DSBUFFER*> buffers;
  for (int i = 0; i <= state.range(0); ++i) {
    OS_DSBUFFERDESC desc{20, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, i == 0 ? 176400u : 22050u, 0,
                         i == 0 ? &stream : &effect};
    OS_DSBUFFER* b = nullptr;
    os_sound_buffer_create(ds, &desc, &b);
    os_sound_buffer_volume_set(b, -300);
    os_sound_buffer_pan_set(b, (i % 3 - 1) * 1000);
    os_sound_buffer_play(b, 0, 0, DSBPLAY_LOOPING);
    buffers.push_back(b);
  }
  for (auto _ : state) {
    os_sound_virtual_run(512);
    os_sound_virtual_take(nullptr, SIZE_MAX);
  }
  state.SetItemsProcessed(state.iterations() * 512);
  for (OS_DSBUFFER* b : buffers) os_sound_buffer_release(b);
  os_sound_release(ds);
}
BENCHMARK(mix_period)->Arg(0)->Arg(4)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
