// Random key and mouse streams through the modal menu loop over the English menu bar: the loop always
// ends, and a chosen command is one of the bar's enabled commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "os_const_win.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_window.h"

static OS_LRESULT proc(OS_HWND h, uint32_t m, OS_WPARAM wp, OS_LPARAM lp) { return os_window_def_proc(h, m, wp, lp); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OS_HWND h = [] {
    OS_WNDCLASS c{0, proc, nullptr, nullptr, nullptr, 0, nullptr, "menu fuzz"};
    os_window_class_register(&c);
    OS_HWND w = os_window_create(0, "menu fuzz", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    os_menu_bar_set(w, os_res_menu_load(nullptr, "\"LORVANE\"", 1033));
    os_window_show(w, SW_SHOW);
    return w;
  }();
  os_msg_reset();
  if (size == 0) return 0;
  // First byte picks the trigger, then 3 bytes per event: kind, and two values.
  for (size_t i = 1; i + 2 < size && i < 3 * 200; i += 3) {
    OS_EVENT e{};
    uint8_t kind = data[i] % 4;
    e.type = kind == 0 ? OS_EVENT_KEY : kind == 1 ? OS_EVENT_MOTION : kind == 2 ? OS_EVENT_BUTTON : OS_EVENT_FOCUS_LOST;
    e.dik = data[i + 1];
    e.down = (data[i + 2] & 1) != 0;
    e.x = data[i + 1] * 3;
    e.y = data[i + 2] * 2;
    if (e.type == OS_EVENT_FOCUS_LOST && data[i + 1] != 0) continue;  // rare
    os_event_queue(e);
  }
  uint8_t t = data[0];
  if (t & 1)
    os_msg_send(h, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(t, 5));
  else
    os_msg_send(h, WM_SYSCOMMAND, SC_KEYMENU, (t >> 1) % 3 == 0 ? 0 : 'a' + (t >> 3) % 26);
  OS_MSG m;
  while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) {
    if (m.message == WM_COMMAND) {
      uint64_t id = m.wparam;
      bool known = id == 40004 || id == 40005 || (id >= 50001 && id <= 50005) || (id >= 51001 && id <= 51005) ||
                   id == 41001 || id == 41002 || id == 59999;
      if (!known) std::abort();
    }
  }
  if (!os_window_is(h)) std::abort();
  // Focus may have moved away: take it back for the next input.
  os_window_show(h, SW_SHOW);
  return 0;
}
