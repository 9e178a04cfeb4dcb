// What the benchmarks that race one of our picture readers against a reference library in process
// share: the modules a reader needs, the benchmark loop, and the alternating race whose median ratio
// they print.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "zn_error.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

// A decoder of one file: false when it cannot read it.
using RaceDecode = bool (*)(const char* name);

// Brought up from main: the file module's own statics must exist first.
inline void race_modules_up() {
  static ZN_MODULE_CONFIG quiet{0};
  static ZN_MEM_CONFIG mem{{0}, 16 << 20};
  static ZN_IO_CONFIG io{};
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&mem);
  zn_str_init(&quiet);
  zn_io_init(&io);
}

inline void race_modules_down() {
  zn_io_deinit();
  zn_str_deinit();
  zn_mem_deinit();
  zn_list_deinit();
  zn_error_deinit();
}

// The benchmark loop over one file; pixels: per decode, for the rate.
inline void race_decodes(benchmark::State& state, RaceDecode decode, const char* name, bool ready, int64_t pixels,
                         const char* missing) {
  if (!ready || !decode(name)) {
    state.SkipWithError(missing);
    return;
  }
  for (auto _ : state) decode(name);
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetLabel(name);
}

// Processor time of this thread, which another process on a shared machine takes the least from.
inline double race_seconds(RaceDecode decode, const char* name) {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  const double start = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  decode(name);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9 - start;
}

// Rounds from the environment variable, 15 when it is not set.
inline int race_rounds(const char* variable) {
  const char* rounds = std::getenv(variable);
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 15;
}

// Alternating single decodes, so both see the same state of the machine; the median ratio per file.
inline void race_ratios(const std::vector<const char*>& names, RaceDecode ours, RaceDecode theirs, const char* peer,
                        int rounds) {
  for (const char* name : names) {
    std::vector<double> r;
    for (int i = 0; i < rounds; i++) {
      const double a = race_seconds(ours, name), b = race_seconds(theirs, name);
      r.push_back(a / b);
    }
    std::sort(r.begin(), r.end());
    std::printf("%s: ours / %s = %.2f (median of %d alternating decodes, processor time)\n", name, peer,
                r[r.size() / 2], rounds);
  }
}
