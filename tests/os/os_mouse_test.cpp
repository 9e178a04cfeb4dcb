// The mouse held exclusively during play, on a headless window with a menu bar: the device takes the
// client's clicks, but the strip still opens the menu and shows the arrow.
#include <gtest/gtest.h>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_input.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_window.h"

namespace {

// Plays out what happens to mouse events while a device holds the mouse exclusively in a window
// with a menu bar. Each row moves to a point, then presses and releases there: on the strip the
// arrow shows and the press becomes a menu command message, while below it the cursor stays hidden
// and no message appears.
struct ExclusiveMouse : ::testing::Test {
  void SetUp() override {
    os_msg_reset();
    OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "mouse test"};
    os_window_class_register(&c);
    h = os_window_create(0, "mouse test", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(os_menu_bar_set(h, os_res_menu_load(nullptr, "\"LORVANE\"", 1033)));
    os_window_show(h, SW_SHOW);
    ASSERT_EQ(os_input_create(nullptr, 0x0500, &di), DI_OK);
    ASSERT_EQ(os_input_device_create(di, GUID_SysMouse, &mouse), DI_OK);
    ASSERT_EQ(os_input_device_format_set(mouse, &c_dfDIMouse), DI_OK);
    ASSERT_EQ(os_input_device_coop_set(mouse, h, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Foreground level requires an active window, so this comes after the show.
    ASSERT_EQ(os_input_device_acquire(mouse), DI_OK);
    os_cursor_set(nullptr);  // the game hides the cursor
    OS_MSG m;
    // Empties the queue of whatever the setup left in it, so that a later peek finds only a row's
    // own messages.
    while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) {
    }
  }
  void TearDown() override {
    os_input_device_release(mouse);
    os_input_release(di);
    os_window_destroy(h);
    os_msg_reset();
  }
  void inject(uint32_t type, int x, int y, bool down = false) {
    OS_EVENT e{};
    e.type = type;
    e.hwnd = h;
    e.x = x;
    e.y = y;
    e.down = down;
    os_event_inject(e);
  }
  OS_HWND h = nullptr;
  OS_DINPUT* di = nullptr;
  OS_DIDEVICE* mouse = nullptr;
};

TEST_F(ExclusiveMouse, TheStripAnswersTheClientDoesNot) {
  struct Row {
    const char* where;
    int x, y;
    bool cursor;
    bool menu;
  } rows[] = {
      {"on the strip's first item", 12, 10, true, true},
      {"on the strip past the items", 600, 3, true, true},
      {"in the client", 300, 200, false, false},
      {"just under the strip", 12, OS_MENU_STRIP_HEIGHT, false, false},
  };
  // The strip covers y from 0 to OS_MENU_STRIP_HEIGHT - 1, so the last row tests the first line of
  // the client.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    inject(OS_EVENT_MOTION, r.x, r.y);
    EXPECT_EQ(os_cursor_visible(), r.cursor);
    inject(OS_EVENT_BUTTON, r.x, r.y, true);
    inject(OS_EVENT_BUTTON, r.x, r.y, false);
    OS_MSG m{};
    bool any = os_msg_peek(&m, PM_REMOVE | PM_NOYIELD);
    EXPECT_EQ(any, r.menu);
    if (any) {
      EXPECT_EQ(m.message, WM_SYSCOMMAND);
      EXPECT_EQ(m.wparam, SC_MOUSEMENU);
      // x is in the low word and y in the high one: 12,10 gives 0x000A000C.
      EXPECT_EQ(m.lparam, static_cast<OS_LPARAM>(MAKELPARAM(static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y))));
    }
    while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) ADD_FAILURE() << "message " << m.message;
  }
  OS_DIMOUSESTATE s;
  ASSERT_EQ(os_input_device_state_get(mouse, sizeof s, &s), DI_OK);
  EXPECT_EQ(s.buttons[0], 0) << "the device saw the last release";
}

}  // namespace
