/*
 * Exercises the tracked allocator on top of the heap: a block taken while the module is up gets a
 * record with size and name, which feeds the counts, the leak report at shut-down and the dump.
 * Tests decide for themselves when to start and stop the module, because calls made while it is
 * down go to the C runtime and are covered as well. Most tests note the used bytes and the record
 * count after start and compare against that baseline, since the module holds blocks of its own.
 * Faults set through os_fault_set and boxes caught by BoxCapture stand in for failing allocations
 * and for the user's screen.
 */
#include "zn_mem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "box_capture.h"
#include "os_sys.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem_heap.h"

namespace {

// What the bookkeeping of one recorded block adds to the used bytes besides the block itself: its
// record and the list node that holds it.
constexpr int32_t kEle = static_cast<int32_t>(sizeof(ZN_MEM_ELE));
constexpr int32_t kNode = static_cast<int32_t>(sizeof(ZN_LIST_NODE));

class MemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_error_init(&quiet_);
    zn_list_init(&quiet_);
  }
  // The list module goes down after the memory module, whose records sit in list nodes.
  void TearDown() override {
    if (up_) zn_mem_deinit();
    zn_list_deinit();
  }
  void start(uint32_t report = 0) {
    config_.report = report;
    ASSERT_EQ(zn_mem_init(&config_), 1);
    // Reached only when the start succeeded, since a failed ASSERT returns from the function;
    // TearDown then does not shut down a module that did not come up.
    up_ = true;
  }
  int32_t stop() {
    // Cleared before the call so that TearDown does not shut the module down a second time.
    up_ = false;
    return zn_mem_deinit();
  }

  ZN_MODULE_CONFIG quiet_{0};
  ZN_MEM_CONFIG config_{{0}, 1 << 20};
  bool up_ = false;
};

TEST_F(MemTest, HeapThatCannotBeMadeSaysSoAndLeavesTheModuleDown) {
  BoxCapture boxes;
  // Refuses the very first allocation, the one that makes the heap.
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  EXPECT_EQ(zn_mem_init(&config_), 0);
  // Cleared at once, so that the fault cannot reach the allocations made further down.
  os_fault_clear_all();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "HEAP INIT FAILED");
  EXPECT_EQ(boxes.boxes()[0].caption, std::nullopt);
  EXPECT_FALSE(zn_mem_up());
  // Blocks come from the runtime meanwhile, and a later start makes the heap.
  void* early = zn_mem_malloc(16);
  ASSERT_NE(early, nullptr);
  zn_mem_free(early);
  start();
  EXPECT_EQ(stop(), 1);
}

