// DirectInput devices on SDL: the keyboard state kept by the layer, relative mouse, SDL joysticks.
#include "os_input.h"
#include "os_sys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "impl_window.h"
#include "os_const_dx.h"
#include "os_window.h"

// Turns SDL joysticks and the key and mouse state that the window layer keeps in osw into devices
// with DirectInput's call order: create, set the format and cooperative level, acquire, then read.
// A read passes through readable(), which decides whether the device still holds its input;
// input_devices_lost takes it away by window, and the caller must acquire again. The first
// keyboard acquire also starts the clock of an optional key script, whose due events
// input_script_pump injects as key events. Virtual joysticks are registered with SDL and reach the
// devices by the same path as real ones.
const OS_DIDATAFORMAT c_dfDIKeyboard = {256, 1}, c_dfDIMouse = {16, 2}, c_dfDIJoystick = {80, 3};
const OS_GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
const OS_GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
const OS_GUID IID_IDirectInputDevice2A = {0x5944E682, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
// Joystick instance GUIDs: this tag, the SDL device index in data1.
static const uint16_t kJoyTag = 0x4A59;

// Devices keep no link to this object, so releasing it leaves them usable.
struct OS_DINPUT {
  int refs;
};

// A device starts with one reference, owned by the caller of create. The kind picks the branch in
// each call and must equal the kind of the data format.
struct OS_DIDEVICE {
  int refs = 1;
  uint32_t kind = 0;  // 1 keyboard, 2 mouse, 3 joystick
  int joy_index = -1;
  SDL_Joystick* joy = nullptr;
  OS_HWND hwnd = nullptr;
  uint32_t coop = 0;
  // Borrowed, not copied: the format must live as long as the device uses it, as the c_df
  // constants do.
  const OS_DIDATAFORMAT* format = nullptr;
  // These two are not both true: lost marks an acquisition taken away by input_devices_lost and
  // not yet reported to the caller.
  bool acquired = false, lost = false;
  // Index 0 is x and index 1 is y; the other joystick axes have no settings of their own.
  int32_t range_min[2] = {0, 0}, range_max[2] = {65535, 65535};
  uint32_t deadzone[2] = {0, 0};
};

// Holds every live device without owning it, so that input_devices_lost can find those of a
// window. The last release must take the entry out before the delete.
static std::vector<OS_DIDEVICE*> g_devices;

static bool same_guid(const OS_GUID& a, const OS_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int32_t os_input_create(OS_HINSTANCE, uint32_t version, OS_DINPUT** out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  // The result is already null here, so a caller that ignores the error code finds no stale
  // pointer.
  if (version < 0x0300) return DIERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_INPUT_CREATE)) return DIERR_OUTOFMEMORY;
  *out = new (std::nothrow) OS_DINPUT{1};
  return *out ? DI_OK : DIERR_INVALIDPARAM;
}

uint32_t os_input_release(OS_DINPUT* di) {
  if (!di) return 0;
  if (--di->refs > 0) return static_cast<uint32_t>(di->refs);
  delete di;
  return 0;
}

// A device type other than joystick, or an SDL without its joystick subsystem, is not an error:
// the callback is just never called.
int32_t os_input_devices_enum(OS_DINPUT* di, uint32_t devtype, int (*cb)(const OS_DIDEVICEINSTANCE*, void*), void* ctx,
                              uint32_t) {
  if (!di || !cb) return DIERR_INVALIDPARAM;
  if (devtype != DIDEVTYPE_JOYSTICK || !SDL_WasInit(SDL_INIT_JOYSTICK)) return DI_OK;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    OS_DIDEVICEINSTANCE inst{};
    // os_input_device_create finds the joystick again by data1 and data2 alone; the bytes in data4
    // play no part there.
    inst.guid_instance.data1 = static_cast<uint32_t>(i);
    inst.guid_instance.data2 = kJoyTag;
    SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
    std::memcpy(inst.guid_instance.data4, g.data, 8);
    inst.guid_product = inst.guid_instance;
    inst.dev_type = DIDEVTYPE_JOYSTICK;
    const char* name = SDL_JoystickNameForIndex(i);
    // SDL may have no name for a device; a longer name is cut to fit, with its terminator.
    std::snprintf(inst.name, sizeof inst.name, "%s", name ? name : "Joystick");
    if (cb(&inst, ctx) == DIENUM_STOP) break;
  }
  return DI_OK;
}

