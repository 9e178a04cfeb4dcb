// Drives the tracked heap with an operation stream, stray and stale pointers included: the heap must
// stay sound, keep every live block's bytes, and come back whole when everything is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zn_error.h"
#include "zn_mem.h"
#include "zn_mem_heap.h"

namespace {

// Decodes the input into at most 256 heap operations and checks the heap against a model kept
// beside it. Live blocks are remembered with the byte that fills them, and addresses given to a
// valid release go to a second list that feeds the stale-pointer operations. After each step the
// counters must add up to the sizes of the heap's regions. At the end the surviving blocks are
// checked and released, and the used count must fall back to the fixed cost per region.
struct Live {
  uint8_t* p;
  size_t n;
  uint8_t fill;
};

void require(bool ok) {
  if (!ok) __builtin_trap();
}

bool intact(const Live& b) {
  for (size_t i = 0; i < b.n; ++i)
    if (b.p[i] != b.fill) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZN_MODULE_CONFIG quiet{0};
  static bool started = false;
  if (!started) {
    zn_error_init(&quiet);
    started = true;
  }
  // The counters are read without naming a heap, so counts from an earlier input would upset the
  // sums below.
  zn_mem_heap_counters_reset();
  ZN_MEM_REGION* heap = nullptr;
  require(zn_mem_heap_region_add(&heap, 16384) == 1);
  std::vector<Live> live;
  std::vector<uint8_t*> dead;
  size_t at = 0;
  // Past the end of the input this yields 0, so an operation cut short still completes before the
  // loop stops.
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  int pushed = 0;
  for (int step = 0; step < 256 && at < size; ++step) {
    uint8_t op = next();
    // At most 255 * 64 + 15 = 16335 bytes, just under the 16384 asked for the first region; 0 is
    // possible too.
    size_t n = static_cast<size_t>(next()) * (op & 0x10 ? 64 : 1) + next() % 16;
    switch (op % 8) {
      case 0:
      case 1: {
        auto* p = static_cast<uint8_t*>(zn_mem_heap_alloc(heap, n));
        // Success is required even for a size of 0 and when the live blocks together outgrow the
        // first region.
        require(p != nullptr);
        uint8_t fill = next();
        std::memset(p, fill, n);
        live.push_back({p, n, fill});
        break;
      }
      case 2:
        if (!live.empty()) {
          size_t i = next() % live.size();
          require(intact(live[i]));
          zn_mem_heap_release(heap, live[i].p);
          dead.push_back(live[i].p);
          // The last entry fills the gap, since the order of live blocks does not matter.
          live[i] = live.back();
          live.pop_back();
        }
        break;
      case 3:
        if (!live.empty()) {
          size_t i = next() % live.size();
          require(intact(live[i]));
          auto* p = static_cast<uint8_t*>(zn_mem_heap_realloc(heap, live[i].p, n));
          require(p != nullptr);
          // Shrinking from 100 to 40 bytes checks 40; growing from 40 to 100 also checks 40, then
          // the refill covers all 100.
          size_t kept = n < live[i].n ? n : live[i].n;
          for (size_t k = 0; k < kept; ++k) require(p[k] == live[i].fill);
          std::memset(p, live[i].fill, n);
          live[i].p = p;
          live[i].n = n;
        }
        break;
      case 4:
        // A stale pointer, freed again or resized: refused, nothing changes.
        if (!dead.empty()) {
          uint8_t* p = dead[next() % dead.size()];
          // A later allocation may have reused the address; releasing it then would be a valid
          // free of a live block, so such a pointer is skipped.
          bool still_live = false;
          for (const Live& b : live) still_live |= b.p == p;
          if (!still_live) {
            ZN_MEM_HEAP_COUNTERS before = zn_mem_heap_counters_get();
            if (op & 0x20)
              zn_mem_heap_release(heap, p);
            else
              require(zn_mem_heap_realloc(heap, p, n) == nullptr);
            ZN_MEM_HEAP_COUNTERS after = zn_mem_heap_counters_get();
            require(before.used == after.used && before.free == after.free);
          }
        }
        break;
      case 5:
        // A pointer into the middle of a live block.
        if (!live.empty()) {
          const Live& b = live[next() % live.size()];
          // Runs from 1 to 64, so it is never the start of the chosen block.
          size_t offset = 1 + next() % 64;
          ZN_MEM_HEAP_COUNTERS before = zn_mem_heap_counters_get();
          zn_mem_heap_release(heap, b.p + offset);
          ZN_MEM_HEAP_COUNTERS after = zn_mem_heap_counters_get();
          require(before.used == after.used && before.free == after.free);
        }
        break;
      case 6:
        if (pushed < 4) {
          // Alignments from 1 to 256, at most four deep; pushed keeps the pops matched to the
          // pushes.
          zn_mem_align_push(1u << (next() % 9));
          ++pushed;
        }
        break;
      default:
        if (pushed > 0) {
          zn_mem_align_pop();
          --pushed;
        }
        break;
    }
    ZN_MEM_HEAP_COUNTERS k = zn_mem_heap_counters_get();
    int64_t area = 0;
    for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) area += r->size;
    require(k.used + static_cast<int64_t>(k.free) == area && k.peak >= k.used);
  }
  require(zn_mem_heap_check(heap) == 2);
  for (const Live& b : live) {
    require(intact(b));
    zn_mem_heap_release(heap, b.p);
  }
  ZN_MEM_HEAP_COUNTERS k = zn_mem_heap_counters_get();
  require(k.used == ZN_MEM_HEAP_H * k.regions);
  while (pushed-- > 0) zn_mem_align_pop();
  zn_mem_align_free();
  zn_mem_heap_free(&heap);
  return 0;
}
