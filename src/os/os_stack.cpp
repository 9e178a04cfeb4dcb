#include "os_stack.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// One set for the process. A fault handler's lookups go through the second handle: the same data,
// names taken apart without the demangler, which allocates.
struct OS_STACK_SYMBOLS {
  Dwfl* dwfl;
  bool fault_safe;
};

namespace {

// Every function symbol of every module, sorted by address, so that a lookup is a binary search;
// the names point into the modules' string tables, which the session keeps mapped.
struct Symbol {
  uintptr_t start;
  uintptr_t size;
  const char* name;
  int rank;  // of two symbols at one address the higher ranked names it: global, weak, local
};
struct SymbolTable {
  std::vector<Symbol> symbols;
};
std::atomic<SymbolTable*> symbol_table{nullptr};

constexpr int kFakeMax = 64;
void* fake_frames[kFakeMax];
std::atomic<int> fake_count{-1};

OS_STACK_SYMBOLS normal_symbols{nullptr, false};
OS_STACK_SYMBOLS safe_symbols{nullptr, true};
std::mutex load_lock;
std::atomic<bool> loaded{false};
std::atomic<int> load_count{0};
std::atomic<uintptr_t> exact_address{0};

// Lookups use the address one byte back: a return address right after a call at a function's end
// would otherwise count to the next function. A faulting instruction is where it is.
uintptr_t lookup_address(void* address) {
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  return at == exact_address.load(std::memory_order_relaxed) ? at : at - 1;
}

void text_copy(char* out, size_t cap, const char* in, size_t n) {
  if (cap == 0) return;
  if (n > cap - 1) n = cap - 1;
  memcpy(out, in, n);
  out[n] = 0;
}

void text_copy(char* out, size_t cap, const char* in) { text_copy(out, cap, in, strnlen(in, cap)); }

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

// The optimiser's copies of a function carry suffixes after its symbol (".constprop.0", ".isra.0",
// ".part.0", ".cold"); a symbol name has no other dot.
size_t clone_suffix_at(const char* raw) {
  const char* dot = strchr(raw + (raw[0] == '.' ? 1 : 0), '.');
  return dot ? static_cast<size_t>(dot - raw) : strlen(raw);
}

struct Out {
  char* text;
  size_t cap;
  size_t used;
  void add(const char* s, size_t n) {
    if (cap == 0) return;
    size_t room = cap - 1 - used;
    if (n > room) n = room;
    memcpy(text + used, s, n);
    used += n;
    text[used] = 0;
  }
  void add(const char* s) { add(s, strlen(s)); }
};

bool source_name(const char*& p, const char* end, const char** name, size_t* length) {
  if (p >= end || *p < '0' || *p > '9') return false;
  size_t n = 0;
  while (p < end && *p >= '0' && *p <= '9') n = n * 10 + static_cast<size_t>(*p++ - '0');
  if (n == 0 || n > static_cast<size_t>(end - p)) return false;
  *name = p;
  *length = n;
  p += n;
  return true;
}

// The qualified name of a plain mangled function name ("_ZN2ns1fEv": "ns::f"), without allocating;
// false for what it does not take apart (templates, operators, local names, substitutions).
bool plain_demangle(const char* raw, size_t n, Out* out) {
  const char* p = raw;
  const char* end = raw + n;
  if (n < 3 || strncmp(p, "_Z", 2) != 0) return false;
  p += 2;
  if (*p == 'L') ++p;
  auto component = [&](const char* name, size_t length) {
    if (out->used) out->add("::");
    if (length == 12 && strncmp(name, "_GLOBAL__N_1", 12) == 0) out->add("(anonymous namespace)");
    else out->add(name, length);
  };
  const char* name = nullptr;
  size_t length = 0;
  if (*p != 'N') {
    if (strncmp(p, "St", 2) == 0) {
      p += 2;
      out->add("std");
    }
    if (!source_name(p, end, &name, &length)) return false;
    component(name, length);
    return true;
  }
  ++p;
  while (p < end && (*p == 'r' || *p == 'V' || *p == 'K')) ++p;
  if (p < end && (*p == 'R' || *p == 'O')) ++p;
  if (strncmp(p, "St", 2) == 0) {
    p += 2;
    out->add("std");
  }
  const char* last = nullptr;
  size_t last_length = 0;
  while (p < end && *p != 'E') {
    if ((*p == 'C' || *p == 'D') && p + 1 < end && p[1] >= '0' && p[1] <= '9' && last) {
      out->add("::");
      if (*p == 'D') out->add("~");
      out->add(last, last_length);
      p += 2;
      continue;
    }
    if (!source_name(p, end, &name, &length)) return false;
    component(name, length);
    last = name;
    last_length = length;
  }
  return p < end && last;
}

void name_store(const char* raw, bool fault_safe, char* name, size_t cap) {
  size_t n = clone_suffix_at(raw);
  if (fault_safe) {
    Out out{name, cap, 0};
    if (cap) name[0] = 0;
    if (!plain_demangle(raw, n, &out)) text_copy(name, cap, raw, n);
    return;
  }
  char plain[1024];
  text_copy(plain, sizeof plain, raw, n);
  int status = 0;
  char* demangled = abi::__cxa_demangle(plain, nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    arguments_drop(demangled);
    abi_tags_drop(demangled);
    text_copy(name, cap, demangled);
  } else {
    text_copy(name, cap, plain);
  }
  free(demangled);
}

// Marks, in a module's user word, that its line tables are read.
char lines_ready_mark;

// Reads every lazily loaded table of the module now, so that no later lookup reads or allocates:
// its symbol table, and for the program's own image its line tables with the index of its units.
// Other images (the sanitizer runtimes carry their own debug data, a hundred milliseconds' worth)
// are named by their symbols only.
int module_preload(Dwfl_Module* mod, void** user, const char*, Dwarf_Addr start, void*) {
  dwfl_module_getsymtab(mod);
  Dwarf_Addr end = 0;
  dwfl_module_info(mod, nullptr, nullptr, &end, nullptr, nullptr, nullptr, nullptr);
  auto own = reinterpret_cast<uintptr_t>(&os_stack_symbols_open);
  Dwarf_Addr bias = 0;
  if (*user != &lines_ready_mark && own >= start && own < end && dwfl_module_getdwarf(mod, &bias)) {
    size_t lines = 0;
    for (Dwarf_Die* cu = nullptr; (cu = dwfl_module_nextcu(mod, cu, &bias)) != nullptr;) dwfl_getsrclines(cu, &lines);
    dwfl_module_getsrc(mod, start);
    *user = &lines_ready_mark;
  }
  return DWARF_CB_OK;
}

int symbols_collect(Dwfl_Module* mod, void**, const char*, Dwarf_Addr, void* out) {
  auto* table = static_cast<SymbolTable*>(out);
  int count = dwfl_module_getsymtab(mod);
  for (int i = 1; i < count; ++i) {
    GElf_Sym sym;
    GElf_Addr address = 0;
    GElf_Word section = 0;
    const char* name = dwfl_module_getsym_info(mod, i, &sym, &address, &section, nullptr, nullptr);
    int type = GELF_ST_TYPE(sym.st_info);
    if (!name || !*name || address == 0 || sym.st_shndx == SHN_UNDEF) continue;
    if (type != STT_FUNC && type != STT_GNU_IFUNC) continue;
    int bind = GELF_ST_BIND(sym.st_info);
    int rank = bind == STB_GLOBAL ? 2 : bind == STB_WEAK ? 1 : 0;
    table->symbols.push_back(Symbol{static_cast<uintptr_t>(address), static_cast<uintptr_t>(sym.st_size), name, rank});
  }
  return DWARF_CB_OK;
}

const Symbol* symbol_find(uintptr_t at) {
  const SymbolTable* table = symbol_table.load();
  if (!table || table->symbols.empty()) return nullptr;
  const std::vector<Symbol>& all = table->symbols;
  auto after = std::upper_bound(all.begin(), all.end(), at, [](uintptr_t a, const Symbol& s) { return a < s.start; });
  if (after == all.begin()) return nullptr;
  // Back from the nearest start at or below the address: the first symbol that holds it, or a
  // symbol without a size right below it.
  const Symbol* nearest = &*(after - 1);
  int steps = 0;
  for (auto it = after; it != all.begin() && steps < 16; ++steps) {
    --it;
    if (at < it->start + it->size) return &*it;
  }
  return nearest->size == 0 ? nearest : nullptr;
}

// Only the debug data inside an image is read: the system's separate debug files (the C library's
// alone takes tens of milliseconds) would make every process's start slower, for frames that
// their exported names already tell.
int own_debug_data_only(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**) {
  return -1;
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
  std::lock_guard<std::mutex> hold(load_lock);
  // Read once: modules loaded later (a GL driver) stay unnamed, so no listing ever pays for reading
  // again, and the data a fault handler reads never changes under it.
  if (loaded.load()) return normal_symbols.dwfl ? &normal_symbols : nullptr;
  // The walk itself loads the unwinder the first time; that too belongs before any fault.
  void* warm[2];
  backtrace(warm, 2);
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, own_debug_data_only, nullptr, nullptr};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (dwfl) {
    if (dwfl_linux_proc_report(dwfl, getpid()) == 0 && dwfl_report_end(dwfl, nullptr, nullptr) == 0) {
      dwfl_getmodules(dwfl, module_preload, nullptr, 0);
      dwfl_addrmodule(dwfl, reinterpret_cast<uintptr_t>(&os_stack_symbols_open));  // builds the address index
      if (auto* table = new (std::nothrow) SymbolTable) {
        try {
          dwfl_getmodules(dwfl, symbols_collect, table, 0);
          std::sort(table->symbols.begin(), table->symbols.end(), [](const Symbol& a, const Symbol& b) {
            return a.start != b.start ? a.start < b.start : a.rank < b.rank;
          });
          symbol_table.store(table);
        } catch (const std::bad_alloc&) {
          delete table;
        }
      }
    } else {
      dwfl_end(dwfl);
      dwfl = nullptr;
    }
  }
  normal_symbols.dwfl = dwfl;
  safe_symbols.dwfl = dwfl;
  load_count.fetch_add(1);
  loaded.store(true);
  return dwfl ? &normal_symbols : nullptr;
}

