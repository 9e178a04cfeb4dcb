// Input devices: keyboard, mouse and one joystick, kept as byte tables the rest of the system reads.
#pragma once

#include <cstdint>

#include "os_types.h"
#include "zn_error.h"

struct ZN_INPUT_CONFIG : ZN_MODULE_CONFIG {
  uint32_t two_directions;  // non-zero: the mouse may show left and up (or right and down) at once
};

// Movement as four direction bytes, buttons as bytes of 0x80; 38 bytes addressed by index.
struct ZN_INPUT_STATE {
  uint8_t up, down, left, right;
  uint8_t reserved[2];
  uint8_t buttons[32];
};
static_assert(sizeof(ZN_INPUT_STATE) == 38);

extern uint8_t zn_input_keyboard_state[256];
extern ZN_INPUT_STATE zn_input_mouse_state;
extern ZN_INPUT_STATE zn_input_joystick_state;

enum : int32_t {
  ZN_INPUT_ERR_DINPUT = 0,
  ZN_INPUT_ERR_KEYBOARD = 1,
  ZN_INPUT_ERR_JOYSTICK = 2,
  ZN_INPUT_ERR_MOUSE = 3,
  ZN_INPUT_ERR_JOY_CREATE = 4,
  ZN_INPUT_ERR_JOY_FORMAT = 5,
  ZN_INPUT_ERR_JOY_COOP = 6,
  ZN_INPUT_ERR_JOY_RANGE_X = 7,
  ZN_INPUT_ERR_JOY_RANGE_Y = 8,
  ZN_INPUT_ERR_JOY_RANGE_Z = 9,
  ZN_INPUT_ERR_JOY_DEAD_X = 10,
  ZN_INPUT_ERR_JOY_DEAD_Y = 11,
  ZN_INPUT_ERR_JOY_DEAD_Z = 12,
  ZN_INPUT_ERR_JOY_DEVICE2 = 13,
  ZN_INPUT_ERR_JOY_ACQUIRE = 14,
  ZN_INPUT_ERR_JOY_NONE = 15,
  ZN_INPUT_ERR_MOUSE_FORMAT = 16,
  ZN_INPUT_ERR_MOUSE_COOP = 17,
  ZN_INPUT_ERR_KEYBOARD_FORMAT = 18,
  ZN_INPUT_ERR_KEYBOARD_COOP = 19,
};

int32_t zn_input_init(ZN_INPUT_CONFIG* config);
void zn_input_deinit();
int32_t zn_input_update();
void zn_input_mouse_keyboard_update();
// Non-zero takes mouse and keyboard, 0 lets go of them; the state tables are cleared either way.
void zn_input_enable(int32_t flag);
int32_t zn_input_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam);
int32_t zn_input_joystick_calibration_check();
int32_t zn_input_joystick_acquire();
uint8_t zn_input_key_get(uint16_t scan_code);
void zn_input_key_set(uint16_t scan_code, uint8_t value);
int32_t zn_input_first_active();
void zn_input_mouse_get(int32_t* values);
uint8_t zn_input_key_to_char(uint16_t scan_code, uint32_t flags);
void zn_input_mouse_mode_set(int32_t mode);
void zn_input_mouse_decay(int32_t amount);
void zn_input_mouse_clear();
void zn_input_reacquire();
int32_t zn_input_property_set(struct OS_DIDEVICE* device, uint32_t property, uint32_t object, uint32_t how,
                              uint32_t value);
void zn_input_stub();
int32_t zn_input_false_stub();
// The module's suspended flag (1 while input is disabled).
int32_t zn_input_suspended();
