// Memory trackers and array sets of the music engine.
#include "mus_mem.h"

#include <algorithm>
#include <cstring>

#include "mus_engine.h"
#include "zn_mem.h"

namespace {

// Far beyond any song; keeps size + alignment from wrapping on sizes taken from a file.
constexpr size_t kMaxBlock = size_t{1} << 30;

// First fit: walks the node chain and takes the first entry whose raw pointer is null, so entries
// emptied by release are reused before mus_mem_alloc chains another node. On false, node and entry
// are left unset.
bool find_free(MUS_MEM_TRACKER* tracker, MUS_MEM_TRACKER** node, int* entry) {
  for (MUS_MEM_TRACKER* n = tracker; n; n = n->next) {
    for (int i = 0; i < MUS_MEM_NODE_ENTRIES; ++i) {
      if (!n->raw[i]) {
        *node = n;
        *entry = i;
        return true;
      }
    }
  }
  return false;
}

// Clears the transient bit along with the pointers, so the entry reads as free to find_free. The
// node itself stays in the chain until mus_mem_tracker_destroy.
void release(MUS_MEM_TRACKER* n, int i) {
  zn_mem_free(n->raw[i]);
  n->raw[i] = nullptr;
  n->aligned[i] = nullptr;
  n->transient = static_cast<uint16_t>(n->transient & ~(1u << i));
}

// Divides instead of masking, so a need not be a power of two, only non-zero: align_up(10, 12) =
// 21 / 12 * 12 = 12.
size_t align_up(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Elements per row of one array: the product of its inner dimensions, from their requested or
// current counts.
size_t inner_count(const MUS_ARRAY_ENTRY& e, bool current) {
  // A missing dimension counts as 1, which leaves the product unchanged.
  auto count = [current](const MUS_COUNT_PAIR* p) { return p ? (current ? p->current : p->requested) : 1u; };
  switch (e.kind) {
    case MUS_ARRAY_2D:
      return count(e.d1);
    case MUS_ARRAY_3D:
      return static_cast<size_t>(count(e.d1)) * count(e.d2);
    default:
      return 1;
  }
}

// Offsets of each array in a block for the requested counts; returns the total.
size_t layout(const MUS_ARRAY_SET* set, size_t* offsets) {
  // For 3 requested rows, a 1-byte 1D array followed by a 4-byte 2D array with d1 = 2 gets offsets
  // 0 and 4 (3 rounded up to 4), and the total is 4 + 4 * 2 * 3 = 28.
  size_t total = 0;
  int i = 0;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e, ++i) {
    total = align_up(total, e->element_size);
    if (offsets) offsets[i] = total;
    total += static_cast<size_t>(e->element_size) * inner_count(*e, false) * set->count->requested;
  }
  return total;
}

int entry_count(const MUS_ARRAY_SET* set) {
  int n = 0;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e) ++n;
  return n;
}

// Marks the requested counts as the ones in force. In a resize this has to wait until the copy is
// done, as the old strides are worked out from the current counts.
void take_counts(const MUS_ARRAY_SET* set) {
  set->count->current = set->count->requested;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e) {
    if (e->d1) e->d1->current = e->d1->requested;
    if (e->d2) e->d2->current = e->d2->requested;
  }
}

void point_arrays(const MUS_ARRAY_SET* set, uint8_t* block, const size_t* offsets) {
  int i = 0;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e, ++i)
    *e->array = block ? block + offsets[i] : nullptr;
}

constexpr int kMaxEntries = 64;

// One zero-filled block for the set's arrays at their requested counts, and where each array
// starts in it; an empty set has no block. False when the set is refused or the block is not had.
bool new_block(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker, bool transient, size_t* offsets,
               uint8_t** block) {
  // Checked before layout runs, because the callers' offsets arrays hold kMaxEntries elements and
  // layout writes one per entry.
  if (!set || entry_count(set) > kMaxEntries) return false;
  const size_t size = layout(set, offsets);
  *block = nullptr;
  if (size == 0) return true;
  *block = static_cast<uint8_t*>(mus_mem_alloc(tracker, size, 8, transient));
  if (*block == nullptr) return false;
  // mus_arrayset_resize copies only the overlap of old and new, so rows and columns it adds rely
  // on this fill to start at zero.
  std::memset(*block, 0, size);
  return true;
}

}  // namespace

