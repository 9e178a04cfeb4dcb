// The game's allocations go through the tracked allocator under their file and line.
#pragma once

#include "zn_mem.h"

#define KQ_MALLOC(size) zn_mem_malloc_traced(__FILE__, __LINE__, (size))
#define KQ_CALLOC(count, size) zn_mem_calloc_traced(__FILE__, __LINE__, (count), (size))
#define KQ_REALLOC(block, size) zn_mem_realloc_traced(__FILE__, __LINE__, (block), (size))
#define KQ_FREE(block) zn_mem_free_traced(__FILE__, __LINE__, (block))
#define KQ_NAME(block, name) zn_mem_name_traced(__FILE__, __LINE__, (block), (name))
