// String-file gets of every key of a section, in file order: reopening and searching per key against
// the kept file that reads on from the last key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zn_error.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

namespace {

constexpr int kKeys = 100;
ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG memory{};
ZN_IO_CONFIG files{};

// A menu-like file: a few sections before the one read, each of kKeys keys.
void bring_up()
{
  static bool up = false;
  if (up) return;
  up = true;
  char folder[] = "/tmp/ini-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) abort();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&memory);
  zn_str_init(&quiet);
  zn_io_init(&files);
  FILE* out = fopen("MENU.INI", "wb");
  for (const char* section : {"A", "B", "C", "Menu"}) {
    fprintf(out, "[%s]\r\n", section);
    for (int k = 0; k < kKeys; ++k) fprintf(out, "Item%d=Text of item %d\r\n", k, k);
    fputs("\r\n", out);
  }
  fclose(out);
}

void read_section(benchmark::State& state)
{
  char value[64];
  char key[16];
  for (auto _ : state) {
    for (int k = 0; k < kKeys; ++k) {
      snprintf(key, sizeof key, "Item%d", k);
      benchmark::DoNotOptimize(zn_io_ini_get_string("Menu", key, value, sizeof value - 1, "MENU.INI"));
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_IniGetReopened(benchmark::State& state)
{
  bring_up();
  read_section(state);
}
BENCHMARK(BM_IniGetReopened);

void BM_IniGetKeptOpen(benchmark::State& state)
{
  bring_up();
  zn_io_ini_set_mode("MENU.INI", KEEP_OPEN);
  read_section(state);
  zn_io_ini_set_mode("MENU.INI", KEEP_CLOSE);
}
BENCHMARK(BM_IniGetKeptOpen);

}  // namespace

BENCHMARK_MAIN();
