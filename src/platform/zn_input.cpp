// Input devices: keyboard, mouse and joystick through the DirectInput layer, and the window hook
// that releases them while the window is inactive, in a menu or being sized.
#include "zn_input.h"

#include <cstring>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_input.h"
#include "os_window.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"

// One byte per DirectInput scan code, with bit 0x80 set while the key is down. device_read fills
// it in place, and zn_input_key_set can overwrite a byte until the next reading.
uint8_t zn_input_keyboard_state[256];
ZN_INPUT_STATE zn_input_mouse_state;
ZN_INPUT_STATE zn_input_joystick_state;

// Indexed by the ZN_INPUT_ERR_ values of the header, so both lists must keep the same order: code
// 16 has to find "Mouse SetDataFormat".
static const ZN_ERROR_TABLE zn_input_messages[] = {
    "Couldn't create DirectInput!",
    "Couldn't initialize keyboard!",
    "Couldn't initialize joystick",
    "Couldn't initialize mouse",
    "Joystick IDInput::CreateDevice FAILED\n!",
    "Joystick IDInputDevice SetDataFormat FAILED!",
    "Joystick IDInputDevice SetCooperativeLevel FAILED!",
    "Joystick IDInputDevice SetProperty Range FAILED for X!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Y!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Z!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for X!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Y!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Z!",
    "Joystick couldn't convert to Device2!",
    "Joystick acquisition failed",
    "Don't have a current joystick device",
    "Mouse SetDataFormat",
    "Mouse SetCooperativeLevel",
    "Keyboard SetDataFormat",
    "Keyboard SetCooperativeLevel",
};
constexpr int32_t kMessageCount = sizeof zn_input_messages / sizeof zn_input_messages[0];

constexpr uint32_t WM_INPUT_ENABLE = WM_USER + 69;  // 0x445, posted on focus gain and on a left click
// Mouse movement up to and including this size counts as none: a step of 8 is ignored, a step of 9
// registers.
constexpr int32_t kMouseThreshold = 8;

static ZN_INPUT_CONFIG* zn_input_config;
static int32_t zn_input_module = -1;
static OS_DINPUT* zn_input_dinput;
static OS_DIDEVICE* zn_input_mouse;
static OS_DIDEVICE* zn_input_keyboard;
static OS_DIDEVICE* zn_input_joystick;
// Kept apart from the pointer because the calibration check can switch the joystick off while the
// device stays held for zn_input_deinit to release.
static int32_t zn_input_joystick_present;
static int32_t zn_input_suspended_flag;
// In mode 1 zn_input_update empties the mouse table before each reading. In mode 2 movement adds
// up there until zn_input_mouse_decay or a clear takes it away.
static int32_t zn_input_mouse_mode = 1;
// The last successful mouse reading, neither clamped nor thresholded, for zn_input_mouse_get.
// Clearing the state tables leaves it alone.
static int32_t zn_input_raw[3];
static uint8_t zn_input_raw_buttons[4];

static void raise(int32_t code) { zn_error_raise(zn_input_module, code, zn_input_config); }

int32_t zn_input_suspended() { return zn_input_suspended_flag; }

// DirectInput checks both sizes in the header, the whole structure's and the header's own, so both
// are set before the call. The meaning of object depends on how; with DIPH_BYOFFSET it is a byte
// offset into the device's data format.
int32_t zn_input_property_set(OS_DIDEVICE* device, uint32_t property, uint32_t object, uint32_t how, uint32_t value) {
  OS_DIPROPDWORD p{};
  p.diph.size = sizeof p;
  p.diph.header_size = sizeof p.diph;
  p.diph.obj = object;
  p.diph.how = how;
  p.data = value;
  return os_input_device_property_set(device, property, &p.diph);
}

// Limits an axis to -32..32, so that zn_input_update can store either half of it in an unsigned
// direction byte.
static int32_t range_set(OS_DIDEVICE* d, uint32_t offset) {
  OS_DIPROPRANGE r{};
  r.diph.size = sizeof r;
  r.diph.header_size = sizeof r.diph;
  r.diph.obj = offset;
  r.diph.how = DIPH_BYOFFSET;
  r.min = -32;
  r.max = 32;
  return os_input_device_property_set(d, DIPROP_RANGE, &r.diph);
}

