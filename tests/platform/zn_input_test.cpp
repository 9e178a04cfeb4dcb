// The input module on a headless window: mouse directions, the window hook, keyboard table and helpers.
#include "zn_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_window.h"
#include "zn_dsp_state.h"

namespace {

// Drives the input module with injected OS events on a headless window and checks the tables and
// suspension state it leaves behind. Setup registers the class, creates the window and hands it to
// zn_dsp before zn_input_init runs, then enables input; teardown undoes this in reverse and
// empties the message queue. Injected motion and keys reach the module's state at the next update
// call, so a test injects, updates and then looks. The module works on global state, so what one
// step leaves is the start of the next.
struct Input : ::testing::Test {
  void SetUp() override {
    os_msg_reset();
    OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "zn input"};
    os_window_class_register(&c);
    h = os_window_create(0, "zn input", "", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    zn_dsp.window = h;
    os_window_show(h, SW_SHOW);
    ASSERT_EQ(zn_input_init(&config), 1);
    zn_input_enable(1);
  }
  void TearDown() override {
    zn_input_deinit();
    os_window_destroy(h);
    zn_dsp.window = nullptr;
    os_msg_reset();
  }
  static void move(int x, int y) {
    OS_EVENT e{};
    e.type = OS_EVENT_MOTION;
    e.xrel = x;
    e.yrel = y;
    os_event_inject(e);
  }
  static void key(uint8_t dik, bool down) {
    OS_EVENT e{};
    e.type = OS_EVENT_KEY;
    e.dik = dik;
    e.down = down;
    os_event_inject(e);
  }
  // The module was started with this object's address and follows later changes: the mouse test
  // writes two_directions here between rows without a new init.
  ZN_INPUT_CONFIG config{{1}, 0};
  OS_HWND h = nullptr;
};

TEST_F(Input, MouseDirectionsFromReadings) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, int>> readings;  // one update each
    uint8_t up, down, left, right;
    uint32_t two_directions;
  };
  // A movement below the threshold counts for nothing, and a reading is limited to 128 before it
  // is added, as is the total. With one direction allowed, a clearly weaker axis is dropped: 10
  // beside 30 goes, 20 beside 30 stays. Of two opposite totals only the larger survives, so 40
  // left and 50 right leave right 50.
  const std::vector<Row> rows = {
      {"-5 is below the threshold", {{-5, 0}}, 0, 0, 0, 0, 0},
      {"-20 adds 20 to left", {{-20, 0}}, 0, 0, 20, 0, 0},
      {"four -128 readings cap at 128", {{-128, 0}, {-128, 0}, {-128, 0}, {-128, 0}}, 0, 0, 128, 0, 0},
      {"clamped before adding", {{-500, 0}}, 0, 0, 128, 0, 0},
      {"-30,-10: left stays", {{-30, -10}}, 0, 0, 30, 0, 0},
      {"30,10: right stays", {{30, 10}}, 0, 0, 0, 30, 0},
      {"-30,20: both", {{-30, 20}}, 0, 20, 30, 0, 0},
      {"-30,-10 with two directions", {{-30, -10}}, 10, 0, 30, 0, 1},
      {"left 40 then 50 right", {{-40, 0}, {50, 0}}, 0, 0, 0, 50, 0},
      {"equal left and right keep right", {{-40, 0}, {40, 0}}, 0, 0, 0, 40, 0},
  };
  for (const Row& r : rows) {
    config.two_directions = r.two_directions;
    zn_input_mouse_mode_set(2);
    // Mode 2 keeps its totals between updates, so without this the previous row's movement would
    // be added to this one.
    zn_input_mouse_clear();
    for (auto [x, y] : r.readings) {
      move(x, y);
      // Each motion gets its own update, because the rows count separate readings: four of -128
      // must stop at 128 through the running total and not through the limit on one reading.
      zn_input_mouse_keyboard_update();
    }
    EXPECT_EQ(zn_input_mouse_state.up, r.up) << r.name;
    EXPECT_EQ(zn_input_mouse_state.down, r.down) << r.name;
    EXPECT_EQ(zn_input_mouse_state.left, r.left) << r.name;
    EXPECT_EQ(zn_input_mouse_state.right, r.right) << r.name;
  }
}

