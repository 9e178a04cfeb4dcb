#include "zn_mem_heap.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "os_sys.h"
#include "zn_dsp_box.h"
#include "zn_error.h"
#include "zn_mem.h"

static ZN_MEM_HEAP_COUNTERS heap_counters;
static ZN_MEM_CHUNK* (*heap_search)(ZN_MEM_REGION*, int32_t) = nullptr;

// Each value is an alignment minus 1.
static uint32_t* align_values;
static int32_t align_capacity;
static int32_t align_count;

static constexpr uint32_t kAlignGrowStep = 10;

static uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }
static uint8_t* chunk_data_start(ZN_MEM_CHUNK* c) { return bytes(c) + ZN_MEM_HEAP_H; }
static void** word_before(void* p) { return reinterpret_cast<void**>(bytes(p) - sizeof(void*)); }

static void heap_raise(int32_t code) {
  // A report may allocate; those blocks are not the internal block being served right now.
  size_t untracked = zn_mem_untracked_size;
  zn_mem_untracked_size = 0;
  zn_error_raise(zn_mem_module_get(), code, zn_mem_config_get());
  zn_mem_untracked_size = untracked;
}

static void used_add(int64_t delta) {
  heap_counters.used = static_cast<int32_t>(heap_counters.used + delta);
  if (heap_counters.used > heap_counters.peak) heap_counters.peak = heap_counters.used;
}

static void free_add(int64_t delta) { heap_counters.free = static_cast<int32_t>(heap_counters.free + delta); }

// Sizes round up to the granule; false when the request is too large to keep in 32 bits.
static bool granule_round(size_t n, int32_t* out) {
  if (n > ZN_MEM_HEAP_BLOCK_MAX) return false;
  size_t r = (n + ZN_MEM_HEAP_GRANULE - 1) & ~static_cast<size_t>(ZN_MEM_HEAP_GRANULE - 1);
  if (r == 0) r = ZN_MEM_HEAP_GRANULE;
  *out = static_cast<int32_t>(r);
  return true;
}

// The alignment that applies to the current call, as alignment minus 1 (0: none).
static uint32_t align_top() {
  if (align_count == 0 || zn_mem_untracked_size != 0) return 0;
  return align_values[align_count - 1];
}

// Free chunks are found through an index rather than by walking the free lists: the nearest free
// chunk in front of an address through the region's marks, the chunk an allocation takes through the
// size index. Both give exactly what the walks would.

// One bit per granule of a region's data area, set where a free chunk's header starts. Each level
// above holds one bit per word of the level below, set while that word has any bit, so the nearest
// mark in front of a granule is a few words away however many chunks in use lie between.
constexpr int32_t kMarkLevels = 6;  // enough for the largest region: 2^27 granules

struct ZN_MEM_FREE_MARKS {
  int32_t levels;
  uint64_t* level[kMarkLevels];
};

static ZN_MEM_FREE_MARKS* marks_make(uint32_t data_size) {
  uint64_t counts[kMarkLevels];
  uint64_t words = 0;
  int32_t levels = 0;
  uint64_t bits = data_size / ZN_MEM_HEAP_GRANULE;
  do {
    bits = (bits + 63) / 64;
    counts[levels++] = bits;
    words += bits;
  } while (bits > 1 && levels < kMarkLevels);
  auto* m = static_cast<ZN_MEM_FREE_MARKS*>(std::calloc(1, sizeof(ZN_MEM_FREE_MARKS) + words * sizeof(uint64_t)));
  if (m == nullptr) return nullptr;
  m->levels = levels;
  auto* word = reinterpret_cast<uint64_t*>(m + 1);
  for (int32_t l = 0; l < levels; ++l) {
    m->level[l] = word;
    word += counts[l];
  }
  return m;
}

static void marks_set(ZN_MEM_FREE_MARKS* m, uint64_t at) {
  for (int32_t l = 0; l < m->levels; ++l) {
    uint64_t& word = m->level[l][at >> 6];
    bool was_empty = word == 0;
    word |= uint64_t{1} << (at & 63);
    if (!was_empty) return;
    at >>= 6;
  }
}