int32_t os_input_device_create(OS_DINPUT* di, const OS_GUID& guid, OS_DIDEVICE** out) {
  if (!di || !out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  uint32_t kind = 0;
  int index = -1;
  if (same_guid(guid, GUID_SysKeyboard)) {
    kind = 1;
  } else if (same_guid(guid, GUID_SysMouse)) {
    kind = 2;
  } else if (guid.data2 == kJoyTag && SDL_WasInit(SDL_INIT_JOYSTICK) &&
             static_cast<int>(guid.data1) < SDL_NumJoysticks()) {
    kind = 3;
    index = static_cast<int>(guid.data1);
  } else {
    return DIERR_DEVICENOTREG;
  }
  // Stands before the allocation and the open, so this failure has nothing to undo.
  if (os_fault_hit(OS_FAULT_DEVICE_CREATE)) return DIERR_OUTOFMEMORY;
  OS_DIDEVICE* d = new (std::nothrow) OS_DIDEVICE;
  if (!d) return DIERR_INVALIDPARAM;
  d->kind = kind;
  d->joy_index = index;
  if (kind == 3) {
    d->joy = SDL_JoystickOpen(index);
    if (!d->joy) {
      delete d;
      return DIERR_DEVICENOTREG;
    }
  }
  // The device must be in the list before it is handed out; if the list cannot grow, the joystick
  // is closed and the device freed, and the caller keeps null.
  try {
    g_devices.push_back(d);
  } catch (...) {
    if (d->joy) SDL_JoystickClose(d->joy);
    delete d;
    return DIERR_INVALIDPARAM;
  }
  *out = d;
  return DI_OK;
}

int32_t os_input_device_format_set(OS_DIDEVICE* d, const OS_DIDATAFORMAT* f) {
  // A mouse (kind 2) accepts only a format of kind 2, so the state size checked later always
  // belongs to the branch that fills the buffer.
  if (!d || !f || f->kind != d->kind) return DIERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_DEVICE_FORMAT)) return DIERR_INVALIDPARAM;
  d->format = f;
  return DI_OK;
}

int32_t os_input_device_coop_set(OS_DIDEVICE* d, OS_HWND hwnd, uint32_t discl) {
  if (!d || !os_window_is(hwnd)) return DIERR_INVALIDPARAM;
  bool excl = discl & DISCL_EXCLUSIVE, nonex = discl & DISCL_NONEXCLUSIVE;
  // Equal means both flags or neither; exactly one must be given.
  if (excl == nonex) return DIERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_DEVICE_COOP)) return DIERR_INVALIDPARAM;
  d->hwnd = hwnd;
  d->coop = discl;
  return DI_OK;
}

