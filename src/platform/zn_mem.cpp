/*
 * Hands out memory from its own heap and keeps a record of each tracked block, so that sizes,
 * names and blocks left over at exit can be reported. Between zn_mem_init and zn_mem_deinit
 * requests go to the heap; outside that span they go to the runtime allocator, so a block must be
 * freed in the state it was taken in. The records hang in a zn_list whose nodes are allocated
 * through this module again; the untracked calls end that recursion by taking blocks without a
 * record. All of it works on unguarded globals.
 */
#include "zn_mem.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "os_sys.h"
#include "zn_dsp_box.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_list.h"
#include "zn_mem_heap.h"

// Non-zero while an untracked call is running, and then the byte count of that call. It is how
// zn_mem_malloc and zn_mem_free learn that a block has no record, so it must be back at 0 before
// the next tracked request.
size_t zn_mem_untracked_size = 0;

static const ZN_ERROR_TABLE mem_messages[] = {
    "Tried to free a NULL pointer!",
    "malloc() failed!",
    "ZN INTERNAL ERROR:  couldn't malloc ZN_MEM_ELE",
    "calloc failed!",
    "passed a non NULL pointer to realloc which wasn't allocated by the zn_mem module!",
    "Tried to malloc a zero length buffer",
    "Tried to name a NULL Pointer",
    "Tried to name a pointer that wasn't allocated with zn_mem_malloc",
    "Not enough heap. Allocating another buffer",
    "HEAP Error: Not a valid memory block",
    "realloc failed!",
    "Too many zn_mem_align_pop!",
};

static constexpr int32_t kEleSize = static_cast<int32_t>(sizeof(ZN_MEM_ELE));
static constexpr int32_t kNameBufferStart = 256;
static constexpr size_t kBoxTextSize = 1024;

static ZN_MEM_CONFIG* mem_config;
static int32_t mem_module = -1;
// Non-null while the module is up.
static ZN_LIST* mem_records;
static ZN_MEM_REGION* mem_heap;
// Bytes in use: block sizes, one ZN_MEM_ELE per record, and untracked blocks such as list nodes
// and names. The chunk overhead of the heap is not included.
static int32_t mem_used;
static int32_t mem_peak;
// Counts only blocks with a record, whereas mem_used also covers untracked ones.
static int32_t mem_count;
static int32_t mem_count_max;
static int32_t mem_ram_total;
static int32_t mem_ram_free;
static char* mem_name_buffer;
static int32_t mem_name_buffer_size;

int32_t zn_mem_module_get() { return mem_module; }

const ZN_MODULE_CONFIG* zn_mem_config_get() { return mem_config; }

int32_t zn_mem_up() { return mem_records != nullptr ? 1 : 0; }

static bool mem_report_on() { return mem_config != nullptr && mem_config->report != 0; }

static void mem_raise(int32_t code) { zn_error_raise(mem_module, code, mem_config); }

// The delta is signed and 64 bits wide, so frees pass a negative value; the peak moves only
// upwards.
static void used_add(int64_t delta) {
  mem_used = static_cast<int32_t>(mem_used + delta);
  if (mem_used > mem_peak) mem_peak = mem_used;
}

// The chunk of a recorded block points at its record, which saves a walk of the record list.
static ZN_MEM_ELE* record_find(const void* block) {
  if (mem_records == nullptr || block == nullptr) return nullptr;
  ZN_MEM_CHUNK* chunk = zn_mem_heap_chunk_of(mem_heap, block);
  if (chunk == nullptr || chunk->record == nullptr) return nullptr;
  auto* ele = static_cast<ZN_MEM_ELE*>(chunk->record);
  // The pointer is compared as well, so an address whose chunk carries another block's record
  // counts as not recorded.
  return ele->pointer == block ? ele : nullptr;
}

static void record_attach(ZN_MEM_ELE* ele) { zn_mem_heap_chunk_of(mem_heap, ele->pointer)->record = ele; }

// A record's block also holds the node in front of the record's own in the list (null when that is
// the first), so that a record leaves the list without a walk. The link fits in the granule the
// record takes anyway: the heap sees the same chunks as for the record alone.
struct MemRecord {
  ZN_MEM_ELE ele;
  ZN_LIST_NODE* before;
};

