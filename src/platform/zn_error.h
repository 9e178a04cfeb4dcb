// Error module: every library module registers its name and message table here, raises its errors
// through the current module / code / detail, and the report shows them with a call-stack listing.
#pragma once

#include <cstddef>
#include <cstdint>

struct OS_STACK_SYMBOLS;

// The configuration block every module's init receives and keeps. Modules extend it by deriving
// from it, so the report switch stays the first word.
struct ZN_MODULE_CONFIG {
  uint32_t report;  // non-zero: errors the module raises are shown
};

// A module's messages, indexed by its error codes from 0; the table carries no count.
typedef const char* ZN_ERROR_TABLE;

constexpr int ZN_ERROR_MAX_MODULES = 100;
constexpr int ZN_ERROR_NAME_MAX = 40;
constexpr int ZN_ERROR_DETAIL_SIZE = 512;
constexpr int ZN_ERROR_FILE_LINE_SIZE = 256;
constexpr int ZN_ERROR_CALL_STACK_SIZE = 5000;

extern int32_t zn_error_current_module;
extern int32_t zn_error_current_code;
extern char zn_error_detail_text[ZN_ERROR_DETAIL_SIZE];
extern char zn_error_file_line_text[ZN_ERROR_FILE_LINE_SIZE];
// Modules that honour it report even with their own switch off; nothing sets it.
extern uint32_t zn_error_force;

int32_t zn_error_init(ZN_MODULE_CONFIG* config);
int32_t zn_error_deinit();
// The new module id, or -1 when the registry is full. A count above 0 is the number of messages in
// the table: a report of a code outside it then names the code instead of reading past the table.
int32_t zn_error_module_register(const char* name, const ZN_ERROR_TABLE* table, int32_t count = 0);

// The raise step: sets the current module and code, copies the detail (null leaves it as it is,
// cut to fit), and reports when the module's own block says so. The caller then returns its own
// failure value.
void zn_error_raise(int32_t module, int32_t code, const ZN_MODULE_CONFIG* config, const char* detail = nullptr);
// As zn_error_raise, with the detail formatted printf-style.
void zn_error_raisef(int32_t module, int32_t code, const ZN_MODULE_CONFIG* config, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void zn_error_detail();
void zn_error(const char* text, int32_t unused);
void zn_error_file_line_set(const char* file, int32_t line);
void zn_error_signal_handler(int signal_number);

// Call-stack listing of the calling thread, headed by the given place; the text stays valid until
// the next listing.
const char* zn_misc_call_stack(const char* function, const char* file, int32_t line);
// One frame's line of the listing, written into line (cut to cap).
void zn_misc_call_stack_frame(OS_STACK_SYMBOLS* symbols, void* address, char* line, size_t cap);
// Base address of the module that holds the address, or 0.
uintptr_t zn_misc_call_stack_module_base(OS_STACK_SYMBOLS* symbols, void* address);
