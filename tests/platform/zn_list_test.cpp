/*
 * Exercises the linked list through its public calls and, in places, by walking its nodes
 * directly. Each test starts with one empty list on freshly initialised error, list and memory
 * modules, then compares return values, the remaining items and the global error code. That code
 * is set to -1 before a call, so a 0 or another code found afterwards must come from the call. The
 * memory counters show whether nodes, heads and owned items are given back.
 */
#include "zn_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "box_capture.h"
#include "os_sys.h"
#include "zn_mem.h"

namespace {

// Sets up the modules in order and makes the list last, because a head and its nodes are counted
// in the memory module's used bytes. Teardown runs the other way round, so the list is gone before
// that module closes.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_error_init(&quiet_);
    zn_list_init(&list_config_);
    ASSERT_EQ(zn_mem_init(&mem_config_), 1);
    ASSERT_EQ(zn_list_create(&list_), 1);
  }
  void TearDown() override {
    // Teardown also runs when an assertion in SetUp fails, and the list may then still be null.
    if (list_ != nullptr) zn_list_destroy(list_);
    zn_mem_deinit();
    zn_list_deinit();
  }

  // Reads the list through its own iterator, so it resets any walk in progress and leaves the walk
  // at the end. The loop asks has_next instead of testing the item, so null items are collected
  // too.
  std::vector<void*> items() {
    std::vector<void*> out;
    zn_list_iter_reset(list_);
    while (zn_list_iter_has_next(list_)) out.push_back(zn_list_iter_next(list_));
    return out;
  }

  ZN_MODULE_CONFIG quiet_{0};
  // The list module keeps using this object after init: a test switches its report field later and
  // the change takes effect. It must therefore live as long as the module.
  ZN_MODULE_CONFIG list_config_{0};
  ZN_MEM_CONFIG mem_config_{{0}, 1 << 20};
  ZN_LIST* list_ = nullptr;
  // Only the addresses of these matter. They are not heap blocks, so the list must not free them
  // as owned items.
  int a_ = 0, b_ = 0, c_ = 0, d_ = 0;
  void* A = &a_;
  void* B = &b_;
  void* C = &c_;
  void* D = &d_;
};

TEST_F(ListTest, NoMemoryForAHeadOrANodeRaisesCodeZeroAndChangesNothing) {
  const int32_t used = zn_mem_used_get();
  ZN_LIST* made = reinterpret_cast<ZN_LIST*>(&a_);  // any value: a refused create clears it
  // The fault is used up by one failed allocation: the append further down succeeds without
  // clearing it.
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_list_create(&made), 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(zn_error_current_code, 0);
  ASSERT_EQ(zn_list_append(list_, A), 1);
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_list_append(list_, B), 0);
  EXPECT_EQ(zn_error_current_code, 0);
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  EXPECT_EQ(zn_list_prepend(list_, C), 0);
  os_fault_clear_all();
  EXPECT_EQ(zn_list_count(list_), 1);
  EXPECT_EQ(items(), std::vector<void*>{A});
  // The starting figure already includes the head made in SetUp, so removing the one node that was
  // added must bring the used bytes back to it.
  zn_list_remove(list_, A);
  EXPECT_EQ(zn_mem_used_get(), used);
}