// record_slot casts a ZN_MEM_ELE pointer to MemRecord, which works only while ele is the first
// member.
static_assert(offsetof(MemRecord, ele) == 0);
static_assert((sizeof(MemRecord) + ZN_MEM_HEAP_GRANULE - 1) / ZN_MEM_HEAP_GRANULE ==
              (sizeof(ZN_MEM_ELE) + ZN_MEM_HEAP_GRANULE - 1) / ZN_MEM_HEAP_GRANULE);

static MemRecord* record_slot(void* ele) { return static_cast<MemRecord*>(ele); }

// Records come straight from the heap, never aligned.
static ZN_MEM_ELE* record_take() {
  // The word is set just for the heap call and then put back, so the request that needs the record
  // goes on with the value it had.
  size_t untracked = zn_mem_untracked_size;
  zn_mem_untracked_size = sizeof(ZN_MEM_ELE);
  auto* record = static_cast<MemRecord*>(zn_mem_heap_alloc(mem_heap, sizeof(MemRecord)));
  zn_mem_untracked_size = untracked;
  return record != nullptr ? &record->ele : nullptr;
}

// Prepending put the record's node first: the node that was first has it in front now.
static void record_listed() {
  ZN_LIST_NODE* node = mem_records->first;
  record_slot(node->item)->before = nullptr;
  if (node->next != nullptr) record_slot(node->next->item)->before = node;
}

// With D, C, B listed, removing C finds its node behind D's, points B's before at D's node and
// then unlinks C. The neighbour has to be updated first, since zn_list_remove_after frees the node
// that leads to it.
static void record_unlist(ZN_MEM_ELE* ele) {
  ZN_LIST_NODE* before = record_slot(ele)->before;
  ZN_LIST_NODE* node = before != nullptr ? before->next : mem_records->first;
  if (node->next != nullptr) record_slot(node->next->item)->before = before;
  zn_list_remove_after(mem_records, before);
}

// The size must not be 0, as a zero word would send the request down the tracked path. No error is
// raised here on failure; the caller sees null.
void* zn_mem_untracked_malloc(size_t size) {
  zn_mem_untracked_size = size;
  void* block = zn_mem_malloc(size);
  zn_mem_untracked_size = 0;
  return block;
}

// The size must equal the one given to zn_mem_untracked_malloc. No record remembers it, and
// mem_used is lowered by exactly this number.
void zn_mem_untracked_free(void* block, size_t size) {
  zn_mem_untracked_size = size;
  zn_mem_free(block);
  zn_mem_untracked_size = 0;
}

static void name_drop(ZN_MEM_ELE* ele) {
  if (ele->name == nullptr) return;
  char* name = ele->name;
  ele->name = nullptr;
  // Matches the strlen + 1 bytes that internal_copy took, so a name must not change length while
  // it is attached.
  zn_mem_untracked_free(name, std::strlen(name) + 1);
}

