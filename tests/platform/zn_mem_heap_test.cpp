/*
 * Drives the region heap directly and judges it by two plain models. heap_fault recomputes the
 * layout rules and the counters from the raw chunk links, and walked_fit predicts by linear search
 * which free chunk a request must get. A test builds regions through the fixture's make,
 * allocates, releases or resizes, and then has heap_fault walk the result. The counters and the
 * alignment stack are shared by the whole heap module, so heap_fault is right just while one heap
 * is alive and the counters were reset before its first region was added.
 */
#include "zn_mem_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "box_capture.h"
#include "os_sys.h"
#include "zn_mem.h"

namespace {

constexpr int32_t H = ZN_MEM_HEAP_H;
constexpr int32_t G = ZN_MEM_HEAP_GRANULE;

// The word directly before a block holds the address of its chunk header. Going through it, and
// not through a fixed distance of H, also works for a block that was shifted forward to meet an
// alignment.
ZN_MEM_CHUNK* chunk_of(void* block) { return *reinterpret_cast<ZN_MEM_CHUNK**>(static_cast<uint8_t*>(block) - sizeof(void*)); }

// Walks the whole heap and says what is wrong with it, or "" when every invariant holds.
std::string heap_fault(ZN_MEM_REGION* heap) {
  // Totals over all regions, in 64 bits so that the sums cannot overflow: area is region data,
  // which must come out as exactly used plus free.
  int64_t area = 0, used = 0, free_bytes = 0;
  for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) {
    if (r->magic != ZN_MEM_MAGIC_REGION) return "region magic";
    area += r->size;
    auto* end = static_cast<uint8_t*>(r->data) + r->size;
    std::vector<ZN_MEM_CHUNK*> free_chunks;
    ZN_MEM_CHUNK* previous = nullptr;
    // Chunks have to lie back to back. With a first chunk of size 64 the second header is due at
    // data + H + 64, so a gap or an overlap shows up at the next step of the walk.
    auto* expected = static_cast<uint8_t*>(r->data);
    for (ZN_MEM_CHUNK* c = r->first_chunk; c != nullptr; c = c->next) {
      if (reinterpret_cast<uint8_t*>(c) != expected) return "chunks do not tile the region";
      if (c->previous != previous || c->region != r || c->self != c) return "chunk links";
      if (c->size % G != 0) return "chunk size not a granule multiple";
      // A header counts as used even when its chunk is free, so a region with nothing allocated
      // still accounts for H used bytes. The free counter holds just the room behind free headers.
      used += H;
      if (c->magic == ZN_MEM_MAGIC_FREE) {
        // Neighbouring free chunks have to be merged on release, otherwise a request that fits in
        // their joint room would be turned away.
        if (previous != nullptr && previous->magic == ZN_MEM_MAGIC_FREE) return "two free neighbours";
        // A block taken under an alignment may start further in than H. Once freed, the chunk must
        // start its data right behind the header again, or the next owner would inherit the shift.
        if (c->data != reinterpret_cast<uint8_t*>(c) + H) return "free chunk keeps an offset";
        free_chunks.push_back(c);
        free_bytes += c->size;
      } else if (c->magic == ZN_MEM_MAGIC_USED) {
        used += c->size;
        if (reinterpret_cast<uintptr_t>(c->data) % G != 0) return "block not 16-byte aligned";
        if (chunk_of(c->data) != c) return "word before the block";
      } else {
        return "chunk magic";
      }
      expected = reinterpret_cast<uint8_t*>(c) + H + c->size;
      previous = c;
    }
    // A walk that ends early leaves bytes that belong to no chunk, which the link checks above
    // cannot notice.
    if (expected != end) return "chunks stop short of the region end";
    std::vector<ZN_MEM_CHUNK*> listed;
    ZN_MEM_CHUNK* back = nullptr;
    for (ZN_MEM_CHUNK* c = r->first_free; c != nullptr; c = c->next_free) {
      if (c->previous_free != back) return "free list back links";
      listed.push_back(c);
      back = c;
      // Bounds the walk: a list that loops grows past the number of free chunks seen in address
      // order and is reported here instead of being followed for ever.
      if (listed.size() > free_chunks.size()) return "free list longer than the free chunks";
    }
    // Comparing the vectors checks membership and order together. Address order matters because
    // the search takes the first of equal candidates.
    if (listed != free_chunks) return "free list is not the free chunks in address order";
  }
  // These figures are module-wide, so the comparison holds for the heap passed in if no other heap
  // has added to them since the last reset.
  ZN_MEM_HEAP_COUNTERS k = zn_mem_heap_counters_get();
  if (k.used != used) return "used counter " + std::to_string(k.used) + " != " + std::to_string(used);
  if (k.free != free_bytes) return "free counter " + std::to_string(k.free) + " != " + std::to_string(free_bytes);
  if (k.used + static_cast<int64_t>(k.free) != area) return "used + free != region data";
  if (k.peak < k.used) return "peak below used";
  return "";
}

