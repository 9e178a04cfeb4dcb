// Font lookups by halves in a table of some two hundred characters, and texts drawn at fixed pitch,
// proportionally and scaled; the "blocks" counter shows that drawing allocates nothing per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "zn_bit.h"
#include "zn_error.h"
#include "zn_font.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"

namespace {

// Makes a font from nothing, then times character lookups and formatted drawing with it. Both
// benchmarks call bring_up first, so either can run alone, and they share the font, screen and
// character list it leaves in these globals. The order inside it matters: the modules start first,
// then the sheet and the description that names it are written, and only then is the font loaded.
ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG memory{};
ZN_IO_CONFIG files{};
ZN_FONT font{};
ZN_BITMAP screen{};
std::vector<uint32_t> code_points;

// Low byte first, as PCX stores its numbers; the vector must already reach past at + 1.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A 128 x 96 PCX sheet of 16 x 12 cells of 8 x 8, each cell a glyph narrower than the cell.
void sheet_write() {
  std::vector<uint8_t> b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
  // The first two are the last column and row, counted from 0, hence 127 and 95 for 128 x 96.
  put16(b, 8, 127), put16(b, 10, 95), put16(b, 66, 128);
  // 0xC1 is a run of one pixel, so each pixel takes two bytes. Columns 1 to 5 of a cell are lit,
  // leaving one blank column on the left and two on the right.
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) b.insert(b.end(), {0xC1, static_cast<uint8_t>(x % 8 >= 1 && x % 8 <= 5 ? 7 : 0)});
  b.push_back(0x0C);
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  FILE* f = fopen("sheet.pcx", "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

void bring_up() {
  static bool up = false;
  if (up) return;
  // The benchmark functions can be entered several times in a process; the flag keeps the modules
  // and font from being set up again.
  up = true;
  char folder[] = "/tmp/font-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) abort();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&memory);
  zn_io_init(&files);
  zn_font_init(&quiet);
  sheet_write();
  // 95 and 96 characters make 191, which fill twelve lines of 16 with the last one short by one. A
  // change here must keep NumLines and the sheet's twelve rows in step.
  for (uint32_t c = 0x20; c < 0x7F; ++c) code_points.push_back(c);
  for (uint32_t c = 0xA0; c <= 0xFF; ++c) code_points.push_back(c);
  std::string text = "[Font Properties]\nName=Bench\nWidth=8\nHeight=8\nNumFiles=1\n[File001]\nName=sheet.pcx\n"
                     "Type=1\nNumLines=12\n";
  for (size_t k = 0; k < code_points.size(); k += 16) {
    char key[32];
    snprintf(key, sizeof key, "Line%03zu=", k / 16 + 1);
    text += key;
    // Each character is written as one byte, so those from 0xA0 up are not UTF-8.
    for (size_t j = k; j < k + 16 && j < code_points.size(); ++j) text += static_cast<char>(code_points[j]);
    text += "\n";
  }
  FILE* f = fopen("bench.fnt", "wb");
  fputs(text.c_str(), f);
  fclose(f);
  if (!zn_font_load(&font, "bench.fnt", ZN_FONT_LOAD_PALETTE | ZN_FONT_LOAD_BOUNDS)) abort();
  ZN_RECT size = {0, 0, 320, 200};
  zn_bit_alloc(&screen, &size, ZN_BIT_BPP8);
}

void BM_CharFind(benchmark::State& state) {
  bring_up();
  for (auto _ : state)
    for (uint32_t cp : code_points) benchmark::DoNotOptimize(zn_font_char_find(&font, cp));
  state.SetItemsProcessed(state.iterations() * code_points.size());
}
BENCHMARK(BM_CharFind);

void BM_Printf(benchmark::State& state) {
  bring_up();
  ZN_RECT box = {4, 4, 300, static_cast<int16_t>(state.range(0) & ZN_FONT_DRAW_SCALE ? 40 : 8)};
  // One draw before the count is read keeps any first-call allocation out of the "blocks"
  // difference.
  zn_font_printf(&font, &screen, &box, static_cast<uint32_t>(state.range(0)), "Score %d - %d", 12, 7);
  int32_t blocks = zn_mem_count_get();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        zn_font_printf(&font, &screen, &box, static_cast<uint32_t>(state.range(0)), "Score %d - %d", 12, 7));
  state.counters["blocks"] = zn_mem_count_get() - blocks;
  // "Score 12 - 7" is 12 characters, so the rate is per character; a different text needs a
  // different number.
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_Printf)->Arg(0)->Arg(ZN_FONT_DRAW_PROPORTIONAL)->Arg(ZN_FONT_DRAW_SCALE)
    ->Arg(ZN_FONT_DRAW_SCALE | ZN_FONT_DRAW_PROPORTIONAL | ZN_FONT_DRAW_ASPECT | ZN_FONT_DRAW_FIT);

}  // namespace

BENCHMARK_MAIN();
