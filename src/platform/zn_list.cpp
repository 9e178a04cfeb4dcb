/*
 * Keeps untyped item pointers in singly linked nodes, with a head that holds the first node, the
 * count and the position of one walk. Nodes and head come from zn_mem's untracked calls, because
 * zn_mem keeps its own block records in such a list and a tracked node would need a record of its
 * own. Every function that unlinks a node must also move the iterator off it and lower the count.
 * Items stay the caller's unless a node is marked owned, and then only zn_list_clear frees them.
 */
#include "zn_list.h"

#include <iterator>

#include "zn_mem.h"

// The order follows the ZN_LIST_ERR codes 0 to 3.
static const ZN_ERROR_TABLE list_messages[] = {
    "Could not malloc list",
    "Could not free list",
    "Could not remove from list",
    "Passed NULL list pointer to list function",
};

static int32_t list_module = -1;
static ZN_MODULE_CONFIG* list_config;

static void list_raise(int32_t code) { zn_error_raise(list_module, code, list_config); }

// New nodes start as not owned, so an item is freed by the list only after zn_list_owned_set has
// run over its node.
static ZN_LIST_NODE* node_new(void* item, ZN_LIST_NODE* next) {
  auto* node = static_cast<ZN_LIST_NODE*>(zn_mem_untracked_malloc(sizeof(ZN_LIST_NODE)));
  if (node == nullptr) {
    list_raise(ZN_LIST_ERR_MALLOC);
    return nullptr;
  }
  node->owned = 0;
  node->item = item;
  node->next = next;
  return node;
}

int32_t zn_list_init(ZN_MODULE_CONFIG* config) {
  list_config = config;
  list_module = zn_error_module_register("Linked List", list_messages, std::size(list_messages));
  return 1;
}

void zn_list_deinit() {}

int32_t zn_list_create(ZN_LIST** list) {
  if (list == nullptr) return 0;
  auto* head = static_cast<ZN_LIST*>(zn_mem_untracked_malloc(sizeof(ZN_LIST)));
  *list = head;
  // The caller's pointer has already been set to null at this point, so it never keeps a stale
  // value after a failure.
  if (head == nullptr) {
    list_raise(ZN_LIST_ERR_MALLOC);
    return 0;
  }
  head->first = nullptr;
  head->count = 0;
  head->iterator = nullptr;
  return 1;
}

void zn_list_destroy(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return;
  }
  zn_list_clear(list);
  zn_mem_untracked_free(list, sizeof(ZN_LIST));
}

int32_t zn_list_append(ZN_LIST* list, void* item) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return 0;
  }
  ZN_LIST_NODE* node = node_new(item, nullptr);
  if (node == nullptr) return 0;
  // Walking the links rather than the nodes lets an empty list take the same path: link then still
  // points at first. The walk makes an append cost more as the list grows.
  ZN_LIST_NODE** link = &list->first;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
  return ++list->count;
}

int32_t zn_list_prepend(ZN_LIST* list, void* item) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return 0;
  }
  ZN_LIST_NODE* node = node_new(item, list->first);
  if (node == nullptr) return 0;
  list->first = node;
  return ++list->count;
}

int32_t zn_list_remove(ZN_LIST* list, void* item) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return 0;
  }
  // Compares pointers, not contents, and takes out only the first match; an item listed twice
  // stays once. Because link is the pointer that leads to the node, the first node needs no
  // special case.
  for (ZN_LIST_NODE** link = &list->first; *link != nullptr; link = &(*link)->next) {
    ZN_LIST_NODE* node = *link;
    if (node->item != item) continue;
    *link = node->next;
    // A walk standing on this node goes on with the following one instead of reading freed memory.
    if (list->iterator == node) list->iterator = node->next;
    zn_mem_untracked_free(node, sizeof(ZN_LIST_NODE));
    list->count -= 1;
    return 1;
  }
  list_raise(ZN_LIST_ERR_REMOVE);
  return 0;
}

// The caller must pass a node of this list, since previous is not checked against it. An owned
// item is handed back, not freed.
void* zn_list_remove_after(ZN_LIST* list, ZN_LIST_NODE* previous) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return nullptr;
  }
  ZN_LIST_NODE** link = previous != nullptr ? &previous->next : &list->first;
  ZN_LIST_NODE* node = *link;
  if (node == nullptr) {
    list_raise(ZN_LIST_ERR_REMOVE);
    return nullptr;
  }
  void* item = node->item;
  *link = node->next;
  if (list->iterator == node) list->iterator = node->next;
  zn_mem_untracked_free(node, sizeof(ZN_LIST_NODE));
  list->count -= 1;
  return item;
}

