// The joystick through SDL's virtual joysticks: axes with range and dead zone, buttons, the
// calibration check, a removed device, and the failures of the start step by step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "box_capture.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_input.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_dsp_state.h"
#include "zn_input.h"

namespace {

// A virtual joystick and a shown headless window as the main window.
struct JoystickWindow : ::testing::Test {
  static void SetUpTestSuite() {
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    os_sys_init(1, argv, OS_INIT_HEADLESS);
  }
  void SetUp() override {
    device = os_input_joystick_virtual_attach(2, 4);
    if (device < 0) GTEST_SKIP() << "no virtual joysticks in this SDL";
    OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "zn joystick"};
    os_window_class_register(&c);
    h = os_window_create(0, "zn joystick", "", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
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
  OS_HWND h = nullptr;
  int device = -1;
};

struct Joystick : JoystickWindow {
  void SetUp() override {
    JoystickWindow::SetUp();
    if (device < 0) return;
    ASSERT_EQ(zn_input_init(&config), 1);
    zn_input_enable(1);
  }
  void TearDown() override {
    if (device >= 0) zn_input_deinit();
    JoystickWindow::TearDown();
  }
  // Two updates: the first one acquires the joystick.
  void read() {
    zn_input_update();
    zn_input_update();
  }
  ZN_INPUT_CONFIG config{{0}, 0};
};

TEST_F(Joystick, AxesThroughRangeAndDeadZoneAndButtons) {
  struct Row {
    int16_t x, y;
    uint8_t up, down, left, right;
  };
  const Row rows[] = {{0, 0, 0, 0, 0, 0},         {16383, -16383, 0, 0, 0, 0}, {24575, 0, 0, 0, 0, 16},
                      {-32768, 0, 0, 0, 32, 0},   {0, 32767, 0, 32, 0, 0},     {-24575, -24575, 16, 0, 16, 0}};
  for (const Row& r : rows) {
    os_input_joystick_virtual_axis(device, 0, r.x);
    os_input_joystick_virtual_axis(device, 1, r.y);
    read();
    EXPECT_EQ(zn_input_joystick_state.up, r.up) << r.x << "," << r.y;
    EXPECT_EQ(zn_input_joystick_state.down, r.down) << r.x << "," << r.y;
    EXPECT_EQ(zn_input_joystick_state.left, r.left) << r.x << "," << r.y;
    EXPECT_EQ(zn_input_joystick_state.right, r.right) << r.x << "," << r.y;
  }
  os_input_joystick_virtual_axis(device, 0, -32768);
  os_input_joystick_virtual_axis(device, 1, 0);
  os_input_joystick_virtual_button(device, 2, true);
  os_input_joystick_virtual_button(device, 3, true);
  read();
  EXPECT_EQ(zn_input_joystick_state.buttons[2], 0x80);
  EXPECT_EQ(zn_input_joystick_state.buttons[3], 0) << "buttons 0 to 2 only";
  EXPECT_EQ(zn_input_first_active(), 2) << "left is byte 2 of the mouse-then-joystick tables";
}

// More than 700 off-centre axis readings in 1000 updates disable the joystick.
TEST_F(Joystick, CalibrationPassesCentredAndFailsOffCentre) {
  BoxCapture boxes;
  os_input_joystick_virtual_axis(device, 0, 10000);  // inside the dead zone
  EXPECT_EQ(zn_input_joystick_calibration_check(), 1);
  EXPECT_TRUE(boxes.boxes().empty());
  os_input_joystick_virtual_axis(device, 0, -32768);
  os_input_joystick_virtual_axis(device, 1, 30000);
  EXPECT_EQ(zn_input_joystick_calibration_check(), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption.value_or(""), "Warning!");
  EXPECT_NE(boxes.boxes()[0].text.find("appears to be uncalibrated"), std::string::npos);
  read();
  EXPECT_EQ(zn_input_joystick_state.left, 0) << "disabled for the rest of the run";
}

TEST_F(Joystick, RemovedJoystickReadsNothingAndDoesNotHang) {
  os_input_joystick_virtual_axis(device, 0, -32768);
  read();
  ASSERT_EQ(zn_input_joystick_state.left, 32);
  os_input_joystick_virtual_detach(device);
  EXPECT_EQ(zn_input_update(), 0);
  EXPECT_EQ(zn_input_update(), 0);
  EXPECT_EQ(zn_input_joystick_state.left, 0);
  device = os_input_joystick_virtual_attach(2, 4);  // for TearDown
}

// The start itself, with reports on: each step that fails gives its message, the mouse and keyboard
// steps fail the start, the joystick's only leave the joystick out, and a later start finds every
// device again.
struct JoystickStart : JoystickWindow {
  // The message of the first report shown since the last clear, or "".
  std::string first_message() const {
    for (const CapturedBox& box : boxes.boxes()) {
      const std::string head = "In module Input \n\n ";
      if (box.text.rfind(head, 0) == 0) return box.text.substr(head.size(), box.text.find("\n\n", head.size()) - head.size());
    }
    return "";
  }
  ZN_INPUT_CONFIG config{{1}, 0};
  BoxCapture boxes;
};

TEST_F(JoystickStart, EachStepOfTheStartThatFailsGivesItsMessage) {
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

TEST_F(JoystickStart, AJoystickThatCannotBeAcquiredSaysSo) {
  ASSERT_EQ(zn_input_init(&config), 1);
  os_input_joystick_virtual_detach(device);
  boxes.clear();
  EXPECT_EQ(zn_input_joystick_acquire(), 0);
  EXPECT_EQ(first_message(), "Joystick acquisition failed");
  zn_input_deinit();
  device = os_input_joystick_virtual_attach(2, 4);  // for TearDown
}

}  // namespace
