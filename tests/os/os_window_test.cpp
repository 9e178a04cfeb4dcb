// Headless windows: the queue, sent and posted messages, the default procedure, activation and destroy order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_menu.h"
#include "os_window.h"

namespace {

// One call of the window procedure. Entries stand in the order the calls began, so a message sent
// from inside another one follows the message that caused it.
struct Seen {
  OS_HWND hwnd;
  uint32_t msg;
  OS_WPARAM wp;
  OS_LPARAM lp;
};
std::vector<Seen> seen;
// While this is true, recorded messages go on to the default procedure. The close, Alt and paint
// tests depend on that, because the follow-up messages they expect come from there.
bool pass_to_default = true;

// Records before forwarding, since the default procedure can send to the same window and re-enter
// here. With the push after the call, Alt+F4 would be listed after the WM_CLOSE it leads to.
OS_LRESULT record_proc(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  seen.push_back({h, msg, wp, lp});
  return pass_to_default ? os_window_def_proc(h, msg, wp, lp) : 0;
}

// Reduces the record to message numbers, so a test can compare a whole sequence at once and a
// surplus or missing message fails too.
std::vector<uint32_t> messages() {
  std::vector<uint32_t> out;
  for (auto& s : seen) out.push_back(s.msg);
  return out;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    os_msg_reset();
    // A name can be registered once, and TearDown does not unregister it. The static counter
    // therefore gives each test in the process a class name of its own.
    static int n = 0;
    cls = "test class " + std::to_string(n++);
    OS_WNDCLASS c{CS_VREDRAW | CS_HREDRAW, record_proc, nullptr, nullptr, nullptr, BLACK_BRUSH, nullptr, cls.c_str()};
    ASSERT_TRUE(os_window_class_register(&c));
    seen.clear();
    pass_to_default = true;
  }
  void TearDown() override {
    // A test may have destroyed its window already, so stale handles are skipped. The queue is
    // reset after the destroys to drop whatever is still waiting before the next test.
    for (OS_HWND h : made)
      if (os_window_is(h)) os_window_destroy(h);
    os_msg_reset();
  }
  // The position 10, 20 is the base for the screen coordinates tested below. Without a menu bar
  // the client area is as large as the window, so WM_SIZE reports w and h unchanged.
  OS_HWND make(int w = 640, int h = 480) {
    OS_HWND hwnd = os_window_create(0, cls.c_str(), "t", WS_OVERLAPPEDWINDOW, 10, 20, w, h, nullptr, nullptr, nullptr, nullptr);
    made.push_back(hwnd);
    return hwnd;
  }
  // Dispatches until the queue is empty or WM_QUIT comes up; the quit message is taken off the
  // queue but not dispatched.
  void drain() {
    OS_MSG m;
    while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD) && m.message != WM_QUIT) os_msg_dispatch(&m);
  }
  std::string cls;
  std::vector<OS_HWND> made;
};

