#include "os_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "os_const_mm.h"

namespace {

using namespace std::chrono_literals;

struct Probe {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<bool> off_main{true};
  std::thread::id main_thread = std::this_thread::get_id();
  std::chrono::milliseconds work{0};
  std::atomic<bool> work_done{false};
  std::atomic<bool> stop_self{false};
  std::atomic<uint32_t> stop_result{~0u};
};

void probe_tick(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* p = reinterpret_cast<Probe*>(user);
  if (p->inside.fetch_add(1) != 0) p->overlaps++;
  if (std::this_thread::get_id() == p->main_thread) p->off_main = false;
  p->calls++;
  if (p->work.count()) {
    p->work_done = false;
    std::this_thread::sleep_for(p->work);
    p->work_done = true;
  }
  if (p->stop_self) p->stop_result = os_timer_stop(id);
  p->inside--;
}

uint32_t start(Probe& p, uint32_t delay_ms, uint32_t flags = TIME_PERIODIC) {
  return os_timer_start(delay_ms, delay_ms, probe_tick, reinterpret_cast<uintptr_t>(&p), flags);
}

TEST(OsTimer, PeriodicTimerTicksOnItsOwnThread) {
  Probe p;
  uint32_t id = start(p, 10);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOERROR);
  // A loaded machine may starve the thread (missed calls are skipped), so the floor only shows that
  // the timer repeats; the ceiling shows that no burst follows.
  EXPECT_GE(p.calls.load(), 4);
  EXPECT_LE(p.calls.load(), 25);
  EXPECT_TRUE(p.off_main.load());
  EXPECT_EQ(p.overlaps.load(), 0);
}

TEST(OsTimer, SlowCallbackNeverOverlapsAndMissedCallsAreSkipped) {
  Probe p;
  p.work = 25ms;
  uint32_t id = start(p, 5);
  std::this_thread::sleep_for(200ms);
  os_timer_stop(id);
  EXPECT_EQ(p.overlaps.load(), 0);
  EXPECT_LE(p.calls.load(), 9) << "no burst makes up for the missed calls";
  EXPECT_GE(p.calls.load(), 3);
}

TEST(OsTimer, NoCallbackAfterStopReturns) {
  Probe p;
  p.work = 50ms;
  uint32_t id = start(p, 5);
  while (p.inside.load() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOERROR);
  EXPECT_TRUE(p.work_done.load()) << "stop waits for the running callback";
  int calls = p.calls.load();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(p.calls.load(), calls);
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOCANDO) << "a stopped id is unknown";
}

TEST(OsTimer, OneShotFiresOnce) {
  Probe p;
  uint32_t id = start(p, 10, TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(p.calls.load(), 1);
  os_timer_stop(id);  // spent or not, the stop must not hang
  EXPECT_EQ(p.calls.load(), 1);
}

TEST(OsTimer, StopFromInsideTheCallbackReturns) {
  Probe p;
  p.stop_self = true;
  uint32_t id = start(p, 5);
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(p.calls.load(), 1);
  EXPECT_EQ(p.stop_result.load(), TIMERR_NOERROR);
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOCANDO);
}

TEST(OsTimer, UnknownIdsAndCaps) {
  EXPECT_EQ(os_timer_stop(0), TIMERR_NOCANDO);
  EXPECT_EQ(os_timer_stop(0xFFFFFFF0u), TIMERR_NOCANDO);
  EXPECT_EQ(os_timer_start(10, 10, nullptr, 0, TIME_PERIODIC), 0u);
  OS_TIMECAPS caps{};
  EXPECT_EQ(os_timer_caps_get(&caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.period_min, 1u);
  EXPECT_GE(caps.period_max, 1000u);
}

TEST(OsTimer, TickCountFollowsTheClock) {
  uint32_t before = os_tick_count();
  std::this_thread::sleep_for(30ms);
  uint32_t elapsed = os_tick_count() - before;
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 2000u);
}

}  // namespace