static void marks_clear(ZN_MEM_FREE_MARKS* m, uint64_t at) {
  for (int32_t l = 0; l < m->levels; ++l) {
    uint64_t& word = m->level[l][at >> 6];
    word &= ~(uint64_t{1} << (at & 63));
    if (word != 0) return;
    at >>= 6;
  }
}

// The highest mark below `at`, or -1.
static int64_t marks_before(const ZN_MEM_FREE_MARKS* m, uint64_t at) {
  int32_t l = 0;
  for (;; ++l) {
    if (l == m->levels) return -1;
    uint64_t word = m->level[l][at >> 6] & ((uint64_t{1} << (at & 63)) - 1);
    if (word != 0) {
      at = (at & ~uint64_t{63}) | static_cast<uint64_t>(63 - __builtin_clzll(word));
      break;
    }
    at >>= 6;
  }
  for (; l > 0; --l) at = (at << 6) | static_cast<uint64_t>(63 - __builtin_clzll(m->level[l - 1][at]));
  return static_cast<int64_t>(at);
}

static uint64_t granule_of(const ZN_MEM_CHUNK* c) {
  return static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(c) - static_cast<const uint8_t*>(c->region->data)) /
         ZN_MEM_HEAP_GRANULE;
}

// The size index: every free chunk as a key of size, region order and address, the order a search
// of the free lists meets them in. Sizes below kBins granules have a bin each, with a bit saying it
// holds any key; larger ones share one bin. A bin is a sorted array, so a search reads a few
// neighbouring words rather than chunk headers all over the heap. Should an array fail to grow, the
// index is dropped and searches walk the free lists from then on.
constexpr int32_t kBins = 1024;

using IndexKey = unsigned __int128;

struct IndexBin {
  IndexKey* keys;
  uint32_t count;
  uint32_t capacity;
};

struct ZN_MEM_HEAP_INDEX {
  uint64_t held[kBins / 64];  // bit b: bin[b] holds a key
  uint64_t held_words;        // bit w: held[w] is not 0
  bool lost;                  // an array could not grow: the lists are searched instead
  IndexBin bin[kBins];
  IndexBin large;
};

static_assert(kBins / 64 < 64);

static IndexKey index_key(const ZN_MEM_CHUNK* c) {
  uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(c->size)) << 32 | c->region->order;
  return static_cast<IndexKey>(high) << 64 | reinterpret_cast<uintptr_t>(c);
}

static ZN_MEM_CHUNK* index_chunk(IndexKey key) {
  return reinterpret_cast<ZN_MEM_CHUNK*>(static_cast<uintptr_t>(static_cast<uint64_t>(key)));
}

static IndexBin* index_bin(ZN_MEM_HEAP_INDEX* x, int32_t size) {
  int32_t b = size / ZN_MEM_HEAP_GRANULE;
  return b < kBins ? &x->bin[b] : &x->large;
}

// The first place whose key is not below `key`.
static uint32_t index_place(const IndexBin* bin, IndexKey key) {
  // Halving without a branch on the comparison, which a search for a new key mispredicts half the time.
  const IndexKey* first = bin->keys;
  uint32_t length = bin->count;
  while (length > 1) {
    uint32_t half = length / 2;
    first = first[half - 1] < key ? first + half : first;
    length -= half;
  }
  return static_cast<uint32_t>(first - bin->keys) + (length == 1 && *first < key ? 1 : 0);
}

static void index_lose(ZN_MEM_HEAP_INDEX* x) {
  for (IndexBin& b : x->bin) std::free(b.keys);
  std::free(x->large.keys);
  std::memset(x, 0, sizeof(*x));
  x->lost = true;
}

static void index_free(ZN_MEM_HEAP_INDEX* x) {
  if (x == nullptr) return;
  index_lose(x);
  std::free(x);
}

static void index_hold(ZN_MEM_HEAP_INDEX* x, int32_t b) {
  x->held[b >> 6] |= uint64_t{1} << (b & 63);
  x->held_words |= uint64_t{1} << (b >> 6);
}

