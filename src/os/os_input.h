// Keyboard, mouse and joysticks as DirectInput 5 devices of the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_types.h"

struct OS_DINPUT;
struct OS_DIDEVICE;

struct OS_DIDATAFORMAT {
  uint32_t state_size;
  uint32_t kind;
};
extern const OS_DIDATAFORMAT c_dfDIKeyboard, c_dfDIMouse, c_dfDIJoystick;
extern const OS_GUID GUID_SysMouse, GUID_SysKeyboard;
extern const OS_GUID IID_IDirectInputDevice2A;

struct OS_DIDEVICEINSTANCE {
  OS_GUID guid_instance;
  OS_GUID guid_product;
  uint32_t dev_type;
  char name[260];
};

struct OS_DIPROPHEADER {
  uint32_t size;
  uint32_t header_size;
  uint32_t obj;
  uint32_t how;
};
struct OS_DIPROPDWORD {
  OS_DIPROPHEADER diph;
  uint32_t data;
};
struct OS_DIPROPRANGE {
  OS_DIPROPHEADER diph;
  int32_t min, max;
};

struct OS_DIMOUSESTATE {
  int32_t x, y, z;
  uint8_t buttons[4];
};
struct OS_DIJOYSTATE {
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(OS_DIPROPDWORD) == 20 && sizeof(OS_DIPROPRANGE) == 24);
static_assert(sizeof(OS_DIMOUSESTATE) == 16 && sizeof(OS_DIJOYSTATE) == 80);

int32_t os_input_create(OS_HINSTANCE, uint32_t version, OS_DINPUT** out);
int32_t os_input_devices_enum(OS_DINPUT*, uint32_t devtype, int (*cb)(const OS_DIDEVICEINSTANCE*, void*), void* ctx,
                              uint32_t flags);
int32_t os_input_device_create(OS_DINPUT*, const OS_GUID& guid, OS_DIDEVICE** out);
int32_t os_input_device_format_set(OS_DIDEVICE*, const OS_DIDATAFORMAT*);
int32_t os_input_device_coop_set(OS_DIDEVICE*, OS_HWND, uint32_t discl);
int32_t os_input_device_property_set(OS_DIDEVICE*, uint32_t prop, const OS_DIPROPHEADER*);
int32_t os_input_device_query2(OS_DIDEVICE*, OS_DIDEVICE** out2);
int32_t os_input_device_acquire(OS_DIDEVICE*);
int32_t os_input_device_unacquire(OS_DIDEVICE*);
int32_t os_input_device_poll(OS_DIDEVICE*);
int32_t os_input_device_state_get(OS_DIDEVICE*, uint32_t size, void* out);
uint32_t os_input_device_release(OS_DIDEVICE*);
uint32_t os_input_release(OS_DINPUT*);

// A raw axis value (-32768..32767) in a range with a dead zone (0..10000), as the joystick reads it.
int32_t os_input_axis_map(int32_t raw, uint32_t deadzone, int32_t min, int32_t max);
// DIK to virtual key, and the key's lParam bits of a key message.
uint8_t os_input_vk_of_dik(uint8_t dik);

// Seam: virtual joysticks for tests (SDL's own); the attach gives a device number, or -1.
int os_input_joystick_virtual_attach(int axes, int buttons);
bool os_input_joystick_virtual_axis(int device, int axis, int16_t value);
bool os_input_joystick_virtual_button(int device, int button, bool down);
bool os_input_joystick_virtual_detach(int device);

// Scripted keys ("<ms> down|up <dik>" lines): the text replaces any script; returns the events read.
int os_input_script_load_text(const char* text, bool report = true);  // report: malformed lines on stderr
void os_input_script_clear();
// The events the script holds, in the order they are played; false past the last.
bool os_input_script_event_get(size_t index, uint32_t* ms, bool* down, uint8_t* dik);
// The largest script file read; a longer one is refused whole.
constexpr size_t OS_INPUT_SCRIPT_MAX = size_t{1} << 20;
// The script from a file (the LORVANE_INPUT_SCRIPT one): the events read, or -1 (said on stderr)
// when the file cannot be read or is larger than OS_INPUT_SCRIPT_MAX; then no script runs.
int os_input_script_load_file(const char* path);