TEST_F(ListTest, EveryOperationRefusesANullListWithCode3) {
  struct Case {
    const char* name;
    // Calls that return nothing, or a pointer, are wrapped to give an integer, so one table covers
    // them all. For the void calls the expected 0 is just the wrapper's own value and the error
    // code is the real check.
    std::function<intptr_t()> call;
    intptr_t expected;
  };
  const std::vector<Case> cases = {
      {"append", [&] { return intptr_t{zn_list_append(nullptr, A)}; }, 0},
      {"prepend", [&] { return intptr_t{zn_list_prepend(nullptr, A)}; }, 0},
      {"remove", [&] { return intptr_t{zn_list_remove(nullptr, A)}; }, 0},
      {"remove_after", [] { return reinterpret_cast<intptr_t>(zn_list_remove_after(nullptr, nullptr)); }, 0},
      {"first", [] { return reinterpret_cast<intptr_t>(zn_list_first(nullptr)); }, 0},
      {"last", [] { return reinterpret_cast<intptr_t>(zn_list_last(nullptr)); }, 0},
      {"pop_first", [] { return reinterpret_cast<intptr_t>(zn_list_pop_first(nullptr)); }, 0},
      {"pop_last", [] { return reinterpret_cast<intptr_t>(zn_list_pop_last(nullptr)); }, 0},
      {"count", [] { return intptr_t{zn_list_count(nullptr)}; }, -1},
      {"check", [] { return reinterpret_cast<intptr_t>(zn_list_check(nullptr)); }, 0},
      {"destroy", [] { zn_list_destroy(nullptr); return intptr_t{0}; }, 0},
      {"clear", [] { zn_list_clear(nullptr); return intptr_t{0}; }, 0},
      {"copy from null", [&] { zn_list_copy(nullptr, list_); return intptr_t{0}; }, 0},
      {"copy to null", [&] { zn_list_copy(list_, nullptr); return intptr_t{0}; }, 0},
      {"reverse", [] { zn_list_reverse(nullptr); return intptr_t{0}; }, 0},
      {"owned_set", [] { zn_list_owned_set(nullptr, 1); return intptr_t{0}; }, 0},
  };
  // With one item in the real list, a copy that wrongly cleared or overwrote it would show.
  zn_list_append(list_, A);
  for (const Case& c : cases) {
    zn_error_current_code = -1;
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(zn_error_current_code, ZN_LIST_ERR_NULL) << c.name;
  }
  // The copies with a null side left the real list alone.
  EXPECT_EQ(items(), (std::vector<void*>{A}));
}

TEST_F(ListTest, ReportSwitchShowsTheNullListReport) {
  // Set after the module was initialised, on the same config object it was given.
  list_config_.report = 1;
  BoxCapture boxes;
  EXPECT_EQ(zn_list_count(nullptr), -1);
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_EQ(boxes.boxes()[0].caption, std::optional<std::string>("Alert"));
}

TEST_F(ListTest, AddTakeAndPeekKeepOrderAndCount) {
  EXPECT_EQ(zn_list_first(list_), nullptr);
  EXPECT_EQ(zn_list_last(list_), nullptr);
  EXPECT_EQ(zn_list_pop_first(list_), nullptr);
  EXPECT_EQ(zn_list_pop_last(list_), nullptr);
  EXPECT_EQ(zn_list_count(list_), 0);

  EXPECT_EQ(zn_list_append(list_, B), 1);
  EXPECT_EQ(zn_list_append(list_, C), 2);
  EXPECT_EQ(zn_list_prepend(list_, A), 3);
  // A null item takes a node and counts like any other, hence the 4.
  EXPECT_EQ(zn_list_append(list_, nullptr), 4);
  EXPECT_EQ(items(), (std::vector<void*>{A, B, C, nullptr}));
  EXPECT_EQ(zn_list_first(list_), A);
  // A null item reads like an empty list: the result alone cannot tell them apart.
  EXPECT_EQ(zn_list_last(list_), nullptr);

  // This null is the stored item being taken, not a refusal: the count falls from 4 to 3, and two
  // more pops leave 1.
  EXPECT_EQ(zn_list_pop_last(list_), nullptr);
  EXPECT_EQ(zn_list_pop_first(list_), A);
  EXPECT_EQ(zn_list_pop_last(list_), C);
  EXPECT_EQ(zn_list_count(list_), 1);
  EXPECT_EQ(zn_list_pop_last(list_), B);
  EXPECT_EQ(list_->first, nullptr);
  EXPECT_EQ(zn_list_count(list_), 0);
  EXPECT_EQ(zn_list_check(list_), list_);
}