void* zn_list_first(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return nullptr;
  }
  // An empty list and a stored null item both give null; zn_list_count tells them apart.
  return list->first != nullptr ? list->first->item : nullptr;
}

void* zn_list_last(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return nullptr;
  }
  ZN_LIST_NODE* node = list->first;
  if (node == nullptr) return nullptr;
  while (node->next != nullptr) node = node->next;
  return node->item;
}

void* zn_list_pop_first(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return nullptr;
  }
  ZN_LIST_NODE* node = list->first;
  // Popping from an empty list is not an error, unlike zn_list_remove_after.
  if (node == nullptr) return nullptr;
  void* item = node->item;
  list->first = node->next;
  if (list->iterator == node) list->iterator = node->next;
  zn_mem_untracked_free(node, sizeof(ZN_LIST_NODE));
  list->count -= 1;
  return item;
}

void* zn_list_pop_last(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return nullptr;
  }
  if (list->first == nullptr) return nullptr;
  // Stops at the link that leads to the last node, so that link can be cleared without a second
  // pointer to the node before.
  ZN_LIST_NODE** link = &list->first;
  while ((*link)->next != nullptr) link = &(*link)->next;
  ZN_LIST_NODE* node = *link;
  void* item = node->item;
  *link = nullptr;
  if (list->iterator == node) list->iterator = nullptr;
  zn_mem_untracked_free(node, sizeof(ZN_LIST_NODE));
  list->count -= 1;
  return item;
}

int32_t zn_list_count(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    // Keeps a null list apart from an empty one, which gives 0.
    return -1;
  }
  return list->count;
}

void zn_list_clear(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return;
  }
  ZN_LIST_NODE* node = list->first;
  // The head is emptied before any node is freed, so nothing reached from the frees below finds a
  // half-freed chain.
  list->first = nullptr;
  list->count = 0;
  list->iterator = nullptr;
  while (node != nullptr) {
    // Read before the free, as the node is gone afterwards.
    ZN_LIST_NODE* next = node->next;
    // An owned item must therefore be a block that zn_mem_free can take.
    if (node->owned != 0) zn_mem_free(node->item);
    zn_mem_untracked_free(node, sizeof(ZN_LIST_NODE));
    node = next;
  }
}

// Copies the item pointers, not the items. The new nodes are not owned, so clearing both lists
// does not free an item twice. If a node cannot be had, the destination keeps the items copied so
// far with a matching count.
void zn_list_copy(ZN_LIST* source, ZN_LIST* destination) {
  if (source == nullptr || destination == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return;
  }
  // Clearing the destination first would empty a list copied onto itself.
  if (source == destination) return;
  zn_list_clear(destination);
  ZN_LIST_NODE** link = &destination->first;
  for (ZN_LIST_NODE* node = source->first; node != nullptr; node = node->next) {
    ZN_LIST_NODE* copy = node_new(node->item, nullptr);
    if (copy == nullptr) return;
    *link = copy;
    link = &copy->next;
    destination->count += 1;
  }
}

void zn_list_reverse(ZN_LIST* list) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return;
  }
  ZN_LIST* reversed = nullptr;
  if (!zn_list_create(&reversed)) return;
  // Taking A, B, C from the back and appending each gives C, B, A in the helper list, which is
  // then copied into the emptied original. The head stays the same, so callers' pointers to the
  // list remain valid.
  while (list->count != 0) {
    void* item = zn_list_pop_last(list);
    if (item != nullptr) zn_list_append(reversed, item);
  }
  zn_list_copy(reversed, list);
  zn_list_destroy(reversed);
}

void zn_list_owned_set(ZN_LIST* list, int32_t owned) {
  if (list == nullptr) {
    list_raise(ZN_LIST_ERR_NULL);
    return;
  }
  for (ZN_LIST_NODE* node = list->first; node != nullptr; node = node->next) node->owned = owned;
}

// Returns its argument even when it is null, so the check can be wrapped around an expression.
ZN_LIST* zn_list_check(ZN_LIST* list) {
  if (list == nullptr) list_raise(ZN_LIST_ERR_NULL);
  return list;
}

// The three walk functions do not test for null, so the list must exist. With only one position
// per list, a nested walk over the same list would disturb the outer one.
void zn_list_iter_reset(ZN_LIST* list) { list->iterator = list->first; }

int32_t zn_list_iter_has_next(ZN_LIST* list) { return list->iterator != nullptr ? 1 : 0; }

void* zn_list_iter_next(ZN_LIST* list) {
  ZN_LIST_NODE* node = list->iterator;
  if (node == nullptr) return nullptr;
  list->iterator = node->next;
  return node->item;
}
