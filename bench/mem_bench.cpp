// The same mixed allocation pattern through the tracked memory and through the runtime allocator,
// side by side: the ratio of the two times is the cost of tracking.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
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

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void run(benchmark::State& state) {
  const auto live = static_cast<uint32_t>(state.range(0));
  const std::vector<Step> steps = pattern(live, 4096);
  std::vector<void*> blocks;
  blocks.reserve(live);
  for (auto _ : state) {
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
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(steps.size()));
}

void runtime_free(void* p) { std::free(p); }
void tracked_free(void* p) { zn_mem_free(p); }

ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG mem_config{{0}, 16u << 20};

void tracked_up(const benchmark::State&) {
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&mem_config);
}

void tracked_down(const benchmark::State&) {
  zn_mem_deinit();
  zn_list_deinit();
}

void BM_RuntimeMalloc(benchmark::State& state) { run<std::malloc, runtime_free>(state); }
void BM_TrackedMalloc(benchmark::State& state) { run<zn_mem_malloc, tracked_free>(state); }

}  // namespace

BENCHMARK(BM_RuntimeMalloc)->Arg(64)->Arg(512);
BENCHMARK(BM_TrackedMalloc)->Arg(64)->Arg(512)->Setup(tracked_up)->Teardown(tracked_down);

BENCHMARK_MAIN();