TEST_F(Window, ClassRegistrationFollowsWin32Rules) {
  // SetUp has already registered this name, so this is the second attempt even though the other
  // fields differ.
  OS_WNDCLASS c{0, record_proc, nullptr, nullptr, nullptr, 0, nullptr, cls.c_str()};
  EXPECT_FALSE(os_window_class_register(&c)) << "a second class of the same name";
  EXPECT_EQ(os_window_create(0, "no such class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Window, CreationSendsCreateSizeMoveAndGeometryFollowsTheBar) {
  OS_HWND h = make(640, 480);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(messages(), (std::vector<uint32_t>{WM_CREATE, WM_SIZE, WM_MOVE}));
  // Entry 1 is the WM_SIZE of the creation, which carries the client size in lparam.
  EXPECT_EQ(seen[1].lp, MAKELPARAM(640, 480));
  OS_RECT r;
  ASSERT_TRUE(os_window_client_rect_get(h, &r));
  EXPECT_EQ(r.bottom, 480);

  seen.clear();
  OS_HMENU bar = os_menu_create();
  ASSERT_TRUE(os_menu_bar_set(h, bar));
  // Attaching a bar resizes the client but leaves the window where it is, so WM_SIZE comes without
  // a WM_MOVE.
  ASSERT_EQ(messages(), (std::vector<uint32_t>{WM_SIZE}));
  EXPECT_EQ(seen[0].lp, MAKELPARAM(640, 460)) << "the strip takes 20 rows of the client";
  os_window_client_rect_get(h, &r);
  EXPECT_EQ(r.bottom, 460);
  OS_POINT p{0, 0};
  os_window_client_to_screen(h, &p);
  EXPECT_EQ(p.x, 10);
  // The window top of 20 plus the 20 rows of the strip gives 40; x stays at the window's left
  // edge.
  EXPECT_EQ(p.y, 40);
  OS_RECT adj{0, 0, 800, 600};
  os_window_adjust_rect(&adj, WS_OVERLAPPEDWINDOW, true, 0);
  // The adjustment goes from client to window: the client stays at 0, 0, and the top moves up by
  // the strip.
  EXPECT_EQ(adj.top, -OS_MENU_STRIP_HEIGHT);

  seen.clear();
  ASSERT_TRUE(os_window_set_pos(h, nullptr, 5, 6, 300, 200, SWP_NOZORDER));
  // The move comes before the size here, whereas creation sends WM_SIZE first.
  EXPECT_EQ(messages(), (std::vector<uint32_t>{WM_MOVE, WM_SIZE})) << "sent before set_pos returns";
  os_window_rect_get(h, &r);
  EXPECT_EQ(r.left, 5);
  // The right edge is left plus width, 5 + 300, so it lies one past the last column.
  EXPECT_EQ(r.right, 305);
  os_menu_destroy(bar);
  EXPECT_EQ(os_menu_bar_get(h), nullptr) << "a destroyed attached bar is detached";
}

TEST_F(Window, PostedBeforeInputBeforeQuitBeforePaint) {
  OS_HWND h = make();
  // The paint and quit requests are made first and the posts last. The expected order is nearly
  // the reverse, which shows that the queue ranks messages by kind and keeps time order among the
  // posted ones.
  os_window_redraw(h, RDW_INVALIDATE);
  os_window_show(h, SW_SHOW);
  os_msg_post_quit(7);
  OS_EVENT key{};
  key.type = OS_EVENT_KEY;
  key.dik = DIK_A;
  key.down = true;
  os_event_inject(key);
  os_msg_post(h, WM_USER + 1, 1, 0);
  os_msg_post(h, WM_USER + 2, 2, 0);
  std::vector<uint32_t> order;
  OS_MSG m;
  // Five messages are expected. The sixth round lets a surplus one show up in the list, and the
  // bound stops the loop if WM_PAINT keeps coming back.
  for (int i = 0; i < 6 && os_msg_peek(&m, PM_REMOVE | PM_NOYIELD); i++) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wparam, 7u);
    }
    // WM_PAINT has to be dispatched: the window stays invalid until the default procedure has
    // handled it, and the final peek would find the message again.
    if (m.message != WM_QUIT) os_msg_dispatch(&m);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_QUIT, WM_PAINT}));
  EXPECT_FALSE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) << "the default procedure validated the window";
}

TEST_F(Window, PeekWithoutRemoveLeavesTheMessage) {
  OS_HWND h = make();
  os_msg_post(h, WM_USER, 0, 0);
  OS_MSG m;
  ASSERT_TRUE(os_msg_peek(&m, PM_NOREMOVE | PM_NOYIELD));
  ASSERT_TRUE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_FALSE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD));
}