// Enumeration callback, run once per attached joystick from zn_input_init. A failure while
// creating or preparing the device moves on to the next joystick, while a failed range or dead
// zone ends the search; a joystick stored earlier stays in use in both cases.
static int joystick_setup(const OS_DIDEVICEINSTANCE* inst, void*) {
  OS_DIDEVICE* d = nullptr;
  if (os_input_device_create(zn_input_dinput, inst->guid_instance, &d) != DI_OK) {
    raise(ZN_INPUT_ERR_JOY_CREATE);
    return DIENUM_CONTINUE;
  }
  if (os_input_device_format_set(d, &c_dfDIJoystick) != DI_OK) {
    raise(ZN_INPUT_ERR_JOY_FORMAT);
    os_input_device_release(d);
    return DIENUM_CONTINUE;
  }
  if (os_input_device_coop_set(d, zn_dsp.window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
    raise(ZN_INPUT_ERR_JOY_COOP);
    os_input_device_release(d);
    return DIENUM_CONTINUE;
  }
  static const int32_t range_errors[2] = {ZN_INPUT_ERR_JOY_RANGE_X, ZN_INPUT_ERR_JOY_RANGE_Y};
  static const int32_t dead_errors[2] = {ZN_INPUT_ERR_JOY_DEAD_X, ZN_INPUT_ERR_JOY_DEAD_Y};
  // X and Y are 32-bit values at the start of the joystick format, so axis * 4 gives their offsets
  // 0 and 4.
  for (uint32_t axis = 0; axis < 2; axis++)
    if (range_set(d, axis * 4) != DI_OK) {
      raise(range_errors[axis]);
      os_input_device_release(d);
      return DIENUM_STOP;
    }
  // DirectInput measures the dead zone in ten-thousandths of the travel from the centre, so 5000
  // makes the inner half of each axis read as centred.
  for (uint32_t axis = 0; axis < 2; axis++)
    if (zn_input_property_set(d, DIPROP_DEADZONE, axis * 4, DIPH_BYOFFSET, 5000) != DI_OK) {
      raise(dead_errors[axis]);
      os_input_device_release(d);
      return DIENUM_STOP;
    }
  OS_DIDEVICE* d2 = nullptr;
  if (os_input_device_query2(d, &d2) != DI_OK) {
    raise(ZN_INPUT_ERR_JOY_DEVICE2);
  } else {
    // The last joystick that can be set up is the one read; the one before is let go.
    if (zn_input_joystick) os_input_device_release(zn_input_joystick);
    zn_input_joystick = d2;
    zn_input_joystick_present = 1;
  }
  // The stored d2 holds a reference of its own, so the first interface is let go whether or not
  // the query succeeded.
  os_input_device_release(d);
  return DIENUM_CONTINUE;
}

// Needs zn_dsp.instance and zn_dsp.window to be set already. A joystick that fails is only
// reported, but a mouse or keyboard failure returns 0 at once; what was created until then stays
// in the statics, where zn_input_deinit finds it. Nothing is acquired here: zn_input_enable does
// that for mouse and keyboard, zn_input_update for the joystick.
int32_t zn_input_init(ZN_INPUT_CONFIG* config) {
  zn_input_config = config;
  zn_input_module = zn_error_module_register("Input", zn_input_messages, kMessageCount);
  zn_input_dinput = nullptr;
  // Must come before the enumeration, because joystick_setup releases any joystick pointer it
  // finds here.
  zn_input_mouse = zn_input_keyboard = zn_input_joystick = nullptr;
  zn_input_joystick_present = 0;
  zn_input_suspended_flag = 0;
  zn_input_mouse_mode = 1;
  if (os_input_create(zn_dsp.instance, 0x0500, &zn_input_dinput) != DI_OK) {
    raise(ZN_INPUT_ERR_DINPUT);
    return 0;
  }
  os_input_devices_enum(zn_input_dinput, DIDEVTYPE_JOYSTICK, joystick_setup, nullptr, DIEDFL_ATTACHEDONLY);
  if (os_input_device_create(zn_input_dinput, GUID_SysMouse, &zn_input_mouse) != DI_OK) {
    zn_input_mouse = nullptr;
    raise(ZN_INPUT_ERR_MOUSE);
    return 0;
  }
  if (os_input_device_format_set(zn_input_mouse, &c_dfDIMouse) != DI_OK) {
    raise(ZN_INPUT_ERR_MOUSE_FORMAT);
    return 0;
  }
  // The mouse is taken exclusively, so Windows does not move its own cursor while it is acquired.
  // That is why zn_input_enable(0) has to let go of it before menus and window borders can be
  // used.
  if (os_input_device_coop_set(zn_input_mouse, zn_dsp.window, DISCL_EXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
    raise(ZN_INPUT_ERR_MOUSE_COOP);
    return 0;
  }
  if (os_input_device_create(zn_input_dinput, GUID_SysKeyboard, &zn_input_keyboard) != DI_OK) {
    zn_input_keyboard = nullptr;
    raise(ZN_INPUT_ERR_KEYBOARD);
    return 0;
  }
  if (os_input_device_format_set(zn_input_keyboard, &c_dfDIKeyboard) != DI_OK) {
    raise(ZN_INPUT_ERR_KEYBOARD_FORMAT);
    return 0;
  }
  if (os_input_device_coop_set(zn_input_keyboard, zn_dsp.window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
    raise(ZN_INPUT_ERR_KEYBOARD_COOP);
    return 0;
  }
  return 1;
}

// Each device is unacquired before its release, and the DirectInput object goes after the devices
// made from it. The pointers are nulled, so a second call finds nothing to do.
void zn_input_deinit() {
  OS_DIDEVICE** devices[] = {&zn_input_mouse, &zn_input_keyboard, &zn_input_joystick};
  for (OS_DIDEVICE** d : devices)
    if (*d) {
      os_input_device_unacquire(*d);
      os_input_device_release(*d);
      *d = nullptr;
    }
  if (zn_input_dinput) os_input_release(zn_input_dinput);
  zn_input_dinput = nullptr;
  zn_input_joystick_present = 0;
}

// Used whenever input is switched on or off, so that a key held at that moment does not stay down
// in the table with no later reading to lift it.
static void tables_clear() {
  std::memset(zn_input_keyboard_state, 0, sizeof zn_input_keyboard_state);
  std::memset(&zn_input_mouse_state, 0, sizeof zn_input_mouse_state);
  std::memset(&zn_input_joystick_state, 0, sizeof zn_input_joystick_state);
}

// One reading; a lost device is acquired again and read once more, never in an endless loop.
static int32_t device_read(OS_DIDEVICE* d, uint32_t size, void* out) {
  int32_t r = os_input_device_state_get(d, size, out);
  if (r == DIERR_INPUTLOST) {
    // While suspended the device is not taken back; otherwise a mere update would grab the mouse
    // from an open menu.
    if (zn_input_suspended_flag || os_input_device_acquire(d) < 0) return r;
    r = os_input_device_state_get(d, size, out);
  }
  return r;
}

// Adds in 32 bits before capping, so the byte cannot wrap: 100 plus 60 is stored as 128.
static void add_capped(uint8_t* b, int32_t amount) {
  int32_t v = *b + amount;
  *b = static_cast<uint8_t>(v > 128 ? 128 : v);
}

// Adds the new movement to whatever the mouse table already holds; only zn_input_update does the
// clearing of mode 1. Calling this directly therefore accumulates in either mode.
void zn_input_mouse_keyboard_update() {
  if (zn_input_mouse) {
    OS_DIMOUSESTATE s;
    if (device_read(zn_input_mouse, sizeof s, &s) == DI_OK) {
      zn_input_raw[0] = s.x;
      zn_input_raw[1] = s.y;
      zn_input_raw[2] = s.z;
      std::memcpy(zn_input_raw_buttons, s.buttons, 4);
      // Clamped so that a negated step still fits the table's range; the raw copy above keeps the
      // full value.
      int32_t x = s.x < -128 ? -128 : s.x > 128 ? 128 : s.x;
      int32_t y = s.y < -128 ? -128 : s.y > 128 ? 128 : s.y;
      ZN_INPUT_STATE& m = zn_input_mouse_state;
      // A reading of x = -20, y = 5 adds 20 to left and leaves up and down as they were, since 5
      // is under the threshold.
      if (x < -kMouseThreshold) add_capped(&m.left, -x);
      if (x > kMouseThreshold) add_capped(&m.right, x);
      if (y < -kMouseThreshold) add_capped(&m.up, -y);
      if (y > kMouseThreshold) add_capped(&m.down, y);
      for (int b = 0; b < 4; b++) m.buttons[b] = (s.buttons[b] & 0x80) ? 0x80 : 0;
      // Without a configuration, or with two_directions at 0, the weaker of left and up is
      // dropped, and likewise of right and down. With x = -40 and y = -20, up is cleared; on a tie
      // left goes, or right in the second pair.
      if (!zn_input_config || !zn_input_config->two_directions) {
        if (m.left && m.up) {
          if (x < y)
            m.up = 0;
          else
            m.left = 0;
        }
        if (m.right && m.down) {
          if (x > y)
            m.down = 0;
          else
            m.right = 0;
        }
      }
      // One reading sets at most one of two opposite bytes, so both are non-zero only when
      // movement was carried over from earlier readings. The larger wins; a tie keeps right, and
      // down in the next test.
      if (m.left && m.right) {
        if (m.left > m.right)
          m.right = 0;
        else
          m.left = 0;
      }
      if (m.up && m.down) {
        if (m.up > m.down)
          m.down = 0;
        else
          m.up = 0;
      }
    }
  }
  if (zn_input_keyboard) device_read(zn_input_keyboard, sizeof zn_input_keyboard_state, zn_input_keyboard_state);
}

// Returns 1 only when the joystick was read. A result of 0 says nothing about mouse and keyboard,
// which have been updated by then.
int32_t zn_input_update() {
  std::memset(&zn_input_joystick_state, 0, sizeof zn_input_joystick_state);
  if (zn_input_mouse_mode == 1) std::memset(&zn_input_mouse_state, 0, sizeof zn_input_mouse_state);
  zn_input_mouse_keyboard_update();
  if (!zn_input_joystick || !zn_input_joystick_present) return 0;
  int32_t r = os_input_device_poll(zn_input_joystick);
  // The joystick is acquired again for the next call; this one leaves its table cleared, as if the
  // stick were centred.
  if (r == DIERR_NOTACQUIRED || r == DIERR_INPUTLOST) {
    os_input_device_acquire(zn_input_joystick);
    return 0;
  }
  // DI_NOEFFECT is a success code from devices that need no polling.
  if (r != DI_OK && r != DI_NOEFFECT) return 0;
  OS_DIJOYSTATE s;
  r = os_input_device_state_get(zn_input_joystick, sizeof s, &s);
  if (r == DIERR_INPUTLOST) zn_input_joystick_acquire();
  if (r != DI_OK) return 0;
  ZN_INPUT_STATE& j = zn_input_joystick_state;
  // The range set in range_set keeps the negated value within 32: x = -20 gives left = 20 and
  // right stays 0.
  if (s.x < 0) j.left = static_cast<uint8_t>(-s.x);
  if (s.x > 0) j.right = static_cast<uint8_t>(s.x);
  if (s.y < 0) j.up = static_cast<uint8_t>(-s.y);
  if (s.y > 0) j.down = static_cast<uint8_t>(s.y);
  for (int b = 0; b < 3; b++)
    if (s.buttons[b] & 0x80) j.buttons[b] = 0x80;
  return 1;
}

// The joystick is left alone here. The cursor follows the mouse: hidden while the module holds it,
// an arrow once it is let go.
void zn_input_enable(int32_t flag) {
  if (flag) {
    if (zn_input_mouse) {
      os_input_device_acquire(zn_input_mouse);
      os_cursor_set(nullptr);
    }
    if (zn_input_keyboard) os_input_device_acquire(zn_input_keyboard);
  } else {
    if (zn_input_mouse) {
      os_input_device_unacquire(zn_input_mouse);
      os_cursor_set(os_cursor_load(nullptr, IDC_ARROW));
    }
    if (zn_input_keyboard) os_input_device_unacquire(zn_input_keyboard);
  }
  tables_clear();
  zn_input_suspended_flag = flag ? 0 : 1;
}

int32_t zn_input_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM) {
  switch (message) {
    case WM_ACTIVATE:
      // The low word of WM_ACTIVATE is 0 when the window loses activation and 1 or 2 when it gains
      // it, so it serves directly as the flag.
      zn_input_enable(LOWORD(wparam));
      break;
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN:
      // Posted rather than called, so the mouse is taken only after the current focus or click
      // message has been handled.
      os_msg_post(window, WM_INPUT_ENABLE, 0, 0);
      break;
    case WM_INPUT_ENABLE:
      zn_input_enable(1);
      break;
    case WM_KILLFOCUS:
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      zn_input_enable(0);
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a WM_SYSCOMMAND value internally, so they are masked off
      // before comparing.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) zn_input_enable(0);
      if ((wparam & 0xFFF0) == SC_RESTORE) zn_input_enable(1);
      break;
    case WM_SETCURSOR:
      // Windows asks again as the mouse moves, so the cursor has to be set each time to match the
      // suspended flag.
      os_cursor_set(zn_input_suspended_flag ? os_cursor_load(nullptr, IDC_ARROW) : nullptr);
      break;
    default:
      break;
  }
  return 1;
}

// Takes 1000 readings and counts one for each axis that is off centre, so the stick must be left
// at rest. One axis stuck off centre gives 1000, above the limit of 700; without a joystick the
// count stays 0 and the check passes.
int32_t zn_input_joystick_calibration_check() {
  int32_t count = 0;
  for (int i = 0; i < 1000; i++) {
    zn_input_update();
    if (zn_input_joystick_state.left || zn_input_joystick_state.right) count++;
    if (zn_input_joystick_state.up || zn_input_joystick_state.down) count++;
  }
  if (count <= 700) return 1;
  zn_dsp_message_box(
      "Warning!  Your joystick appears to be uncalibrated!\nYou should either calibrate it or disable it.\n\nUntil "
      "your joystick is successfully calibrated, you will not be able to use the joystick with this program.",
      "Warning!", MB_OK);
  // Only joystick_setup sets this again, so the joystick stays off until the next zn_input_init.
  zn_input_joystick_present = 0;
  return 0;
}

int32_t zn_input_joystick_acquire() {
  if (!zn_input_joystick) {
    raise(ZN_INPUT_ERR_JOY_NONE);
    return 0;
  }
  // Only negative results are failures; acquiring a device that is already held returns a
  // non-negative code and counts as success.
  if (os_input_device_acquire(zn_input_joystick) < 0) {
    raise(ZN_INPUT_ERR_JOY_ACQUIRE);
    return 0;
  }
  return 1;
}

uint8_t zn_input_key_get(uint16_t scan_code) { return scan_code < 256 ? zn_input_keyboard_state[scan_code] : 0; }

void zn_input_key_set(uint16_t scan_code, uint8_t value) {
  if (scan_code < 256) zn_input_keyboard_state[scan_code] = value;
}

// Searches mouse, joystick, then keyboard and returns the index within the table where it found
// something, not which table it was. Left gives 2 and the first button 6, after four directions
// and two reserved bytes. 0 stands for up, for key 0 and for nothing active.
int32_t zn_input_first_active() {
  const uint8_t* tables[2] = {reinterpret_cast<const uint8_t*>(&zn_input_mouse_state),
                              reinterpret_cast<const uint8_t*>(&zn_input_joystick_state)};
  for (const uint8_t* t : tables)
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(ZN_INPUT_STATE)); i++)
      if (t[i]) return i;
  for (int32_t i = 0; i < 256; i++)
    if (zn_input_keyboard_state[i]) return i;
  return 0;
}

