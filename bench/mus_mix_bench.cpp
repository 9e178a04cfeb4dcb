// The music mixer's work per audio period: 16 looping voices at different pitches resampled into
// 512 frames of 16-bit stereo, by interpolation (0 nearest, 4 linear, 8 quadratic).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mus.h"

namespace {

// Brings the mixer up, starts an empty song and sixteen looping voices, then times one render call
// per iteration. The calls after the loop undo the set-up in reverse order.
void mix_period(benchmark::State& state) {
  const uint8_t interpolation = static_cast<uint8_t>(state.range(0));
  mus_startup_default();
  mus_init(16, 1, 1, 0, 0, 8, 360);
  mus_song_create(0);
  mus_song_start(0);
  mus_reset();
  // 19 has neither bit 4 nor bit 8 set, so the OR adds the interpolation choice and leaves the
  // other flags alone: 19, 23 or 27.
  mus_set_params(131072, 44100, static_cast<uint8_t>(19 | interpolation), 1, 0, 0, 256, 128);
  std::vector<int8_t> wave(4096);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(100 * std::sin(i * 0.05));
  for (uint32_t v = 0; v < 16; ++v) {
    uint8_t voice = 0;
    // The second argument runs from 8000 to 45500, so the voices step through the shared wave at
    // different rates.
    mus_voice_play_direct(wave.data(), 8000 + 2500 * v, 100, static_cast<uint8_t>(v * 8), 16, 0,
                          static_cast<uint32_t>(wave.size()), &voice);
  }
  std::vector<int16_t> out(512 * 2);
  for (auto _ : state) {
    // The length is in bytes: 1024 samples of two bytes make 2048.
    mus_render(out.data(), static_cast<uint32_t>(out.size() * sizeof(int16_t)));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
  mus_song_stop();
  mus_song_destroy(0);
  mus_deinit();
  mus_shutdown();
}
BENCHMARK(mix_period)->Arg(0)->Arg(4)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