TEST_F(Window, ShowActivatesOnceAndSwitchesTheActiveWindow) {
  OS_HWND a = make(), b = make();
  seen.clear();
  os_window_show(a, SW_SHOW);
  // The window is already active, so the second show must add nothing to the record.
  os_window_show(a, SW_SHOW);
  EXPECT_EQ(messages(), (std::vector<uint32_t>{WM_ACTIVATE, WM_SETFOCUS}));
  EXPECT_EQ(os_window_active(), a);
  seen.clear();
  os_window_show(b, SW_SHOWNORMAL);
  // The old window hears of its loss, in two messages, before the new one hears that it is active.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].hwnd, a);
  EXPECT_EQ(seen[0].msg, WM_ACTIVATE);
  EXPECT_EQ(seen[0].wp, WA_INACTIVE);
  EXPECT_EQ(seen[1].msg, WM_KILLFOCUS);
  EXPECT_EQ(seen[2].hwnd, b);
  EXPECT_EQ(seen[2].wp, WA_ACTIVE);
  EXPECT_EQ(seen[3].msg, WM_SETFOCUS);
  seen.clear();
  // Window b stays active, so neither window is told anything.
  os_window_show(a, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Window, DestroyOrderAndStaleHandles) {
  OS_HWND h = make();
  // Showing makes the window active. That is why the destroy below starts with WM_ACTIVATE and
  // WM_KILLFOCUS, before WM_DESTROY.
  os_window_show(h, SW_SHOW);
  os_msg_post(h, WM_USER, 0, 0);
  seen.clear();
  ASSERT_TRUE(os_window_destroy(h));
  EXPECT_EQ(messages(), (std::vector<uint32_t>{WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(os_window_is(h));
  EXPECT_FALSE(os_window_destroy(h));
  EXPECT_FALSE(os_msg_post(h, WM_USER, 0, 0)) << "a stale window refuses posts";
  OS_MSG m;
  EXPECT_FALSE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) << "its queued message was dropped";
  EXPECT_TRUE(os_msg_post(nullptr, WM_USER, 0, 0)) << "a thread message";
}

TEST_F(Window, DefaultProcedure) {
  OS_HWND h = make();
  os_window_show(h, SW_SHOW);
  struct Row {
    const char* name;
    uint32_t msg;
    OS_WPARAM wp;
    OS_LPARAM lp;
    std::vector<uint32_t> then;  // messages that follow the first
    // The wparam expected in the first follow-up message, which is entry 1 of the record; unused
    // when the row expects none.
    OS_WPARAM first_wp_of_second;
  };
  // The rows share one window and run in order, so the Alt+F4 row must stay last because it
  // destroys that window. The low four bits of an SC_ command are not part of it, so SC_MINIMIZE |
  // 2 still minimises. Bit 29 of lparam says that Alt is down.
  const std::vector<Row> rows = {
      {"SC_MINIMIZE with low bits", WM_SYSCOMMAND, SC_MINIMIZE | 2, 0, {WM_SIZE}, SIZE_MINIMIZED},
      {"SC_RESTORE", WM_SYSCOMMAND, SC_RESTORE, 0, {WM_SIZE}, SIZE_RESTORED},
      {"SC_MAXIMIZE", WM_SYSCOMMAND, SC_MAXIMIZE, 0, {WM_SIZE}, SIZE_MAXIMIZED},
      {"SC_SCREENSAVE", WM_SYSCOMMAND, SC_SCREENSAVE, 0, {}, 0},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 << 29,
       {WM_SYSCOMMAND, WM_CLOSE, WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}, SC_CLOSE},
  };
  for (const Row& r : rows) {
    seen.clear();
    os_msg_send(h, r.msg, r.wp, r.lp);
    // The sent message is recorded as well, hence the extra 1.
    ASSERT_EQ(seen.size(), 1 + r.then.size()) << r.name;
    for (size_t i = 0; i < r.then.size(); i++) EXPECT_EQ(seen[1 + i].msg, r.then[i]) << r.name;
    if (!r.then.empty()) {
      EXPECT_EQ(seen[1].wp, r.first_wp_of_second) << r.name;
    }
  }
  EXPECT_FALSE(os_window_is(h)) << "Alt+F4 went on through SC_CLOSE and WM_CLOSE to the destroy";
}

TEST_F(Window, KeyEventsBecomeKeyMessagesWithScanCodeBits) {
  OS_HWND h = make();
  os_window_show(h, SW_SHOW);
  auto key = [](uint8_t dik, bool down) {
    OS_EVENT e{};
    e.type = OS_EVENT_KEY;
    e.dik = dik;
    e.down = down;
    os_event_inject(e);
  };
  key(DIK_UP, true);
  key(DIK_UP, true);
  key(DIK_LMENU, true);
  key(DIK_RETURN, true);
  key(DIK_RETURN, false);
  key(DIK_LMENU, false);
  // The messages are collected without dispatching, so the default procedure does not act on the
  // Alt keys and the list holds just what the injected events produced.
  std::vector<OS_MSG> got;
  OS_MSG m;
  while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) got.push_back(m);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[0].wparam, VK_UP);
  // The lparam holds a repeat count of 1, the scan code from bit 16 and the extended flag in bit
  // 24. Bit 30 is clear because the key was up before.
  EXPECT_EQ(got[0].lparam, 1 | (0x48 << 16) | (1 << 24)) << "extended key, first press";
  EXPECT_EQ(got[1].lparam & (1 << 30), 1 << 30) << "a repeat carries the previous state";
  EXPECT_EQ(got[2].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[2].wparam, VK_MENU);
  EXPECT_EQ(got[3].message, WM_SYSKEYDOWN) << "Enter while Alt is held";
  EXPECT_TRUE(got[3].lparam & (1 << 29));
  EXPECT_EQ(got[4].message, WM_SYSKEYUP);
  // Bit 30 (the key was down) and bit 31 (it is being released) are both set on a key-up, which
  // gives 3 after the shift.
  EXPECT_EQ(static_cast<uint32_t>(got[4].lparam >> 30) & 3u, 3u);
  EXPECT_EQ(got[5].message, WM_SYSKEYUP);
}

