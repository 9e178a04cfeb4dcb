/*
 * Starts and stops SDL for the process and answers its questions about version, DirectX and
 * memory. os_sys_init comes first; it fills sys, which the plain getters read and os_sys_shutdown
 * checks. Version and probe answers are constants unless a test has put its own in their place
 * under fake_lock. Signal handlers are kept in a table of atomics and run through one trampoline
 * that first tells the stack walk where the fault happened. Counters per fault point let tests
 * make chosen calls fail.
 */
#include "os_sys.h"

#include <SDL.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "impl_gl.h"
#include "os_const_win.h"
#include "os_gl.h"
#include "os_stack.h"

namespace {

struct SysState {
  bool up;
  uint32_t flags;
  std::string command_line;
};
SysState sys;

std::mutex fake_lock;
bool fake_version_on;
OS_OSVERSION fake_version;
bool fake_probe_on;
OS_DX_PROBE fake_probe;

// Larger amounts stop at 2^31 - 1, which also fits a signed 32-bit integer: 8 GiB reads as
// 0x7FFFFFFF.
constexpr uint64_t kClamp = 0x7FFFFFFF;
uint32_t clamp31(uint64_t bytes) { return static_cast<uint32_t>(bytes > kClamp ? kClamp : bytes); }

// The one fixed instance handle of the process.
OS_HINSTANCE instance_handle = reinterpret_cast<OS_HINSTANCE>(uintptr_t{1});

// Looks at the start of each line only; the ':' after the key keeps a longer name with the same
// beginning from matching. False when the key is absent or has no number, and kib is then
// untouched.
bool meminfo_field(const char* text, const char* key, uint64_t* kib) {
  size_t n = strlen(key);
  for (const char* p = text; p && *p;) {
    if (strncmp(p, key, n) == 0 && p[n] == ':') {
      unsigned long long v = 0;
      if (sscanf(p + n + 1, "%llu", &v) != 1) return false;
      *kib = v;
      return true;
    }
    p = strchr(p, '\n');
    if (p) ++p;
  }
  return false;
}

}  // namespace

bool os_sys_init(int argc, char** argv, uint32_t flags) {
  sys.flags = flags;
  sys.command_line.clear();
  for (int i = 1; i < argc && argv; ++i) {
    if (i > 1) sys.command_line += ' ';
    sys.command_line += argv[i];
  }
  // The first backtrace loads the unwinder; doing it here keeps it out of a fault handler.
  void* warm[2];
  backtrace(warm, 2);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Window surfaces stay plain framebuffers: one drawn through SDL's GL renderer (the splash) leaves
  // the GL context made afterwards for the main window without a working GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  uint32_t subsystems = SDL_INIT_EVENTS | SDL_INIT_JOYSTICK;
  if (!(flags & OS_INIT_HEADLESS)) subsystems |= SDL_INIT_VIDEO;
  if (SDL_Init(subsystems) != 0 && (subsystems & SDL_INIT_VIDEO)) {
    // Without video the process goes on: windows fail and boxes fall back to stderr.
    SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
  }
  sys.up = true;
  return true;
}

void os_sys_shutdown() {
  if (!sys.up) return;
  // GL work comes before SDL_Quit, which closes the video subsystem it depends on.
  os_gl_capture_write();
  osw::gl_context_unbind();
  SDL_Quit();
  sys.up = false;
}

uint32_t os_sys_flags() { return sys.flags; }
OS_HINSTANCE os_sys_instance() { return instance_handle; }
std::string os_sys_command_line() { return sys.command_line; }

bool os_sys_version_get(OS_OSVERSION* version) {
  if (!version) return false;
  std::lock_guard<std::mutex> hold(fake_lock);
  if (fake_version_on) {
    *version = fake_version;
    return true;
  }
  // Answered as NT 5.1, so the DirectX check takes the branch that needs no probe.
  *version = OS_OSVERSION{5, 1, 2600, VER_PLATFORM_WIN32_NT};
  return true;
}

bool os_sys_dx_probe(OS_DX_PROBE* probe) {
  if (!probe) return false;
  std::lock_guard<std::mutex> hold(fake_lock);
  if (fake_probe_on) {
    *probe = fake_probe;
    return true;
  }
  *probe = OS_DX_PROBE{true, true, true, true, true, true, true, true, true};
  return true;
}

// Each pointer is handled by itself: passing only a version also restores the real probe answer.
void os_sys_version_fake_set(const OS_OSVERSION* version, const OS_DX_PROBE* probe) {
  std::lock_guard<std::mutex> hold(fake_lock);
  fake_version_on = version != nullptr;
  if (version) fake_version = *version;
  fake_probe_on = probe != nullptr;
  if (probe) fake_probe = *probe;
}

bool os_sys_priority_set(uint32_t) { return true; }