static char* internal_copy(const char* text) {
  size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(zn_mem_untracked_malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// A failed query keeps the figures of the last one that worked.
static void ram_read() {
  OS_MEMORYSTATUS status{};
  if (os_sys_memory_status(&status)) {
    mem_ram_total = static_cast<int32_t>(status.total_phys);
    mem_ram_free = static_cast<int32_t>(status.avail_phys);
  }
}

// Returns 1 when the module is up. After a failure mem_records is still null, so the module stays
// down and requests keep going to the runtime allocator.
int32_t zn_mem_init(ZN_MEM_CONFIG* config) {
  if (config == nullptr) return 0;
  ram_read();
  mem_config = config;
  mem_module = zn_error_module_register("Memory", mem_messages, std::size(mem_messages));
  mem_used = 0;
  mem_peak = 0;
  mem_count = 0;
  mem_count_max = 0;
  zn_mem_heap_counters_reset();
  uint32_t size = config->heap_size != 0 ? config->heap_size : ZN_MEM_HEAP_SIZE_DEFAULT;
  if (!zn_mem_heap_region_add(&mem_heap, size)) {
    zn_dsp_message_box("HEAP INIT FAILED", nullptr, 0);
    return 0;
  }
  // The module is not up yet, so the list head comes from the runtime allocator.
  ZN_LIST* records = nullptr;
  if (!zn_list_create(&records)) {
    zn_mem_heap_free(&mem_heap);
    return 0;
  }
  // From here on the module is up, and the next line already gets a tracked heap block.
  mem_records = records;
  mem_name_buffer = static_cast<char*>(zn_mem_malloc(kNameBufferStart));
  // Without the buffer zn_mem_name_file_line returns 0 and blocks get no call site; the module
  // works on regardless.
  mem_name_buffer_size = mem_name_buffer != nullptr ? kNameBufferStart : 0;
  if (mem_name_buffer != nullptr && mem_report_on()) zn_mem_name(mem_name_buffer, "zn_mem_name_buffer");
  return 1;
}

// Fills a new block's record and lists it. A record that cannot be listed would make the block look
// foreign at its free, so both are given back then. New records go in front: appending walks the
// whole list.
static bool record_list(ZN_MEM_ELE* ele, void* block, size_t size) {
  *ele = {block, static_cast<int32_t>(size), nullptr};
  // The prepend comes back into zn_mem_malloc for its node, but as an untracked request, so no
  // further record is made.
  if (zn_list_prepend(mem_records, ele) == 0) {
    zn_mem_heap_release(mem_heap, block);
    zn_mem_heap_release(mem_heap, ele);
    mem_raise(ZN_MEM_ERR_ELE);
    return false;
  }
  record_listed();
  record_attach(ele);
  // A tracked block of 100 bytes raises mem_used by 100 plus kEleSize here; its list node was
  // already added by the untracked request.
  used_add(static_cast<int64_t>(size) + kEleSize);
  mem_count += 1;
  return true;
}

void* zn_mem_malloc(size_t size) {
  if (mem_records == nullptr) return std::malloc(size);
  size_t internal = zn_mem_untracked_size;
  if (internal != 0) {
    void* block = zn_mem_heap_alloc(mem_heap, size);
    if (block != nullptr) used_add(static_cast<int64_t>(size));
    return block;
  }
  // The record is taken before the block, so a shortage of either can be undone by releasing one
  // chunk and nothing is listed yet.
  ZN_MEM_ELE* ele = record_take();
  if (ele == nullptr) {
    mem_raise(ZN_MEM_ERR_ELE);
    return nullptr;
  }
  void* block = zn_mem_heap_alloc(mem_heap, size);
  if (block == nullptr) {
    zn_mem_heap_release(mem_heap, ele);
    std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "Heap Size = %d, Buffer Size = %zu", mem_used, size);
    mem_raise(ZN_MEM_ERR_MALLOC);
    return nullptr;
  }
  if (!record_list(ele, block, size)) return nullptr;
  if (mem_count > mem_count_max) mem_count_max = mem_count;
  return block;
}

int32_t zn_mem_free(void* block) {
  // The list head was taken before the module was up, so it goes back to the runtime allocator
  // even while the heap is in use. It was never added to mem_used and is not subtracted either.
  if (mem_records == nullptr || block == mem_records) {
    std::free(block);
    return 0;
  }
  // Freeing null is reported and gives 1, unlike the standard free. Callers with optional pointers
  // test them first.
  if (block == nullptr) {
    mem_raise(ZN_MEM_ERR_FREE_NULL);
    return 1;
  }
  // Taken on entry: the nested frees below set and clear the word themselves.
  size_t internal = zn_mem_untracked_size;
  zn_mem_untracked_size = 0;
  // Untracked blocks skip the lookup, since they have no record to find.
  ZN_MEM_ELE* ele = internal == 0 ? record_find(block) : nullptr;
  if (ele != nullptr) {
    // The order matters: the name and the size are read from the record, so it can be released
    // only after both are dealt with and its node is out of the list.
    name_drop(ele);
    used_add(-(static_cast<int64_t>(kEleSize) + ele->size));
    record_unlist(ele);
    zn_mem_heap_release(mem_heap, ele);
  }
  zn_mem_heap_release(mem_heap, block);
  if (internal != 0) {
    // Subtracts the size the caller passed, the counterpart of the untracked branch in
    // zn_mem_malloc.
    used_add(-static_cast<int64_t>(internal));
    return 0;
  }
  if (ele != nullptr) {
    mem_count -= 1;
    return 0;
  }
  zn_error("Warning, did not add with zn_malloc()", 0);
  return 0;
}

// Does not look at zn_mem_untracked_size, so a block from here always gets a record while the
// module is up.
void* zn_mem_calloc(size_t count, size_t size) {
  if (mem_records == nullptr) return std::calloc(count, size);
  // A product that wraps would hand out a block shorter than the caller's count.
  if (size != 0 && count > ZN_MEM_HEAP_BLOCK_MAX / size) {
    mem_raise(ZN_MEM_ERR_CALLOC);
    return nullptr;
  }
  size_t total = count * size;
  ZN_MEM_ELE* ele = record_take();
  if (ele == nullptr) {
    mem_raise(ZN_MEM_ERR_ELE);
    return nullptr;
  }
  void* block = zn_mem_heap_alloc(mem_heap, total);
  if (block == nullptr) {
    zn_mem_heap_release(mem_heap, ele);
    mem_raise(ZN_MEM_ERR_CALLOC);
    return nullptr;
  }
  std::memset(block, 0, total);
  return record_list(ele, block, total) ? block : nullptr;
}

void* zn_mem_realloc(void* block, size_t size) {
  if (mem_records == nullptr) return std::realloc(block, size);
  if (block == nullptr) return zn_mem_malloc(size);
  ZN_MEM_ELE* ele = record_find(block);
  if (ele == nullptr) {
    // The unknown block is left as it is; the caller gets a new block of the wanted size.
    mem_raise(ZN_MEM_ERR_REALLOC_FOREIGN);
    return zn_mem_malloc(size);
  }
  void* moved = zn_mem_heap_realloc(mem_heap, block, size);
  if (moved == nullptr) {
    // The caller still holds the old block: it keeps its record and its count.
    if (size != 0) mem_raise(ZN_MEM_ERR_REALLOC);
    return nullptr;
  }
  // Only the difference counts, as the record stays: growing from 100 to 250 bytes adds 150, and
  // shrinking subtracts.
  used_add(static_cast<int64_t>(size) - ele->size);
  ele->pointer = moved;
  ele->size = static_cast<int32_t>(size);
  // The block may now sit in another chunk, which must point at the record or the next record_find
  // would miss it.
  record_attach(ele);
  return moved;
}

// Returns 1 when the name is set. The text is copied, so the caller's buffer may be reused at
// once, as zn_mem_name_file_line does with its shared one.
int32_t zn_mem_name(void* block, const char* name) {
  if (name == nullptr || mem_records == nullptr) return 0;
  if (block == nullptr) {
    mem_raise(ZN_MEM_ERR_NAME_NULL);
    return 0;
  }
  ZN_MEM_ELE* ele = record_find(block);
  if (ele == nullptr) {
    std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "Name: %s", name);
    mem_raise(ZN_MEM_ERR_NAME_FOREIGN);
    return 0;
  }
  if (ele->name == nullptr) {
    ele->name = internal_copy(name);
    return ele->name != nullptr ? 1 : 0;
  }
  // The fixed text takes 23 characters and the terminator one, so 27 leaves three to spare. Naming
  // a block "b" that was "a" gives "b (Previously known as a)".
  size_t compose_size = std::strlen(name) + std::strlen(ele->name) + 27;
  auto* compose = static_cast<char*>(zn_mem_untracked_malloc(compose_size));
  if (compose == nullptr) return 0;
  std::snprintf(compose, compose_size, "%s (Previously known as %s)", name, ele->name);
  char* renamed = internal_copy(compose);
  zn_mem_untracked_free(compose, compose_size);
  // The old name is still attached here, so a failed rename loses nothing. It is dropped only once
  // the new copy exists.
  if (renamed == nullptr) return 0;
  name_drop(ele);
  ele->name = renamed;
  return 1;
}

