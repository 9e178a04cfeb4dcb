// System and process services: start-up of the layer, version answer and DirectX probe, memory
// status, fault handlers, debug output and the immediate process end.
#pragma once

#include <cstdint>
#include <string>

#include "os_types.h"

constexpr uint32_t OS_INIT_HEADLESS = 1;  // window records without SDL windows

struct OS_OSVERSION {
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform_id;  // VER_PLATFORM_*
};

// What the DirectX check may find, one flag per step of its probe; the real layer has them all.
struct OS_DX_PROBE {
  bool ddraw_loadable;       // DDRAW.DLL
  bool ddraw_create_found;   // DirectDrawCreate
  bool ddraw_created;        // a DirectDraw object on the default device
  bool ddraw2;               // IDirectDraw2
  bool dinput_loadable;      // DINPUT.DLL
  bool dinput_create_found;  // DirectInputCreateA
  bool coop_level;           // DDSCL_NORMAL without a window
  bool primary_surface;      // a primary surface
  bool surface3;             // IDirectDrawSurface3
};

struct OS_MEMORYSTATUS {
  uint32_t memory_load;  // percent in use
  uint32_t total_phys;   // bytes, at most 2^31 - 1
  uint32_t avail_phys;   // bytes, at most 2^31 - 1
};

bool os_sys_init(int argc, char** argv, uint32_t flags);
void os_sys_shutdown();
uint32_t os_sys_flags();
OS_HINSTANCE os_sys_instance();
std::string os_sys_command_line();  // argv[1..] joined by blanks

bool os_sys_version_get(OS_OSVERSION* version);
bool os_sys_dx_probe(OS_DX_PROBE* probe);
// Test seam: the answers of the two calls above; null restores the real answer.
void os_sys_version_fake_set(const OS_OSVERSION* version, const OS_DX_PROBE* probe);

bool os_sys_priority_set(uint32_t priority_class);
bool os_sys_memory_status(OS_MEMORYSTATUS* status);
// Memory from the text of /proc/meminfo; false when neither figure is in it.
bool os_sys_meminfo_parse(const char* text, OS_MEMORYSTATUS* status);

// Failure seams for tests: the layer's calls that fail for want of memory, a thread or a device.
enum OS_FAULT : int {
  OS_FAULT_ALLOC,            // a block or a region of the tracked heap
  OS_FAULT_TIMER_START,      // the thread of a timer
  OS_FAULT_INPUT_CREATE,     // the input object
  OS_FAULT_DEVICE_CREATE,    // an input device (in the order the module makes them)
  OS_FAULT_DEVICE_FORMAT,    // an input device's data format
  OS_FAULT_DEVICE_COOP,      // an input device's cooperative level
  OS_FAULT_DEVICE_PROPERTY,  // an input device's property
  OS_FAULT_DEVICE2,          // a device's second interface
  OS_FAULT_SOUND_COOP,       // the sound object's cooperative level
  OS_FAULT_SOUND_CAPS,       // the sound device's description
  OS_FAULT_SOUND_BUFFER,     // a sound buffer
  OS_FAULT_GL_PROC,          // an OpenGL extension's entry point
  OS_FAULT_HEAP_INDEX,       // the tracked heap's index of free chunks growing
  OS_FAULT_COUNT
};
// After `pass` more calls at the point succeed, the next `fail` calls fail; fail 0 clears it.
void os_fault_set(OS_FAULT point, int pass, int fail);
void os_fault_clear_all();
// Asked by the layer at each such call: true when this one is to fail.
bool os_fault_hit(OS_FAULT point);

// One-shot: the handler runs for the first fault, a second fault ends the process.
bool os_sys_fault_handler_set(int signal_number, void (*handler)(int));
void os_sys_debug_output(const char* text);
// Ends the process at once: no destructor, no shut-down; output streams are flushed.
[[noreturn]] void os_process_exit(int code);