static void index_drop(ZN_MEM_HEAP_INDEX* x, int32_t b) {
  x->held[b >> 6] &= ~(uint64_t{1} << (b & 63));
  if (x->held[b >> 6] == 0) x->held_words &= ~(uint64_t{1} << (b >> 6));
}

static void index_put(ZN_MEM_HEAP_INDEX* x, IndexKey key, int32_t size) {
  if (x->lost) return;
  IndexBin* bin = index_bin(x, size);
  if (bin->count == bin->capacity) {
    uint32_t capacity = bin->capacity != 0 ? bin->capacity * 2 : 4;
    void* grown = os_fault_hit(OS_FAULT_HEAP_INDEX) ? nullptr : std::realloc(bin->keys, capacity * sizeof(IndexKey));
    if (grown == nullptr) {
      index_lose(x);
      return;
    }
    bin->keys = static_cast<IndexKey*>(grown);
    bin->capacity = capacity;
  }
  uint32_t at = bin->count;
  if (at != 0 && key < bin->keys[at - 1]) {
    at = index_place(bin, key);
    std::memmove(bin->keys + at + 1, bin->keys + at, (bin->count - at) * sizeof(IndexKey));
  }
  bin->keys[at] = key;
  if (bin->count++ == 0 && bin != &x->large) index_hold(x, size / ZN_MEM_HEAP_GRANULE);
}

static void index_take(ZN_MEM_HEAP_INDEX* x, IndexKey key, int32_t size) {
  if (x->lost) return;
  IndexBin* bin = index_bin(x, size);
  uint32_t at = bin->count != 0 && bin->keys[0] == key ? 0 : index_place(bin, key);
  if (at == bin->count || bin->keys[at] != key) return;
  bin->count -= 1;
  if (at != bin->count) std::memmove(bin->keys + at, bin->keys + at + 1, (bin->count - at) * sizeof(IndexKey));
  if (bin->count == 0 && bin != &x->large) index_drop(x, size / ZN_MEM_HEAP_GRANULE);
}

static void index_insert(ZN_MEM_HEAP_INDEX* x, const ZN_MEM_CHUNK* c) { index_put(x, index_key(c), c->size); }

static void index_erase(ZN_MEM_HEAP_INDEX* x, const ZN_MEM_CHUNK* c) { index_take(x, index_key(c), c->size); }

// A free chunk that had key `before` (of `size_before` bytes) has c's key now: when both fall in one
// bin and the new key keeps the old one's place, it is written over it.
static void index_rekey(ZN_MEM_HEAP_INDEX* x, IndexKey before, int32_t size_before, const ZN_MEM_CHUNK* c) {
  if (x->lost) return;
  IndexBin* bin = index_bin(x, size_before);
  IndexKey key = index_key(c);
  if (bin == index_bin(x, c->size)) {
    uint32_t at = bin->count != 0 && bin->keys[0] == before ? 0 : index_place(bin, before);
    if (at < bin->count && bin->keys[at] == before && (at == 0 || bin->keys[at - 1] < key) &&
        (at + 1 == bin->count || key < bin->keys[at + 1])) {
      bin->keys[at] = key;
      return;
    }
  }
  index_take(x, before, size_before);
  index_put(x, key, c->size);
}

// The first free chunk in search order of at least `size` bytes.
static ZN_MEM_CHUNK* index_first_from(const ZN_MEM_HEAP_INDEX* x, int64_t size) {
  int64_t b = (size + ZN_MEM_HEAP_GRANULE - 1) / ZN_MEM_HEAP_GRANULE;
  if (b < kBins) {
    int32_t w = static_cast<int32_t>(b >> 6);
    uint64_t bits = x->held[w] & (~uint64_t{0} << (b & 63));
    if (bits == 0) {
      uint64_t words = x->held_words & (~uint64_t{0} << (w + 1));
      if (words == 0) return x->large.count != 0 ? index_chunk(x->large.keys[0]) : nullptr;
      w = __builtin_ctzll(words);
      bits = x->held[w];
    }
    return index_chunk(x->bin[(w << 6) | __builtin_ctzll(bits)].keys[0]);
  }
  uint32_t at = index_place(&x->large, static_cast<IndexKey>(static_cast<uint64_t>(size) << 32) << 64);
  return at < x->large.count ? index_chunk(x->large.keys[at]) : nullptr;
}

