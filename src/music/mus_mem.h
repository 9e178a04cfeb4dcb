// Memory trackers and array sets of the music engine. Every engine block goes through a tracker, so
// an operation that fails half-way can roll back all of its blocks and one that succeeds commits them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MUS_MEM_NODE_ENTRIES = 16;

// One node of a tracker's chain; the tracker is its first node.
struct MUS_MEM_TRACKER {
  void* raw[MUS_MEM_NODE_ENTRIES];      // as the platform returned it; null: a free entry
  void* aligned[MUS_MEM_NODE_ENTRIES];  // what the caller got for the same entry
  uint16_t transient;                   // bit i: entry i belongs to an operation not yet committed
  MUS_MEM_TRACKER* next;
};

MUS_MEM_TRACKER* mus_mem_tracker_create();
// 1 when the chain was freed; 0 for a null tracker or one that still holds blocks (nothing freed).
int32_t mus_mem_tracker_destroy(MUS_MEM_TRACKER* tracker);
void* mus_mem_alloc(MUS_MEM_TRACKER* tracker, size_t size, size_t alignment, bool transient);
int32_t mus_mem_free(MUS_MEM_TRACKER* tracker, void* address);
void mus_mem_rollback(MUS_MEM_TRACKER* tracker);
void mus_mem_commit(MUS_MEM_TRACKER* tracker);
void mus_mem_free_all(MUS_MEM_TRACKER* tracker);

// Requested count: what the next allocation is to hold; current: what the block holds now.
struct MUS_COUNT_PAIR {
  uint32_t requested;
  uint32_t current;
};

enum : uint8_t { MUS_ARRAY_END = 0, MUS_ARRAY_1D = 1, MUS_ARRAY_2D = 2, MUS_ARRAY_3D = 3 };

// One array of a set: element size x D2 x D1 x N bytes (the inner dimensions as the kind has them),
// row by row, its address kept in *array.
struct MUS_ARRAY_ENTRY {
  uint8_t kind;
  uint8_t element_size;  // 1, 2, 4 or 8
  MUS_COUNT_PAIR* d1;
  MUS_COUNT_PAIR* d2;
  void** array;
};

// Parallel arrays allocated, grown, cleared and freed as one zero-filled block.
struct MUS_ARRAY_SET {
  MUS_COUNT_PAIR* count;
  const MUS_ARRAY_ENTRY* entries;  // ended by kind MUS_ARRAY_END
};

size_t mus_arrayset_size(const MUS_ARRAY_SET* set);
void* mus_arrayset_base(const MUS_ARRAY_SET* set);
int32_t mus_arrayset_alloc(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker, bool transient);   // 0 ok, 1 failed
int32_t mus_arrayset_resize(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker, bool transient);  // 0 ok, 1 failed
void mus_arrayset_free(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker);
void mus_arrayset_clear(const MUS_ARRAY_SET* set);

// The engine's channel, voice and global-slot state; true on failure.
bool mus_state_alloc();
void mus_state_free();
void mus_state_clear();