// A malloc takes two heap blocks, first the record and then the block itself. Refusing the second
// is the delicate case, because the record already taken has to be given back before the call
// returns null.
TEST_F(MemTest, FailedAllocationsRaiseTheirCodeAndCountNothing) {
  start();
  const int32_t used = zn_mem_used_get();
  const int32_t count = zn_mem_count_get();
  struct Case {
    const char* what;
    bool zeroed;
    int pass;  // heap blocks given before the one refused: the record's comes first
    int32_t code;
  };
  const Case cases[] = {
      {"record of malloc", false, 0, 2},
      {"block of malloc", false, 1, 1},
      {"record of calloc", true, 0, 2},
      {"block of calloc", true, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zn_error_current_code = -1;
    zn_error_detail_text[0] = 0;
    os_fault_set(OS_FAULT_ALLOC, c.pass, 1);
    // Both forms ask for 64 bytes, so the cases differ just in the function called and in the step
    // that fails.
    void* p = c.zeroed ? zn_mem_calloc(4, 16) : zn_mem_malloc(64);
    os_fault_clear_all();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(zn_error_current_code, c.code);
    // With the record given and the block refused, an unchanged figure shows that the record was
    // returned and not left counted.
    EXPECT_EQ(zn_mem_used_get(), used);
    EXPECT_EQ(zn_mem_count_get(), count);
  }
  // The text is cleared in each round, so this looks at the last one: a refused calloc block
  // raises its code without a detail text.
  EXPECT_STREQ(zn_error_detail_text, "");
  os_fault_set(OS_FAULT_ALLOC, 1, 1);
  EXPECT_EQ(zn_mem_malloc(64), nullptr);
  os_fault_clear_all();
  // The heap size quoted is the baseline, so the record taken for the failed request is not part
  // of it.
  EXPECT_EQ(std::string(zn_error_detail_text), "Heap Size = " + std::to_string(used) + ", Buffer Size = 64");
  // The heap is whole: the next block is had and the balance comes back to 0.
  void* p = zn_mem_malloc(64);
  ASSERT_NE(p, nullptr);
  zn_mem_free(p);
  EXPECT_EQ(stop(), 1);
}

TEST_F(MemTest, UsedBytesCountBlockRecordAndNodeAndComeBackToTheBaseline) {
  start();
  const int32_t used = zn_mem_used_get();
  const int32_t count = zn_mem_count_get();
  void* p = zn_mem_malloc(100);
  ASSERT_NE(p, nullptr);
  // One malloc of 100 bytes adds 100 for the block plus a record and a node, while the record
  // count goes up by one.
  EXPECT_EQ(zn_mem_used_get(), used + 100 + kEle + kNode);
  EXPECT_EQ(zn_mem_count_get(), count + 1);
  EXPECT_EQ(zn_mem_count_max_get(), count + 1);
  EXPECT_EQ(zn_mem_name(p, "A"), 1);
  EXPECT_EQ(zn_mem_name(p, "B"), 1);
  p = zn_mem_realloc(p, 300);
  // A name is charged with its length and terminator. Naming twice leaves one text, "B (Previously
  // known as A)", which is 25 characters and so 26 bytes; the storage of the first name is no
  // longer counted.
  EXPECT_EQ(zn_mem_used_get(), used + 300 + kEle + kNode + static_cast<int32_t>(strlen(zn_mem_name_get(p)) + 1));
  EXPECT_EQ(zn_mem_free(p), 0);
  EXPECT_EQ(zn_mem_used_get(), used);
  EXPECT_EQ(zn_mem_count_get(), count);
  // Not an exact match, because the peak may have been higher for a moment while the block was
  // resized.
  EXPECT_GE(zn_mem_used_max_get(), used + 300 + kEle + kNode);

  // An internal block counts with its size only, and gets no record.
  zn_mem_untracked_size = 48;
  void* inner = zn_mem_malloc(48);
  zn_mem_untracked_size = 0;
  EXPECT_EQ(zn_mem_used_get(), used + 48);
  EXPECT_EQ(zn_mem_count_get(), count);
  zn_mem_untracked_size = 48;
  zn_mem_free(inner);
  zn_mem_untracked_size = 0;
  EXPECT_EQ(zn_mem_used_get(), used);

  // A zeroed block is recorded, but leaves the most-records figure alone.
  const int32_t most = zn_mem_count_max_get();
  std::vector<uint8_t*> zeroed;
  for (int i = 0; i < 3; ++i) zeroed.push_back(static_cast<uint8_t*>(zn_mem_calloc(7, 9)));
  for (uint8_t* z : zeroed) {
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(z[i], 0);
  }
  EXPECT_EQ(zn_mem_count_get(), count + 3);
  EXPECT_EQ(zn_mem_count_max_get(), most);
  for (uint8_t* z : zeroed) zn_mem_free(z);
  EXPECT_EQ(zn_mem_used_get(), used);
}

TEST_F(MemTest, BlocksAreNamedAfterTheirCallerAndKeepEarlierNames) {
  start();
  void* a = zn_mem_malloc(8);
  zn_mem_name(a, "A");
  zn_mem_name(a, "B");
  EXPECT_STREQ(zn_mem_name_get(a), "B (Previously known as A)");

  void* t = zn_mem_malloc_traced("x", 7, 16);
  // A traced block without a name of its own is called after its place, and the text starts with a
  // space because nothing stands before it.
  EXPECT_STREQ(zn_mem_name_get(t), " (Allocated or Named in file: x, on line: 7)");
  EXPECT_STREQ(zn_error_file_line_text, "(File: x, Line: 7)");
  // A resized block that has a name keeps it.
  t = zn_mem_realloc_traced("y", 9, t, 400);
  EXPECT_STREQ(zn_mem_name_get(t), " (Allocated or Named in file: x, on line: 7)");
  void* z = zn_mem_calloc_traced("z", 3, 2, 2);
  EXPECT_STREQ(zn_mem_name_get(z), " (Allocated or Named in file: z, on line: 3)");
  EXPECT_EQ(zn_mem_name_traced("w", 1, z, "plain"), 1);
  // The block had a name already, so the place passed in, w and 1, does not appear. The two spaces
  // in a row come from the old name, which starts with one.
  EXPECT_STREQ(zn_mem_name_get(z), "plain (Previously known as  (Allocated or Named in file: z, on line: 3))");

  // A file name longer than the name buffer grows it.
  std::string file(400, 'f');
  void* l = zn_mem_malloc_traced(file.c_str(), 12, 4);
  EXPECT_EQ(zn_mem_name_get(l), " (Allocated or Named in file: " + file + ", on line: 12)");

  struct Case {
    const char* name;
    void* block;
    const char* text;
    int32_t code;  // -1: nothing raised
  };
  int on_stack = 0;
  // A null name is refused quietly, while a null block or one without a record raises a code. The
  // three give the same return value, so a caller can tell them apart only by the code.
  const std::vector<Case> refused = {
      {"null name", a, nullptr, -1},
      {"null block", nullptr, "N", ZN_MEM_ERR_NAME_NULL},
      {"foreign block", &on_stack, "N", ZN_MEM_ERR_NAME_FOREIGN},
  };
  for (const Case& c : refused) {
    zn_error_current_code = -1;
    EXPECT_EQ(zn_mem_name(c.block, c.text), 0) << c.name;
    EXPECT_EQ(zn_error_current_code, c.code) << c.name;
  }
  // The refused name is kept in the detail text, which helps to find the caller.
  EXPECT_STREQ(zn_error_detail_text, "Name: N");
  for (void* p : {a, t, z, l}) zn_mem_free(p);
}

TEST_F(MemTest, FreeingTwiceRaisesTheHeapErrorAndWarnsOnce) {
  start();
  struct Case {
    const char* name;
    bool merged;  // the block before it was freed first
  };
  // The second free meets two different surroundings: with the block before it still in use, or
  // with that block freed earlier.
  for (Case c : {Case{"alone", false}, Case{"after its neighbour", true}}) {
    SCOPED_TRACE(c.name);
    void* before = zn_mem_malloc(64);
    void* p = zn_mem_malloc(64);
    void* after = zn_mem_malloc(64);
    if (c.merged) zn_mem_free(before);
    zn_mem_free(p);
    // Taken after the first free, so that the second one has to leave both figures exactly as they
    // are.
    const int32_t count = zn_mem_count_get();
    const int32_t used = zn_mem_used_get();
    BoxCapture boxes;
    zn_error_current_code = -1;
    // The result is 0 here as it is for a good free, so the error shows in the code and in the
    // boxes, not in the return value.
    EXPECT_EQ(zn_mem_free(p), 0);
    EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_HEAP_BLOCK);
    ASSERT_EQ(boxes.boxes().size(), 2u);  // the warning and its call-stack listing
    EXPECT_EQ(boxes.boxes()[0].caption, std::optional<std::string>("Alert"));
    EXPECT_EQ(boxes.boxes()[0].text, "Warning, did not add with zn_malloc()");
    EXPECT_EQ(zn_mem_count_get(), count);
    EXPECT_EQ(zn_mem_used_get(), used);
    EXPECT_EQ(zn_mem_check(), 2);
    // In the merged case this block was freed above; freeing it again would raise the very error
    // under test.
    if (!c.merged) zn_mem_free(before);
    zn_mem_free(after);
  }
}

