// A whole S3M song rendered by the music engine beside libopenmpt in the same process: about 184 s of
// 8 channels with looping samples, notes every few rows and the common effects, at 44.1 kHz 16-bit
// stereo with linear interpolation, as the sound module plays it (16 voices, 8 ms clock step, 360-frame
// chunks, 40 ms buffers). Runs alternate between the two; prints the median times and the ratio.
//   mus_s3m_bench [runs] [engine]      (default 7 runs; "engine": the engine alone, for a profiler)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mus.h"
#include "mus_engine.h"
#include "mus_song.h"
#include "s3m_writer.h"

#ifdef LORVANE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {

constexpr uint32_t kRate = 44100, kPieceFrames = 1764;

S3mModule song() {
  S3mModule m;
  m.title = "benchmark";
  m.speed = 6;
  m.tempo = 125;
  m.master = 0xB0;
  m.pans.assign(32, -1);
  const int pans[8] = {3, 12, 5, 10, 7, 8, 1, 14};
  for (int c = 0; c < 8; ++c) m.pans[c] = pans[c];
  for (int c = 8; c < 32; ++c) m.settings[c] = 255;
  // Looping samples of a few lengths and C2 speeds: a bass, pads and short leads.
  const uint32_t lengths[5] = {64, 200, 1024, 3000, 8000};
  const uint32_t speeds[5] = {8363, 16726, 22050, 8363, 11025};
  for (int i = 0; i < 5; ++i) {
    S3mSample s;
    for (uint32_t k = 0; k < lengths[i]; ++k) {
      const double t = 2 * M_PI * k / lengths[i];
      s.data.push_back(static_cast<int>(std::lround(70 * std::sin(t * (1 + i % 3)) + 30 * std::sin(t * 5))));
    }
    s.loop = true;
    s.loop_start = lengths[i] / 4;
    s.loop_end = lengths[i];
    s.volume = static_cast<uint8_t>(40 + 5 * i);
    s.c2_speed = speeds[i];
    m.samples.push_back(s);
  }
  const char effects[] = {0, 'H', 'D', 'E', 'F', 'J', 'K', 'G', 'R', 'Q', 0, 'S'};
  const uint8_t infos[] = {0, 0x46, 0x02, 0x04, 0x03, 0x37, 0x01, 0x10, 0x34, 0x03, 0, 0x84};
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const int patterns = 24;  // 24 x 64 rows of 0.12 s: 184.3 s
  m.patterns.clear();
  m.orders.clear();
  for (int p = 0; p < patterns; ++p) {
    std::vector<S3mCell> cells;
    for (int row = 0; row < 64; ++row)
      for (int c = 0; c < 8; ++c) {
        const uint32_t r = next();
        if (r % 4 != 0 && !(c == 0 && row % 2 == 0)) continue;
        S3mCell cell{row, c, s3m_note(2 + static_cast<int>(r / 7 % 5), static_cast<int>(r / 3 % 12)),
                     static_cast<uint8_t>(1 + (c + r / 11) % 5)};
        if (r / 13 % 3 == 0) cell.volume = static_cast<int>(20 + r / 17 % 44);
        const uint32_t e = r / 19 % sizeof effects;
        cell.command = effects[e];
        cell.info = infos[e];
        if (cell.command == 'G') cell.instrument = 0;
        cells.push_back(cell);
      }
    m.patterns.push_back(cells);
    m.orders.push_back(static_cast<uint8_t>(p));
  }
  return m;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds to render the whole song; *frames the output length; with a checksum (an untimed run) a hash
// of the output, which shows that a faster mixer still writes the same samples.
double engine_run(const std::vector<uint8_t>& image, uint64_t* frames, uint64_t* checksum = nullptr) {
  MUS_MEM_TRACKER* tracker = mus_mem_tracker_create();
  mus_startup_default();
  mus_init(16, 1, 1, 0, 0, 8, 360);
  MUS_SONG* s = mus_s3m_convert(image.data(), image.size(), 2, tracker);
  if (!s) {
    std::fprintf(stderr, "the engine did not load the song\n");
    std::exit(1);
  }
  mus_song_set(0, reinterpret_cast<uintptr_t>(s));
  mus_song_start(0);
  mus_reset();
  mus_set_params(131072, kRate, 19 | 4, 1, 0, 0, 256, 128);
  std::vector<int16_t> out(kPieceFrames * 2);
  *frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    mus_render(out.data(), kPieceFrames * 4);
    benchmark::DoNotOptimize(out.data());
    if (checksum)
      for (int16_t x : out) *checksum = (*checksum ^ static_cast<uint16_t>(x)) * 1099511628211ull;
    *frames += kPieceFrames;
    MUS_PARAMS p;
    mus_get_params(&p);
    if (!(p.state & MUS_STATE_PLAYING)) break;
  }
  const double t = seconds_since(t0);
  mus_song_stop();
  mus_song_unload(0, tracker);
  mus_deinit();
  mus_shutdown();
  mus_mem_tracker_destroy(tracker);
  return t;
}

#ifdef LORVANE_OPENMPT
double peer_run(const std::vector<uint8_t>& image, uint64_t* frames) {
  openmpt_module* mod = openmpt_module_create_from_memory2(image.data(), image.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
  if (!mod) {
    std::fprintf(stderr, "libopenmpt did not load the song\n");
    std::exit(1);
  }
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
  std::vector<int16_t> out(kPieceFrames * 2);
  *frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    const size_t n = openmpt_module_read_interleaved_stereo(mod, kRate, kPieceFrames, out.data());
    benchmark::DoNotOptimize(out.data());
    *frames += n;
    if (n < kPieceFrames) break;
  }
  const double t = seconds_since(t0);
  openmpt_module_destroy(mod);
  return t;
}
#endif

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const bool alone = argc > 2 && std::string(argv[2]) == "engine";
  const std::vector<uint8_t> image = s3m_build(song());
  std::vector<double> ours, theirs;
  uint64_t our_frames = 0, their_frames = 0, checksum = 14695981039346656037ull;
  engine_run(image, &our_frames, &checksum);
  for (int i = 0; i < runs; ++i) {
    ours.push_back(engine_run(image, &our_frames));
#ifdef LORVANE_OPENMPT
    if (!alone) theirs.push_back(peer_run(image, &their_frames));
#endif
  }
  std::printf("S3M song, 8 channels, linear, 44.1 kHz s16 stereo, %d runs each (median)\n", runs);
  std::printf("  engine:     %8.2f ms (fastest %.2f) for %.1f s of output (output hash %016llx)\n",
              1000 * median(ours), 1000 * *std::min_element(ours.begin(), ours.end()), our_frames / double(kRate),
              static_cast<unsigned long long>(checksum));
#ifdef LORVANE_OPENMPT
  if (alone) return 0;
  std::printf("  libopenmpt: %8.2f ms (fastest %.2f) for %.1f s of output\n", 1000 * median(theirs),
              1000 * *std::min_element(theirs.begin(), theirs.end()), their_frames / double(kRate));
  std::printf("  ratio engine / libopenmpt: %.3f\n", median(ours) / median(theirs));
#else
  std::printf("  libopenmpt not found at build time: no comparison\n");
#endif
  return 0;
}
