#include "zn_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> ticks;

void count_tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) { ticks++; }

TEST(Timer, TicksUntilDeinitClearsTheId) {
  ticks = 0;
  uint32_t id = zn_timer_init(count_tick, 10);
  ASSERT_NE(id, 0u);
  while (ticks.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  zn_timer_deinit(&id);
  EXPECT_EQ(id, 0u);
  int after = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(ticks.load(), after);
  zn_timer_deinit(&id);  // an id of 0 stops nothing and stays 0
  EXPECT_EQ(id, 0u);
  zn_timer_deinit(nullptr);
}

}  // namespace