// A chunk becomes free, or leaves the free chunks (or is about to change its size).
static void free_enter(ZN_MEM_CHUNK* c) {
  marks_set(c->region->marks, granule_of(c));
  index_insert(c->region->index, c);
}

static void free_leave(ZN_MEM_CHUNK* c) {
  index_erase(c->region->index, c);
  marks_clear(c->region->marks, granule_of(c));
}

// The nearest free chunk in front of c in its region, or null.
static ZN_MEM_CHUNK* free_before(ZN_MEM_CHUNK* c) {
  int64_t at = marks_before(c->region->marks, granule_of(c));
  if (at < 0) return nullptr;
  return reinterpret_cast<ZN_MEM_CHUNK*>(static_cast<uint8_t*>(c->region->data) + at * ZN_MEM_HEAP_GRANULE);
}

ZN_MEM_HEAP_COUNTERS zn_mem_heap_counters_get() { return heap_counters; }

void zn_mem_heap_counters_reset() { heap_counters = {}; }

int32_t zn_mem_heap_region_add(ZN_MEM_REGION** heap, uint32_t size) {
  if (heap == nullptr) return 0;
  uint64_t s4 = (static_cast<uint64_t>(size) + ZN_MEM_HEAP_GRANULE - 1) & ~static_cast<uint64_t>(ZN_MEM_HEAP_GRANULE - 1);
  if (s4 < static_cast<uint64_t>(ZN_MEM_HEAP_H) + ZN_MEM_HEAP_GRANULE || s4 > ZN_MEM_HEAP_BLOCK_MAX + ZN_MEM_HEAP_H)
    return 0;

  ZN_MEM_REGION** link = heap;
  ZN_MEM_REGION* last = nullptr;
  while (*link != nullptr) {
    last = *link;
    link = &last->next;
  }
  void* raw = os_fault_hit(OS_FAULT_ALLOC) ? nullptr : std::malloc(ZN_MEM_HEAP_REGION_HEADER + s4);
  ZN_MEM_FREE_MARKS* marks = raw != nullptr ? marks_make(static_cast<uint32_t>(s4)) : nullptr;
  ZN_MEM_HEAP_INDEX* index = last != nullptr ? last->index : nullptr;
  if (index == nullptr && marks != nullptr) index = static_cast<ZN_MEM_HEAP_INDEX*>(std::calloc(1, sizeof(ZN_MEM_HEAP_INDEX)));
  if (marks == nullptr || index == nullptr) {
    std::free(marks);
    std::free(raw);
    *link = nullptr;
    return 0;
  }
  auto* region = static_cast<ZN_MEM_REGION*>(raw);
  std::memset(region, 0, sizeof(*region));
  region->magic = ZN_MEM_MAGIC_REGION;
  region->order = last != nullptr ? last->order + 1 : 0;
  region->data = bytes(region) + ZN_MEM_HEAP_REGION_HEADER;
  region->size = static_cast<uint32_t>(s4);
  region->previous = last;
  region->index = index;
  region->marks = marks;

  auto* chunk = static_cast<ZN_MEM_CHUNK*>(region->data);
  std::memset(chunk, 0, sizeof(*chunk));
  chunk->magic = ZN_MEM_MAGIC_FREE;
  chunk->size = static_cast<int32_t>(s4 - ZN_MEM_HEAP_H);
  chunk->data = chunk_data_start(chunk);
  chunk->self = chunk;
  chunk->region = region;
  region->first_chunk = chunk;
  region->first_free = chunk;
  *link = region;
  free_enter(chunk);

  free_add(chunk->size);
  used_add(ZN_MEM_HEAP_H);
  heap_counters.regions += 1;
  heap_search = zn_mem_heap_find_fit;
  return 1;
}

void zn_mem_heap_free(ZN_MEM_REGION** heap) {
  if (heap == nullptr) return;
  ZN_MEM_REGION* region = *heap;
  *heap = nullptr;
  if (region != nullptr) index_free(region->index);
  while (region != nullptr) {
    ZN_MEM_REGION* next = region->next;
    std::free(region->marks);
    std::memset(region, 0, sizeof(*region));
    std::free(region);
    region = next;
  }
}

