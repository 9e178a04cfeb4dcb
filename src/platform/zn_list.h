// The platform library's one container: a singly linked list of untyped items with a count and one
// built-in iterator. Heads and nodes are untracked blocks of the tracked allocator.
#pragma once

#include <cstdint>

#include "zn_error.h"

struct ZN_LIST_NODE {
  int32_t owned;  // non-zero: zn_list_clear frees the item with the node
  void* item;
  ZN_LIST_NODE* next;
};

struct ZN_LIST {
  ZN_LIST_NODE* first;
  int32_t count;
  ZN_LIST_NODE* iterator;  // the node the next zn_list_iter_next returns
};

enum : int32_t {
  ZN_LIST_ERR_MALLOC = 0,
  ZN_LIST_ERR_FREE = 1,
  ZN_LIST_ERR_REMOVE = 2,
  ZN_LIST_ERR_NULL = 3,
};

int32_t zn_list_init(ZN_MODULE_CONFIG* config);
void zn_list_deinit();
int32_t zn_list_create(ZN_LIST** list);
void zn_list_destroy(ZN_LIST* list);
// The new count, or 0 when no node could be had (code 0) or the list is null.
int32_t zn_list_append(ZN_LIST* list, void* item);
int32_t zn_list_prepend(ZN_LIST* list, void* item);
int32_t zn_list_remove(ZN_LIST* list, void* item);
// Unlinks and frees the node behind `previous` (the first node when `previous` is null) and returns
// its item, or 0 when there is no such node: a removal without a walk, for a caller that knows where
// its items sit.
void* zn_list_remove_after(ZN_LIST* list, ZN_LIST_NODE* previous);
void* zn_list_first(ZN_LIST* list);
void* zn_list_last(ZN_LIST* list);
void* zn_list_pop_first(ZN_LIST* list);
void* zn_list_pop_last(ZN_LIST* list);
int32_t zn_list_count(ZN_LIST* list);
void zn_list_clear(ZN_LIST* list);
void zn_list_copy(ZN_LIST* source, ZN_LIST* destination);
void zn_list_reverse(ZN_LIST* list);
void zn_list_owned_set(ZN_LIST* list, int32_t owned);
ZN_LIST* zn_list_check(ZN_LIST* list);
// The walk: reset, then next while has_next. Removing the node the walk stands on moves it to the
// following node; clearing the list ends it.
void zn_list_iter_reset(ZN_LIST* list);
int32_t zn_list_iter_has_next(ZN_LIST* list);
void* zn_list_iter_next(ZN_LIST* list);
