// Tracked heap: large regions from the runtime allocator, cut into chunks with in-band headers that
// carry magic numbers, so the heap can be checked for damage and a stray pointer is recognised.
// Part of the memory module; zn_mem.h holds zn_mem_check and the alignment stack.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t ZN_MEM_MAGIC_REGION = 0x27EFCDAB;
constexpr uint32_t ZN_MEM_MAGIC_USED = 0x12EFCDAB;
constexpr uint32_t ZN_MEM_MAGIC_FREE = 0xFFEFCDAB;

struct ZN_MEM_CHUNK;
struct ZN_MEM_HEAP_INDEX;
struct ZN_MEM_FREE_MARKS;

struct alignas(16) ZN_MEM_REGION {
  uint32_t magic;
  uint32_t order;            // 0 for the first region, then one up: the order searches visit them in
  void* data;                // the data area, right behind this header
  uint32_t size;             // bytes of the data area
  ZN_MEM_CHUNK* first_free;  // free list, in address order
  ZN_MEM_CHUNK* first_chunk;
  ZN_MEM_REGION* next;
  ZN_MEM_REGION* previous;
  ZN_MEM_HEAP_INDEX* index;  // the heap's free chunks by size, one for all its regions
  ZN_MEM_FREE_MARKS* marks;  // where this region's free chunks start, for the nearest one in front
};

struct alignas(16) ZN_MEM_CHUNK {
  uint32_t magic;
  int32_t size;  // data bytes behind the header, a multiple of ZN_MEM_HEAP_GRANULE
  void* data;    // the address handed out (moved up for an aligned block)
  uint32_t reserved[2];
  ZN_MEM_REGION* region;
  ZN_MEM_CHUNK* next;  // address order
  ZN_MEM_CHUNK* previous;
  ZN_MEM_CHUNK* next_free;  // null while in use
  ZN_MEM_CHUNK* previous_free;
  void* record;  // the memory module's record of the block, so a free need not search for it
  void* self;    // the word right in front of the data
};

// Every block starts on a 16-byte boundary, and every size is a multiple of 16.
constexpr int32_t ZN_MEM_HEAP_GRANULE = 16;
// H: the chunk header in front of every block.
constexpr int32_t ZN_MEM_HEAP_H = static_cast<int32_t>(sizeof(ZN_MEM_CHUNK));
constexpr int32_t ZN_MEM_HEAP_REGION_HEADER = static_cast<int32_t>(sizeof(ZN_MEM_REGION));
// Growth regions hold at least this much.
constexpr uint32_t ZN_MEM_HEAP_GROW_MIN = 1048576;
// Larger requests are refused: sizes are kept in 32 bits.
constexpr size_t ZN_MEM_HEAP_BLOCK_MAX = 0x7FF00000;

static_assert(sizeof(ZN_MEM_CHUNK) % ZN_MEM_HEAP_GRANULE == 0);
static_assert(sizeof(ZN_MEM_REGION) % ZN_MEM_HEAP_GRANULE == 0);
static_assert(offsetof(ZN_MEM_CHUNK, self) + sizeof(void*) == sizeof(ZN_MEM_CHUNK));

struct ZN_MEM_HEAP_COUNTERS {
  int32_t used;     // chunk headers plus the data of chunks in use
  int32_t peak;     // the most used has been
  int32_t free;     // data bytes of free chunks
  int32_t regions;  // regions added
};

int32_t zn_mem_heap_region_add(ZN_MEM_REGION** heap, uint32_t size);  // 1, or 0 without memory
void zn_mem_heap_free(ZN_MEM_REGION** heap);
int32_t zn_mem_heap_grow(ZN_MEM_REGION* heap, uint32_t size);
// The free chunk an allocation of `size` data bytes takes: the first exact fit, else the one to split
// (surplus above H) with the smallest surplus, else the smallest one to take whole; "first" meaning
// regions in order and addresses in order within each. Null when none is large enough.
ZN_MEM_CHUNK* zn_mem_heap_find_fit(ZN_MEM_REGION* heap, int32_t size);
ZN_MEM_CHUNK* zn_mem_heap_find_none(ZN_MEM_REGION* heap, int32_t size);
void* zn_mem_heap_alloc(ZN_MEM_REGION* heap, size_t size);
void* zn_mem_heap_realloc(ZN_MEM_REGION* heap, void* block, size_t size);  // 0 on failure, block kept
void zn_mem_heap_release(ZN_MEM_REGION* heap, void* block);
int32_t zn_mem_heap_check(ZN_MEM_REGION* heap);  // 2 sound, 0 damaged, 1 no heap

// The chunk of a handed-out block, or null when the address is no live block of this heap.
ZN_MEM_CHUNK* zn_mem_heap_chunk_of(ZN_MEM_REGION* heap, const void* block);

ZN_MEM_HEAP_COUNTERS zn_mem_heap_counters_get();
void zn_mem_heap_counters_reset();

int32_t zn_mem_align_count_get();
void zn_mem_align_free();  // drops the stack and its array
