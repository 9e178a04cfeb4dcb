/*
 * Runs real timers and counts their callbacks, then forces a start failure through the fault
 * hooks. The first test waits for ticks, stops the timer and checks that its count stands still
 * while another timer runs. The second reads the outcome from the captured message box and from
 * the window's message queue.
 */
#include "zn_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "box_capture.h"
#include "os_const_win.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_dsp_state.h"

namespace {

// Atomic because callbacks can arrive on another thread while the test reads the counts.
std::atomic<int> ticks;
std::atomic<int> witness_ticks;

void count_tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) { ticks++; }
void count_witness(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) { witness_ticks++; }

// Polls with a deadline no passing run comes near.
template <class F>
bool wait_for(F done) {
  // The steady clock keeps the deadline unaffected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(Timer, TicksUntilDeinitClearsTheId) {
  ticks = 0;
  uint32_t id = zn_timer_init(count_tick, 10);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(wait_for([] { return ticks.load() >= 3; }));
  zn_timer_deinit(&id);
  EXPECT_EQ(id, 0u);
  // Read only after the stop, so ticks that came before it are not taken for strays.
  int after = ticks.load();
  // A second timer of the same period ticking a few times gives the stopped one its chance to stray.
  witness_ticks = 0;
  uint32_t witness = zn_timer_init(count_witness, 10);
  ASSERT_NE(witness, 0u);
  EXPECT_TRUE(wait_for([] { return witness_ticks.load() >= 4; }));
  zn_timer_deinit(&witness);
  EXPECT_EQ(ticks.load(), after);
  zn_timer_deinit(&id);  // an id of 0 stops nothing and stays 0
  EXPECT_EQ(id, 0u);
  zn_timer_deinit(nullptr);
}

TEST(Timer, ATimerThatCannotStartSaysSoAndAsksTheWindowToClose) {
  BoxCapture boxes;
  // Empties the queue so that a close message left by earlier work cannot satisfy the check below.
  os_msg_reset();
  OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "zn timer"};
  os_window_class_register(&c);
  OS_HWND window = os_window_create(0, "zn timer", "", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
  // The failing start finds the window to close through this global, so it must be set before the
  // timer is tried.
  zn_dsp.window = window;
  ticks = 0;
  os_fault_set(OS_FAULT_TIMER_START, 0, 1);
  uint32_t id = zn_timer_init(count_tick, 10);
  os_fault_clear_all();
  EXPECT_EQ(id, 0u);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Timer Init failed. You should restart Windows and try again");
  OS_MSG msg{};
  bool close_asked = false;
  while (os_msg_peek(&msg, PM_REMOVE))
    if (msg.hwnd == window && msg.message == WM_CLOSE) close_asked = true;
  EXPECT_TRUE(close_asked);
  zn_timer_deinit(&id);  // nothing to stop
  EXPECT_EQ(ticks.load(), 0);
  // Cleared before the window is destroyed, so the global never holds a dead handle.
  zn_dsp.window = nullptr;
  os_window_destroy(window);
  os_msg_reset();
}

}  // namespace
