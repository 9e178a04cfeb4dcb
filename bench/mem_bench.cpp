// The same mixed allocation pattern through the tracked memory and through the runtime allocator,
// side by side: the ratio of the two times is the cost of tracking, printed at the end for each
// working set (MEM_BENCH_ROUNDS alternating rounds, 15 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "zn_list.h"
#include "zn_mem.h"

namespace {

struct Step {
  bool allocate;
  uint32_t size;  // for an allocation
  uint32_t slot;  // the live block freed (or filled) by this step
};

// Mostly small blocks with a tail of large ones, about as many frees as allocations, and a working
// set of `live` blocks: the shape of the library's loaders (names, lists, then pictures and tables).
std::vector<Step> pattern(uint32_t live, uint32_t steps) {
  std::mt19937 rng(1218);
  std::vector<Step> out;
  out.reserve(steps);
  uint32_t count = 0;
  for (uint32_t i = 0; i < steps; ++i) {
    bool allocate = count == 0 || (count < live && (count < live / 2 || rng() % 2 == 0));
    uint32_t r = rng() % 100;
    uint32_t size = r < 70 ? 8 + rng() % 120 : r < 97 ? 128 + rng() % 4000 : 4096 + rng() % 60000;
    Step s{allocate, size, allocate ? count : static_cast<uint32_t>(rng() % count)};
    count += allocate ? 1 : -1;
    out.push_back(s);
  }
  return out;
}

// One pass of the pattern; every block is given back at the end.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
void pass(const std::vector<Step>& steps, std::vector<void*>& blocks) {
  for (const Step& s : steps) {
    if (s.allocate) {
      void* p = Alloc(s.size);
      static_cast<char*>(p)[0] = 1;
      blocks.push_back(p);
    } else {
      Free(blocks[s.slot]);
      blocks[s.slot] = blocks.back();
      blocks.pop_back();
    }
  }
  for (void* p : blocks) Free(p);
  blocks.clear();
  benchmark::ClobberMemory();
}

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void run(benchmark::State& state) {
  const auto live = static_cast<uint32_t>(state.range(0));
  const std::vector<Step> steps = pattern(live, 4096);
  std::vector<void*> blocks;
  blocks.reserve(live);
  for (auto _ : state) pass<Alloc, Free>(steps, blocks);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(steps.size()));
}

void runtime_free(void* p) { std::free(p); }
void tracked_free(void* p) { zn_mem_free(p); }

ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG mem_config{{0}, 16u << 20};

void tracked_start() {
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&mem_config);
}

void tracked_stop() {
  zn_mem_deinit();
  zn_list_deinit();
}

void tracked_up(const benchmark::State&) { tracked_start(); }
void tracked_down(const benchmark::State&) { tracked_stop(); }

void BM_RuntimeMalloc(benchmark::State& state) { run<std::malloc, runtime_free>(state); }
void BM_TrackedMalloc(benchmark::State& state) { run<zn_mem_malloc, tracked_free>(state); }

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor time of this thread for a few passes, which another process on a shared machine takes
// the least from.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
double seconds(const std::vector<Step>& steps, std::vector<void*>& blocks) {
  const double start = cpu_now();
  for (int i = 0; i < 20; ++i) pass<Alloc, Free>(steps, blocks);
  return cpu_now() - start;
}

// Alternating rounds, so both see the same state of the machine; the median ratio.
void ratios(int rounds) {
  tracked_start();
  for (uint32_t live : {64u, 512u}) {
    const std::vector<Step> steps = pattern(live, 4096);
    std::vector<void*> blocks;
    blocks.reserve(live);
    std::vector<double> r;
    for (int i = 0; i < rounds; i++) {
      const double tracked = seconds<zn_mem_malloc, tracked_free>(steps, blocks);
      const double runtime = seconds<std::malloc, runtime_free>(steps, blocks);
      r.push_back(tracked / runtime);
    }
    std::sort(r.begin(), r.end());
    std::printf("%u live blocks: tracked / malloc = %.2f (median of %d alternating rounds, processor time)\n", live,
                r[r.size() / 2], rounds);
  }
  tracked_stop();
}

}  // namespace

BENCHMARK(BM_RuntimeMalloc)->Arg(64)->Arg(512);
BENCHMARK(BM_TrackedMalloc)->Arg(64)->Arg(512)->Setup(tracked_up)->Teardown(tracked_down);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const char* rounds = std::getenv("MEM_BENCH_ROUNDS");
  ratios(rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 15);
  benchmark::Shutdown();
  return 0;
}
