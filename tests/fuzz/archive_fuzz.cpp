// Archive reader: any bytes as RESOURCE.DAT are loaded or refused, and whatever loads reads within
// its entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zn_error.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"
#include <unistd.h>

namespace {

ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG memory{};

bool bring_up()
{
  char folder[] = "/tmp/archive-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) abort();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&memory);
  zn_str_init(&quiet);
  return true;
}

void read_all(ZN_FILE* file)
{
  char line[64];
  while (zn_io_fgets(line, sizeof line, file)) {
  }
  zn_io_rewind(file);
  uint8_t block[300];
  zn_io_fread(block, 3, 100, file);
  zn_io_fseek(file, -5, SEEK_END);
  zn_io_ftell(file);
  while (zn_io_fgetc(file) != -1) {
  }
  zn_io_feof(file);
  zn_io_fseek(file, 1 << 20, SEEK_CUR);
  zn_io_fread(block, 1, sizeof block, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool up = bring_up();
  (void)up;
  FILE* out = fopen("RESOURCE.DAT", "wb");
  if (!out) return 0;
  fwrite(data, 1, size, out);
  fclose(out);

  char archive[] = "RESOURCE.DAT";
  ZN_IO_CONFIG config{};
  config.archive_name = archive;
  zn_io_init(&config);
  for (const char* name : {"A", "B", "DATA\\TEXTS.TXT", "TEXTS"}) {
    if (ZN_FILE* file = zn_io_fopen(name, "rb")) {
      read_all(file);
      zn_io_fclose(file);
    }
  }
  zn_io_deinit();
  return 0;
}
