// Input devices that cannot be made: each step of the start that fails gives its message, the
// mouse and keyboard steps fail the start, the joystick's only leave the joystick out, and a later
// start finds every device again.
#include <gtest/gtest.h>

#include <string>

#include "box_capture.h"
#include "os_const_win.h"
#include "os_input.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_dsp_state.h"
#include "zn_input.h"

namespace {

struct InputFailure : ::testing::Test {
  static void SetUpTestSuite() {
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    os_sys_init(1, argv, OS_INIT_HEADLESS);
  }
  void SetUp() override {
    device = os_input_joystick_virtual_attach(2, 4);
    if (device < 0) GTEST_SKIP() << "no virtual joysticks in this SDL";
    OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "zn input failure"};
    os_window_class_register(&c);
    h = os_window_create(0, "zn input failure", "", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                         nullptr);
    zn_dsp.window = h;
    os_window_show(h, SW_SHOW);
  }
  void TearDown() override {
    os_fault_clear_all();
    if (device < 0) return;
    os_input_joystick_virtual_detach(device);
    os_window_destroy(h);
    zn_dsp.window = nullptr;
    os_msg_reset();
  }
  // The message of the first report shown since the last clear, or "".
  std::string first_message() const {
    for (const CapturedBox& box : boxes.boxes()) {
      const std::string head = "In module Input \n\n ";
      if (box.text.rfind(head, 0) == 0) return box.text.substr(head.size(), box.text.find("\n\n", head.size()) - head.size());
    }
    return "";
  }
  ZN_INPUT_CONFIG config{{1}, 0};
  OS_HWND h = nullptr;
  int device = -1;
  BoxCapture boxes;
};

TEST_F(InputFailure, EachStepOfTheStartThatFailsGivesItsMessage) {
  struct Case {
    OS_FAULT point;
    int pass;  // calls of that kind that succeed first: joystick, mouse, keyboard; X and Y range, X and Y dead zone
    int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {OS_FAULT_INPUT_CREATE, 0, 0, "Couldn't create DirectInput!"},
      {OS_FAULT_DEVICE_CREATE, 0, 1, "Joystick IDInput::CreateDevice FAILED\n!"},
      {OS_FAULT_DEVICE_FORMAT, 0, 1, "Joystick IDInputDevice SetDataFormat FAILED!"},
      {OS_FAULT_DEVICE_COOP, 0, 1, "Joystick IDInputDevice SetCooperativeLevel FAILED!"},
      {OS_FAULT_DEVICE_PROPERTY, 0, 1, "Joystick IDInputDevice SetProperty Range FAILED for X!"},
      {OS_FAULT_DEVICE_PROPERTY, 1, 1, "Joystick IDInputDevice SetProperty Range  FAILED for Y!"},
      {OS_FAULT_DEVICE_PROPERTY, 2, 1, "Joystick IDInputDevice SetProperty Deadzone FAILED for X!"},
      {OS_FAULT_DEVICE_PROPERTY, 3, 1, "Joystick IDInputDevice SetProperty Deadzone FAILED for Y!"},
      {OS_FAULT_DEVICE2, 0, 1, "Joystick couldn't convert to Device2!"},
      {OS_FAULT_DEVICE_CREATE, 1, 0, "Couldn't initialize mouse"},
      {OS_FAULT_DEVICE_FORMAT, 1, 0, "Mouse SetDataFormat"},
      {OS_FAULT_DEVICE_COOP, 1, 0, "Mouse SetCooperativeLevel"},
      {OS_FAULT_DEVICE_CREATE, 2, 0, "Couldn't initialize keyboard!"},
      {OS_FAULT_DEVICE_FORMAT, 2, 0, "Keyboard SetDataFormat"},
      {OS_FAULT_DEVICE_COOP, 2, 0, "Keyboard SetCooperativeLevel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    boxes.clear();
    os_fault_set(c.point, c.pass, 1);
    EXPECT_EQ(zn_input_init(&config), c.result);
    os_fault_clear_all();
    EXPECT_EQ(first_message(), c.message);
    if (c.result == 1) {
      // The start went on without the joystick.
      boxes.clear();
      EXPECT_EQ(zn_input_joystick_acquire(), 0);
      EXPECT_EQ(first_message(), "Don't have a current joystick device");
    }
    zn_input_deinit();
    // Nothing of the failed start stays in the way of the next one.
    boxes.clear();
    ASSERT_EQ(zn_input_init(&config), 1);
    EXPECT_EQ(zn_input_joystick_acquire(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    zn_input_deinit();
  }
}

TEST_F(InputFailure, AJoystickThatCannotBeAcquiredSaysSo) {
  ASSERT_EQ(zn_input_init(&config), 1);
  os_input_joystick_virtual_detach(device);
  boxes.clear();
  EXPECT_EQ(zn_input_joystick_acquire(), 0);
  EXPECT_EQ(first_message(), "Joystick acquisition failed");
  zn_input_deinit();
  device = os_input_joystick_virtual_attach(2, 4);  // for TearDown
}

}  // namespace