// Needs room for four values and leaves them untouched when there is no mouse. The fourth packs
// the buttons as bits: buttons 0 and 2 held give 1 + 4 = 5.
void zn_input_mouse_get(int32_t* values) {
  if (!values || !zn_input_mouse) return;
  values[0] = zn_input_raw[0];
  values[1] = zn_input_raw[1];
  values[2] = zn_input_raw[2];
  int32_t bits = 0;
  for (int b = 0; b < 4; b++)
    if (zn_input_raw_buttons[b] & 0x80) bits |= 1 << b;
  values[3] = bits;
}

namespace {
struct KeyChar {
  uint16_t scan;
  uint8_t ch;
};
// 53 entries each, ending with scan code 0.
constexpr KeyChar kPlain[] = {
    {2, '1'},   {3, '2'},   {4, '3'},   {5, '4'},   {6, '5'},   {7, '6'},   {8, '7'},   {9, '8'},   {10, '9'},
    {11, '0'},  {30, 'a'},  {48, 'b'},  {46, 'c'},  {32, 'd'},  {18, 'e'},  {33, 'f'},  {34, 'g'},  {35, 'h'},
    {23, 'i'},  {36, 'j'},  {37, 'k'},  {38, 'l'},  {50, 'm'},  {49, 'n'},  {24, 'o'},  {25, 'p'},  {16, 'q'},
    {19, 'r'},  {31, 's'},  {20, 't'},  {22, 'u'},  {47, 'v'},  {17, 'w'},  {45, 'x'},  {21, 'y'},  {44, 'z'},
    {55, '*'},  {40, '\''}, {41, '`'},  {26, '['},  {27, ']'},  {12, '-'},  {13, '='},  {53, '/'},  {43, '\\'},
    {51, ','},  {39, ';'},  {52, '.'},  {57, ' '},  {1, 1},     {14, 8},    {15, 9},    {28, 0x13}, {0, 0}};
// Same scan codes in the same order as kPlain. The lookup stops only at scan code 0, so new rows
// go before the last one, in both tables.
constexpr KeyChar kShifted[] = {
    {2, '!'},   {3, '@'},   {4, '#'},   {5, '$'},   {6, '%'},   {7, '^'},   {8, '&'},   {9, '*'},   {10, '('},
    {11, ')'},  {30, 'A'},  {48, 'B'},  {46, 'C'},  {32, 'D'},  {18, 'E'},  {33, 'F'},  {34, 'G'},  {35, 'H'},
    {23, 'I'},  {36, 'J'},  {37, 'K'},  {38, 'L'},  {50, 'M'},  {49, 'N'},  {24, 'O'},  {25, 'P'},  {16, 'Q'},
    {19, 'R'},  {31, 'S'},  {20, 'T'},  {22, 'U'},  {47, 'V'},  {17, 'W'},  {45, 'X'},  {21, 'Y'},  {44, 'Z'},
    {55, '*'},  {40, '"'},  {41, '~'},  {26, '{'},  {27, '}'},  {12, '_'},  {13, '+'},  {53, '?'},  {43, '|'},
    {51, '<'},  {39, ':'},  {52, '>'},  {57, ' '},  {1, 1},     {14, 8},    {15, 9},    {28, 0x13}, {0, 0}};
static_assert(sizeof kPlain / sizeof kPlain[0] == 54 && sizeof kShifted / sizeof kShifted[0] == 54);
}  // namespace

