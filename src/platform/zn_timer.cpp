/*
 * Starts a periodic multimedia timer at the finest resolution the system offers, and keeps that
 * resolution in a static so that stopping the timer ends the same period.
 */
#include "zn_timer.h"

#include "os_const_mm.h"
#include "zn_dsp_window.h"

static uint32_t timer_period;

uint32_t zn_timer_init(OS_TIMER_CB callback, uint32_t period_ms) {
  OS_TIMECAPS caps{};
  os_timer_caps_get(&caps);
  timer_period = caps.period_min;
  os_timer_period_begin(timer_period);
  uint32_t id = os_timer_start(period_ms, period_ms, callback, 0, TIME_PERIODIC);
  if (id == 0) zn_dsp_fatal_error("Timer Init failed. You should restart Windows and try again");
  return id;
}

void zn_timer_deinit(uint32_t* id) {
  if (!id) return;
  if (*id != 0) {
    // With the id cleared afterwards, a second call ends nothing twice.
    os_timer_stop(*id);
    os_timer_period_end(timer_period);
  }
  *id = 0;
}