// In mode 1 the totals grow over zn_input_mouse_keyboard_update calls and zn_input_update starts
// them afresh. In mode 2 they outlive the frame and shrink only by zn_input_mouse_decay: 20 less
// 15 is 5, and the next 15 stops at 0.
TEST_F(Input, MouseModeClearsPerFrameOrAccumulatesAndDecays) {
  zn_input_mouse_mode_set(1);
  move(-20, 0);
  zn_input_mouse_keyboard_update();
  move(-20, 0);
  zn_input_mouse_keyboard_update();
  EXPECT_EQ(zn_input_mouse_state.left, 40) << "game steps between two frames add up";
  zn_input_update();
  EXPECT_EQ(zn_input_mouse_state.left, 0) << "cleared at the frame";
  zn_input_mouse_mode_set(7);  // no change
  zn_input_mouse_mode_set(2);
  move(-20, 0);
  zn_input_update();
  zn_input_update();
  EXPECT_EQ(zn_input_mouse_state.left, 20);
  zn_input_mouse_decay(15);
  EXPECT_EQ(zn_input_mouse_state.left, 5);
  zn_input_mouse_decay(15);
  EXPECT_EQ(zn_input_mouse_state.left, 0);
  // The raw values pass by the direction threshold: 3 and -4 arrive as they are. Button 1 appears
  // as 2 (1 << 1) in the fourth value and as 0x80 in the state's button table.
  int32_t raw[4];
  move(3, -4);
  OS_EVENT b{};
  b.type = OS_EVENT_BUTTON;
  b.button = 1;
  b.down = true;
  os_event_inject(b);
  zn_input_update();
  zn_input_mouse_get(raw);
  EXPECT_EQ(raw[0], 3);
  EXPECT_EQ(raw[1], -4);
  EXPECT_EQ(raw[3], 2);
  EXPECT_EQ(zn_input_mouse_state.buttons[1], 0x80);
}

TEST_F(Input, KeyboardTableFollowsKeysAndIsClearedBySuspension) {
  key(DIK_DOWN, true);
  zn_input_update();
  EXPECT_EQ(zn_input_key_get(DIK_DOWN), 0x80);
  EXPECT_EQ(zn_input_first_active(), DIK_DOWN);
  zn_input_enable(0);  // as around a message box
  EXPECT_EQ(zn_input_key_get(DIK_DOWN), 0);
  EXPECT_EQ(zn_input_suspended(), 1);
  zn_input_update();
  EXPECT_EQ(zn_input_key_get(DIK_DOWN), 0) << "no reading while suspended";
  zn_input_enable(1);
  // No new key event is injected here: the key is still held on the device, so one reading after
  // enabling brings it back.
  zn_input_update();
  EXPECT_EQ(zn_input_key_get(DIK_DOWN), 0x80);
}