const char* zn_mem_name_get(void* block) {
  ZN_MEM_ELE* ele = record_find(block);
  return ele != nullptr ? ele->name : nullptr;
}

int32_t zn_mem_name_file_line(void* block, const char* name, const char* file, int32_t line) {
  if (mem_records == nullptr || mem_name_buffer == nullptr) return 0;
  if (name == nullptr) name = "";
  if (file == nullptr) file = "";
  // The fixed text takes 42 characters, a 32-bit line number at most 11 and the terminator one, 54
  // in all, so 58 is enough. Name and file together may have 198 characters before the first 256
  // bytes have to grow.
  size_t needed = std::strlen(name) + std::strlen(file) + 58;
  if (needed > static_cast<size_t>(mem_name_buffer_size)) {
    auto* grown = static_cast<char*>(zn_mem_realloc(mem_name_buffer, needed));
    // The old buffer and its recorded size remain in use, so a later, shorter name can still be
    // built.
    if (grown == nullptr) return 0;
    mem_name_buffer = grown;
    mem_name_buffer_size = static_cast<int32_t>(needed);
    if (mem_report_on()) zn_mem_name(mem_name_buffer, "zn_mem_name_buffer");
  }
  std::snprintf(mem_name_buffer, static_cast<size_t>(mem_name_buffer_size),
                "%s (Allocated or Named in file: %s, on line: %d)", name, file, line);
  return zn_mem_name(block, mem_name_buffer);
}

