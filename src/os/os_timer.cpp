#include "os_timer.h"
#include "os_sys.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "os_const_mm.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  uint32_t id = 0;
  uint32_t delay_ms = 0;
  bool periodic = false;
  OS_TIMER_CB callback = nullptr;
  uintptr_t user = 0;
  bool stop = false;  // guarded by the table's lock
  std::condition_variable wake;
  std::thread thread;
};

struct TimerTable {
  std::mutex lock;
  std::map<uint32_t, std::shared_ptr<Timer>> timers;
  uint32_t next_id = 1;
};

// Never destroyed: neither _exit nor static destruction may meet a joinable thread.
TimerTable& table() {
  static auto* t = new TimerTable;
  return *t;
}

thread_local uint32_t current_timer_id = 0;

void timer_run(std::shared_ptr<Timer> timer) {
  TimerTable& t = table();
  current_timer_id = timer->id;
  const auto period = std::chrono::milliseconds(timer->delay_ms ? timer->delay_ms : 1);
  const auto start = Clock::now();
  auto due = start + period;
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    if (timer->wake.wait_until(hold, due, [&] { return timer->stop; })) break;
    hold.unlock();
    timer->callback(timer->id, 0, timer->user, 0, 0);
    hold.lock();
    if (timer->stop || !timer->periodic) break;
    // The next grid point later than now: missed calls are skipped, never made up in a burst.
    auto now = Clock::now();
    auto ticks = (now - start) / period + 1;
    due = start + ticks * period;
  }
  if (!timer->periodic && !timer->stop) {
    // A spent one-shot leaves the table by itself; nobody is going to join it.
    t.timers.erase(timer->id);
    timer->thread.detach();
  }
}

}  // namespace

uint32_t os_tick_count() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

uint32_t os_timer_caps_get(OS_TIMECAPS* caps) {
  if (!caps) return TIMERR_NOCANDO;
  caps->period_min = 1;
  caps->period_max = 1000000;
  return TIMERR_NOERROR;
}

uint32_t os_timer_period_begin(uint32_t) { return TIMERR_NOERROR; }
uint32_t os_timer_period_end(uint32_t) { return TIMERR_NOERROR; }

uint32_t os_timer_start(uint32_t delay_ms, uint32_t, OS_TIMER_CB callback, uintptr_t user, uint32_t flags) {
  if (!callback || os_fault_hit(OS_FAULT_TIMER_START)) return 0;
  try {
    TimerTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto timer = std::make_shared<Timer>();
    uint32_t id = t.next_id++;
    if (t.next_id == 0) t.next_id = 1;
    timer->id = id;
    timer->delay_ms = delay_ms;
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    timer->callback = callback;
    timer->user = user;
    // The thread blocks on the table's lock until the record is complete.
    timer->thread = std::thread(timer_run, timer);
    t.timers[id] = timer;
    return id;
  } catch (...) {
    return 0;
  }
}

uint32_t os_timer_stop(uint32_t id) {
  TimerTable& t = table();
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.timers.find(id);
    if (id == 0 || it == t.timers.end()) return TIMERR_NOCANDO;
    timer = it->second;
    t.timers.erase(it);
    timer->stop = true;
    timer->wake.notify_all();
    if (current_timer_id == id) {
      // Inside its own callback: the thread ends after the callback returns.
      timer->thread.detach();
      return TIMERR_NOERROR;
    }
  }
  if (timer->thread.joinable()) timer->thread.join();
  return TIMERR_NOERROR;
}
