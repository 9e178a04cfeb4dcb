/*
 * Keeps a registry of module names and message tables and turns a module id and error code into a
 * message box followed by a call-stack box. A raise stores module, code and detail in globals,
 * which zn_error_detail reads back when the report switch or the force flag is on, so raises on
 * two threads at once would mix. zn_error_init has to run before other modules register, because
 * it empties the registry and takes id 0 for itself. Fatal signals take a separate path that
 * relies on symbol data loaded at init. Both paths write their listing into the same static
 * buffer.
 */
#include "zn_error.h"

#include <cinttypes>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os_box.h"
#include "os_const_win.h"
#include "os_path.h"
#include "os_stack.h"
#include "os_sys.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"

// This and the code below are overwritten by each raise, shown or not, so they describe the latest
// raise and not the latest report.
int32_t zn_error_current_module;
int32_t zn_error_current_code;
// A report empties it, but a raise that is not shown leaves it set, and a later raise with a null
// detail then shows that older text.
char zn_error_detail_text[ZN_ERROR_DETAIL_SIZE];
// zn_error_detail prints this without clearing it, so a place once set appears in later reports
// until it is replaced.
char zn_error_file_line_text[ZN_ERROR_FILE_LINE_SIZE];
uint32_t zn_error_force;

namespace {

// The values index error_table, so the two must keep the same order.
enum : int32_t {
  ZN_ERROR_ERR_TOO_MANY = 0,
  ZN_ERROR_ERR_NAME_LONG = 1,
};

const ZN_ERROR_TABLE error_table[] = {
    "Warning!  Too many modules in zn_error",
    "Warning!  Module name over 40 characters.  Tisk Tisk.",
};

constexpr int kReportSize = 512;
// The listing skips the first captured frame, so at most 32 of these 33 are printed.
constexpr int kFramesMax = 33;
constexpr int kFrameLineSize = 1024;
constexpr char kStackEnd[] = "***** Call Stack End *****";

// This and the next two arrays run in parallel, indexed by module id; slots from module_count up
// are unused. The extra byte holds the terminator of a 40-character name.
char module_names[ZN_ERROR_MAX_MODULES][ZN_ERROR_NAME_MAX + 1];
const ZN_ERROR_TABLE* module_tables[ZN_ERROR_MAX_MODULES];
int32_t module_counts[ZN_ERROR_MAX_MODULES];  // messages in the table, 0 when not given
int32_t module_count;
int32_t error_module_id;
ZN_MODULE_CONFIG* error_config;

// Static, so that a listing made inside a fault handler needs no allocation. The pointer handed
// out refers to this buffer, whose text the next listing replaces.
char call_stack_text[ZN_ERROR_CALL_STACK_SIZE];

// Writes the globals directly instead of going through zn_error_raise: the detail text stays as it
// was, and zn_error_force is not consulted.
void own_raise(int32_t code) {
  zn_error_current_module = error_module_id;
  zn_error_current_code = code;
  if (error_config && error_config->report) zn_error_detail();
}

// Appends at most what fits; returns false when the text had to be cut.
bool text_append(char* text, size_t cap, const char* more) {
  // The text must already be terminated. With cap 10, 6 characters present and 5 more to add, 6 +
  // 5 + 1 exceeds 10, so 10 - 1 - 6 = 3 characters are copied and the terminator goes to index 9.
  size_t used = strlen(text);
  size_t n = strlen(more);
  if (used + n + 1 > cap) {
    if (used + 1 < cap) {
      memcpy(text + used, more, cap - 1 - used);
      text[cap - 1] = 0;
    }
    return false;
  }
  memcpy(text + used, more, n + 1);
  return true;
}

void call_stack_box(const char* function, const char* file, int32_t line, const char* caption) {
  zn_dsp_message_box(zn_misc_call_stack(function, file, line), caption, MB_OK);
}

// Declared ahead because the two call into each other's side: fault_call_stack_box needs the
// listing, and the listing uses fault_box for its too-long notice.
const char* call_stack_listing(const char* function, const char* file, int32_t line, bool from_fault, void* const* frames,
                               int count);

// The library message box as a fault handler may show it: logged and shown as any box, but
// without leaving fullscreen or pausing the game, and without allocating or taking a lock, for the
// fault may have struck while another thread held the allocator's.
void fault_box(const char* text, const char* caption) {
  if (zn_dsp.hardware_3d || (zn_dsp.display_desc && zn_dsp.display_desc->report)) {
    // The too-long notice passes a null caption, which the log replaces by a word, since each part
    // has to be a string.
    const char* parts[] = {caption ? caption : "Error", ": ", text, "\r\n"};
    os_file_append_from_fault("Warning.txt", parts, 4);
  }
  // In 3D mode the log entry is the whole report; no box follows.
  if (zn_dsp.hardware_3d) return;
  os_box_show_from_fault(text, caption, MB_OK | MB_SYSTEMMODAL);
}

// Must stay a function of its own: the listing drops frames[0] as the frame that took the walk,
// and inlining would make it drop the signal handler's instead. The empty asm keeps the call
// before it from becoming a tail call that gives up this frame.
__attribute__((noinline)) void fault_call_stack_box(const char* file, int32_t line, const char* caption) {
  void* frames[kFramesMax];
  int count = os_stack_capture(frames, kFramesMax);
  fault_box(call_stack_listing("Signal Handler", file, line, true, frames, count), caption);
  asm volatile("");
}

// The report is cut to its buffer on purpose.
__attribute__((format(printf, 3, 4))) void text_format(char* text, size_t cap, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(text, cap, format, args);
  va_end(args);
}

// Accepts both separators, so "/usr/lib/libm.so" gives "libm.so". A path without a separator is
// returned whole, and one ending in a separator gives an empty string.
const char* base_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace

int32_t zn_error_init(ZN_MODULE_CONFIG* config) {
  os_sys_fault_handler_set(SIGFPE, zn_error_signal_handler);
  os_sys_fault_handler_set(SIGSEGV, zn_error_signal_handler);
  os_sys_fault_handler_set(SIGILL, zn_error_signal_handler);
  // Read now, once: a fault handler may read nothing.
  os_stack_symbols_open();
  // Removed when reporting is on, so the log starts afresh with this run.
  if (config && config->report) os_file_remove("Warning.txt");

  // Ids handed out before this point stop being valid, as the count restarts at 0.
  memset(module_names, 0, sizeof module_names);
  memset(module_tables, 0, sizeof module_tables);
  memset(module_counts, 0, sizeof module_counts);
  module_count = 0;
  zn_error_detail_text[0] = 0;
  zn_error_file_line_text[0] = 0;
  // The pointer is kept, not the contents, so the block must outlive the module's use and a later
  // change of its switch takes effect.
  error_config = config;

  error_module_id = zn_error_module_register("Error", error_table, sizeof error_table / sizeof error_table[0]);
  return 1;
}

// Releases nothing: the registry, the config pointer and the signal handlers stay in place.
int32_t zn_error_deinit() { return 1; }

int32_t zn_error_module_register(const char* name, const ZN_ERROR_TABLE* table, int32_t count) {
  if (module_count >= ZN_ERROR_MAX_MODULES) {
    own_raise(ZN_ERROR_ERR_TOO_MANY);
    return -1;
  }
  if (!name) name = "";
  // A long name is just a warning; registration goes on with its first 40 characters.
  if (strlen(name) > static_cast<size_t>(ZN_ERROR_NAME_MAX)) own_raise(ZN_ERROR_ERR_NAME_LONG);
  int32_t id = module_count;
  // strncpy writes no terminator when the name fills all 40 characters, hence the next line. The
  // name is copied, but the table is kept by pointer and must stay alive.
  strncpy(module_names[id], name, ZN_ERROR_NAME_MAX);
  module_names[id][ZN_ERROR_NAME_MAX] = 0;
  module_tables[id] = table;
  // A negative count is stored as 0, which zn_error_detail takes to mean that the table's length
  // is unknown.
  module_counts[id] = count > 0 ? count : 0;
  module_count = id + 1;
  return id;
}

void zn_error_raise(int32_t module, int32_t code, const ZN_MODULE_CONFIG* config, const char* detail) {
  zn_error_current_module = module;
  zn_error_current_code = code;
  if (detail) {
    strncpy(zn_error_detail_text, detail, ZN_ERROR_DETAIL_SIZE - 1);
    zn_error_detail_text[ZN_ERROR_DETAIL_SIZE - 1] = 0;
  }
  if ((config && config->report) || zn_error_force) zn_error_detail();
}

void zn_error_raisef(int32_t module, int32_t code, const ZN_MODULE_CONFIG* config, const char* format, ...) {
  // Formatting into a local buffer first lets an argument point into zn_error_detail_text, which
  // the raise then overwrites.
  char detail[ZN_ERROR_DETAIL_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  zn_error_raise(module, code, config, detail);
}

void zn_error_detail() {
  int32_t module = zn_error_current_module;
  int32_t code = zn_error_current_code;
  // A failed registration leaves -1 in the caller's id, and the tables carry no count of their
  // own: an id or code out of range is named instead of read.
  char name_unknown[48];
  char message_unknown[48];
  const char* name = name_unknown;
  const char* message = message_unknown;
  if (module >= 0 && module < module_count) {
    name = module_names[module];
    const ZN_ERROR_TABLE* table = module_tables[module];
    int32_t count = module_counts[module];
    // With a count of 11, code 11 is shown as "Unknown error 11". With count 0 there is no upper
    // bound to check, so the raiser must keep its codes inside the table. A null entry is also
    // named by number.
    if (table && code >= 0 && (count == 0 || code < count) && table[code]) {
      message = table[code];
    } else {
      snprintf(message_unknown, sizeof message_unknown, "Unknown error %d", static_cast<int>(code));
    }
  } else {
    snprintf(name_unknown, sizeof name_unknown, "<unknown module %d>", static_cast<int>(module));
    snprintf(message_unknown, sizeof message_unknown, "Unknown error %d", static_cast<int>(code));
  }

  char text[kReportSize];
  if (zn_error_file_line_text[0]) {
    text_format(text, sizeof text, "In module %s \n\n %s\n\n%s\n\n%s", name, message, zn_error_detail_text,
             zn_error_file_line_text);
  } else {
    text_format(text, sizeof text, "In module %s \n\n %s\n\n%s", name, message, zn_error_detail_text);
  }
  zn_dsp_message_box(text, "Alert", MB_ICONEXCLAMATION);
  // Cleared after the box has used it, so that the next report without a detail does not repeat
  // it.
  zn_error_detail_text[0] = 0;
  call_stack_box("zn_error_detail", __FILE__, __LINE__, "");
}

// Shows ready-made text without touching the current module, code or detail, and checks no report
// switch here.
void zn_error(const char* text, int32_t) {
  zn_dsp_message_box(text, "Alert", MB_ICONEXCLAMATION);
  call_stack_box("zn_error", __FILE__, __LINE__, "");
}

void zn_error_file_line_set(const char* file, int32_t line) {
  snprintf(zn_error_file_line_text, sizeof zn_error_file_line_text, "(File: %s, Line: %d)", file ? file : "",
           static_cast<int>(line));
}

void zn_error_signal_handler(int signal_number) {
  // The handler was reset to the default action before it was called: when it returns, the
  // faulting instruction runs again and ends the process, after exactly one report.
  switch (signal_number) {
    // Each case passes its own __LINE__, so the heading of the listing also tells which signal
    // arrived.
    case SIGILL: fault_call_stack_box(__FILE__, __LINE__, "Illegal operation"); break;
    case SIGFPE: fault_call_stack_box(__FILE__, __LINE__, "Division by zero"); break;
    case SIGSEGV: fault_call_stack_box(__FILE__, __LINE__, "Memory Access Violation"); break;
    default: break;
  }
}

uintptr_t zn_misc_call_stack_module_base(OS_STACK_SYMBOLS* symbols, void* address) {
  OS_STACK_MODULE module;
  return os_stack_module_get(symbols, address, &module) ? module.base : 0;
}

void zn_misc_call_stack_frame(OS_STACK_SYMBOLS* symbols, void* address, char* line, size_t cap) {
  if (!line || cap == 0) return;
  line[0] = 0;
  // The longest source line, 4 spaces, 399 path characters and two numbers with their words, needs
  // about 450 bytes, so a very long image name is what could be cut here.
  char part[600];
  snprintf(part, sizeof part, "%016" PRIXPTR ": ", reinterpret_cast<uintptr_t>(address));
  text_append(line, cap, part);

  OS_STACK_MODULE module;
  if (os_stack_module_get(symbols, address, &module)) {
    snprintf(part, sizeof part, "%s: ", base_name(module.image));
  } else {
    snprintf(part, sizeof part, "<Unknown Module> ");
  }
  text_append(line, cap, part);

  char symbol[261];
  uintptr_t displacement = 0;
  // Without a symbol the source position is not looked up, and the entry ends after this one line.
  if (!os_stack_symbol_get(symbols, address, symbol, sizeof symbol, &displacement)) {
    text_append(line, cap, "<Unknown Symbol>\n");
    return;
  }
  if (displacement) {
    snprintf(part, sizeof part, "%s + %" PRIuPTR " bytes\n", symbol, displacement);
  } else {
    snprintf(part, sizeof part, "%s\n", symbol);
  }
  text_append(line, cap, part);

  char file[400];
  int number = 0;
  uintptr_t line_displacement = 0;
  if (os_stack_line_get(symbols, address, file, sizeof file, &number, &line_displacement)) {
    if (line_displacement) {
      snprintf(part, sizeof part, "    %s, Line %d + %" PRIuPTR " bytes\n", file, number, line_displacement);
    } else {
      snprintf(part, sizeof part, "    %s, Line %d\n", file, number);
    }
    text_append(line, cap, part);
  }
}

namespace {

// frames[0] is the frame of the function that took the walk, which the listing leaves out.
const char* call_stack_listing(const char* function, const char* file, int32_t line, bool from_fault, void* const* frames,
                               int count) {
  char* text = call_stack_text;
  const size_t cap = sizeof call_stack_text;
  snprintf(text, cap, "***** Call Stack Begin *****\nCalled from file: %s on line: %d\n%s\n", file ? file : "",
           static_cast<int>(line), function ? function : "");
  bool too_long = false;
  // A listing with no frame to name (a faked walk) needs no symbol data.
  OS_STACK_SYMBOLS* symbols = nullptr;
  // A fault may not load anything, so it takes the symbol data that zn_error_init opened; a normal
  // call opens it here.
  if (count > 1) symbols = from_fault ? os_stack_symbols_preloaded() : os_stack_symbols_open();
  if (count > 1 && !symbols) {
    text_append(text, cap, "ERROR: Unable to load the symbol data!\n");
  } else {
    if (count <= 0) text_append(text, cap, "ERROR: Unable to retrieve stack context!\n");
    char frame_line[kFrameLineSize];
    // The banner's 26 characters without the terminator. Frames are added while text, line, banner
    // and terminator fit the 5000 bytes, which leaves at most 4973 characters before the banner.
    const size_t end_size = sizeof kStackEnd - 1;
    for (int i = 1; i < count; ++i) {
      zn_misc_call_stack_frame(symbols, frames[i], frame_line, sizeof frame_line);
      // Whole frame lines only, and always room left for the end banner.
      if (strlen(text) + strlen(frame_line) + end_size + 1 > cap) {
        too_long = true;
        break;
      }
      text_append(text, cap, frame_line);
    }
    os_stack_symbols_close(symbols);
  }
  text_append(text, cap, kStackEnd);
  // Raised after the banner is in place, so the listing is already complete and terminated when
  // the notice appears.
  if (too_long) {
    const char* message = "Call stack too long in zn_misc_call_stack ()";
    if (from_fault) {
      fault_box(message, nullptr);
    } else {
      zn_dsp_message_box(message, nullptr, MB_OK);
    }
  }
  return text;
}

}  // namespace

// Kept out of line, with the asm after the call, for the same reason as fault_call_stack_box:
// frames[0] has to be this function.
__attribute__((noinline)) const char* zn_misc_call_stack(const char* function, const char* file, int32_t line) {
  void* frames[kFramesMax];
  int count = os_stack_capture(frames, kFramesMax);
  const char* text = call_stack_listing(function, file, line, false, frames, count);
  asm volatile("");
  return text;
}