MUS_MEM_TRACKER* mus_mem_tracker_create() {
  auto* t = static_cast<MUS_MEM_TRACKER*>(zn_mem_malloc(sizeof(MUS_MEM_TRACKER)));
  if (t) std::memset(t, 0, sizeof *t);
  return t;
}

int32_t mus_mem_tracker_destroy(MUS_MEM_TRACKER* tracker) {
  if (!tracker) return 0;
  // A full pass before anything is freed: one live block in any node refuses the call with 0 and
  // leaves the whole chain usable.
  for (MUS_MEM_TRACKER* n = tracker; n; n = n->next)
    for (void* raw : n->raw)
      if (raw) return 0;
  while (tracker) {
    MUS_MEM_TRACKER* next = tracker->next;
    zn_mem_free(tracker);
    tracker = next;
  }
  return 1;
}

void* mus_mem_alloc(MUS_MEM_TRACKER* tracker, size_t size, size_t alignment, bool transient) {
  if (!tracker || alignment == 0 || (alignment & (alignment - 1)) || size > kMaxBlock || alignment > 4096)
    return nullptr;
  MUS_MEM_TRACKER* node;
  int entry;
  if (!find_free(tracker, &node, &entry)) {
    MUS_MEM_TRACKER* last = tracker;
    while (last->next) last = last->next;
    node = static_cast<MUS_MEM_TRACKER*>(zn_mem_calloc(1, sizeof(MUS_MEM_TRACKER)));
    if (!node) return nullptr;
    // The node is linked before the block is obtained. If that allocation then fails, the empty
    // node stays in the chain and serves a later call.
    last->next = node;
    entry = 0;
  }
  // The alignment - 1 spare bytes leave room to round up: with alignment 8, a raw address of
  // 0x1003 becomes 0x1008. The raw pointer is kept beside the aligned one because it is the one
  // zn_mem_free needs.
  void* raw = zn_mem_malloc(size + alignment - 1);
  if (!raw) return nullptr;
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~(uintptr_t{alignment} - 1);
  node->raw[entry] = raw;
  node->aligned[entry] = reinterpret_cast<void*>(aligned);
  if (transient) node->transient = static_cast<uint16_t>(node->transient | (1u << entry));
  else node->transient = static_cast<uint16_t>(node->transient & ~(1u << entry));
  return node->aligned[entry];
}

// Takes exactly the address mus_mem_alloc returned; a pointer into the middle of a block matches
// no entry. Returns 1 when a block was freed, 0 for null or an unknown address.
int32_t mus_mem_free(MUS_MEM_TRACKER* tracker, void* address) {
  if (!address) return 0;
  for (MUS_MEM_TRACKER* n = tracker; n; n = n->next) {
    for (int i = 0; i < MUS_MEM_NODE_ENTRIES; ++i) {
      if (n->raw[i] && n->aligned[i] == address) {
        release(n, i);
        return 1;
      }
    }
  }
  return 0;
}

// Undoes the transient allocations made since the last commit; other blocks are untouched.
void mus_mem_rollback(MUS_MEM_TRACKER* tracker) {
  for (MUS_MEM_TRACKER* n = tracker; n; n = n->next)
    for (int i = 0; i < MUS_MEM_NODE_ENTRIES; ++i)
      if (n->raw[i] && (n->transient & (1u << i))) release(n, i);
}

// Frees nothing: with the bits cleared, a later rollback passes over these blocks.
void mus_mem_commit(MUS_MEM_TRACKER* tracker) {
  for (MUS_MEM_TRACKER* n = tracker; n; n = n->next) n->transient = 0;
}

void mus_mem_free_all(MUS_MEM_TRACKER* tracker) {
  for (MUS_MEM_TRACKER* n = tracker; n; n = n->next)
    for (int i = 0; i < MUS_MEM_NODE_ENTRIES; ++i)
      if (n->raw[i]) release(n, i);
}

size_t mus_arrayset_size(const MUS_ARRAY_SET* set) { return set ? layout(set, nullptr) : 0; }

// The first entry's offset is 0, so the first non-null array pointer is the block's own address,
// the one mus_mem_free can match.
void* mus_arrayset_base(const MUS_ARRAY_SET* set) {
  if (!set) return nullptr;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e)
    if (*e->array) return *e->array;
  return nullptr;
}

