/*
 * Wraps the zn_mem allocator so that blocks carry a label and failures are reported with the
 * caller's file and line. The zeroed variant builds on the plain one, and resizing works on an
 * element count that it updates for the caller. Blocks are given back through gen_mem_free.
 */
#include "gen_mem.h"

#include <cstring>

#include "gen_info.h"
#include "zn_dsp_box.h"
#include "zn_mem.h"

void* gen_mem_malloc(const char* file, int32_t line, size_t size, const char* label) {
  void* block = zn_mem_malloc(size);
  if (block == nullptr) {
    gen_error("gen_mem_malloc (%s %i): cant allocate enough memory for %s", file, line, label);
    return nullptr;
  }
  zn_mem_name(block, label);
  return block;
}

void* gen_mem_malloc_zeroed(const char* file, int32_t line, size_t size, const char* label) {
  if (size == 0) return nullptr;
  void* block = gen_mem_malloc(file, line, size, label);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void gen_mem_free(const char*, int32_t, void* pointer) { zn_mem_free(pointer); }

void* gen_mem_realloc(const char* file, int32_t line, void* pointer, int32_t* count, int32_t new_count,
                      size_t element_size, const char* label) {
  if (count == nullptr || new_count < 0) {
    gen_error("gen_mem_realloc (%s %i): bad element count for %s", file, line, label);
    return nullptr;
  }
  // An unchanged count returns the block untouched, even a null one.
  if (new_count == *count) return pointer;
  const size_t old_bytes = static_cast<size_t>(*count) * element_size;
  const size_t new_bytes = static_cast<size_t>(new_count) * element_size;
  void* block = zn_mem_realloc(pointer, new_bytes);
  if (block == nullptr) {
    gen_error("gen_mem_realloc (%s %i): cant allocate enough memory for %s", file, line, label);
    return nullptr;
  }
  // The caller's count must match the real block, since clearing starts where it says the old data
  // ends: growing 100 elements of 4 bytes to 200 clears bytes 400 to 799.
  if (new_bytes > old_bytes) std::memset(static_cast<char*>(block) + old_bytes, 0, new_bytes - old_bytes);
  zn_mem_name(block, label);
  *count = new_count;
  return block;
}

void gen_mem_heap_check(const char* text) {
  if (zn_mem_check() != 2) zn_dsp_message_box(text, "Heap Check Failed", 0);
}
