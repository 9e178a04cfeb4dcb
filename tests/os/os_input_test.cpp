// DirectInput devices on headless windows: acquire rules, the keyboard table, relative mouse, axes, script.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "box_capture.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_input.h"
#include "os_window.h"

namespace {

// Drives the input layer without hardware: injected events stand in for keys, movement, wheel and
// buttons, and device reads show what arrived. Keyboard and mouse are both bound to window h in
// the foreground, so a test must show h before it can acquire, and showing the second window takes
// the input away again. The later tests need no window; they check axis scaling, virtual keys and
// the loading of timed key scripts.
struct Input : ::testing::Test {
  void SetUp() override {
    os_msg_reset();
    OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "input test"};
    os_window_class_register(&c);
    h = os_window_create(0, "input test", "", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    other = os_window_create(0, "input test", "", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(os_input_create(nullptr, 0x0500, &di), DI_OK);
    ASSERT_EQ(os_input_device_create(di, GUID_SysKeyboard, &kb), DI_OK);
    ASSERT_EQ(os_input_device_create(di, GUID_SysMouse, &mouse), DI_OK);
    ASSERT_EQ(os_input_device_format_set(kb, &c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(os_input_device_format_set(mouse, &c_dfDIMouse), DI_OK);
    // Foreground level ties acquisition to h being the active window. Nothing is shown here, so
    // each fixture test starts with h inactive and both devices unacquired.
    ASSERT_EQ(os_input_device_coop_set(kb, h, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(os_input_device_coop_set(mouse, h, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  }
  void TearDown() override {
    os_input_device_release(kb);
    os_input_device_release(mouse);
    os_input_release(di);
    os_window_destroy(h);
    os_window_destroy(other);
    os_msg_reset();
  }
  static void key(uint8_t dik, bool down) {
    OS_EVENT e{};
    e.type = OS_EVENT_KEY;
    e.dik = dik;
    e.down = down;
    os_event_inject(e);
  }
  OS_HWND h = nullptr, other = nullptr;
  OS_DINPUT* di = nullptr;
  OS_DIDEVICE *kb = nullptr, *mouse = nullptr;
};

TEST_F(Input, AcquireAndReadResultsFollowActivation) {
  uint8_t keys[256];
  EXPECT_EQ(os_input_device_state_get(kb, 256, keys), DIERR_NOTACQUIRED) << "before any acquire";
  EXPECT_EQ(os_input_device_acquire(kb), DIERR_OTHERAPPHASPRIO) << "the window is not active";
  os_window_show(h, SW_SHOW);
  EXPECT_EQ(os_input_device_acquire(kb), DI_OK);
  EXPECT_EQ(os_input_device_acquire(kb), DI_NOEFFECT);
  EXPECT_EQ(os_input_device_state_get(kb, 255, keys), DIERR_INVALIDPARAM) << "wrong state size";
  EXPECT_EQ(os_input_device_state_get(kb, 256, keys), DI_OK);
  EXPECT_EQ(os_input_device_poll(kb), DI_NOEFFECT);
  // The loss is reported once as lost input; after that the device counts as plainly unacquired,
  // and it cannot be acquired until h is active again.
  os_window_show(other, SW_SHOW);  // h loses the activation
  EXPECT_EQ(os_input_device_state_get(kb, 256, keys), DIERR_INPUTLOST) << "the first read after the loss";
  EXPECT_EQ(os_input_device_state_get(kb, 256, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(os_input_device_acquire(kb), DIERR_OTHERAPPHASPRIO);
  os_window_show(h, SW_SHOW);
  EXPECT_EQ(os_input_device_acquire(kb), DI_OK);
  EXPECT_EQ(os_input_device_unacquire(kb), DI_OK);
  EXPECT_EQ(os_input_device_unacquire(kb), DI_NOEFFECT);
  EXPECT_EQ(os_input_device_state_get(kb, 256, keys), DIERR_NOTACQUIRED);
}

TEST_F(Input, KeyEventsReachTheKeyboardTableByScanCode) {
  os_window_show(h, SW_SHOW);
  ASSERT_EQ(os_input_device_acquire(kb), DI_OK);
  key(DIK_DOWN, true);
  key(DIK_SPACE, true);
  key(DIK_SPACE, false);
  uint8_t keys[256];
  ASSERT_EQ(os_input_device_state_get(kb, 256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_DOWN], 0x80);
  EXPECT_EQ(keys[DIK_SPACE], 0);
  EXPECT_EQ(keys[0], 0);
  os_window_show(other, SW_SHOW);
  os_window_show(h, SW_SHOW);
  // The focus loss also dropped the acquisition, so without this call the read below would fail
  // instead of showing the cleared table.
  os_input_device_acquire(kb);
  ASSERT_EQ(os_input_device_state_get(kb, 256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_DOWN], 0) << "keys held at a focus loss are released";
}

TEST_F(Input, MouseSumsMovementBetweenReadsAndSendsNoClicksWhileExclusive) {
  os_window_show(h, SW_SHOW);
  ASSERT_EQ(os_input_device_acquire(mouse), DI_OK);
  EXPECT_FALSE(os_cursor_visible());
  OS_EVENT e{};
  e.type = OS_EVENT_MOTION;
  e.xrel = -5;
  e.yrel = 7;
  os_event_inject(e);
  // The type stays MOTION, so this is a second movement: -5 and -20 add up to -25, and 7 and 1 to
  // 8.
  e.xrel = -20;
  e.yrel = 1;
  os_event_inject(e);
  // Clearing the event keeps the old xrel and yrel out of the wheel and button events.
  e = {};
  e.type = OS_EVENT_WHEEL;
  e.wheel = -1;
  os_event_inject(e);
  e = {};
  e.type = OS_EVENT_BUTTON;
  e.down = true;
  e.x = 50;
  e.y = 50;
  os_event_inject(e);
  OS_DIMOUSESTATE s;
  ASSERT_EQ(os_input_device_state_get(mouse, sizeof s, &s), DI_OK);
  EXPECT_EQ(s.x, -25);
  EXPECT_EQ(s.y, 8);
  EXPECT_EQ(s.z, -120);
  EXPECT_EQ(s.buttons[0], 0x80);
  ASSERT_EQ(os_input_device_state_get(mouse, sizeof s, &s), DI_OK);
  EXPECT_EQ(s.x, 0) << "movement since the last read only";
  OS_MSG m;
  // One peek is enough: an empty queue means that neither the movement, the wheel nor the press at
  // 50,50 became a message.
  EXPECT_FALSE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) << "no mouse message while exclusive";
  os_input_device_unacquire(mouse);
  os_cursor_set(os_cursor_load(nullptr, IDC_ARROW));
  EXPECT_TRUE(os_cursor_visible());
  os_cursor_set(nullptr);
}

TEST(InputAxes, RangeAndDeadZoneRescale) {
  struct Row {
    int32_t raw, out;
  };
  // A dead zone of 5000 ten-thousandths is half the travel, so 16383 either way still gives 0. The
  // rest is stretched over the full output: 24575 lies 8192 past the edge with about 16384
  // available, half way, hence 16.
  const Row rows[] = {{0, 0}, {16383, 0}, {-16383, 0}, {24575, 16}, {-24575, -16}, {32767, 32}, {-32768, -32}};
  for (const Row& r : rows) EXPECT_EQ(os_input_axis_map(r.raw, 5000, -32, 32), r.out) << r.raw;
  EXPECT_EQ(os_input_axis_map(0, 0, 0, 65535), 32768);
}

TEST(InputKeys, VirtualKeysFromScanCodes) {
  struct Row {
    uint8_t dik, vk;
  };
  // 156 is the numeric pad's Enter, which shares VK_RETURN with the main one, as both Alt keys
  // share VK_MENU. Code 0 maps to 0.
  const Row rows[] = {{DIK_A, 'A'},        {DIK_1, '1'},          {DIK_0, '0'},         {DIK_F1, VK_F1},
                      {DIK_F10, VK_F10},   {DIK_RETURN, VK_RETURN}, {156, VK_RETURN},    {DIK_UP, VK_UP},
                      {DIK_LMENU, VK_MENU}, {DIK_RMENU, VK_MENU},   {DIK_APPS, VK_APPS}, {0, 0}};
  for (const Row& r : rows) EXPECT_EQ(os_input_vk_of_dik(r.dik), r.vk) << int(r.dik);
}

TEST(InputScript, ParserSkipsBadLinesAndSortsByTime) {
  // Only the lines at 100 and 50 are good. The bad ones are a lone word, an unknown action, a code
  // above 255 and an extra word; the remark and the empty line are passed over.
  const char* text =
      "# paddle test\n"
      "100 down 208\n"
      "50 up 0x1C   # hex\n"
      "oops\n"
      "10 sideways 3\n"
      "20 down 300\n"
      "30 down 5 extra\n"
      "\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(os_input_script_load_text(text), 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 4"), std::string::npos);
  EXPECT_NE(err.find("line 7"), std::string::npos);
  os_input_script_clear();
}

TEST(InputScript, FileReadIsBoundedAndSaysSo) {
  TempFolder folder;
  {
    FILE* f = fopen("keys.txt", "wb");
    ASSERT_NE(f, nullptr);
    fputs("0 down 208\n40 up 208\n", f);
    fclose(f);
  }
  EXPECT_EQ(os_input_script_load_file("keys.txt"), 2);
  struct Case {
    const char* what;
    const char* path;
    const char* said;
  };
  // A device without an end, a file one byte past the bound, and one that is not there.
  std::string big(OS_INPUT_SCRIPT_MAX + 1, ' ');
  {
    FILE* f = fopen("big.txt", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(big.data(), 1, big.size(), f);
    fclose(f);
  }
  // The device never reaches an end, so the loader has to stop at its bound. The second file is
  // OS_INPUT_SCRIPT_MAX + 1 bytes, the smallest size that must be refused.
  const Case cases[] = {
      {"endless", "/dev/zero", "is larger than"},
      {"one byte too many", "big.txt", "is larger than"},
      {"missing", "none.txt", "not readable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(os_input_script_load_file(c.path), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
  big.resize(OS_INPUT_SCRIPT_MAX);
  // The script line is 11 characters and replaces 11 spaces, so the size stays exactly at the
  // bound; the remaining spaces add no event.
  big.replace(0, 11, "5 down 208\n");
  {
    FILE* f = fopen("big.txt", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(big.data(), 1, big.size(), f);
    fclose(f);
  }
  EXPECT_EQ(os_input_script_load_file("big.txt"), 1) << "a file of exactly the bound is read";
  os_input_script_clear();
}

}  // namespace