int32_t os_input_device_property_set(OS_DIDEVICE* d, uint32_t prop, const OS_DIPROPHEADER* h) {
  if (!d || !h || h->header_size != sizeof(OS_DIPROPHEADER)) return DIERR_INVALIDPARAM;
  int axis = -1;
  // Offsets 0 and 4 are the x and y fields of the joystick state, giving axis 0 and 1. With
  // DIPH_DEVICE the axis may stay -1, which below means both.
  if (h->how == DIPH_BYOFFSET && (h->obj == 0 || h->obj == 4)) axis = static_cast<int>(h->obj / 4);
  if (h->how != DIPH_DEVICE && axis < 0) return DIERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_DEVICE_PROPERTY)) return DIERR_INVALIDPARAM;
  if (prop == DIPROP_RANGE) {
    // The size is checked before the cast, since the caller passes only a pointer to the header
    // and the fields behind it are read next.
    if (h->size != sizeof(OS_DIPROPRANGE)) return DIERR_INVALIDPARAM;
    const auto* r = reinterpret_cast<const OS_DIPROPRANGE*>(h);
    // An empty or reversed range is refused, so the axis mapping always has a positive half width.
    if (r->min >= r->max) return DIERR_INVALIDPARAM;
    for (int a = 0; a < 2; a++)
      if (axis < 0 || axis == a) d->range_min[a] = r->min, d->range_max[a] = r->max;
    return DI_OK;
  }
  if (prop == DIPROP_DEADZONE) {
    if (h->size != sizeof(OS_DIPROPDWORD)) return DIERR_INVALIDPARAM;
    const auto* v = reinterpret_cast<const OS_DIPROPDWORD*>(h);
    // The dead zone is in ten-thousandths of the half travel: 2000 is 20 percent, 10000 all of it.
    if (v->data > 10000) return DIERR_INVALIDPARAM;
    for (int a = 0; a < 2; a++)
      if (axis < 0 || axis == a) d->deadzone[a] = v->data;
    return DI_OK;
  }
  return DIERR_INVALIDPARAM;
}

int32_t os_input_device_query2(OS_DIDEVICE* d, OS_DIDEVICE** out2) {
  if (!d || !out2) return DIERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_DEVICE2)) return DIERR_NOINTERFACE;
  // The second interface is the same object with one more reference, so each of the two pointers
  // needs its own release.
  d->refs++;
  *out2 = d;
  return DI_OK;
}

static void script_start();

// An exclusive mouse keeps its movement and buttons to the device, but the pointer stays free: the
// game reads no motion, and in a window the menu strip and the window manager's buttons must answer
// at any time. So there is neither relative mode nor a grab; the cursor hides over the client only.
static void mouse_exclusive_set(bool on) {
  osw::mouse_exclusive = on;
  extern void osw_cursor_apply();
  osw_cursor_apply();
}

// Needs a format and a cooperative window that is the active one. A repeated acquire returns early
// and so keeps the mouse movement gathered so far.
int32_t os_input_device_acquire(OS_DIDEVICE* d) {
  if (!d || !d->format) return DIERR_INVALIDPARAM;
  if (d->acquired) return DI_NOEFFECT;
  if (d->kind == 3 && (!d->joy || !SDL_JoystickGetAttached(d->joy))) return DIERR_INPUTLOST;
  // The foreground rule follows the layer's activation, not raw X focus.
  if (!d->hwnd || osw::active != d->hwnd || !os_window_is(d->hwnd)) return DIERR_OTHERAPPHASPRIO;
  d->acquired = true;
  d->lost = false;
  if (d->kind == 2) {
    // Movement from before the acquire is dropped; otherwise the first read would report it as one
    // jump.
    osw::mouse_dx = osw::mouse_dy = osw::mouse_dz = 0;
    if (d->coop & DISCL_EXCLUSIVE) mouse_exclusive_set(true);
  }
  if (d->kind == 1) script_start();
  return DI_OK;
}

int32_t os_input_device_unacquire(OS_DIDEVICE* d) {
  if (!d) return DIERR_INVALIDPARAM;
  // Cleared even when nothing is acquired: after an explicit unacquire the next read says not
  // acquired, not input lost.
  d->lost = false;
  if (!d->acquired) return DI_NOEFFECT;
  d->acquired = false;
  if (d->kind == 2 && (d->coop & DISCL_EXCLUSIVE)) mouse_exclusive_set(false);
  return DI_OK;
}

// The gate before each poll and read. A loss is reported once as DIERR_INPUTLOST and then as
// DIERR_NOTACQUIRED until the next acquire. An unplugged joystick is noticed here and follows the
// same sequence.
static int32_t readable(OS_DIDEVICE* d) {
  if (d->kind == 3 && d->acquired && (!d->joy || !SDL_JoystickGetAttached(d->joy))) {
    d->acquired = false;
    return DIERR_INPUTLOST;
  }
  if (d->acquired) return DI_OK;
  if (d->lost) {
    d->lost = false;
    return DIERR_INPUTLOST;
  }
  return DIERR_NOTACQUIRED;
}

