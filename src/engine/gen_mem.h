// The engine's memory wrappers: every engine allocation goes through them so that a failure is
// reported with the caller's source position and the block's label.
#pragma once

#include <cstddef>
#include <cstdint>

void* gen_mem_malloc(const char* file, int32_t line, size_t size, const char* label);
// A zero-filled block; an empty one is null, and not reported.
void* gen_mem_malloc_zeroed(const char* file, int32_t line, size_t size, const char* label);
void gen_mem_free(const char* file, int32_t line, void* pointer);
// Resizes an array of equal elements to new_count; growth is zero-filled. On failure the old block
// stays valid, the count is left as it was and null is returned.
void* gen_mem_realloc(const char* file, int32_t line, void* pointer, int32_t* count, int32_t new_count,
                      size_t element_size, const char* label);
void gen_mem_heap_check(const char* text);

#define GEN_MALLOC(size, label) gen_mem_malloc(__FILE__, __LINE__, (size), (label))
#define GEN_MALLOC_ZEROED(size, label) gen_mem_malloc_zeroed(__FILE__, __LINE__, (size), (label))
#define GEN_FREE(pointer) gen_mem_free(__FILE__, __LINE__, (pointer))
#define GEN_REALLOC(pointer, count, new_count, element_size, label) \
  gen_mem_realloc(__FILE__, __LINE__, (pointer), (count), (new_count), (element_size), (label))