// Bit 0 of flags picks the shifted table: scan code 3 gives '2' without it and '@' with it. Keys
// not listed give 0.
uint8_t zn_input_key_to_char(uint16_t scan_code, uint32_t flags) {
  if (scan_code >= 256) return 0;
  const KeyChar* t = (flags & 1) ? kShifted : kPlain;
  for (; t->scan; t++)
    if (t->scan == scan_code) return t->ch;
  return 0;
}

void zn_input_mouse_mode_set(int32_t mode) {
  if (mode == 1 || mode == 2) zn_input_mouse_mode = mode;
}

// Works only when movement accumulates. With an amount of 20, a byte of 50 falls to 30, 10 and
// then 0, never below; the buttons are not touched.
void zn_input_mouse_decay(int32_t amount) {
  if (!zn_input_mouse || zn_input_mouse_mode == 1) return;
  uint8_t* b[4] = {&zn_input_mouse_state.up, &zn_input_mouse_state.down, &zn_input_mouse_state.left,
                   &zn_input_mouse_state.right};
  for (uint8_t* p : b) *p = static_cast<uint8_t>(*p > amount ? *p - amount : 0);
}

void zn_input_mouse_clear() {
  if (zn_input_mouse) std::memset(&zn_input_mouse_state, 0, sizeof zn_input_mouse_state);
}

// Brings mouse and keyboard in line with the suspended flag without changing the flag, the tables
// or the cursor, unlike zn_input_enable.
void zn_input_reacquire() {
  OS_DIDEVICE* d[2] = {zn_input_mouse, zn_input_keyboard};
  for (OS_DIDEVICE* x : d)
    if (x) zn_input_suspended_flag ? os_input_device_unacquire(x) : os_input_device_acquire(x);
}

void zn_input_stub() {}
int32_t zn_input_false_stub() { return 0; }
