/*
 * Captures call stacks from known functions and checks that the addresses lead back to the right
 * function, source file and module. Each test captures raw frames first and then looks them up
 * through a symbols handle, which it opens and closes itself. The functions that capture are kept
 * out of line, because frame 0 must lie in the function that called the capture. The last test
 * does the same inside a timer callback and hands the result to the main thread through atomics.
 */
#include "os_stack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "os_const_mm.h"
#include "os_timer.h"

namespace {

// Static, so only the image's own symbol table names it.
__attribute__((noinline)) int hidden_capture(void** frames, int max) {
  int n = os_stack_capture(frames, max);
  // Keeps the capture from being the last thing done here. As a tail call it would replace this
  // function's frame, and frame 0 would name the caller.
  asm volatile("");
  return n;
}

std::string symbol_of(OS_STACK_SYMBOLS* s, void* address) {
  char name[261];
  uintptr_t displacement = 0;
  // The angle brackets cannot occur in the plain function names compared here, so a failed lookup
  // never passes for a match.
  if (!os_stack_symbol_get(s, address, name, sizeof name, &displacement)) return "<none>";
  return name;
}

}  // namespace

namespace probe_space {
__attribute__((noinline)) int exported_with_arguments(int a, const char* b, void** frames) {
  int n = os_stack_capture(frames, 8);
  asm volatile("");
  // With the arguments 0 and a non-null string the sum is just n, the number of frames. The
  // parameters are there because the looked-up name must come back without its parameter list.
  return n + a + (b ? 0 : 1);
}
}  // namespace probe_space

namespace {

TEST(OsStack, FramesStartInTheCallerAndNameStaticAndExportedFunctions) {
  OS_STACK_SYMBOLS* s = os_stack_symbols_open();
  ASSERT_NE(s, nullptr);
  void* frames[8];
  ASSERT_GE(hidden_capture(frames, 8), 2);
  EXPECT_EQ(symbol_of(s, frames[0]), "(anonymous namespace)::hidden_capture");
  char file[256];
  int line = 0;
  ASSERT_TRUE(os_stack_line_get(s, frames[0], file, sizeof file, &line, nullptr));
  EXPECT_STREQ(file, "tests/os/os_stack_test.cpp");
  // The bounds bracket the place of hidden_capture in this file; if it moves, they have to move
  // too.
  EXPECT_GT(line, 10);
  EXPECT_LT(line, 25);

  ASSERT_GE(probe_space::exported_with_arguments(0, "x", frames), 2);
  EXPECT_EQ(symbol_of(s, frames[0]), "probe_space::exported_with_arguments");
  OS_STACK_MODULE m{};
  ASSERT_TRUE(os_stack_module_get(s, frames[0], &m));
  EXPECT_NE(std::string(m.image).find("os_os_stack_test"), std::string::npos);
  EXPECT_NE(m.base, 0u);
  os_stack_symbols_close(s);
}

TEST(OsStack, HeapAddressHasNoModuleSymbolOrLine) {
  OS_STACK_SYMBOLS* s = os_stack_symbols_open();
  void* heap = malloc(32);
  OS_STACK_MODULE m{};
  char text[64];
  int line = 0;
  EXPECT_FALSE(os_stack_module_get(s, heap, &m));
  EXPECT_EQ(symbol_of(s, heap), "<none>");
  EXPECT_FALSE(os_stack_line_get(s, heap, text, sizeof text, &line, nullptr));
  free(heap);
  os_stack_symbols_close(s);
}

TEST(OsStack, NamesAreCutToTheBuffer) {
  OS_STACK_SYMBOLS* s = os_stack_symbols_open();
  void* frames[8];
  ASSERT_GE(probe_space::exported_with_arguments(0, "x", frames), 1);
  char name[8];
  ASSERT_TRUE(os_stack_symbol_get(s, frames[0], name, sizeof name, nullptr));
  // Eight bytes hold seven characters and the terminating zero.
  EXPECT_STREQ(name, "probe_s");
  os_stack_symbols_close(s);
}

struct TimerCapture {
  // Stays at -1 until a capture is complete, which is what the waiting test looks for.
  std::atomic<int> count{-1};
  std::atomic<bool> named{false};
};

void capture_on_timer(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* t = reinterpret_cast<TimerCapture*>(user);
  if (t->count.load() >= 0) return;
  void* frames[16];
  int n = os_stack_capture(frames, 16);
  OS_STACK_SYMBOLS* s = os_stack_symbols_open();
  // Set before count, so a thread that sees the count is sure to see this result as well.
  t->named = n > 0 && symbol_of(s, frames[0]) == "(anonymous namespace)::capture_on_timer";
  os_stack_symbols_close(s);
  t->count = n;
}

TEST(OsStack, CaptureWorksOnATimerThread) {
  TimerCapture t;
  uint32_t id = os_timer_start(5, 5, capture_on_timer, reinterpret_cast<uintptr_t>(&t), TIME_PERIODIC);
  while (t.count.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The timer holds the address of t, so it has to be stopped before t goes out of scope.
  os_timer_stop(id);
  EXPECT_GE(t.count.load(), 2);
  EXPECT_TRUE(t.named.load());
}

}  // namespace