// The search as a walk: regions in order, each free list in order; the first exact fit at once, else
// the chunk to split with the smallest surplus, else the smallest whole one, the first found winning.
ZN_MEM_CHUNK* walked_fit(ZN_MEM_REGION* heap, int32_t size) {
  ZN_MEM_CHUNK* split = nullptr;
  ZN_MEM_CHUNK* whole = nullptr;
  for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) {
    for (ZN_MEM_CHUNK* c = r->first_free; c != nullptr; c = c->next_free) {
      if (c->size < size) continue;
      if (c->size == size) return c;
      // The surplus decides the kind of candidate: a split needs room for a new header and at
      // least one granule. For a request of 10 G, a chunk of 10 G + H is taken whole, while one of
      // 11 G + H is split and leaves a free chunk of G.
      ZN_MEM_CHUNK*& best = c->size - size > H ? split : whole;
      // The strict comparison keeps the earlier chunk when two surpluses are equal. best is a
      // reference, so the assignment updates split or whole itself.
      if (best == nullptr || c->size < best->size) best = c;
    }
  }
  return split != nullptr ? split : whole;
}

// Owns one heap per test. Tests that run several cases free heap_ and reset the counters
// themselves before they call make again, as heap_fault would otherwise count the old heap too.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_error_init(&quiet_);
    zn_mem_heap_counters_reset();
  }
  void TearDown() override {
    while (zn_mem_align_count_get() > 0) zn_mem_align_pop();
    // The entries have to be popped before the stack's storage is given back, and a test that
    // stopped at a failed assertion may have left some pushed.
    zn_mem_align_free();
    zn_mem_heap_free(&heap_);
  }

  void make(uint32_t size) { ASSERT_EQ(zn_mem_heap_region_add(&heap_, size), 1); }

  // Takes whatever free room is left, so that only the chunks a test frees can be chosen.
  void fill_rest() {
    // Asking for exactly the size of the first free chunk is an exact fit, so nothing is split off
    // and the list gets shorter with each turn until it is empty. This relies on no alignment
    // being pushed, since that would enlarge the request.
    for (ZN_MEM_REGION* r = heap_; r != nullptr; r = r->next)
      while (r->first_free != nullptr) ASSERT_NE(zn_mem_heap_alloc(heap_, r->first_free->size), nullptr);
  }

  ZN_MODULE_CONFIG quiet_{0};
  ZN_MEM_REGION* heap_ = nullptr;
};