TEST_F(Window, MouseMessagesDependOnTheStripAndExclusivity) {
  OS_HWND h = make(640, 480);
  OS_HMENU bar = os_menu_create();
  os_menu_item_append(bar, MF_STRING, 1, "&One");
  os_menu_bar_set(h, bar);
  os_window_show(h, SW_SHOW);
  auto click = [](int x, int y, bool down) {
    OS_EVENT e{};
    e.type = OS_EVENT_BUTTON;
    e.x = x;
    e.y = y;
    e.down = down;
    os_event_inject(e);
  };
  // Event coordinates count from the window's corner. A y of 50 lies 30 rows below the 20-row
  // strip, while 5, 5 falls on the strip and becomes a menu command at 10 + 5, 20 + 5 on the
  // screen.
  click(30, 50, true);
  click(30, 50, false);
  click(5, 5, true);
  std::vector<OS_MSG> got;
  OS_MSG m;
  while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) got.push_back(m);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[0].lparam, MAKELPARAM(30, 30)) << "client coordinates start below the strip";
  EXPECT_EQ(got[1].message, WM_LBUTTONUP);
  EXPECT_EQ(got[2].message, WM_SYSCOMMAND);
  EXPECT_EQ(got[2].wparam, SC_MOUSEMENU);
  EXPECT_EQ(got[2].lparam, MAKELPARAM(15, 25)) << "screen coordinates";
}

TEST_F(Window, FocusEventsActivateAndDeactivateOnce) {
  OS_HWND h = make();
  // No message is fetched in this test, so the activation messages must be sent during the
  // injection itself. The second event of each kind finds the state already set and sends nothing.
  OS_EVENT e{};
  e.hwnd = h;
  e.type = OS_EVENT_FOCUS_GAINED;
  os_event_inject(e);
  os_event_inject(e);
  e.type = OS_EVENT_FOCUS_LOST;
  os_event_inject(e);
  os_event_inject(e);
  EXPECT_EQ(messages(), (std::vector<uint32_t>{WM_CREATE, WM_SIZE, WM_MOVE, WM_ACTIVATE, WM_SETFOCUS, WM_ACTIVATE, WM_KILLFOCUS}));
}