bool os_sys_meminfo_parse(const char* text, OS_MEMORYSTATUS* status) {
  if (!text || !status) return false;
  uint64_t total = 0, avail = 0;
  bool has_total = meminfo_field(text, "MemTotal", &total);
  bool has_avail = meminfo_field(text, "MemAvailable", &avail) || meminfo_field(text, "MemFree", &avail);
  if (!has_total && !has_avail) return false;
  total *= 1024;
  avail *= 1024;
  // The share in use: 8000 KiB with 2000 available gives 100 - 25 = 75. It is 0 when total is 0,
  // which would divide by zero, or when avail is larger, which would wrap below zero.
  status->memory_load = total && avail <= total ? static_cast<uint32_t>(100 - avail * 100 / total) : 0;
  status->total_phys = clamp31(total);
  status->avail_phys = clamp31(avail);
  return true;
}

bool os_sys_memory_status(OS_MEMORYSTATUS* status) {
  if (!status) return false;
  if (FILE* f = fopen("/proc/meminfo", "r")) {
    char text[4096];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    if (os_sys_meminfo_parse(text, status)) return true;
  }
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return false;
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  uint64_t total = static_cast<uint64_t>(info.totalram) * unit;
  uint64_t avail = static_cast<uint64_t>(info.freeram) * unit;
  status->memory_load = total ? static_cast<uint32_t>(100 - avail * 100 / total) : 0;
  status->total_phys = clamp31(total);
  status->avail_phys = clamp31(avail);
  return true;
}

namespace {

constexpr int kSignals = 65;
std::atomic<void (*)(int)> fault_handlers[kSignals];

// Tells the stack walk which of its frames is the faulting instruction itself rather than a return
// address, then runs the handler.
void fault_trampoline(int signal_number, siginfo_t*, void* context) {
  void* pc = nullptr;
#if defined(__x86_64__)
  pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
#endif
  // Set before the handler runs, because a stack listing made there looks up symbols by this
  // address.
  os_stack_exact_address_set(pc);
  void (*handler)(int) = signal_number > 0 && signal_number < kSignals ? fault_handlers[signal_number].load() : nullptr;
  if (handler) handler(signal_number);
}

}  // namespace

bool os_sys_fault_handler_set(int signal_number, void (*handler)(int)) {
  if (signal_number <= 0 || signal_number >= kSignals) return false;
  // Stored before sigaction installs the trampoline, so a signal arriving at once finds its
  // handler.
  fault_handlers[signal_number].store(handler);
  struct sigaction action{};
  // SIG_DFL and SIG_IGN are not functions that can be called; the system must get them itself.
  if (handler == SIG_DFL || handler == SIG_IGN) {
    action.sa_handler = handler;
  } else {
    action.sa_sigaction = fault_trampoline;
    action.sa_flags = SA_SIGINFO;
  }
  sigemptyset(&action.sa_mask);
  // Reset to the default action before the handler runs: a handler that returns to the faulting
  // instruction faults again and the process ends instead of looping.
  action.sa_flags |= SA_RESETHAND | SA_NODEFER;
  return sigaction(signal_number, &action, nullptr) == 0;
}

namespace {

std::atomic<int> fault_pass[OS_FAULT_COUNT];
std::atomic<int> fault_fail[OS_FAULT_COUNT];

}  // namespace

void os_fault_set(OS_FAULT point, int pass, int fail) {
  if (point < 0 || point >= OS_FAULT_COUNT) return;
  // fail is cleared first and set last, so os_fault_hit on another thread finds the point off
  // while pass changes.
  fault_fail[point].store(0);
  fault_pass[point].store(pass > 0 ? pass : 0);
  fault_fail[point].store(fail > 0 ? fail : 0);
}

// The pass counts may stay, since os_fault_hit looks at them only while fail is not 0.
void os_fault_clear_all() {
  for (int i = 0; i < OS_FAULT_COUNT; ++i) fault_fail[i].store(0);
}

// With pass 2 and fail 1, two calls give false, the third true and later ones false. The first
// test keeps a point that is not set cheap. When threads race for the last failure, fetch_sub lets
// only one get true.
bool os_fault_hit(OS_FAULT point) {
  if (point < 0 || point >= OS_FAULT_COUNT || fault_fail[point].load(std::memory_order_relaxed) == 0) return false;
  if (fault_pass[point].load() > 0) {
    fault_pass[point].fetch_sub(1);
    return false;
  }
  return fault_fail[point].fetch_sub(1) > 0;
}

void os_sys_debug_output(const char* text) {
  if (!text) return;
  fputs("lorvane: debug: ", stderr);
  // Line ends are cut so that the output ends in exactly one newline whether or not text brought
  // its own.
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  fwrite(text, 1, n, stderr);
  fputc('\n', stderr);
  fflush(stderr);
}

void os_process_exit(int code) {
  os_gl_capture_write();
  // _exit does not flush stdio buffers, so buffered output would be lost without this.
  fflush(nullptr);
  _exit(code);
}