int32_t zn_mem_used_get() { return mem_used; }

int32_t zn_mem_used_max_get() { return mem_peak; }

int32_t zn_mem_count_get() { return mem_count; }

int32_t zn_mem_count_max_get() { return mem_count_max; }

void* zn_mem_set(void* destination, int32_t byte, size_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  uint8_t b = static_cast<uint8_t>(byte);
  // Repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
  uint32_t word = b * 0x01010101u;
  size_t words = count / 4;
  for (size_t i = 0; i < words; ++i) std::memcpy(out + i * 4, &word, 4);
  // For a count of 10, two words cover bytes 0 to 7 and this loop writes 8 and 9. Going through
  // memcpy for the words means the destination needs no alignment.
  for (size_t i = words * 4; i < count; ++i) out[i] = b;
  return destination;
}

// Copies upwards, so overlapping ranges come out right only when the destination lies below the
// source. In the other direction, source bytes would be overwritten before they are read.
void* zn_mem_copy(void* destination, const void* source, size_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  size_t words = count / 4;
  for (size_t i = 0; i < words; ++i) {
    uint32_t word;
    std::memcpy(&word, in + i * 4, 4);
    std::memcpy(out + i * 4, &word, 4);
  }
  for (size_t i = words * 4; i < count; ++i) out[i] = in[i];
  return destination;
}

