// One call-stack listing of a real walk, as an error report takes it: the walk, the module, symbol
// and line of every frame, and the text.
#include <benchmark/benchmark.h>

#include <string>

#include "zn_error.h"

namespace {

ZN_MODULE_CONFIG quiet{0};

}  // namespace

// A few frames of the program's own between the listing and the benchmark's loop.
__attribute__((noinline)) size_t listing_depth(int depth) {
  if (depth == 0) return std::string(zn_misc_call_stack("bench", "call_stack_bench.cpp", 20)).size();
  size_t n = listing_depth(depth - 1);
  asm volatile("");
  return n;
}

namespace {

void BM_CallStackListing(benchmark::State& state) {
  zn_error_init(&quiet);
  for (auto _ : state) benchmark::DoNotOptimize(listing_depth(6));
}
BENCHMARK(BM_CallStackListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