TEST_F(ListTest, RemoveTakesTheFirstMatchAnywhereAndReportsAnAbsentItem) {
  // The duplicate A shows that only the first match goes: A, B, A, C becomes B, A, C. The later
  // removals take the last node, then the first.
  for (void* item : {A, B, A, C}) zn_list_append(list_, item);
  EXPECT_EQ(zn_list_remove(list_, A), 1);
  EXPECT_EQ(items(), (std::vector<void*>{B, A, C}));
  EXPECT_EQ(zn_list_remove(list_, C), 1);
  EXPECT_EQ(items(), (std::vector<void*>{B, A}));
  EXPECT_EQ(zn_list_remove(list_, B), 1);
  EXPECT_EQ(items(), (std::vector<void*>{A}));
  EXPECT_EQ(zn_list_count(list_), 1);

  zn_error_current_code = -1;
  EXPECT_EQ(zn_list_remove(list_, D), 0);
  EXPECT_EQ(zn_error_current_code, ZN_LIST_ERR_REMOVE);
  EXPECT_EQ(zn_list_remove(list_, A), 1);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_list_remove(list_, A), 0);
  EXPECT_EQ(zn_error_current_code, ZN_LIST_ERR_REMOVE);
  EXPECT_EQ(list_->first, nullptr);
}