TEST_F(MemTest, ReallocOfAForeignPointerGivesANewBlockAndAFailedResizeKeepsTheOldOne) {
  start();
  int on_stack = 0;
  zn_error_current_code = -1;
  const int32_t count = zn_mem_count_get();
  // A pointer without a record raises the code, but the caller still gets a new recorded block,
  // unlike the heap's own realloc, which returns null.
  void* fresh = zn_mem_realloc(&on_stack, 50);
  EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_REALLOC_FOREIGN);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(zn_mem_count_get(), count + 1);

  auto* p = static_cast<uint8_t*>(zn_mem_malloc(32));
  std::memset(p, 0x6C, 32);
  zn_mem_name(p, "kept");
  const int32_t used = zn_mem_used_get();
  zn_error_current_code = -1;
  // 2^31 does not fit in a signed 32-bit size. The caller keeps ownership of the old block, with
  // its bytes, name and count intact.
  EXPECT_EQ(zn_mem_realloc(p, size_t{1} << 31), nullptr);
  EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_REALLOC);
  EXPECT_EQ(zn_mem_used_get(), used);
  EXPECT_EQ(zn_mem_count_get(), count + 2);
  EXPECT_STREQ(zn_mem_name_get(p), "kept");
  EXPECT_EQ(p[31], 0x6C);

  // A move keeps the bytes and the record follows the block.
  void* wall = zn_mem_malloc(16);
  auto* q = static_cast<uint8_t*>(zn_mem_realloc(p, 5000));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(q[i], 0x6C);
  EXPECT_STREQ(zn_mem_name_get(q), "kept");
  // Records are found by address. After the move the old address has none, which also proves that
  // the block did move.
  EXPECT_EQ(zn_mem_name_get(p), nullptr);
  BoxCapture boxes;
  for (void* b : {fresh, static_cast<void*>(q), wall}) EXPECT_EQ(zn_mem_free(b), 0);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(zn_mem_count_get(), count);
}