// Lays out free chunks with chosen surpluses over one request size, and checks which is taken and
// what is left of it. In the first case the surpluses are G, H + 3G and H + G: the first could
// only be taken whole, so the smaller of the two splits wins, index 2, and leaves a free chunk of
// G.
TEST_F(HeapTest, FitPolicyPrefersExactThenSmallestSplitThenSmallestWhole) {
  struct Case {
    const char* name;
    std::vector<int32_t> surpluses;  // of the free chunks, in address order
    size_t chosen;
    bool split;
  };
  const std::vector<Case> cases = {
      {"smallest split wins over a smaller whole", {G, H + 3 * G, H + G}, 2, true},
      {"only whole candidates: the smallest", {G, 3 * G}, 0, false},
      {"exact fit after a split candidate", {H + 4 * G, 0}, 1, false},
      {"equal surpluses: the first", {H + 2 * G, H + 2 * G}, 0, true},
      {"surplus of exactly H is taken whole", {H}, 0, false},
      {"surplus of H + G is split", {H + G}, 0, true},
  };
  constexpr int32_t request = 10 * G;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zn_mem_heap_free(&heap_);
    zn_mem_heap_counters_reset();
    make(64 * 1024);
    std::vector<void*> blocks;
    for (int32_t s : c.surpluses) {
      blocks.push_back(zn_mem_heap_alloc(heap_, request + s));
      ASSERT_NE(zn_mem_heap_alloc(heap_, G), nullptr);  // keeps the free chunks apart
    }
    // Has to come before the releases: the rest of the region would otherwise be a candidate as
    // well, and filling afterwards would swallow the chunks under test.
    fill_rest();
    for (void* b : blocks) zn_mem_heap_release(heap_, b);
    ASSERT_EQ(heap_fault(heap_), "");

    void* got = zn_mem_heap_alloc(heap_, request);
    EXPECT_EQ(got, blocks[c.chosen]);
    ZN_MEM_CHUNK* chunk = chunk_of(got);
    // A chunk taken whole keeps its full size, so the surplus stays with the block and comes back
    // when the block is released.
    EXPECT_EQ(chunk->size, c.split ? request : request + c.surpluses[c.chosen]);
    if (c.split) {
      ASSERT_EQ(chunk->next->magic, ZN_MEM_MAGIC_FREE);
      // The header of the split-off chunk is paid for out of the surplus: H + G leaves G.
      EXPECT_EQ(chunk->next->size, c.surpluses[c.chosen] - H);
    }
    EXPECT_EQ(heap_fault(heap_), "");
  }
}

