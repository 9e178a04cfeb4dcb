// Tracked memory: the library's allocator interface. Blocks come from the tracked heap and each one
// gets a ZN_MEM_ELE record (pointer, size, name) in a list, so leaks can be named at shut-down and the
// statistics written to the settings file. Before zn_mem_init (and after zn_mem_deinit) the calls fall
// through to the runtime allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zn_error.h"

struct ZN_MEM_CONFIG : ZN_MODULE_CONFIG {
  uint32_t heap_size;  // bytes of the first heap region; 0 means ZN_MEM_HEAP_SIZE_DEFAULT
};

constexpr uint32_t ZN_MEM_HEAP_SIZE_DEFAULT = 0x500000;

struct ZN_MEM_ELE {
  void* pointer;  // the block as handed out
  int32_t size;   // the size asked for
  char* name;     // null until named
};

enum : int32_t {
  ZN_MEM_ERR_FREE_NULL = 0,
  ZN_MEM_ERR_MALLOC = 1,
  ZN_MEM_ERR_ELE = 2,
  ZN_MEM_ERR_CALLOC = 3,
  ZN_MEM_ERR_REALLOC_FOREIGN = 4,
  ZN_MEM_ERR_ZERO_LENGTH = 5,
  ZN_MEM_ERR_NAME_NULL = 6,
  ZN_MEM_ERR_NAME_FOREIGN = 7,
  ZN_MEM_ERR_HEAP_GROW = 8,
  ZN_MEM_ERR_HEAP_BLOCK = 9,
  ZN_MEM_ERR_REALLOC = 10,
  ZN_MEM_ERR_ALIGN_POP = 11,
};

// Internal calls: a library module that must not get a record for a block (list heads and nodes,
// block names) sets this to the block's size around the single zn_mem_malloc or zn_mem_free call,
// and back to 0 right after it.
extern size_t zn_mem_untracked_size;
// That protocol around one call: a block of `size` bytes without a record, and its release by the
// same size.
void* zn_mem_untracked_malloc(size_t size);
void zn_mem_untracked_free(void* block, size_t size);

int32_t zn_mem_init(ZN_MEM_CONFIG* config);
int32_t zn_mem_deinit();  // 1 when every byte came back, else 0

void* zn_mem_malloc(size_t size);
int32_t zn_mem_free(void* block);  // 1 for a null block, else 0
void* zn_mem_calloc(size_t count, size_t size);
void* zn_mem_realloc(void* block, size_t size);

int32_t zn_mem_name(void* block, const char* name);
const char* zn_mem_name_get(void* block);
int32_t zn_mem_name_file_line(void* block, const char* name, const char* file, int32_t line);
int32_t zn_mem_name_dump(const char* file_name);

int32_t zn_mem_used_get();
int32_t zn_mem_used_max_get();
// Blocks with a record now, and the most there have been.
int32_t zn_mem_count_get();
int32_t zn_mem_count_max_get();

void* zn_mem_set(void* destination, int32_t byte, size_t count);
void* zn_mem_copy(void* destination, const void* source, size_t count);
int32_t zn_mem_compare(const void* a, const void* b, size_t count);

int32_t zn_mem_ram_total_get();
int32_t zn_mem_ram_free_get();

// 2 sound, 0 damaged, 1 no heap.
int32_t zn_mem_check();
void zn_mem_align_push(uint32_t alignment);  // a power of two
void zn_mem_align_pop();

// Traced twins: the caller's source file and line go into the error module's note and name the block.
void* zn_mem_malloc_traced(const char* file, int32_t line, size_t size);
void* zn_mem_calloc_traced(const char* file, int32_t line, size_t count, size_t size);
void* zn_mem_realloc_traced(const char* file, int32_t line, void* block, size_t size);
int32_t zn_mem_free_traced(const char* file, int32_t line, void* block);
int32_t zn_mem_name_traced(const char* file, int32_t line, void* block, const char* name);

// The memory module's error id and block, for the heap's own reports.
int32_t zn_mem_module_get();
const ZN_MODULE_CONFIG* zn_mem_config_get();
// 1 from zn_mem_init to zn_mem_deinit, while blocks come from the tracked heap.
int32_t zn_mem_up();
