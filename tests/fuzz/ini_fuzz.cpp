// String-file reader and writer: any bytes as a string file are searched without fault, and a value
// set into them is the value read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_platform.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

namespace {

ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG memory{};
ZN_IO_CONFIG files{};

bool bring_up()
{
  fuzz_scratch_enter();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&memory);
  zn_str_init(&quiet);
  zn_io_init(&files);
  return true;
}

// The empty names and those carrying their own bracket or equals sign try the matching at its
// delimiters.
const char* const kSections[] = {"S", "Display", "", "[S]"};
const char* const kKeys[] = {"K", "Fullscreen", "", "K="};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool up = bring_up();
  (void)up;
  FILE* out = fopen("F.INI", "wb");
  if (!out) return 0;
  fwrite(data, 1, size, out);
  fclose(out);

  char value[40];
  for (const char* section : kSections)
    for (const char* key : kKeys) zn_io_ini_get_string(section, key, value, sizeof value - 1, "F.INI");

  // Same lookups with the file held open, twice over. The section now changes on every call, so
  // successive searches jump about the file, and the limit of 8 is shorter than before.
  zn_io_ini_set_mode("F.INI", KEEP_OPEN);
  for (int round = 0; round < 2; ++round)
    for (const char* key : kKeys)
      for (const char* section : kSections) zn_io_ini_get_string(section, key, value, 8, "F.INI");
  // Ends the held-open mode before the value is written below and before the next input replaces
  // the file.
  zn_io_ini_set_mode("F.INI", KEEP_CLOSE);

  if (zn_io_ini_set_string("S", "K", "fuzzed", "F.INI") != 1) abort();
  // 6 is the length of "fuzzed": the getter returns the count of characters, and the value must
  // win whatever the input already held.
  if (zn_io_ini_get_string("S", "K", value, sizeof value - 1, "F.INI") != 6 || strcmp(value, "fuzzed") != 0) abort();
  return 0;
}
