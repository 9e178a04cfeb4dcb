// Millisecond tick count and periodic timers (the multimedia timer of the layer).
#pragma once

#include <cstdint>

struct OS_TIMECAPS {
  uint32_t period_min;
  uint32_t period_max;
};

using OS_TIMER_CB = void (*)(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);

// Milliseconds of the monotonic clock; wraps, so callers take differences as u32.
uint32_t os_tick_count();

uint32_t os_timer_caps_get(OS_TIMECAPS* caps);
uint32_t os_timer_period_begin(uint32_t ms);
uint32_t os_timer_period_end(uint32_t ms);
// A non-zero id, or 0 when no timer can be made. TIME_PERIODIC repeats, TIME_ONESHOT fires once;
// the first call comes one delay after the start.
uint32_t os_timer_start(uint32_t delay_ms, uint32_t resolution_ms, OS_TIMER_CB callback, uintptr_t user,
                        uint32_t flags);
// When it returns, no callback of that timer runs or will run. From inside the timer's own
// callback it only marks the stop. TIMERR_NOCANDO for an unknown id.
uint32_t os_timer_stop(uint32_t id);