TEST_F(ListTest, RemoveAfterTakesTheNodeBehindTheOneGivenAndReportsWhenThereIsNone) {
  struct Case {
    const char* name;
    // A null previous node, given here as -1, asks for the first node to be taken.
    int previous;  // index of the node given, -1 for none
    void* taken;   // null: nothing there, code 2
    std::vector<void*> left;
  };
  const std::vector<Case> cases = {
      {"the first node", -1, A, {B, C, D}},
      {"a middle node", 1, C, {A, B, D}},
      {"the last node", 2, D, {A, B, C}},
      {"nothing behind the last node", 3, nullptr, {A, B, C, D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zn_list_clear(list_);
    for (void* item : {A, B, C, D}) zn_list_append(list_, item);
    const int32_t used = zn_mem_used_get();
    ZN_LIST_NODE* previous = nullptr;
    if (c.previous >= 0) {
      previous = list_->first;
      for (int i = 0; i < c.previous; ++i) previous = previous->next;
    }
    // The walk stands on the node taken: it moves on with the list.
    zn_list_iter_reset(list_);
    // Steps previous + 1 times, so for index 1 the walk passes A and B and stands on C, the node
    // about to go. What remains to be walked is then left from position 2, which is D.
    for (int i = 0; i <= c.previous; ++i) zn_list_iter_next(list_);
    zn_error_current_code = -1;
    EXPECT_EQ(zn_list_remove_after(list_, previous), c.taken);
    EXPECT_EQ(zn_error_current_code, c.taken != nullptr ? -1 : ZN_LIST_ERR_REMOVE);
    std::vector<void*> rest;
    while (zn_list_iter_has_next(list_)) rest.push_back(zn_list_iter_next(list_));
    EXPECT_EQ(rest, std::vector<void*>(c.left.begin() + (c.previous + 1), c.left.end()));
    EXPECT_EQ(items(), c.left);
    EXPECT_EQ(zn_list_count(list_), static_cast<int32_t>(c.left.size()));
    // The used bytes fall by exactly one node when something was taken, and stay put otherwise.
    EXPECT_EQ(zn_mem_used_get(), used - (c.taken != nullptr ? static_cast<int32_t>(sizeof(ZN_LIST_NODE)) : 0));
  }
}

TEST_F(ListTest, ReverseDropsNullItemsAndOwnership) {
  // The vector type is spelled out because a braced list mixing void* and nullptr has no single
  // type to deduce.
  for (void* item : std::vector<void*>{A, nullptr, B}) zn_list_append(list_, item);
  zn_list_owned_set(list_, 1);
  zn_list_reverse(list_);
  EXPECT_EQ(items(), (std::vector<void*>{B, A}));
  EXPECT_EQ(zn_list_count(list_), 2);
  for (ZN_LIST_NODE* n = list_->first; n != nullptr; n = n->next) EXPECT_EQ(n->owned, 0);
  // Nothing is owned any more, so clearing frees no item (the items are not heap blocks at all).
  zn_list_clear(list_);
  EXPECT_EQ(zn_list_count(list_), 0);
}

TEST_F(ListTest, CopyReplacesTheDestinationAndCopyOntoItselfKeepsTheList) {
  ZN_LIST* other = nullptr;
  ASSERT_EQ(zn_list_create(&other), 1);
  // D must vanish from the destination: the copy replaces its items and does not add to them.
  zn_list_append(other, D);
  for (void* item : {A, B}) zn_list_append(list_, item);
  zn_list_owned_set(list_, 1);

  zn_list_copy(list_, other);
  EXPECT_EQ(zn_list_count(other), 2);
  EXPECT_EQ(zn_list_first(other), A);
  EXPECT_EQ(zn_list_last(other), B);
  // Ownership stays with the source, so the same item is not freed through both lists.
  for (ZN_LIST_NODE* n = other->first; n != nullptr; n = n->next) EXPECT_EQ(n->owned, 0);

  // Clearing the destination first would empty the source here, as they are one list.
  zn_list_copy(list_, list_);
  EXPECT_EQ(items(), (std::vector<void*>{A, B}));
  // Teardown destroys this list, and its items are fixture members that must not be freed.
  zn_list_owned_set(list_, 0);
  zn_list_destroy(other);
}

TEST_F(ListTest, HeadsAndNodesAreUntrackedAndClearFreesOwnedItems) {
  const int32_t used = zn_mem_used_get();
  const int32_t records = zn_mem_count_get();
  ZN_LIST* other = nullptr;
  ASSERT_EQ(zn_list_create(&other), 1);
  // Null items keep item memory out of the sum: the used bytes grow by one head and three nodes,
  // while the record count stays the same.
  for (int i = 0; i < 3; ++i) zn_list_append(other, nullptr);
  EXPECT_EQ(zn_mem_used_get(), used + static_cast<int32_t>(sizeof(ZN_LIST) + 3 * sizeof(ZN_LIST_NODE)));
  EXPECT_EQ(zn_mem_count_get(), records);

  zn_list_clear(other);
  for (int i = 0; i < 3; ++i) zn_list_append(other, zn_mem_malloc(40));
  EXPECT_EQ(zn_mem_count_get(), records + 3);
  // From here destroy must free the three 40-byte blocks along with the nodes and head, which
  // brings both counters back to their start.
  zn_list_owned_set(other, 1);
  zn_list_destroy(other);
  EXPECT_EQ(zn_mem_count_get(), records);
  EXPECT_EQ(zn_mem_used_get(), used);
}

TEST_F(ListTest, IteratorEndsAfterTheLastItemAndSkipsARemovedNode) {
  for (void* item : {A, B, C}) zn_list_append(list_, item);
  zn_list_iter_reset(list_);
  EXPECT_EQ(zn_list_iter_next(list_), A);
  // Taking out the node the walk stands on moves the walk on, never onto a freed node.
  zn_list_remove(list_, B);
  ASSERT_EQ(zn_list_iter_has_next(list_), 1);
  EXPECT_EQ(zn_list_iter_next(list_), C);
  EXPECT_EQ(zn_list_iter_has_next(list_), 0);

  zn_list_iter_reset(list_);
  // The reset walk stands on A, so popping A has to move it on to C.
  zn_list_pop_first(list_);
  EXPECT_EQ(zn_list_iter_next(list_), C);
  zn_list_iter_reset(list_);
  zn_list_clear(list_);
  EXPECT_EQ(zn_list_iter_has_next(list_), 0);
}

}  // namespace