TEST_F(Input, LostDevicesAreAcquiredAgainOnlyWhileEnabled) {
  key(DIK_SPACE, true);
  zn_input_update();
  ASSERT_EQ(zn_input_key_get(DIK_SPACE), 0x80);
  OS_HWND other = os_window_create(0, "zn input", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  os_window_show(other, SW_SHOW);  // the devices are lost, the key is released
  os_window_show(h, SW_SHOW);      // active again, the hook did not run (plain procedure)
  // Losing the devices released the key, so it is pressed again to give the reading something to
  // find.
  key(DIK_SPACE, true);
  zn_input_update();
  EXPECT_EQ(zn_input_key_get(DIK_SPACE), 0x80) << "INPUTLOST re-acquired and read";
  os_window_show(other, SW_SHOW);
  os_window_show(h, SW_SHOW);
  zn_input_enable(0);
  key(DIK_SPACE, true);
  zn_input_update();
  EXPECT_EQ(zn_input_key_get(DIK_SPACE), 0) << "suspended: no re-acquire";
  os_window_destroy(other);
}

TEST_F(Input, WindowHook) {
  struct Row {
    const char* name;
    uint32_t msg;
    OS_WPARAM wp;
    int32_t suspended;  // after the message
    bool posts_enable;
  };
  // The rows run in order on one suspension state. Set focus and click expect 1 because the row
  // before each suspended input and the posted message has not been handled yet; SC_MAXIMIZE
  // expects 1 left over from the sizing row. The low four bits of a WM_SYSCOMMAND parameter belong
  // to the system, so SC_RESTORE | 3 must still count as a restore.
  const std::vector<Row> rows = {
      {"inactive", WM_ACTIVATE, WA_INACTIVE, 1, false},
      {"active", WM_ACTIVATE, WA_ACTIVE, 0, false},
      {"kill focus", WM_KILLFOCUS, 0, 1, false},
      {"set focus posts 0x445", WM_SETFOCUS, 0, 1, true},
      {"0x445 enables", WM_USER + 69, 0, 0, false},
      {"menu loop", WM_ENTERMENULOOP, 0, 1, false},
      {"click posts 0x445", WM_LBUTTONDOWN, 0, 1, true},
      {"restore with low bits", WM_SYSCOMMAND, SC_RESTORE | 3, 0, false},
      {"minimise", WM_SYSCOMMAND, SC_MINIMIZE | 1, 1, false},
      {"sizing", WM_ENTERSIZEMOVE, 0, 1, false},
      {"other command leaves it", WM_SYSCOMMAND, SC_MAXIMIZE, 1, false},
  };
  for (const Row& r : rows) {
    // An old message in the queue would be taken for one posted by this row.
    os_msg_reset();
    EXPECT_EQ(zn_input_window_proc(h, r.msg, r.wp, 0), 1);
    EXPECT_EQ(zn_input_suspended(), r.suspended) << r.name;
    OS_MSG m;
    bool posted = os_msg_peek(&m, PM_REMOVE | PM_NOYIELD) && m.message == WM_USER + 69 && m.wparam == 0;
    EXPECT_EQ(posted, r.posts_enable) << r.name;
  }
  // The last row left input suspended, which this check of the cursor depends on.
  zn_input_window_proc(h, WM_SETCURSOR, 0, 0);
  EXPECT_TRUE(os_cursor_visible()) << "the arrow while suspended";
}

TEST(InputHelpers, KeysAndCharacters) {
  EXPECT_EQ(zn_input_key_get(256), 0);
  // Index 256 is one past the last key: reading it gives 0, and writing it must not touch other
  // memory.
  zn_input_key_set(256, 0x80);
  zn_input_key_set(30, 0x80);
  EXPECT_EQ(zn_input_key_get(30), 0x80);
  // The key table is shared by the whole program, so the key is released for the tests that
  // follow.
  zn_input_key_set(30, 0);
  struct Row {
    uint16_t scan;
    uint32_t shift;
    uint8_t ch;
  };
  // Shift picks the character of a US layout, such as '@' for scan code 3. Codes 58 and 256 have
  // no character and give 0.
  const Row rows[] = {{16, 0, 'q'}, {16, 1, 'Q'}, {28, 0, 0x13}, {3, 1, '@'}, {40, 1, '"'}, {57, 1, ' '},
                      {1, 0, 1},    {58, 0, 0},   {256, 0, 0},   {43, 0, '\\'}, {41, 1, '~'}};
  for (const Row& r : rows) EXPECT_EQ(zn_input_key_to_char(r.scan, r.shift), r.ch) << r.scan;
}

}  // namespace