int32_t zn_mem_heap_grow(ZN_MEM_REGION* heap, uint32_t size) {
  if (heap == nullptr) return 0;
  uint64_t want = size >= ZN_MEM_HEAP_GROW_MIN ? size : ZN_MEM_HEAP_GROW_MIN;
  want += ZN_MEM_HEAP_H;
  if (want > UINT32_MAX) return 0;
  return zn_mem_heap_region_add(&heap, static_cast<uint32_t>(want));
}

// The search the index stands for, over the free lists themselves: what serves once the index is lost.
static ZN_MEM_CHUNK* find_fit_walk(ZN_MEM_REGION* heap, int32_t size) {
  ZN_MEM_CHUNK* best_split = nullptr;
  ZN_MEM_CHUNK* best_whole = nullptr;
  int32_t split_surplus = INT32_MAX;
  int32_t whole_surplus = INT32_MAX;
  for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) {
    for (ZN_MEM_CHUNK* c = r->first_free; c != nullptr; c = c->next_free) {
      if (c->size < size) continue;
      int32_t surplus = c->size - size;
      if (surplus == 0) return c;
      if (surplus <= ZN_MEM_HEAP_H) {
        if (surplus < whole_surplus) {
          whole_surplus = surplus;
          best_whole = c;
        }
      } else if (surplus < split_surplus) {
        split_surplus = surplus;
        best_split = c;
      }
    }
  }
  return best_split != nullptr ? best_split : best_whole;
}

ZN_MEM_CHUNK* zn_mem_heap_find_fit(ZN_MEM_REGION* heap, int32_t size) {
  if (heap == nullptr) return nullptr;
  if (heap->index->lost) return find_fit_walk(heap, size);
  // The first chunk of at least `size` bytes is the exact fit when there is one, and otherwise the
  // smallest whole candidate unless a chunk to split exists.
  ZN_MEM_CHUNK* fit = index_first_from(heap->index, size);
  if (fit == nullptr || fit->size == size) return fit;
  ZN_MEM_CHUNK* split = index_first_from(heap->index, static_cast<int64_t>(size) + ZN_MEM_HEAP_H + 1);
  return split != nullptr ? split : fit;
}

ZN_MEM_CHUNK* zn_mem_heap_find_none(ZN_MEM_REGION*, int32_t) { return nullptr; }

static void free_list_unlink(ZN_MEM_CHUNK* c) {
  if (c->previous_free != nullptr)
    c->previous_free->next_free = c->next_free;
  else
    c->region->first_free = c->next_free;
  if (c->next_free != nullptr) c->next_free->previous_free = c->previous_free;
  c->next_free = nullptr;
  c->previous_free = nullptr;
}

// Lays a fresh header at `at` and links it after `c` in address order.
static ZN_MEM_CHUNK* chunk_lay_after(ZN_MEM_CHUNK* c, void* at, int32_t size, uint32_t magic) {
  auto* n = static_cast<ZN_MEM_CHUNK*>(at);
  std::memset(n, 0, sizeof(*n));
  n->magic = magic;
  n->size = size;
  n->data = chunk_data_start(n);
  n->self = n;
  n->region = c->region;
  n->previous = c;
  n->next = c->next;
  if (c->next != nullptr) c->next->previous = n;
  c->next = n;
  return n;
}

// Hands out c's data, moved up to the alignment when one applies.
static void* chunk_hand_out(ZN_MEM_CHUNK* c, uint32_t top) {
  uintptr_t data = reinterpret_cast<uintptr_t>(chunk_data_start(c));
  if (top != 0) data = (data + top) & ~static_cast<uintptr_t>(top);
  c->data = reinterpret_cast<void*>(data);
  *word_before(c->data) = c;
  return c->data;
}