int32_t os_input_device_poll(OS_DIDEVICE* d) {
  if (!d) return DIERR_INVALIDPARAM;
  int32_t r = readable(d);
  if (r != DI_OK) return r;
  // Keyboard and mouse state is kept up to date elsewhere, so only a joystick has something to
  // fetch.
  if (d->kind != 3) return DI_NOEFFECT;
  SDL_JoystickUpdate();
  return DI_OK;
}

// Works on the distance from the centre and puts the sign back at the end. With dead zone 2000 and
// range -1000..1000, raw 19660 is 0.6 of the travel, (0.6 - 0.2) / 0.8 = 0.5, so the result is
// 500, and -19660 gives -500.
int32_t os_input_axis_map(int32_t raw, uint32_t deadzone, int32_t min, int32_t max) {
  double m = std::fabs(static_cast<double>(raw)) / 32767.0;
  // The raw range is lopsided: -32768 gives slightly more than 1 and would land outside the range.
  if (m > 1) m = 1;
  double dz = deadzone / 10000.0;
  double half = (static_cast<double>(max) - min) / 2.0, centre = (static_cast<double>(max) + min) / 2.0;
  double v = 0;
  // Rescaling from the edge of the dead zone makes the output start at the centre without a jump
  // and still reach the full range. The dz < 1 test avoids a division by zero: a dead zone of
  // 10000 always gives the centre.
  if (m >= dz && dz < 1) v = (m - dz) / (1 - dz);
  if (m < dz) v = 0;
  double out = centre + (raw < 0 ? -v : v) * half;
  // Halves round away from zero, so a resting axis in 0..65535 has centre 32767.5 and reads 32768.
  return static_cast<int32_t>(std::lround(out));
}

int32_t os_input_device_state_get(OS_DIDEVICE* d, uint32_t size, void* out) {
  // The size must match exactly, 256, 16 or 80 bytes, because the copies below write that much.
  if (!d || !out || !d->format || size != d->format->state_size) return DIERR_INVALIDPARAM;
  int32_t r = readable(d);
  if (r != DI_OK) return r;
  if (d->kind == 1) {
    std::memcpy(out, osw::keys, 256);
  } else if (d->kind == 2) {
    OS_DIMOUSESTATE s{osw::mouse_dx, osw::mouse_dy, osw::mouse_dz, {}};
    std::memcpy(s.buttons, osw::mouse_buttons, 4);
    // Movement is relative, so a read consumes it. The counters are shared: a second mouse device
    // would see only what came after this read. Buttons are states and stay.
    osw::mouse_dx = osw::mouse_dy = osw::mouse_dz = 0;
    std::memcpy(out, &s, sizeof s);
  } else {
    OS_DIJOYSTATE s{};
    int32_t axes[6];
    for (int a = 0; a < 6; a++) {
      int32_t raw = SDL_JoystickGetAxis(d->joy, a);
      // Only x and y obey the caller's range and dead zone. An axis the stick lacks reads 0 from
      // SDL and so reports the middle, 32768.
      axes[a] = a < 2 ? os_input_axis_map(raw, d->deadzone[a], d->range_min[a], d->range_max[a])
                      : os_input_axis_map(raw, 0, 0, 65535);
    }
    s.x = axes[0], s.y = axes[1], s.z = axes[2], s.rx = axes[3], s.ry = axes[4], s.rz = axes[5];
    // Hats are not read; all bits set is DirectInput's value for a centred one.
    for (uint32_t& p : s.pov) p = 0xFFFFFFFFu;
    // The state has room for 32 buttons and further ones are dropped; SDL's negative error count
    // makes the loop run zero times.
    int nb = std::min(32, SDL_JoystickNumButtons(d->joy));
    for (int b = 0; b < nb; b++) s.buttons[b] = SDL_JoystickGetButton(d->joy, b) ? 0x80 : 0;
    std::memcpy(out, &s, sizeof s);
  }
  return DI_OK;
}