TEST_F(Window, AltTapOpensTheMenuOnlyWithABarAndNotAfterAnotherKey) {
  OS_HWND h = make();
  os_window_show(h, SW_SHOW);
  int loops = 0;
  pass_to_default = true;
  auto count_loops = [&] {
    loops = 0;
    for (auto& s : seen)
      if (s.msg == WM_ENTERMENULOOP) loops++;
    return loops;
  };
  // Sending goes straight to the window procedure, so the tap is judged by the default procedure
  // from the key-down and key-up it sees.
  os_msg_send(h, WM_SYSKEYDOWN, VK_MENU, 1 << 29);
  os_msg_send(h, WM_SYSKEYUP, VK_MENU, 0);
  EXPECT_EQ(count_loops(), 0) << "no bar, no menu";
  OS_HMENU bar = os_menu_create();
  OS_HMENU pop = os_menu_create();
  os_menu_item_append(pop, MF_STRING, 7, "&Seven");
  // With MF_POPUP the item's id argument carries the handle of the popup menu, hence the cast.
  os_menu_item_append(bar, MF_POPUP, reinterpret_cast<uintptr_t>(pop), "&Game");
  os_menu_bar_set(h, bar);
  seen.clear();
  os_msg_send(h, WM_SYSKEYDOWN, VK_MENU, 1 << 29);
  // Another key between the press and the release of Alt turns the tap into a key combination.
  os_msg_send(h, WM_SYSKEYDOWN, 'X', 1 << 29);
  os_msg_send(h, WM_SYSKEYUP, VK_MENU, 0);
  EXPECT_EQ(count_loops(), 0) << "Alt+X is no tap";
  seen.clear();
  os_msg_send(h, WM_SYSKEYDOWN, VK_F10, 0);
  os_msg_send(h, WM_SYSKEYUP, VK_F10, 0);
  EXPECT_EQ(count_loops(), 1) << "F10 opens the (headless, at once cancelled) loop";
}

// The first start listens; a second start with the same class finds it, asks it to raise and ends.
TEST_F(Window, SingleInstanceHandover) {
  // A separate class name, so that the instance search cannot meet anything belonging to the
  // fixture's own class.
  std::string key = cls + " instance";
  OS_WNDCLASS c{0, record_proc, nullptr, nullptr, nullptr, 0, nullptr, key.c_str()};
  ASSERT_TRUE(os_window_class_register(&c));
  OS_HWND first = os_window_create(0, key.c_str(), "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  made.push_back(first);
  // Minimised first, so that the restore asked for by the second start can be observed.
  os_msg_send(first, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(os_instance_raise_other(key.c_str())) << "no other instance";
  EXPECT_TRUE(os_instance_raise_other(key.c_str())) << "the second start hands over";
  // Compared as a difference, so raises counted earlier do not matter.
  int before = os_instance_raise_count();
  seen.clear();
  // The raise request takes effect while messages are fetched and dispatched, and reaches the
  // window as WM_SYSCOMMAND with SC_RESTORE.
  drain();
  EXPECT_EQ(os_instance_raise_count(), before + 1);
  EXPECT_FALSE(os_window_is_minimised(first)) << "the first window is restored";
  bool restored = false;
  for (auto& s : seen) restored |= s.msg == WM_SYSCOMMAND && s.wp == SC_RESTORE;
  EXPECT_TRUE(restored);
  EXPECT_FALSE(os_instance_raise_other(nullptr));
}

TEST(DisplayMetrics, FakeSeam) {
  // The work area starts at row 30 and ends at 1000, unlike the screen, so a mix-up of the two
  // would show.
  OS_DISPLAY_METRICS m{1280, 1024, {0, 30, 1280, 1000}};
  os_display_metrics_fake_set(&m);
  EXPECT_EQ(os_display_metric_get(SM_CXSCREEN), 1280);
  EXPECT_EQ(os_display_metric_get(SM_CYSCREEN), 1024);
  OS_RECT r;
  ASSERT_TRUE(os_display_work_area_get(&r));
  EXPECT_EQ(r.top, 30);
  os_display_metrics_fake_set(nullptr);
}

}  // namespace