void* zn_mem_heap_alloc(ZN_MEM_REGION* heap, size_t size) {
  if (heap == nullptr || os_fault_hit(OS_FAULT_ALLOC)) return nullptr;
  uint32_t top = align_top();
  int32_t n4;
  if (size > ZN_MEM_HEAP_BLOCK_MAX || !granule_round(size + top, &n4)) return nullptr;

  ZN_MEM_CHUNK* c = heap_search != nullptr ? heap_search(heap, n4) : nullptr;
  if (c == nullptr) {
    heap_raise(ZN_MEM_ERR_HEAP_GROW);
    if (!zn_mem_heap_grow(heap, static_cast<uint32_t>(n4))) return nullptr;
    c = heap_search != nullptr ? heap_search(heap, n4) : nullptr;
    if (c == nullptr) return nullptr;
  }

  if (c->size <= n4 + ZN_MEM_HEAP_H) {
    free_leave(c);
    free_list_unlink(c);
    free_add(-c->size);
    used_add(c->size);
  } else {
    // The rest takes c's place among the free chunks, and often c's place in the index as well.
    IndexKey was = index_key(c);
    int32_t was_size = c->size;
    marks_clear(c->region->marks, granule_of(c));
    ZN_MEM_CHUNK* rest = chunk_lay_after(c, chunk_data_start(c) + n4, c->size - n4 - ZN_MEM_HEAP_H, ZN_MEM_MAGIC_FREE);
    rest->previous_free = c->previous_free;
    rest->next_free = c->next_free;
    if (rest->previous_free != nullptr)
      rest->previous_free->next_free = rest;
    else
      c->region->first_free = rest;
    if (rest->next_free != nullptr) rest->next_free->previous_free = rest;
    marks_set(rest->region->marks, granule_of(rest));
    index_rekey(rest->region->index, was, was_size, rest);
    c->size = n4;
    free_add(-(static_cast<int64_t>(n4) + ZN_MEM_HEAP_H));
    used_add(static_cast<int64_t>(n4) + ZN_MEM_HEAP_H);
  }
  c->magic = ZN_MEM_MAGIC_USED;
  c->next_free = nullptr;
  c->previous_free = nullptr;
  return chunk_hand_out(c, top);
}

ZN_MEM_CHUNK* zn_mem_heap_chunk_of(ZN_MEM_REGION* heap, const void* block) {
  if (block == nullptr || (reinterpret_cast<uintptr_t>(block) & (sizeof(void*) - 1)) != 0) return nullptr;
  auto p = reinterpret_cast<uintptr_t>(block);
  // Only an address inside a region's data area is read at all, so a foreign pointer costs nothing.
  for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) {
    auto start = reinterpret_cast<uintptr_t>(r->data);
    uintptr_t end = start + r->size;
    if (p < start + ZN_MEM_HEAP_H || p > end) continue;
    auto* c = static_cast<ZN_MEM_CHUNK*>(*word_before(const_cast<void*>(block)));
    auto ca = reinterpret_cast<uintptr_t>(c);
    if (ca < start || ca + ZN_MEM_HEAP_H > end || (ca & (ZN_MEM_HEAP_GRANULE - 1)) != 0) return nullptr;
    if (c->magic != ZN_MEM_MAGIC_USED || c->self != c || c->region != r || c->data != block) return nullptr;
    return c;
  }
  return nullptr;
}

// Merges c's free neighbour in address order into c; the absorbed header is wiped so that a stale
// pointer to it no longer passes as a block.
static void merge_next(ZN_MEM_CHUNK* c) {
  ZN_MEM_CHUNK* n = c->next;
  free_leave(n);
  c->size += n->size + ZN_MEM_HEAP_H;
  c->next = n->next;
  if (n->next != nullptr) n->next->previous = c;
  c->next_free = n->next_free;
  if (n->next_free != nullptr) n->next_free->previous_free = c;
  std::memset(n, 0, sizeof(*n));
  free_add(ZN_MEM_HEAP_H);
  used_add(-ZN_MEM_HEAP_H);
}

