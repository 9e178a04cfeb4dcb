// Trackers: chain growth, entry reuse, alignment, rollback against commit; array sets: layout,
// resize that keeps rows and slots, empty sets.
#include "mus_mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Walks the whole chain and counts entries whose raw pointer is set, so it relies on a freed entry
// having its raw pointer cleared. A null tracker counts as 0.
int live_blocks(const MUS_MEM_TRACKER* t) {
  int n = 0;
  for (; t; t = t->next)
    for (void* raw : t->raw) n += raw != nullptr;
  return n;
}

// Gives each test a fresh tracker and checks at the end that it can be emptied and destroyed, so a
// test may leave blocks behind.
class Tracker : public ::testing::Test {
 protected:
  void SetUp() override { t = mus_mem_tracker_create(); ASSERT_NE(t, nullptr); }
  void TearDown() override {
    // Must come before the destroy, which returns 0 while a block is still held.
    mus_mem_free_all(t);
    EXPECT_EQ(mus_mem_tracker_destroy(t), 1);
  }
  MUS_MEM_TRACKER* t = nullptr;
};

TEST_F(Tracker, SeventeenthBlockAppendsANodeAndFreedEntriesAreReusedFirst) {
  std::vector<void*> blocks;
  // Sixteen blocks fill the first node exactly, so next is still null; the seventeenth lands in
  // entry 0 of a second node.
  for (int i = 0; i < 16; ++i) blocks.push_back(mus_mem_alloc(t, 10, 1, false));
  EXPECT_EQ(t->next, nullptr);
  blocks.push_back(mus_mem_alloc(t, 10, 1, false));
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->next->aligned[0], blocks[16]);
  EXPECT_EQ(mus_mem_free(t, blocks[5]), 1);
  EXPECT_EQ(mus_mem_free(t, blocks[5]), 0) << "a block is freed once";
  EXPECT_EQ(mus_mem_free(t, nullptr), 0);
  void* again = mus_mem_alloc(t, 10, 1, false);
  // The second node still has free entries, yet the hole at entry 5 of the first node is taken, so
  // the chain does not grow.
  EXPECT_EQ(t->aligned[5], again);
  EXPECT_EQ(t->next->next, nullptr);
}

TEST_F(Tracker, AlignmentHoldsWhateverThePlatformReturns) {
  for (size_t alignment : {1u, 2u, 4u, 8u, 16u, 64u, 256u}) {
    for (size_t size : {1u, 3u, 17u, 1000u}) {
      auto address = reinterpret_cast<uintptr_t>(mus_mem_alloc(t, size, alignment, false));
      ASSERT_NE(address, 0u);
      EXPECT_EQ(address % alignment, 0u) << "alignment " << alignment << " size " << size;
    }
    mus_mem_free_all(t);
  }
  EXPECT_EQ(mus_mem_alloc(t, 10, 3, false), nullptr) << "not a power of two";
  EXPECT_EQ(mus_mem_alloc(t, size_t{1} << 40, 8, false), nullptr) << "a size from a damaged file";
  // The loop ended with a full free, so a count of 0 shows that the two refused requests left no
  // entry behind.
  EXPECT_EQ(live_blocks(t), 0);
}

// The last argument of mus_mem_alloc marks a block as transient. The commit makes a and b
// permanent, so the rollback takes only c, and kept, a and b remain.
TEST_F(Tracker, RollbackFreesExactlyTheTransientBlocks) {
  void* kept = mus_mem_alloc(t, 8, 4, false);
  void* a = mus_mem_alloc(t, 8, 4, true);
  void* b = mus_mem_alloc(t, 8, 4, true);
  mus_mem_commit(t);
  void* c = mus_mem_alloc(t, 8, 4, true);
  ASSERT_TRUE(kept && a && b && c);
  mus_mem_rollback(t);
  EXPECT_EQ(live_blocks(t), 3) << "committed blocks survive";
  EXPECT_EQ(mus_mem_free(t, c), 0) << "the rolled-back block is gone";
  // The entry freed by the rollback is reused by a permanent block: a later rollback keeps it.
  void* d = mus_mem_alloc(t, 8, 4, false);
  // kept, a and b hold entries 0 to 2, so c had entry 3 and d now takes it over.
  EXPECT_EQ(t->aligned[3], d);
  mus_mem_alloc(t, 8, 4, true);
  mus_mem_rollback(t);
  // kept, a, b and d. The count would be 3 if entry 3 had kept the transient mark of c.
  EXPECT_EQ(live_blocks(t), 4);
  EXPECT_EQ(mus_mem_free(t, d), 1);
}

TEST_F(Tracker, DestroyRefusesWhileABlockIsLeftAndTheTrackerStaysUsable) {
  void* left = mus_mem_alloc(t, 32, 8, false);
  EXPECT_EQ(mus_mem_tracker_destroy(t), 0);
  EXPECT_EQ(mus_mem_tracker_destroy(nullptr), 0);
  // Writing the full 32 bytes after the refusal checks that the block still belongs to the test.
  std::memset(left, 0xAB, 32);
  void* more = mus_mem_alloc(t, 32, 8, false);
  EXPECT_NE(more, nullptr);
}

