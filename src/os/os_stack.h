// Stack walk and symbol lookup for the call-stack listing.
#pragma once

#include <cstddef>
#include <cstdint>

struct OS_STACK_SYMBOLS;

struct OS_STACK_MODULE {
  char image[512];  // path of the image file that holds the address
  uintptr_t base;
};

// Return addresses of the calling thread, innermost first: frames[0] lies in the caller. 0 when no
// stack context can be had.
int os_stack_capture(void** frames, int max);
// Tests replace the captured frames with their own; a count below 0 restores the real walk.
void os_stack_capture_fake_set(void* const* frames, int count);

// The symbol data of every module of the process, read by the first call and kept: modules loaded
// after it are not named. Null when no symbol data can be read.
OS_STACK_SYMBOLS* os_stack_symbols_open();
// The data as read so far, for a fault handler: reads nothing, takes no lock and allocates nothing,
// and lookups through it do neither. Null before the first os_stack_symbols_open.
OS_STACK_SYMBOLS* os_stack_symbols_preloaded();
// Nothing to release: the data stays for the next listing.
void os_stack_symbols_close(OS_STACK_SYMBOLS* symbols);
// Times the symbol data was read from the process: 0 before the first read, then 1.
int os_stack_symbols_load_count();

// Lookups take the byte before an address, as for a return address, except for the one given here:
// the faulting instruction itself, which a fault handler's walk lists. Null clears it.
void os_stack_exact_address_set(void* address);

bool os_stack_module_get(OS_STACK_SYMBOLS* symbols, void* address, OS_STACK_MODULE* module);
// The function's name without its argument list or compiler clone suffix, cut to cap; displacement
// from its start.
bool os_stack_symbol_get(OS_STACK_SYMBOLS* symbols, void* address, char* name, size_t cap, uintptr_t* displacement);
// Source file and line of the address; displacement from the first address of that line.
bool os_stack_line_get(OS_STACK_SYMBOLS* symbols, void* address, char* file, size_t cap, int* line,
                       uintptr_t* displacement);