static void chunk_release(ZN_MEM_CHUNK* c) {
  c->data = chunk_data_start(c);
  c->self = c;
  c->record = nullptr;
  free_add(c->size);
  used_add(-c->size);

  ZN_MEM_CHUNK* f = c->previous;
  if (f != nullptr && f->magic != ZN_MEM_MAGIC_FREE) f = free_before(c);
  bool joined = false;
  IndexKey was = 0;
  int32_t was_size = 0;

  if (f == nullptr) {
    ZN_MEM_REGION* r = c->region;
    c->previous_free = nullptr;
    c->next_free = r->first_free;
    if (r->first_free != nullptr) r->first_free->previous_free = c;
    r->first_free = c;
  } else {
    c->previous_free = f;
    c->next_free = f->next_free;
    if (f->next_free != nullptr) f->next_free->previous_free = c;
    f->next_free = c;
    if (f == c->previous) {
      // c joins f: f takes c's place in both orders.
      joined = true;
      was = index_key(f);
      was_size = f->size;
      f->size += c->size + ZN_MEM_HEAP_H;
      f->next = c->next;
      if (c->next != nullptr) c->next->previous = f;
      f->next_free = c->next_free;
      if (c->next_free != nullptr) c->next_free->previous_free = f;
      std::memset(c, 0, sizeof(*c));
      free_add(ZN_MEM_HEAP_H);
      used_add(-ZN_MEM_HEAP_H);
      c = f;
    }
  }
  c->magic = ZN_MEM_MAGIC_FREE;
  if (c->next != nullptr && c->next->magic == ZN_MEM_MAGIC_FREE) merge_next(c);
  if (joined)
    index_rekey(c->region->index, was, was_size, c);
  else
    free_enter(c);
}

void zn_mem_heap_release(ZN_MEM_REGION* heap, void* block) {
  if (block == nullptr) return;
  ZN_MEM_CHUNK* c = zn_mem_heap_chunk_of(heap, block);
  if (c == nullptr) {
    heap_raise(ZN_MEM_ERR_HEAP_BLOCK);
    return;
  }
  chunk_release(c);
}

// Cuts c down to `keep` data bytes and gives the tail back to the heap.
static void tail_cut(ZN_MEM_CHUNK* c, int32_t keep) {
  ZN_MEM_CHUNK* tail = chunk_lay_after(c, chunk_data_start(c) + keep, c->size - keep - ZN_MEM_HEAP_H, ZN_MEM_MAGIC_USED);
  c->size = keep;
  // The tail's header and data were counted as c's data, so used already holds them.
  chunk_release(tail);
}

void* zn_mem_heap_realloc(ZN_MEM_REGION* heap, void* block, size_t size) {
  if (block == nullptr) return nullptr;
  ZN_MEM_CHUNK* c = zn_mem_heap_chunk_of(heap, block);
  if (c == nullptr) {
    heap_raise(ZN_MEM_ERR_HEAP_BLOCK);
    return nullptr;
  }
  uint32_t top = align_top();
  auto offset = static_cast<int32_t>(bytes(block) - chunk_data_start(c));
  int32_t need;
  if (size > ZN_MEM_HEAP_BLOCK_MAX || !granule_round(size + static_cast<size_t>(offset), &need)) return nullptr;
  // In place keeps the current offset, so the bytes stay where the caller put them; a block that no
  // longer meets the alignment asked for now has to move.
  bool misaligned = (reinterpret_cast<uintptr_t>(block) & top) != 0;

  if (!misaligned && need == c->size) return block;
  if (!misaligned && need < c->size) {
    if (c->size > need + ZN_MEM_HEAP_H) tail_cut(c, need);
    return block;
  }
  if (!misaligned) {
    ZN_MEM_CHUNK* n = c->next;
    if (n != nullptr && n->magic == ZN_MEM_MAGIC_FREE &&
        static_cast<int64_t>(need) <= static_cast<int64_t>(c->size) + ZN_MEM_HEAP_H + n->size) {
      free_leave(n);
      free_list_unlink(n);
      int32_t absorbed = n->size;
      c->size += absorbed + ZN_MEM_HEAP_H;
      c->next = n->next;
      if (n->next != nullptr) n->next->previous = c;
      std::memset(n, 0, sizeof(*n));
      free_add(-absorbed);
      used_add(absorbed);
      if (c->size > need + ZN_MEM_HEAP_H) tail_cut(c, need);
      return block;
    }
  }
  void* moved = zn_mem_heap_alloc(heap, size);
  if (moved == nullptr) return nullptr;
  size_t old_usable = static_cast<size_t>(c->size - offset);
  std::memcpy(moved, block, size < old_usable ? size : old_usable);
  chunk_release(c);
  return moved;
}