// A voice set: one 1-D array of N and one 2-D array of N x slots.
struct VoiceSet {
  MUS_COUNT_PAIR voices{0, 0}, slots{0, 0};
  uint8_t* flags = nullptr;
  uint32_t* slot_values = nullptr;
  uint16_t* pitch = nullptr;
  // Each entry stores the address of the pointer to fill, and the 2-D entry also that of its slot
  // count. A copied VoiceSet would therefore still point into the one it was copied from.
  MUS_ARRAY_ENTRY entries[4] = {
      {MUS_ARRAY_1D, 1, nullptr, nullptr, reinterpret_cast<void**>(&flags)},
      {MUS_ARRAY_2D, 4, &slots, nullptr, reinterpret_cast<void**>(&slot_values)},
      {MUS_ARRAY_1D, 2, nullptr, nullptr, reinterpret_cast<void**>(&pitch)},
      {MUS_ARRAY_END, 0, nullptr, nullptr, nullptr},
  };
  MUS_ARRAY_SET set{&voices, entries};
};

TEST_F(Tracker, ArraySetLayoutAlignsEachArrayToItsElement) {
  VoiceSet v;
  v.voices.requested = 3;
  v.slots.requested = 2;
  // 3 flags, pad to 4, 3 x 2 words, 3 halves.
  EXPECT_EQ(mus_arrayset_size(&v.set), 4u + 24u + 6u);
  ASSERT_EQ(mus_arrayset_alloc(&v.set, t, false), 0);
  EXPECT_EQ(mus_arrayset_base(&v.set), v.flags);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(v.slot_values) - v.flags, 4);
  // The words occupy bytes 4 to 27, so the halves start at 28, already even and in need of no
  // padding.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(v.pitch) - v.flags, 28);
  EXPECT_EQ(v.voices.current, 3u);
  EXPECT_EQ(v.slots.current, 2u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.slot_values[i], 0u);
  mus_arrayset_free(&v.set, t);
  EXPECT_EQ(v.flags, nullptr);
  EXPECT_EQ(v.slots.current, 0u);
  EXPECT_EQ(live_blocks(t), 0);
}

TEST_F(Tracker, ResizeKeepsEveryRowAndSlotAndZeroFillsTheNewOnes) {
  VoiceSet v;
  v.voices.requested = 16;
  v.slots.requested = 1;
  ASSERT_EQ(mus_arrayset_alloc(&v.set, t, false), 0);
  for (uint32_t n = 0; n < 16; ++n) {
    v.flags[n] = static_cast<uint8_t>(n + 1);
    v.slot_values[n] = 1000 + n;
    v.pitch[n] = static_cast<uint16_t>(500 + n);
  }
  // Going from 1 to 5 slots changes the stride: the value of row n moves from index n to n * 5, so
  // a flat copy of the block would misplace every row but the first.
  v.voices.requested = 20;
  v.slots.requested = 5;
  ASSERT_EQ(mus_arrayset_resize(&v.set, t, false), 0);
  EXPECT_EQ(live_blocks(t), 1) << "the old block is freed";
  for (uint32_t n = 0; n < 20; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(v.flags[n], n < 16 ? n + 1 : 0);
    EXPECT_EQ(v.pitch[n], n < 16 ? 500 + n : 0);
    EXPECT_EQ(v.slot_values[n * 5], n < 16 ? 1000 + n : 0);
    for (uint32_t s = 1; s < 5; ++s) EXPECT_EQ(v.slot_values[n * 5 + s], 0u);
  }
  // Sets slot 4 of row 3, which the shrink to 2 slots must drop. The row itself moves from index
  // 15 to 6, and index 7 is its slot 1, still 0.
  v.slot_values[3 * 5 + 4] = 77;
  v.voices.requested = 4;
  v.slots.requested = 2;
  ASSERT_EQ(mus_arrayset_resize(&v.set, t, false), 0);
  EXPECT_EQ(v.slot_values[3 * 2], 1003u) << "shrinking copies at the new stride";
  EXPECT_EQ(v.slot_values[3 * 2 + 1], 0u);
  mus_arrayset_clear(&v.set);
  EXPECT_EQ(v.flags[0], 0);
  mus_arrayset_free(&v.set, t);
}

// The voice count stays 0, so the 4 requested slots still make 0 elements. This counts as success,
// with null array pointers.
TEST_F(Tracker, ASetWithNoElementsGetsNoBlock) {
  VoiceSet v;
  v.slots.requested = 4;
  ASSERT_EQ(mus_arrayset_alloc(&v.set, t, false), 0);
  EXPECT_EQ(v.flags, nullptr);
  EXPECT_EQ(v.slot_values, nullptr);
  EXPECT_EQ(mus_arrayset_base(&v.set), nullptr);
  EXPECT_EQ(live_blocks(t), 0);
}

}  // namespace