// Runs a long random mix of operations and compares the heap's choice with walked_fit at each
// step. The second run makes the search index fail part way, so the fallback has to give the same
// answers as the index.
TEST_F(HeapTest, EveryChoiceIsTheOneAWalkOfTheFreeListsMakes) {
  struct Case {
    const char* name;
    int lose_index_at;  // the step from which the index cannot grow; -1: never
  };
  for (Case run : {Case{"with the index", -1}, Case{"index lost part way", 1500}}) {
    SCOPED_TRACE(run.name);
    zn_mem_heap_free(&heap_);
    zn_mem_heap_counters_reset();
    // Regions of equal sizes, and requests mostly from a few sizes around H: exact fits, equal
    // surpluses within and across regions, and both kinds of candidate are common. Some requests
    // are tens of kilobytes, so that large free chunks come and go as well.
    for (uint32_t size : {3072u, 3072u, 2048u, 98304u, 3072u, 98304u}) make(size);
    // The seed is fixed for each run, 6 and 1507, so a failing step can be reproduced.
    std::mt19937 rng(run.lose_index_at + 7);
    const std::vector<size_t> sizes = {1, G, 2 * G, 3 * G, H - G, H, H + G, H + 2 * G, 2 * H, 10 * G, 700};
    auto pick = [&] {
      uint32_t r = rng() % 16;
      return r < 13 ? sizes[rng() % sizes.size()] : r < 15 ? size_t{1 + rng() % 6000} : size_t{1 + rng() % 40000};
    };
    size_t alignment = 1;  // the one pushed now
    // The size the heap really looks for: room for the worst shift, then rounded up to the
    // granule. With a granule of 16, n = 1 gives 16 at alignment 1 and (1 + 31 + 15) / 16 * 16 =
    // 32 at alignment 32.
    auto rounded = [&](size_t n) { return static_cast<int32_t>((n + alignment - 1 + G - 1) / G * G); };
    std::vector<void*> live;
    for (int step = 0; step < 4000; ++step) {
      if (step == run.lose_index_at) os_fault_set(OS_FAULT_HEAP_INDEX, 0, 1);
      // An alignment of 32, 64 or 128 is pushed at steps 300, 900 and so on and popped 300 steps
      // later, so blocks are also released and resized under another alignment than the one they
      // were taken with.
      if (step % 600 == 300) {
        alignment = size_t{1} << (5 + rng() % 3);
        zn_mem_align_push(static_cast<uint32_t>(alignment));
      } else if (step % 600 == 0 && alignment != 1) {
        alignment = 1;
        zn_mem_align_pop();
      }
      // Probes: sizes that meet free chunks exactly, one granule under, and on either side of H.
      std::vector<int32_t> probes = {G, 3 * G, H, H + G, 7 * G, 64 * G};
      // Takes at most 12 free chunks to keep the step cheap. The four distances make a chunk an
      // exact fit, a whole fit with surplus G, a whole fit with surplus H, and a split with
      // surplus H + G.
      int free_seen = 0;
      for (ZN_MEM_REGION* r = heap_; r != nullptr; r = r->next)
        for (ZN_MEM_CHUNK* c = r->first_free; c != nullptr && free_seen < 12; c = c->next_free, ++free_seen)
          for (int32_t d : {0, G, H, H + G})
            if (c->size - d > 0) probes.push_back(c->size - d);
      for (int32_t n : probes) ASSERT_EQ(zn_mem_heap_find_fit(heap_, n), walked_fit(heap_, n)) << "step " << step << ", " << n;

      uint32_t op = rng() % 10;
      if (live.empty() || op < 5) {
        size_t n = pick();
        // The prediction must be made before the call, which changes the free lists. A null
        // prediction means that nothing fits and the heap has to grow, so there is no chunk to
        // compare.
        ZN_MEM_CHUNK* expected = walked_fit(heap_, rounded(n));
        void* p = zn_mem_heap_alloc(heap_, n);
        ASSERT_NE(p, nullptr);
        if (expected != nullptr) {
          ASSERT_EQ(chunk_of(p), expected) << "step " << step;
        }
        live.push_back(p);
      } else if (op < 8) {
        size_t i = rng() % live.size();
        zn_mem_heap_release(heap_, live[i]);
        // Removes the entry by moving the last one into its place; the order of live has no
        // meaning.
        live[i] = live.back();
        live.pop_back();
      } else {
        size_t i = rng() % live.size();
        size_t n = pick();
        ZN_MEM_CHUNK* expected = walked_fit(heap_, rounded(n));
        void* p = zn_mem_heap_realloc(heap_, live[i], n);
        ASSERT_NE(p, nullptr);
        // A block resized in place needs no search. When it moves, the prediction made beforehand
        // still holds because the old block is in use while the new one is chosen.
        if (p != live[i] && expected != nullptr) {
          ASSERT_EQ(chunk_of(p), expected) << "step " << step;
        }
        live[i] = p;
      }
      ASSERT_EQ(heap_fault(heap_), "") << "step " << step;
    }
    // The last push is at step 3900 and its pop would be due at 4200, past the end of the loop, so
    // it is undone here.
    if (alignment != 1) zn_mem_align_pop();
    if (run.lose_index_at >= 0) {
      // The fault must have been used up by now. If it is still pending, the index was not lost
      // and the run did not test the fallback.
      EXPECT_FALSE(os_fault_hit(OS_FAULT_HEAP_INDEX)) << "the index never had to grow";
    }
    os_fault_clear_all();
    for (void* p : live) zn_mem_heap_release(heap_, p);
    EXPECT_EQ(heap_fault(heap_), "");
    EXPECT_EQ(zn_mem_heap_check(heap_), 2);
  }
}

