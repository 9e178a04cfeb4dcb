// MP3 decoding speed: a 10-second file made by sox and lame, decoded whole from memory per iteration
// in the output formats the sound module uses. The "realtime" counter is seconds of audio decoded
// per second of work; the timer thread needs it far above 1.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mp3.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"
#include "../src/sound/zn_sound.h"

namespace {

struct Files {
  std::string dir;
  bool ok = false;
  Files() {
    static ZN_MODULE_CONFIG quiet{0};
    static ZN_MEM_CONFIG mem_config{{0}, 64 << 20};
    static ZN_IO_CONFIG io_config{{0}, nullptr, nullptr};
    zn_error_init(&quiet);
    zn_list_init(&quiet);
    zn_mem_init(&mem_config);
    zn_str_init(&quiet);
    zn_io_init(&io_config);
    char folder[] = "/tmp/lorvane-mp3-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir = folder;
    ok = make("joint44", 44100, "-m j -b 192") && make("stereo48", 48000, "-m s -b 256 --resample 48");
  }
  ~Files() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
  bool make(const std::string& name, uint32_t rate, const std::string& lame) {
    std::string base = dir + "/" + name;
    std::string cmd = "sox -R -n -r " + std::to_string(rate) + " -c 2 -b 16 " + base +
                      ".wav synth 10 sine 20-12000 synth 10 pinknoise mix vol 0.5 2>/dev/null && lame -t --quiet " +
                      lame + " " + base + ".wav " + base + ".mp3 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
  }
};

Files& files() {
  static Files f;
  return f;
}

void decode(benchmark::State& state, const char* name, uint8_t channels, uint32_t rate) {
  if (!files().ok) {
    state.SkipWithError("sox or lame missing");
    return;
  }
  const std::string path = files().dir + "/" + name + ".mp3";
  ZN_SOUND_FORMAT format{16, channels, rate, rate};
  std::vector<uint8_t> out(17640);
  double seconds = 0;
  for (auto _ : state) {
    MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY, &format);
    if (!s) {
      state.SkipWithError("open failed");
      return;
    }
    while (mp3_render(s, out.data(), uint32_t(out.size()))) benchmark::DoNotOptimize(out.data());
    mp3_close(s);
    seconds += 10.0;
  }
  state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_Mp3JointStereo44(benchmark::State& state) { decode(state, "joint44", 2, 44100); }
void BM_Mp3MixedDownToMono(benchmark::State& state) { decode(state, "joint44", 1, 44100); }
void BM_Mp3Resampled48To44(benchmark::State& state) { decode(state, "stereo48", 2, 44100); }

BENCHMARK(BM_Mp3JointStereo44)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3MixedDownToMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Resampled48To44)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
