#include "os_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "os_const_mm.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for the busiest machine; a passing run never waits for it.
constexpr auto kDeadline = 20s;

struct Probe {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<bool> off_main{true};
  std::thread::id main_thread = std::this_thread::get_id();
  std::chrono::milliseconds work{0};        // every call
  std::chrono::milliseconds first_work{0};  // the first call only
  std::atomic<bool> work_done{false};
  std::atomic<bool> stop_self{false};
  std::atomic<uint32_t> stop_result{~0u};
  std::mutex lock;
  std::vector<Clock::time_point> times;  // when each call began
};

void probe_tick(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* p = reinterpret_cast<Probe*>(user);
  const Clock::time_point now = Clock::now();
  if (p->inside.fetch_add(1) != 0) p->overlaps++;
  if (std::this_thread::get_id() == p->main_thread) p->off_main = false;
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->times.push_back(now);
  }
  const auto work = p->calls.fetch_add(1) == 0 && p->first_work.count() ? p->first_work : p->work;
  if (work.count()) {
    p->work_done = false;
    std::this_thread::sleep_for(work);
    p->work_done = true;
  }
  if (p->stop_self) p->stop_result = os_timer_stop(id);
  p->inside--;
}

uint32_t start(Probe& p, uint32_t delay_ms, uint32_t flags = TIME_PERIODIC) {
  return os_timer_start(delay_ms, delay_ms, probe_tick, reinterpret_cast<uintptr_t>(&p), flags);
}

template <class F>
bool wait_for(F done) {
  const auto end = Clock::now() + kDeadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A second timer's calls mark the passing of time on the timer's own clock: once it has fired a few
// times, a stray call of a stopped timer would have had its chance.
void let_timers_run(int calls = 5) {
  Probe witness;
  const uint32_t id = start(witness, 5);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(wait_for([&] { return witness.calls.load() >= calls; }));
  os_timer_stop(id);
}

// Calls are made on grid points one period apart, each later than the end of the call before, so
// calls two apart begin more than a period apart however late the thread runs. Calls made up in a
// burst after a slow one would begin back to back.
void expect_no_burst(Probe& p, std::chrono::milliseconds period) {
  std::lock_guard<std::mutex> hold(p.lock);
  for (size_t i = 2; i < p.times.size(); ++i) {
    EXPECT_GT(p.times[i] - p.times[i - 2], period) << "calls " << i - 2 << " and " << i;
  }
}

TEST(OsTimer, PeriodicTimerTicksOnItsOwnThread) {
  Probe p;
  uint32_t id = start(p, 10);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(wait_for([&] { return p.calls.load() >= 5; }));
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOERROR);
  EXPECT_TRUE(p.off_main.load());
  EXPECT_EQ(p.overlaps.load(), 0);
  expect_no_burst(p, 10ms);
}

TEST(OsTimer, SlowCallbackNeverOverlapsAndMissedCallsAreSkipped) {
  Probe p;
  p.first_work = 60ms;  // a dozen periods missed
  p.work = 1ms;
  uint32_t id = start(p, 5);
  EXPECT_TRUE(wait_for([&] { return p.calls.load() >= 6; }));
  os_timer_stop(id);
  EXPECT_EQ(p.overlaps.load(), 0);
  expect_no_burst(p, 5ms);
}

TEST(OsTimer, NoCallbackAfterStopReturns) {
  Probe p;
  p.work = 50ms;
  uint32_t id = start(p, 5);
  ASSERT_TRUE(wait_for([&] { return p.inside.load() != 0; }));
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOERROR);
  EXPECT_TRUE(p.work_done.load()) << "stop waits for the running callback";
  int calls = p.calls.load();
  let_timers_run();
  EXPECT_EQ(p.calls.load(), calls);
  EXPECT_EQ(os_timer_stop(id), TIMERR_NOCANDO) << "a stopped id is unknown";
}

TEST(OsTimer, OneShotFiresOnce) {
  Probe p;
  uint32_t id = start(p, 10, TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(wait_for([&] { return p.calls.load() >= 1; }));
  let_timers_run();
  EXPECT_EQ(p.calls.load(), 1);
  os_timer_stop(id);  // spent or not, the stop must not hang
  EXPECT_EQ(p.calls.load(), 1);
}

TEST(OsTimer, StopFromInsideTheCallbackReturns) {
  Probe p;
  p.stop_self = true;
  uint32_t id = start(p, 5);
  ASSERT_TRUE(wait_for([&] { return p.stop_result.load() != ~0u; }));
  let_timers_run();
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

// The tick count keeps pace with the monotonic clock read around it, to the millisecond.
TEST(OsTimer, TickCountFollowsTheClock) {
  const Clock::time_point outer_start = Clock::now();
  const uint32_t before = os_tick_count();
  std::this_thread::sleep_for(30ms);
  const uint32_t elapsed = os_tick_count() - before;
  const auto outer = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - outer_start).count();
  EXPECT_GE(elapsed, 29u);
  EXPECT_LE(elapsed, static_cast<uint32_t>(outer) + 1);
}

}  // namespace