TEST_F(MemTest, NullFreesAndOverflowingCallocsAreRefused) {
  BoxCapture boxes;
  // Not up yet: the runtime's free of null, no report.
  EXPECT_EQ(zn_mem_free(nullptr), 0);
  void* early = zn_mem_malloc(10);
  zn_mem_free(early);
  EXPECT_TRUE(boxes.boxes().empty());

  start();
  zn_error_current_code = -1;
  EXPECT_EQ(zn_mem_free(nullptr), 1);
  EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_FREE_NULL);

  const int32_t count = zn_mem_count_get();
  const int32_t used = zn_mem_used_get();
  // The first product wraps: with a 64-bit size_t it is (2^63 + 1) * 2 = 2^64 + 2, which leaves 2,
  // and an unchecked calloc would hand out a tiny block. The second is 2^32, which fits in size_t
  // but not in the heap's 32-bit sizes.
  for (auto [k, s] : {std::pair<size_t, size_t>{SIZE_MAX / 2 + 2, 2}, {size_t{1} << 20, size_t{1} << 12}}) {
    zn_error_current_code = -1;
    EXPECT_EQ(zn_mem_calloc(k, s), nullptr) << k << " x " << s;
    EXPECT_EQ(zn_error_current_code, ZN_MEM_ERR_CALLOC);
  }
  EXPECT_EQ(zn_mem_count_get(), count);
  EXPECT_EQ(zn_mem_used_get(), used);
}

TEST_F(MemTest, AlignedRequestsGetAlignedBlocks) {
  start();
  zn_mem_align_push(64);
  std::vector<void*> blocks;
  for (size_t n : {3, 64, 129}) {
    blocks.push_back(zn_mem_malloc(n));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % 64, 0u) << n;
  }
  // Popped before the blocks are freed, so a free has to work without knowing the alignment that
  // was in force at the time of the request.
  zn_mem_align_pop();
  for (void* b : blocks) zn_mem_free(b);
  EXPECT_EQ(zn_mem_check(), 2);
}

TEST_F(MemTest, ShutDownNamesEveryLeakAndReportsTheBalance) {
  start(1);
  void* leak = zn_mem_malloc(64);
  ASSERT_NE(leak, nullptr);
  // Taken and freed between the two leaks, so its record must be gone and must not show up in the
  // report.
  zn_mem_free(zn_mem_malloc(8));
  zn_mem_name(zn_mem_malloc(32), "second");
  BoxCapture boxes;
  EXPECT_EQ(stop(), 0);
  ASSERT_EQ(boxes.boxes().size(), 4u);  // the two leaks in the order taken, the balance and its listing
  EXPECT_EQ(boxes.boxes()[0].caption, std::optional<std::string>("Memory Info"));
  EXPECT_EQ(boxes.boxes()[0].text, "Pointer not freed before exit! Name: '' Size: '64'");
  EXPECT_EQ(boxes.boxes()[1].caption, std::optional<std::string>("Memory Info"));
  EXPECT_EQ(boxes.boxes()[1].text, "Pointer not freed before exit! Name: 'second' Size: '32'");
  EXPECT_EQ(boxes.boxes()[2].caption, std::optional<std::string>("Alert"));
  const std::string& balance = boxes.boxes()[2].text;
  // rfind with position 0 tests whether the text starts with the phrase.
  ASSERT_EQ(balance.rfind("Memory not all freed: ", 0), 0u) << balance;
  // The leaked blocks alone make 64 + 32 = 96 bytes. Their records, nodes and the name come on
  // top, so this is a lower bound.
  EXPECT_GE(std::atoi(balance.c_str() + strlen("Memory not all freed: ")), 96);
  EXPECT_NE(balance.find(" bytes left"), std::string::npos);
  // With the module down there is no heap to examine, which gives 1, as opposed to 2 for a sound
  // heap.
  EXPECT_EQ(zn_mem_check(), 1);
}