// Returns 0 on success and 1 on failure. It overwrites the array pointers without freeing what
// they pointed to, so a set that already has a block goes through mus_arrayset_resize.
int32_t mus_arrayset_alloc(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker, bool transient) {
  size_t offsets[kMaxEntries];
  uint8_t* block = nullptr;
  if (!new_block(set, tracker, transient, offsets, &block)) return 1;
  take_counts(set);
  point_arrays(set, block, offsets);
  return 0;
}

int32_t mus_arrayset_resize(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker, bool transient) {
  size_t offsets[kMaxEntries];
  uint8_t* block = nullptr;
  // Failing here leaves the old block, pointers and counts as they were.
  if (!new_block(set, tracker, transient, offsets, &block)) return 1;
  const size_t rows = std::min(set->count->current, set->count->requested);
  int i = 0;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e, ++i) {
    const auto* old = static_cast<const uint8_t*>(*e->array);
    if (!old || !block) continue;
    uint8_t* dst = block + offsets[i];
    const size_t es = e->element_size;
    if (e->kind == MUS_ARRAY_1D) {
      std::memcpy(dst, old, rows * es);
      continue;
    }
    // Inner dimensions: copy the overlap row by row at the old and the new stride.
    const size_t old_d1 = e->d1 ? e->d1->current : 1, new_d1 = e->d1 ? e->d1->requested : 1;
    const size_t old_d2 = e->kind == MUS_ARRAY_3D && e->d2 ? e->d2->current : 1;
    const size_t new_d2 = e->kind == MUS_ARRAY_3D && e->d2 ? e->d2->requested : 1;
    const size_t d1 = std::min(old_d1, new_d1), d2 = std::min(old_d2, new_d2);
    for (size_t n = 0; n < rows; ++n)
      for (size_t a = 0; a < d1; ++a)
        std::memcpy(dst + ((n * new_d1 + a) * new_d2) * es, old + ((n * old_d1 + a) * old_d2) * es, d2 * es);
  }
  // Read before point_arrays replaces the pointers, since the old block could not be found
  // afterwards.
  void* old_base = mus_arrayset_base(set);
  take_counts(set);
  point_arrays(set, block, offsets);
  if (old_base) mus_mem_free(tracker, old_base);
  return 0;
}

void mus_arrayset_free(const MUS_ARRAY_SET* set, MUS_MEM_TRACKER* tracker) {
  if (!set) return;
  if (void* base = mus_arrayset_base(set)) mus_mem_free(tracker, base);
  set->count->current = 0;
  for (const MUS_ARRAY_ENTRY* e = set->entries; e && e->kind != MUS_ARRAY_END; ++e) {
    if (e->d1) e->d1->current = 0;
    if (e->d2) e->d2->current = 0;
    *e->array = nullptr;
  }
}

void mus_arrayset_clear(const MUS_ARRAY_SET* set) {
  if (void* base = mus_arrayset_base(set)) std::memset(base, 0, mus_arrayset_size(set));
}

namespace {
// Whether each engine set has been through its first allocation, in the order of engine_sets; it
// picks between alloc and resize.
bool allocated[3];
const MUS_ARRAY_SET* const* engine_sets() {
  static const MUS_ARRAY_SET* sets[3] = {&mus_set_channels, &mus_set_voices, &mus_set_globals};
  return sets;
}
}  // namespace

// Returns true on failure. Sets handled before the failing one keep their new blocks and flags, so
// a repeated call resizes those and allocates the rest.
bool mus_state_alloc() {
  const MUS_ARRAY_SET* const* sets = engine_sets();
  for (int i = 0; i < 3; ++i) {
    if (!allocated[i]) {
      if (mus_arrayset_alloc(sets[i], mus_engine_tracker, false)) return true;
      allocated[i] = true;
    } else if (mus_arrayset_resize(sets[i], mus_engine_tracker, false)) {
      return true;
    }
  }
  return false;
}

void mus_state_free() {
  const MUS_ARRAY_SET* const* sets = engine_sets();
  for (int i = 0; i < 3; ++i) {
    mus_arrayset_free(sets[i], mus_engine_tracker);
    // Sends the next mus_state_alloc down the first-allocation path again.
    allocated[i] = false;
  }
}

void mus_state_clear() {
  const MUS_ARRAY_SET* const* sets = engine_sets();
  for (int i = 0; i < 3; ++i) mus_arrayset_clear(sets[i]);
}