TEST_F(HeapTest, SizesRoundUpToTheGranule) {
  make(4096);
  for (size_t asked : {size_t{0}, size_t{1}, size_t{G}, size_t{G + 1}}) {
    void* p = zn_mem_heap_alloc(heap_, asked);
    ASSERT_NE(p, nullptr);
    // A request of 0 still gets a granule, so it yields a real block with an address of its own.
    // With a granule of 16, requests of 0, 1 and 16 give 16, and 17 gives 32.
    int32_t expected = asked <= static_cast<size_t>(G) ? G : 2 * G;
    EXPECT_EQ(chunk_of(p)->size, expected) << asked;
  }
  EXPECT_EQ(heap_fault(heap_), "");
}

TEST_F(HeapTest, ReleaseMergesBothNeighboursIntoOneChunk) {
  make(4096);
  void* a = zn_mem_heap_alloc(heap_, 100);
  void* b = zn_mem_heap_alloc(heap_, 200);
  void* c = zn_mem_heap_alloc(heap_, 300);
  // Keeps c from merging with the free rest of the region, which would spoil the expected sum.
  ASSERT_NE(zn_mem_heap_alloc(heap_, G), nullptr);
  const int32_t sa = chunk_of(a)->size, sb = chunk_of(b)->size, sc = chunk_of(c)->size;
  ZN_MEM_CHUNK* first = chunk_of(a);
  zn_mem_heap_release(heap_, a);
  zn_mem_heap_release(heap_, c);
  ASSERT_EQ(heap_fault(heap_), "");
  zn_mem_heap_release(heap_, b);
  EXPECT_EQ(heap_fault(heap_), "");
  EXPECT_EQ(first->magic, ZN_MEM_MAGIC_FREE);
  // The headers of b and c turn into room inside the merged chunk, hence 2 H. With a granule of 16
  // the sizes are 112 + 208 + 304, so the result is 624 + 2 H.
  EXPECT_EQ(first->size, sa + sb + sc + 2 * H);
  EXPECT_EQ(heap_->first_free, first);
}

TEST_F(HeapTest, StalePointersAndForeignPointersRaiseCode9AndChangeNothing) {
  make(8192);
  void* lone = zn_mem_heap_alloc(heap_, 64);
  void* guard1 = zn_mem_heap_alloc(heap_, 64);
  void* left = zn_mem_heap_alloc(heap_, 64);
  void* right = zn_mem_heap_alloc(heap_, 64);
  void* guard2 = zn_mem_heap_alloc(heap_, 64);
  ASSERT_NE(guard1, nullptr);
  ASSERT_NE(guard2, nullptr);
  zn_mem_heap_release(heap_, lone);   // stays a chunk of its own: both neighbours are used
  zn_mem_heap_release(heap_, left);
  zn_mem_heap_release(heap_, right);  // merged into left, its header gone
  void* from_runtime = std::malloc(64);
  // Aligned to 16 and used from offset 16, so the pointer passes as a well aligned block and the
  // word before it is readable memory of the array. It must be refused because it does not belong
  // to the heap.
  alignas(16) uint8_t on_stack[64] = {};
  struct Case {
    const char* name;
    void* pointer;
  };
  const std::vector<Case> cases = {
      {"freed twice, own chunk", lone},
      {"freed twice, merged into its neighbour", right},
      {"runtime block", from_runtime},
      {"stack address", on_stack + 16},
      {"inside a live block", static_cast<uint8_t*>(guard1) + G},
      {"misaligned", static_cast<uint8_t*>(guard2) + 1},
  };
  ASSERT_EQ(heap_fault(heap_), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZN_MEM_HEAP_COUNTERS before = zn_mem_heap_counters_get();
    // A value that is no error code, so that the check below cannot be satisfied by a code left
    // from an earlier call.
    zn_error_current_code = -1;
    zn_mem_heap_release(heap_, c.pointer);
    EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_HEAP_BLOCK);
    zn_error_current_code = -1;
    // A refused resize gives null and no fresh block, so the bad pointer is not silently replaced.
    EXPECT_EQ(zn_mem_heap_realloc(heap_, c.pointer, 32), nullptr);
    EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_HEAP_BLOCK);
    ZN_MEM_HEAP_COUNTERS after = zn_mem_heap_counters_get();
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(after.free, before.free);
    EXPECT_EQ(heap_fault(heap_), "");
    EXPECT_EQ(zn_mem_heap_check(heap_), 2);
  }
  std::free(from_runtime);
}