// Records are removed from the ends and from the middle with new ones added in between, which
// shows that the order taken survives every kind of removal. Of eight blocks, 2, 4 and 6 remain.
TEST_F(MemTest, RecordsLeaveFromAnyPlaceAndTheRestAreReportedInTheOrderTaken) {
  start(1);
  std::vector<void*> blocks;
  auto take = [&] {
    // The size encodes the index: block 4 has 16 + 4 = 20 bytes and block 6 has 22, so each line
    // of the report can be matched to its block.
    blocks.push_back(zn_mem_malloc(16 + blocks.size()));
    zn_mem_name(blocks.back(), std::to_string(blocks.size() - 1).c_str());
  };
  for (int i = 0; i < 6; ++i) take();
  // The newest, the oldest, then ones between, with blocks taken in between and one moved.
  for (int i : {5, 0, 3}) zn_mem_free(blocks[i]);
  take();
  take();
  // The resized block keeps its place in the order and is reported first, with the new size of
  // 4000.
  blocks[2] = zn_mem_realloc(blocks[2], 4000);
  for (int i : {1, 7}) zn_mem_free(blocks[i]);
  EXPECT_EQ(zn_mem_count_get(), 3 + 1);  // and the name buffer
  BoxCapture boxes;
  EXPECT_EQ(stop(), 0);
  std::vector<std::string> leaks;
  // Keeps just the leak boxes; the balance and its listing are not part of the order under test.
  for (const auto& box : boxes.boxes())
    if (box.caption == std::optional<std::string>("Memory Info")) leaks.push_back(box.text);
  const std::vector<std::string> expected = {
      "Pointer not freed before exit! Name: '2' Size: '4000'",
      "Pointer not freed before exit! Name: '4' Size: '20'",
      "Pointer not freed before exit! Name: '6' Size: '22'",
  };
  EXPECT_EQ(leaks, expected);
}

TEST_F(MemTest, ShutDownWithNothingLeftIsQuietAndFallsBackToTheRuntime) {
  start(1);
  void* p = zn_mem_malloc_traced("a.cpp", 1, 32);
  zn_mem_free(p);
  BoxCapture boxes;
  // The result is 1 although the module's own name buffer was still recorded: it is given back
  // during shut-down and does not count as a leak.
  EXPECT_EQ(stop(), 1);
  EXPECT_TRUE(boxes.boxes().empty());
  // Down again: runtime blocks, no records.
  void* late = zn_mem_malloc(10);
  EXPECT_EQ(zn_mem_count_get(), 0);
  zn_mem_free(late);
}

TEST_F(MemTest, ShutDownWritesTheStatisticsIntoTheSettingsFile) {
  TempFolder folder;
  char settings[] = "SETTINGS.INI";
  ZN_IO_CONFIG io{{0}, nullptr, settings};
  start();
  ASSERT_EQ(zn_io_init(&io), 1u);
  void* leak = zn_mem_malloc(64);
  ASSERT_NE(leak, nullptr);
  std::vector<void*> freed;
  // The four blocks are held at the same time and then freed, so the peak figures have to lie
  // above the final ones.
  for (int i = 0; i < 4; ++i) freed.push_back(zn_mem_malloc(16));
  for (void* p : freed) zn_mem_free(p);
  zn_io_deinit();
  // The file module is down by now, as at the application's shut-down: the bare settings name serves.
  EXPECT_EQ(stop(), 0);

  std::optional<std::string> text = folder.read(settings);
  ASSERT_TRUE(text.has_value());
  std::istringstream lines(*text);
  std::string line;
  std::vector<std::pair<std::string, long>> keys;
  bool in_system = false;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Any section header switches the flag, so keys of a section after [System] are left out.
    if (!line.empty() && line[0] == '[') in_system = line == "[System]";
    size_t eq = line.find('=');
    if (in_system && eq != std::string::npos) keys.emplace_back(line.substr(0, eq), std::atol(line.c_str() + eq + 1));
  }
  const std::vector<std::string> order = {"TotalRAM", "FreeRAM",       "UsedRAM",     "MaxNumberAlloc",
                                          "NumberAlloc", "TotalSizeHeap", "MaxUsedHeap", "UsedHeap"};
  ASSERT_EQ(keys.size(), order.size()) << *text;
  // The position of the keys in the file is checked too, and the index constants used below rely
  // on it.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(keys[i].first, order[i]);
  EXPECT_GT(keys[0].second, 0);                 // TotalRAM
  EXPECT_GE(keys[2].second, 64 + 4 * 16);       // UsedRAM, the peak
  EXPECT_GE(keys[3].second, 2 + 4);             // MaxNumberAlloc: the name buffer, the leak, four more
  EXPECT_EQ(keys[4].second, 1);                 // NumberAlloc: the leak
  EXPECT_GT(keys[5].second, 0);                 // TotalSizeHeap: free heap bytes
  EXPECT_GE(keys[6].second, keys[7].second);    // the heap's peak against what is still in use
  EXPECT_GE(keys[7].second, 64);
}