int32_t zn_mem_compare(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    // Bytes compare as unsigned, so 0x80 is greater than 0x7F. The result is -1, 0 or 1, and a
    // count of 0 gives 0.
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

int32_t zn_mem_ram_total_get() {
  ram_read();
  return mem_ram_total;
}

int32_t zn_mem_ram_free_get() {
  ram_read();
  return mem_ram_free;
}

int32_t zn_mem_check() { return zn_mem_heap_check(mem_heap); }

// The call site is set first so that an error raised inside the allocation can name it. On success
// it also becomes the block's name, which takes further untracked bytes.
void* zn_mem_malloc_traced(const char* file, int32_t line, size_t size) {
  zn_error_file_line_set(file, line);
  void* block = zn_mem_malloc(size);
  if (block != nullptr) zn_mem_name_file_line(block, nullptr, file, line);
  return block;
}

void* zn_mem_calloc_traced(const char* file, int32_t line, size_t count, size_t size) {
  zn_error_file_line_set(file, line);
  void* block = zn_mem_calloc(count, size);
  if (block != nullptr) zn_mem_name_file_line(block, nullptr, file, line);
  return block;
}

void* zn_mem_realloc_traced(const char* file, int32_t line, void* block, size_t size) {
  zn_error_file_line_set(file, line);
  void* moved = zn_mem_realloc(block, size);
  // A block that already has a name keeps it, so the place of its first allocation survives a
  // resize.
  if (moved != nullptr && zn_mem_name_get(moved) == nullptr) zn_mem_name_file_line(moved, nullptr, file, line);
  return moved;
}

int32_t zn_mem_free_traced(const char* file, int32_t line, void* block) {
  zn_error_file_line_set(file, line);
  return zn_mem_free(block);
}

int32_t zn_mem_name_traced(const char* file, int32_t line, void* block, const char* name) {
  zn_error_file_line_set(file, line);
  return zn_mem_name(block, name);
}

// The list holds the newest record first; reports list them in the order the blocks were taken.
static std::vector<const ZN_MEM_ELE*> records_oldest_first() {
  std::vector<const ZN_MEM_ELE*> records;
  if (mem_records == nullptr) return records;
  records.reserve(static_cast<size_t>(mem_records->count));
  for (ZN_LIST_NODE* node = mem_records->first; node != nullptr; node = node->next)
    records.push_back(static_cast<const ZN_MEM_ELE*>(node->item));
  // A realloc keeps the record's place in the list, so a resized block still appears where it was
  // first taken.
  return {records.rbegin(), records.rend()};
}

int32_t zn_mem_name_dump(const char* file_name) {
  ZN_FILE* file = zn_io_fopen(file_name, "w");
  char line[kBoxTextSize];
  if (file == nullptr) {
    std::snprintf(line, sizeof(line), "Error opening %s in zn_mem_name_dump", file_name != nullptr ? file_name : "");
    zn_dsp_message_box(line, nullptr, 0);
    return 0;
  }
  zn_io_fputs("\n\n*** zn_mem_name_dump() begin ***\n\n", file);
  int64_t total = 0;
  for (const ZN_MEM_ELE* ele : records_oldest_first()) {
    std::snprintf(line, sizeof(line), "PTR = %8p, Size = %10d, Name = %s\n", ele->pointer, ele->size,
                  ele->name != nullptr ? ele->name : "(null)");
    zn_io_fputs(line, file);
    // Adds up block sizes only, so the total is lower than mem_used, which includes records, nodes
    // and names.
    total += ele->size;
  }
  std::snprintf(line, sizeof(line), "\nTotal RAM allocated: %lld\n", static_cast<long long>(total));
  zn_io_fputs(line, file);
  zn_io_fputs("\n\n*** zn_mem_name_dump() end ***\n\n", file);
  zn_io_fclose(file);
  return 1;
}

// Returns 1 when the books balance or the module was already down, and 0 when bytes are left over
// or too many were given back.
int32_t zn_mem_deinit() {
  if (mem_records == nullptr) return 1;
  char* buffer = mem_name_buffer;
  // Cleared before the free, so zn_mem_name_file_line no longer sees the buffer. The free comes
  // before the report, which would otherwise list the module's own buffer as left over.
  mem_name_buffer = nullptr;
  mem_name_buffer_size = 0;
  if (buffer != nullptr) zn_mem_free(buffer);
  zn_mem_align_free();

  if (mem_report_on()) {
    char text[kBoxTextSize];
    for (const ZN_MEM_ELE* ele : records_oldest_first()) {
      std::snprintf(text, sizeof(text), "Pointer not freed before exit! Name: '%s' Size: '%d'",
                    ele->name != nullptr ? ele->name : "", ele->size);
      zn_dsp_message_box(text, "Memory Info", 0);
    }
  }

  // The records and their names go with the heap below.
  ZN_LIST* records = mem_records;
  // mem_records must still be set during this call: the nodes go back to the heap, and the head is
  // recognised by comparing it with mem_records. The nodes are not owned, so the records
  // themselves are not freed.
  zn_list_destroy(records);
  mem_records = nullptr;

  // Taken while the heap still exists, as it is freed further down.
  ZN_MEM_HEAP_COUNTERS heap = zn_mem_heap_counters_get();
  const char* path = zn_io_config_path_get();
  zn_io_ini_set_int("System", "TotalRAM", mem_ram_total, path);
  zn_io_ini_set_int("System", "FreeRAM", mem_ram_free, path);
  zn_io_ini_set_int("System", "UsedRAM", mem_peak, path);
  zn_io_ini_set_int("System", "MaxNumberAlloc", mem_count_max, path);
  zn_io_ini_set_int("System", "NumberAlloc", mem_count, path);
  zn_io_ini_set_int("System", "TotalSizeHeap", heap.free, path);
  zn_io_ini_set_int("System", "MaxUsedHeap", heap.peak, path);
  zn_io_ini_set_int("System", "UsedHeap", heap.used - ZN_MEM_HEAP_H * heap.regions, path);

  zn_mem_heap_free(&mem_heap);

  // List nodes have been subtracted by now, but blocks never freed have not. One forgotten,
  // unnamed block of 100 bytes leaves 100 plus kEleSize; a name adds its length and terminator.
  int32_t balance = mem_used;
  if (balance == 0) return 1;
  if (mem_report_on()) {
    char text[128];
    if (balance > 0)
      std::snprintf(text, sizeof(text), "Memory not all freed: %ld bytes left", static_cast<long>(balance));
    else
      std::snprintf(text, sizeof(text), "More memory freed with zn_mem than allocated: %ld bytes", static_cast<long>(balance));
    zn_error(text, 0);
  }
  return 0;
}