TEST_F(HeapTest, ReallocGrowsInPlaceShrinksAndMovesKeepingTheBytes) {
  make(16384);
  auto* a = static_cast<uint8_t*>(zn_mem_heap_alloc(heap_, 100));
  for (int i = 0; i < 100; ++i) a[i] = static_cast<uint8_t>(i);
  // Grows into the free room behind it.
  auto* grown = static_cast<uint8_t*>(zn_mem_heap_realloc(heap_, a, 1000));
  EXPECT_EQ(grown, a);
  EXPECT_EQ(heap_fault(heap_), "");
  // Sits directly behind the grown block and limits what a can later regain in place to the 1008
  // bytes it has now.
  void* wall = zn_mem_heap_alloc(heap_, 16);
  // Shrinks in place, giving the tail back.
  EXPECT_EQ(zn_mem_heap_realloc(heap_, a, 200), a);
  // 200 rounds up to 208. The remaining 800 bytes become a free chunk, less H for its header.
  EXPECT_EQ(chunk_of(a)->size, 208);
  EXPECT_EQ(heap_fault(heap_), "");
  // Grows past what can be had in place: moves, with the bytes.
  auto* moved = static_cast<uint8_t*>(zn_mem_heap_realloc(heap_, a, 4000));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], i);
  EXPECT_EQ(heap_fault(heap_), "");
  // Too big to keep in 32 bits: refused, the block stays.
  EXPECT_EQ(zn_mem_heap_realloc(heap_, moved, size_t{1} << 31), nullptr);
  EXPECT_EQ(moved[99], 99);
  zn_mem_heap_release(heap_, moved);
  zn_mem_heap_release(heap_, wall);
  EXPECT_EQ(heap_fault(heap_), "");
}

TEST_F(HeapTest, AlignedBlocksMeetTheirAlignmentAndKeepTheirBytesThroughRealloc) {
  make(65536);
  zn_mem_align_push(32);
  std::vector<void*> blocks;
  for (size_t n : {1, 17, 33, 100, 250}) {
    void* p = zn_mem_heap_alloc(heap_, n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << n;
    blocks.push_back(p);
  }
  ASSERT_EQ(heap_fault(heap_), "");
  // The chunks on both sides are in use, so this one is not merged on release and its header can
  // still be read afterwards.
  ZN_MEM_CHUNK* c = chunk_of(blocks[2]);
  zn_mem_heap_release(heap_, blocks[2]);
  EXPECT_EQ(c->data, reinterpret_cast<uint8_t*>(c) + H);

  // An aligned block resized after the pop keeps its offset: its bytes stay and nothing overruns.
  zn_mem_align_push(256);
  auto* p = static_cast<uint8_t*>(zn_mem_heap_alloc(heap_, 300));
  zn_mem_align_pop();
  zn_mem_align_pop();
  ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
  std::memset(p, 0x5A, 300);
  auto* q = static_cast<uint8_t*>(zn_mem_heap_realloc(heap_, p, 600));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(q[i], 0x5A) << i;
  // Fills the full new size: if the shift had been left out of the room reckoned, the write would
  // run into the next header and heap_fault would see it.
  std::memset(q, 0x33, 600);
  EXPECT_EQ(heap_fault(heap_), "");
  // A block that does not meet a newly pushed alignment moves to one that does.
  zn_mem_align_push(1024);
  // The old block holds 600 valid bytes, so that many are compared after the move, although 700
  // were asked for.
  auto* r = static_cast<uint8_t*>(zn_mem_heap_realloc(heap_, q, 700));
  zn_mem_align_pop();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 1024, 0u);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(r[i], 0x33) << i;
  EXPECT_EQ(heap_fault(heap_), "");
}

