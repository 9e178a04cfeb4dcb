// The one periodic multimedia timer that drives the application's ticks and music feed.
#pragma once

#include <cstdint>

#include "os_timer.h"

// The timer id, or 0 after the fatal "Timer Init failed" report.
uint32_t zn_timer_init(OS_TIMER_CB callback, uint32_t period_ms);
// Stops the timer when the id is not 0; the id becomes 0 in any case.
void zn_timer_deinit(uint32_t* id);
