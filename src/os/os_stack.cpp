#include "os_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

struct OS_STACK_SYMBOLS {
  Dwfl* dwfl;  // null when the process's debug data could not be read; dladdr still serves
};

namespace {

constexpr int kFakeMax = 64;
void* fake_frames[kFakeMax];
std::atomic<int> fake_count{-1};

// Lookups use the address one byte back: a return address right after a call at a function's end
// would otherwise count to the next function.
uintptr_t lookup_address(void* address) { return reinterpret_cast<uintptr_t>(address) - 1; }

void text_copy(char* out, size_t cap, const char* in) {
  if (cap == 0) return;
  size_t n = strnlen(in, cap - 1);
  memcpy(out, in, n);
  out[n] = 0;
}

// Drops the trailing argument list (and the qualifiers after it) of a demangled name.
void arguments_drop(char* name) {
  size_t n = strlen(name);
  for (const char* q : {" const", " volatile", " &&", " &"}) {
    size_t m = strlen(q);
    if (n > m && strcmp(name + n - m, q) == 0) n -= m;
  }
  if (n == 0 || name[n - 1] != ')') return;
  int depth = 0;
  for (size_t i = n; i-- > 0;) {
    if (name[i] == ')') ++depth;
    else if (name[i] == '(' && --depth == 0) {
      name[i] = 0;
      return;
    }
  }
}

// Drops the ABI tags ("[abi:cxx11]") that the demangler shows.
void abi_tags_drop(char* name) {
  char* out = name;
  for (const char* in = name; *in;) {
    if (strncmp(in, "[abi:", 5) == 0) {
      const char* end = strchr(in, ']');
      if (end) {
        in = end + 1;
        continue;
      }
    }
    *out++ = *in++;
  }
  *out = 0;
}

void name_store(const char* raw, char* name, size_t cap) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    arguments_drop(demangled);
    abi_tags_drop(demangled);
    text_copy(name, cap, demangled);
  } else {
    text_copy(name, cap, raw);
  }
  free(demangled);
}

}  // namespace

__attribute__((noinline)) int os_stack_capture(void** frames, int max) {
  if (max <= 0) return 0;
  int fakes = fake_count.load();
  if (fakes >= 0) {
    int n = fakes < max ? fakes : max;
    for (int i = 0; i < n; ++i) frames[i] = fake_frames[i];
    return n;
  }
  constexpr int kMax = 256;
  void* all[kMax];
  int want = max + 1 < kMax ? max + 1 : kMax;
  int n = backtrace(all, kMax);
  // Drop the frames of this function and of whatever wraps backtrace: the caller's frame is the one
  // that returns to where this function was called from.
  void* caller = __builtin_extract_return_addr(__builtin_return_address(0));
  int first = 1;
  for (int i = 0; i < n; ++i) {
    if (all[i] == caller) {
      first = i;
      break;
    }
  }
  int count = 0;
  for (int i = first; i < n && count < want - 1; ++i) frames[count++] = all[i];
  return count;
}

void os_stack_capture_fake_set(void* const* frames, int count) {
  if (count < 0 || (count > 0 && !frames)) {
    fake_count.store(-1);
    return;
  }
  if (count > kFakeMax) count = kFakeMax;
  for (int i = 0; i < count; ++i) fake_frames[i] = frames[i];
  fake_count.store(count);
}

OS_STACK_SYMBOLS* os_stack_symbols_open() {
  auto* symbols = new (std::nothrow) OS_STACK_SYMBOLS{nullptr};
  if (!symbols) return nullptr;
  static const Dwfl_Callbacks callbacks = {
      dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (dwfl) {
    if (dwfl_linux_proc_report(dwfl, getpid()) == 0 && dwfl_report_end(dwfl, nullptr, nullptr) == 0) {
      symbols->dwfl = dwfl;
    } else {
      dwfl_end(dwfl);
    }
  }
  return symbols;
}

void os_stack_symbols_close(OS_STACK_SYMBOLS* symbols) {
  if (!symbols) return;
  if (symbols->dwfl) dwfl_end(symbols->dwfl);
  delete symbols;
}

bool os_stack_module_get(OS_STACK_SYMBOLS* symbols, void* address, OS_STACK_MODULE* module) {
  if (!symbols || !module) return false;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(lookup_address(address)), &info) || !info.dli_fname) return false;
  text_copy(module->image, sizeof module->image, info.dli_fname);
  module->base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  return true;
}

bool os_stack_symbol_get(OS_STACK_SYMBOLS* symbols, void* address, char* name, size_t cap,
                         uintptr_t* displacement) {
  if (!symbols || !name || cap == 0) return false;
  uintptr_t at = lookup_address(address);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(at), &info) && info.dli_sname && info.dli_saddr) {
    name_store(info.dli_sname, name, cap);
    if (displacement) *displacement = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
  }
  // Static functions are not exported; the symbol table of the image still names them.
  if (!symbols->dwfl) return false;
  Dwfl_Module* mod = dwfl_addrmodule(symbols->dwfl, at);
  if (!mod) return false;
  GElf_Off offset = 0;
  GElf_Sym sym;
  const char* raw = dwfl_module_addrinfo(mod, at, &offset, &sym, nullptr, nullptr, nullptr);
  if (!raw) return false;
  name_store(raw, name, cap);
  if (displacement) *displacement = offset + 1;
  return true;
}

bool os_stack_line_get(OS_STACK_SYMBOLS* symbols, void* address, char* file, size_t cap, int* line,
                       uintptr_t* displacement) {
  if (!symbols || !symbols->dwfl || !file || cap == 0) return false;
  uintptr_t at = lookup_address(address);
  Dwfl_Module* mod = dwfl_addrmodule(symbols->dwfl, at);
  if (!mod) return false;
  Dwfl_Line* src = dwfl_module_getsrc(mod, at);
  if (!src) return false;
  Dwarf_Addr line_address = 0;
  int number = 0;
  const char* name = dwfl_lineinfo(src, &line_address, &number, nullptr, nullptr, nullptr);
  if (!name) return false;
  text_copy(file, cap, name);
  if (line) *line = number;
  if (displacement) *displacement = reinterpret_cast<uintptr_t>(address) - static_cast<uintptr_t>(line_address);
  return true;
}