uint32_t os_input_device_release(OS_DIDEVICE* d) {
  if (!d) return 0;
  if (--d->refs > 0) return static_cast<uint32_t>(d->refs);
  // Done only for the last reference, while the device is still whole, so that an exclusive mouse
  // gives its hold back.
  os_input_device_unacquire(d);
  if (d->joy) SDL_JoystickClose(d->joy);
  g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), d), g_devices.end());
  delete d;
  return 0;
}

namespace osw {

// Only acquired devices of this window change; the lost flag makes their next read return
// DIERR_INPUTLOST, telling the caller to acquire again.
void input_devices_lost(OS_HWND h) {
  for (OS_DIDEVICE* d : g_devices)
    if (d->hwnd == h && d->acquired) {
      d->acquired = false;
      d->lost = true;
      if (d->kind == 2 && (d->coop & DISCL_EXCLUSIVE)) mouse_exclusive_set(false);
    }
}

}  // namespace osw

// ---- the input script ----

struct ScriptEvent {
  // Milliseconds after the script's start, not after the previous event.
  uint32_t ms;
  bool down;
  uint8_t dik;
};
static std::vector<ScriptEvent> g_script;
// Index of the next event to play; those before it have been injected.
static size_t g_script_next = 0;
// Loaded means the environment variable is no longer consulted, even if the script is empty.
// Started means g_script_t0 is valid.
static bool g_script_loaded = false, g_script_started = false;
static std::chrono::steady_clock::time_point g_script_t0;

// Resets playback too, so a new text runs from its own zero at the next keyboard acquire. Null
// text leaves an empty script that still counts as loaded.
int os_input_script_load_text(const char* text, bool report) {
  g_script.clear();
  g_script_next = 0;
  g_script_started = false;
  g_script_loaded = true;
  if (!text) return 0;
  int line_no = 0;
  const char* p = text;
  while (*p) {
    const char* e = std::strchr(p, '\n');
    std::string line(p, e ? static_cast<size_t>(e - p) : std::strlen(p));
    // A last line without a newline moves p to the terminator and ends the loop.
    p = e ? e + 1 : p + line.size();
    line_no++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    char word[16] = {0};
    char code[32] = {0};
    unsigned long ms = 0;
    char tail = 0;
    // The fourth conversion catches trailing text: a good line yields exactly 3. "120 down 0x1C"
    // gives 120 ms, a press and key 28, since strtol with base 0 also takes hexadecimal.
    int n = std::sscanf(line.c_str(), "%lu %15s %31s %c", &ms, word, code, &tail);
    char* end = nullptr;
    long dik = n >= 3 ? std::strtol(code, &end, 0) : -1;
    bool ok = n == 3 && (!std::strcmp(word, "down") || !std::strcmp(word, "up")) && end && !*end && dik > 0 &&
              dik < 256 && ms <= 0xFFFFFFFFul;
    if (!ok) {
      if (report) std::fprintf(stderr, "lorvane: input script line %d skipped: %s\n", line_no, line.c_str());
      continue;
    }
    try {
      g_script.push_back({static_cast<uint32_t>(ms), word[0] == 'd', static_cast<uint8_t>(dik)});
    } catch (...) {
      // Out of memory keeps the events read so far.
      break;
    }
  }
  // Playback stops at the first event not yet due, so order by time is required. The stable sort
  // keeps a press and a release with the same time in the order written.
  std::stable_sort(g_script.begin(), g_script.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  return static_cast<int>(g_script.size());
}

bool os_input_script_event_get(size_t index, uint32_t* ms, bool* down, uint8_t* dik) {
  if (index >= g_script.size()) return false;
  *ms = g_script[index].ms;
  *down = g_script[index].down;
  *dik = g_script[index].dik;
  return true;
}

void os_input_script_clear() {
  g_script.clear();
  g_script_next = 0;
  g_script_loaded = true;
  g_script_started = false;
}

int os_input_script_load_file(const char* path) {
  // Clearing first means that every failure below leaves no script, and that the environment is
  // not tried afterwards.
  os_input_script_clear();
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    std::fprintf(stderr, "lorvane: input script %s not readable\n", path ? path : "(null)");
    return -1;
  }
  // A script is a few lines of keys; a file without an end (a device, a runaway generator) would
  // otherwise be read until memory runs out.
  std::string text;
  bool too_long = false;
  try {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      // Tested before the append, so the text never grows past the limit; a file of exactly
      // 1048576 bytes is accepted.
      if (text.size() + n > OS_INPUT_SCRIPT_MAX) {
        too_long = true;
        break;
      }
      text.append(buf, n);
    }
  } catch (const std::bad_alloc&) {
    too_long = true;
  }
  std::fclose(f);
  if (too_long) {
    std::fprintf(stderr, "lorvane: input script %s is larger than %zu bytes: not used\n", path, OS_INPUT_SCRIPT_MAX);
    return -1;
  }
  return os_input_script_load_text(text.c_str());
}