TEST_F(MemTest, NameDumpListsEveryRecordInTheOrderTaken) {
  TempFolder folder;
  ZN_IO_CONFIG io{{0}, nullptr, nullptr};
  start();
  ASSERT_EQ(zn_io_init(&io), 1u);
  void* a = zn_mem_malloc(64);
  zn_mem_name(a, "first");
  void* b = zn_mem_malloc(32);
  ASSERT_EQ(zn_mem_name_dump("DUMP.TXT"), 1);
  std::optional<std::string> text = folder.read("DUMP.TXT");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind("\n\n*** zn_mem_name_dump() begin ***\n\n", 0), 0u);
  size_t first = text->find("Size =         64, Name = first\n");
  size_t second = text->find("Size =         32, Name = (null)\n");
  EXPECT_NE(first, std::string::npos) << *text;
  EXPECT_NE(second, std::string::npos) << *text;
  EXPECT_LT(first, second);
  // The total is the sum of the listed sizes (the open dump file holds blocks of its own).
  long sum = 0;
  // The offset 7 is the length of "Size = ", and atol skips the padding in front of the number.
  // The search goes on one character after the last match, so a line is counted once.
  for (size_t at = text->find("Size = "); at != std::string::npos; at = text->find("Size = ", at + 1))
    sum += std::atol(text->c_str() + at + 7);
  EXPECT_GE(sum, 256 + 64 + 32);
  EXPECT_NE(text->find("\nTotal RAM allocated: " + std::to_string(sum) + "\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("\n\n*** zn_mem_name_dump() end ***\n\n"), std::string::npos);

  BoxCapture boxes;
  // The folder does not exist, so the file cannot be opened and the dump reports it. The last box
  // is looked at, since others may come before it.
  EXPECT_EQ(zn_mem_name_dump("NODIR\\DUMP.TXT"), 0);
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_EQ(boxes.boxes().back().caption, std::nullopt);
  EXPECT_EQ(boxes.boxes().back().text, "Error opening NODIR\\DUMP.TXT in zn_mem_name_dump");
  zn_mem_free(a);
  zn_mem_free(b);
  zn_io_deinit();
}

TEST_F(MemTest, ByteHelpersWorkOnAnyLengthAndCompareUnsigned) {
  uint8_t buffer[11];
  std::memset(buffer, 0, sizeof(buffer));
  // Starts at an odd offset with an odd length, so that work done in larger steps would touch the
  // guard bytes at 0 and 10. Just the low byte of 0x1A1 counts, which is 0xA1.
  EXPECT_EQ(zn_mem_set(buffer + 1, 0x1A1, 9), buffer + 1);
  EXPECT_EQ(buffer[0], 0);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(buffer[i], 0xA1) << i;
  EXPECT_EQ(buffer[10], 0);
  const uint8_t source[7] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t copy[9] = {};
  EXPECT_EQ(zn_mem_copy(copy + 1, source, 7), copy + 1);
  EXPECT_EQ(std::memcmp(copy + 1, source, 7), 0);
  EXPECT_EQ(copy[8], 0);

  struct Case {
    std::vector<uint8_t> a, b;
    size_t n;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2, 4}, 3, -1},
      {{1, 2, 3}, {1, 2, 4}, 2, 0},
      {{1, 2, 0xF0}, {1, 2, 0x10}, 3, 1},
      {{9}, {1}, 0, 0},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zn_mem_compare(c.a.data(), c.b.data(), c.n), c.expected);
}

}  // namespace