TEST_F(HeapTest, AlignStackGrowsAndRefusesAPopTooMany) {
  for (int i = 0; i < 25; ++i) zn_mem_align_push(64);
  EXPECT_EQ(zn_mem_align_count_get(), 25);
  for (int i = 0; i < 25; ++i) zn_mem_align_pop();
  // With the stack empty, one more pop has to raise its code and leave the count at 0 instead of
  // going negative.
  zn_error_current_code = -1;
  zn_mem_align_pop();
  EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_ALIGN_POP);
  EXPECT_EQ(zn_mem_align_count_get(), 0);
}

TEST_F(HeapTest, AFullHeapGrowsByAtLeastOneMegabyte) {
  make(4096);
  fill_rest();
  struct Case {
    size_t request;
    uint32_t region_data;
  };
  // A new region gets the larger of the request and the minimum, plus H for its first chunk's
  // header. A request of 10 bytes therefore still makes a region of ZN_MEM_HEAP_GROW_MIN + H.
  for (Case c : {Case{10, ZN_MEM_HEAP_GROW_MIN + H}, Case{2 * ZN_MEM_HEAP_GROW_MIN, 2 * ZN_MEM_HEAP_GROW_MIN + H}}) {
    zn_error_current_code = -1;
    void* p = zn_mem_heap_alloc(heap_, c.request);
    ASSERT_NE(p, nullptr);
    // The code is raised although the call succeeds: growth is reported, not refused.
    EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_HEAP_GROW);
    ZN_MEM_REGION* last = heap_;
    while (last->next != nullptr) last = last->next;
    EXPECT_EQ(last->size, c.region_data);
    EXPECT_EQ(chunk_of(p)->region, last);
    // Empties the free lists again, so that the next request cannot be met from the region just
    // added.
    fill_rest();
  }
  EXPECT_EQ(zn_mem_heap_counters_get().regions, 3);
  EXPECT_EQ(heap_fault(heap_), "");
}

TEST_F(HeapTest, CheckFindsDamageWithoutFollowingItAstray) {
  struct Case {
    const char* name;
    void (*damage)(ZN_MEM_REGION* heap, void* block);
    const char* caption;  // null: no box
  };
  const std::vector<Case> cases = {
      {"chunk magic", [](ZN_MEM_REGION*, void* b) { chunk_of(b)->magic = 0xDEADBEEF; }, "zn_mem_heap_check error"},
      {"chunk size", [](ZN_MEM_REGION*, void* b) { chunk_of(b)->size = 0x40000000; }, "zn_mem_heap_check error"},
      {"next pointer",
       [](ZN_MEM_REGION*, void* b) { chunk_of(b)->next = reinterpret_cast<ZN_MEM_CHUNK*>(uintptr_t{0x10}); },
       "zn_mem_heap_check error"},
      {"free list into a block",
       [](ZN_MEM_REGION* h, void* b) {
         // Fills the place where a header would be expected with bytes that are no chunk magic, so
         // the result does not depend on what the block held before.
         std::memset(b, 0xAB, 256);
         h->first_free->next_free = static_cast<ZN_MEM_CHUNK*>(b);
       },
       "zn_mem_heap_check free error"},
      {"free list loop",
       [](ZN_MEM_REGION* h, void*) { h->first_free->next_free = h->first_free; },
       "zn_mem_heap_check free error"},
      {"region magic", [](ZN_MEM_REGION* h, void*) { h->magic = 0; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The heap damaged in the previous round is given back here, so freeing has to cope with
    // broken chunk links.
    zn_mem_heap_free(&heap_);
    make(8192);
    void* a = zn_mem_heap_alloc(heap_, 256);
    zn_mem_heap_alloc(heap_, 64);
    zn_mem_heap_release(heap_, a);
    // Too big for the hole of 256 left by a, so b lands behind the 64-byte block. The free list
    // then starts with that hole, and the cases that alter first_free have a real chunk to alter.
    void* b = zn_mem_heap_alloc(heap_, 512);
    EXPECT_EQ(zn_mem_heap_check(heap_), 2);
    c.damage(heap_, b);
    // Starts after the check of the intact heap, so the boxes counted below come from the damaged
    // one.
    BoxCapture boxes;
    EXPECT_EQ(zn_mem_heap_check(heap_), 0);
    if (c.caption == nullptr) {
      EXPECT_TRUE(boxes.boxes().empty());
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].caption, std::optional<std::string>(c.caption));
      EXPECT_EQ(boxes.boxes()[0].text, "");
    }
  }
  EXPECT_EQ(zn_mem_heap_check(nullptr), 1);
}