OS_STACK_SYMBOLS* os_stack_symbols_preloaded() {
  return loaded.load() && safe_symbols.dwfl ? &safe_symbols : nullptr;
}

void os_stack_symbols_close(OS_STACK_SYMBOLS*) {}

int os_stack_symbols_load_count() { return load_count.load(); }

void os_stack_exact_address_set(void* address) {
  exact_address.store(reinterpret_cast<uintptr_t>(address), std::memory_order_relaxed);
}

bool os_stack_module_get(OS_STACK_SYMBOLS* symbols, void* address, OS_STACK_MODULE* module) {
  if (!symbols || !symbols->dwfl || !module) return false;
  Dwfl_Module* mod = dwfl_addrmodule(symbols->dwfl, lookup_address(address));
  if (!mod) return false;
  Dwarf_Addr start = 0;
  const char* image = dwfl_module_info(mod, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!image) return false;
  text_copy(module->image, sizeof module->image, image);
  module->base = static_cast<uintptr_t>(start);
  return true;
}

bool os_stack_symbol_get(OS_STACK_SYMBOLS* symbols, void* address, char* name, size_t cap,
                         uintptr_t* displacement) {
  if (!symbols || !symbols->dwfl || !name || cap == 0) return false;
  uintptr_t at = lookup_address(address);
  if (!dwfl_addrmodule(symbols->dwfl, at)) return false;
  const Symbol* symbol = symbol_find(at);
  if (!symbol) return false;
  name_store(symbol->name, symbols->fault_safe, name, cap);
  if (displacement) *displacement = reinterpret_cast<uintptr_t>(address) - symbol->start;
  return true;
}

bool os_stack_line_get(OS_STACK_SYMBOLS* symbols, void* address, char* file, size_t cap, int* line,
                       uintptr_t* displacement) {
  if (!symbols || !symbols->dwfl || !file || cap == 0) return false;
  uintptr_t at = lookup_address(address);
  Dwfl_Module* mod = dwfl_addrmodule(symbols->dwfl, at);
  if (!mod) return false;
  void** user = nullptr;
  dwfl_module_info(mod, &user, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!user || *user != &lines_ready_mark) return false;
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