static void script_load_env() {
  if (g_script_loaded) return;
  // Set before the lookup, so an unset variable is not looked up again at each acquire.
  g_script_loaded = true;
  const char* path = std::getenv("LORVANE_INPUT_SCRIPT");
  if (!path || !*path) return;
  os_input_script_load_file(path);
}

static void script_start() {
  script_load_env();
  // Acquiring again after a focus change must not restart the script; its clock runs on meanwhile.
  if (g_script_started) return;
  g_script_started = true;
  g_script_t0 = std::chrono::steady_clock::now();
}

namespace osw {

void input_script_pump() {
  if (!g_script_started || g_script_next >= g_script.size()) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_script_t0).count();
  // A late call catches up: with events at 100, 120 and 500 and 130 ms elapsed, two are injected
  // and the third waits.
  while (g_script_next < g_script.size() && g_script[g_script_next].ms <= ms) {
    // The index moves on before the injection, so an event is already counted as played when its
    // handling begins.
    const ScriptEvent& s = g_script[g_script_next++];
    OS_EVENT e{};
    e.type = OS_EVENT_KEY;
    e.dik = s.dik;
    e.down = s.down;
    os_event_inject(e);
  }
}

}  // namespace osw

// ---- virtual joysticks ----

static std::vector<std::pair<int, SDL_Joystick*>> g_virtual;

static SDL_Joystick* virtual_of(int device) {
  for (auto& [index, joy] : g_virtual)
    if (index == device) return joy;
  return nullptr;
}

// Starts SDL's joystick subsystem if needed and keeps the new device open, since setting its axes
// and buttons takes an open handle.
int os_input_joystick_virtual_attach(int axes, int buttons) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
  if (index < 0) return -1;
  SDL_Joystick* joy = SDL_JoystickOpen(index);
  if (!joy) {
    SDL_JoystickDetachVirtual(index);
    return -1;
  }
  try {
    g_virtual.push_back({index, joy});
  } catch (...) {
    // Undone in reverse order: close the handle, then detach the device.
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    return -1;
  }
  return index;
}

bool os_input_joystick_virtual_axis(int device, int axis, int16_t value) {
  SDL_Joystick* joy = virtual_of(device);
  if (!joy || SDL_JoystickSetVirtualAxis(joy, axis, value) != 0) return false;
  // SDL applies a virtual value at its next update; doing it here lets the following read see it.
  SDL_JoystickUpdate();
  return true;
}

bool os_input_joystick_virtual_button(int device, int button, bool down) {
  SDL_Joystick* joy = virtual_of(device);
  if (!joy || SDL_JoystickSetVirtualButton(joy, button, down ? SDL_PRESSED : SDL_RELEASED) != 0) return false;
  SDL_JoystickUpdate();
  return true;
}

bool os_input_joystick_virtual_detach(int device) {
  for (auto it = g_virtual.begin(); it != g_virtual.end(); ++it)
    if (it->first == device) {
      // A device that opened the same joystick holds its own SDL reference; its next read finds
      // the stick detached and reports the loss.
      SDL_JoystickClose(it->second);
      g_virtual.erase(it);
      SDL_JoystickDetachVirtual(device);
      SDL_JoystickUpdate();
      return true;
    }
  return false;
}