// Mixes sizes, alignments, releases and resizes, and keeps a fill byte per live block, so that an
// overlap of two blocks or a lost copy shows as a wrong byte.
TEST_F(HeapTest, RandomisedRunKeepsEveryInvariantAndEveryByte) {
  make(256 * 1024);
  std::mt19937 rng(20261218);
  struct Live {
    uint8_t* p;
    size_t n;
    uint8_t fill;
  };
  std::vector<Live> live;
  auto verify = [](const Live& b) {
    for (size_t i = 0; i < b.n; ++i)
      if (b.p[i] != b.fill) return false;
    return true;
  };
  auto pick_size = [&] {
    uint32_t r = rng() % 100;
    if (r < 60) return size_t{1 + rng() % 64};
    if (r < 95) return size_t{1 + rng() % 4096};
    // One request in twenty may reach 300 KB, more than the first region holds, which forces the
    // heap to grow during the run.
    return size_t{1 + rng() % (300 * 1024)};
  };
  for (int step = 0; step < 6000; ++step) {
    uint32_t op = rng() % 10;
    // Alignments of 16 to 128 are pushed every 700 steps and popped 350 steps later. The last pop
    // falls on step 5950, so the stack is empty when the loop ends.
    if (step % 700 == 0) zn_mem_align_push(1u << (4 + rng() % 4));
    if (step % 700 == 350 && zn_mem_align_count_get() > 0) zn_mem_align_pop();
    if (live.empty() || op < 5) {
      size_t n = pick_size();
      auto* p = static_cast<uint8_t*>(zn_mem_heap_alloc(heap_, n));
      ASSERT_NE(p, nullptr);
      uint8_t fill = static_cast<uint8_t>(rng());
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else if (op < 8) {
      size_t i = rng() % live.size();
      ASSERT_TRUE(verify(live[i])) << "step " << step;
      zn_mem_heap_release(heap_, live[i].p);
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = rng() % live.size();
      ASSERT_TRUE(verify(live[i])) << "step " << step;
      size_t n = pick_size();
      auto* p = static_cast<uint8_t*>(zn_mem_heap_realloc(heap_, live[i].p, n));
      ASSERT_NE(p, nullptr);
      // Only the smaller of the old and new sizes is preserved by a resize. The whole block is
      // then filled again, so that verify can test the full new length later.
      size_t kept = n < live[i].n ? n : live[i].n;
      for (size_t k = 0; k < kept; ++k) ASSERT_EQ(p[k], live[i].fill) << "step " << step;
      std::memset(p, live[i].fill, n);
      live[i] = {p, n, live[i].fill};
    }
    if (step % 250 == 0) {
      ASSERT_EQ(heap_fault(heap_), "") << "step " << step;
    }
  }
  ASSERT_EQ(heap_fault(heap_), "");
  ASSERT_EQ(zn_mem_heap_check(heap_), 2);
  for (const Live& b : live) {
    ASSERT_TRUE(verify(b));
    zn_mem_heap_release(heap_, b.p);
  }
  ASSERT_EQ(heap_fault(heap_), "");
  // Everything back: each region is one free chunk again.
  ZN_MEM_HEAP_COUNTERS k = zn_mem_heap_counters_get();
  // What remains in use is the header of the single free chunk in each region.
  EXPECT_EQ(k.used, H * k.regions);
  for (ZN_MEM_REGION* r = heap_; r != nullptr; r = r->next) EXPECT_EQ(r->first_chunk->next, nullptr);
}

}  // namespace