// A chunk header can be trusted only when it lies inside its region and tiles it.
static bool chunk_in_region(const ZN_MEM_REGION* r, const ZN_MEM_CHUNK* c) {
  auto start = reinterpret_cast<uintptr_t>(r->data);
  uintptr_t end = start + r->size;
  auto ca = reinterpret_cast<uintptr_t>(c);
  return ca >= start && ca + ZN_MEM_HEAP_H <= end && (ca & (ZN_MEM_HEAP_GRANULE - 1)) == 0;
}

static int32_t check_fail(const char* caption) {
  zn_dsp_message_box("", caption, 0);
  return 0;
}

int32_t zn_mem_heap_check(ZN_MEM_REGION* heap) {
  if (heap == nullptr) return 1;
  for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) {
    if (r->magic != ZN_MEM_MAGIC_REGION) return 0;
    auto end = reinterpret_cast<uintptr_t>(r->data) + r->size;
    ZN_MEM_CHUNK* previous = nullptr;
    if (r->first_chunk != r->data) return check_fail("zn_mem_heap_check error");
    for (ZN_MEM_CHUNK* c = r->first_chunk; c != nullptr; c = c->next) {
      if (!chunk_in_region(r, c) || c->previous != previous) return check_fail("zn_mem_heap_check error");
      if (c->magic != ZN_MEM_MAGIC_USED && c->magic != ZN_MEM_MAGIC_FREE) return check_fail("zn_mem_heap_check error");
      uintptr_t after = reinterpret_cast<uintptr_t>(chunk_data_start(c)) + static_cast<uint32_t>(c->size);
      if (c->size < 0 || after > end) return check_fail("zn_mem_heap_check error");
      if (c->next == nullptr ? after != end : reinterpret_cast<uintptr_t>(c->next) != after)
        return check_fail("zn_mem_heap_check error");
      previous = c;
    }
  }
  for (ZN_MEM_REGION* r = heap; r != nullptr; r = r->next) {
    // The chunk walk above proved the tiling, so a list longer than the region's room has a loop.
    uint64_t limit = r->size / (ZN_MEM_HEAP_H + ZN_MEM_HEAP_GRANULE) + 1;
    uint64_t seen = 0;
    for (ZN_MEM_CHUNK* c = r->first_free; c != nullptr; c = c->next_free) {
      if (!chunk_in_region(r, c) || ++seen > limit) return check_fail("zn_mem_heap_check free error");
      if (c->magic != ZN_MEM_MAGIC_USED && c->magic != ZN_MEM_MAGIC_FREE)
        return check_fail("zn_mem_heap_check free error");
    }
  }
  return 2;
}

int32_t zn_mem_align_count_get() { return align_count; }

void zn_mem_align_free() {
  uint32_t* values = align_values;
  align_values = nullptr;
  align_capacity = 0;
  align_count = 0;
  if (values != nullptr) zn_mem_free(values);
}

void zn_mem_align_push(uint32_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 1;
  if (align_count == align_capacity) {
    // The stack's own array is taken unaligned.
    int32_t count = align_count;
    align_count = 0;
    size_t bytes_new = (static_cast<size_t>(align_capacity) + kAlignGrowStep) * sizeof(uint32_t);
    auto* grown = static_cast<uint32_t*>(zn_mem_realloc(align_values, bytes_new));
    align_count = count;
    if (grown == nullptr) {
      heap_raise(ZN_MEM_ERR_REALLOC);
      return;
    }
    std::memset(grown + align_capacity, 0, kAlignGrowStep * sizeof(uint32_t));
    align_values = grown;
    align_capacity += static_cast<int32_t>(kAlignGrowStep);
  }
  align_values[align_count++] = alignment - 1;
}

void zn_mem_align_pop() {
  if (align_count == 0) {
    heap_raise(ZN_MEM_ERR_ALIGN_POP);
    return;
  }
  align_count -= 1;
}
