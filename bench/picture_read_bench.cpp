// PNG and JPEG reading of a 640 x 480 picture from disk: the whole load, file to bitmap. The PNG is
// written here with zlib (Paeth rows, interlaced or not); the JPEG by cjpeg at 4:2:0 and 4:4:4.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reader_race.h"
#include "zn_bit.h"
#include "zn_jpeg.h"
#include "zn_png.h"

namespace {

constexpr int W = 640, H = 480;

// The seed is fixed, so each run gets the same picture. The top three bits of the generator add 0
// to 7 of noise to the blue channel, over two smooth gradients in red and green.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> rgb;
  uint32_t seed = 1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      seed = seed * 1103515245 + 12345;
      rgb.insert(rgb.end(), {uint8_t(x * 255 / W), uint8_t(y * 255 / H), uint8_t((x ^ y) + (seed >> 29))});
    }
  return rgb;
}

void be32(std::vector<uint8_t>* out, uint32_t v) {
  out->insert(out->end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The length counts the data alone, not the four type bytes, as PNG requires.
void chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  be32(out, uint32_t(data.size()));
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  be32(out, 0);  // not checked by the reader
}

// Rows filtered with "up", which zlib packs well; an interlaced file carries its seven passes.
void png_write(const char* name, const std::vector<uint8_t>& rgb, bool interlaced) {
  std::vector<uint8_t> raw;
  struct Pass {
    int column, column_step, row, row_step;
  };
  // Adam7 order: the first pass takes every eighth pixel both ways (80 x 60 here), and the last
  // takes every odd row whole. A plain file is one pass with steps of 1.
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                                                 {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}
                                              : std::vector<Pass>{{0, 1, 0, 1}};
  for (const Pass& p : passes) {
    // Starts empty in each pass, because PNG filters never reach back into an earlier pass. The
    // first row is therefore stored with filter 0 and the later ones with filter 2.
    std::vector<uint8_t> previous;
    for (int y = p.row; y < H; y += p.row_step) {
      std::vector<uint8_t> row;
      for (int x = p.column; x < W; x += p.column_step) row.insert(row.end(), &rgb[(y * W + x) * 3], &rgb[(y * W + x) * 3 + 3]);
      raw.push_back(previous.empty() ? 0 : 2);
      // The difference wraps modulo 256, and the reader's addition wraps back: 10 above 250 is
      // stored as 16, and 250 + 16 gives 10 again.
      for (size_t i = 0; i < row.size(); i++) raw.push_back(uint8_t(row[i] - (previous.empty() ? 0 : previous[i])));
      previous = row;
    }
  }
  // On input the size is the buffer's capacity. compress2 replaces it with the length written, to
  // which the buffer is then cut.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6);
  z.resize(size);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  be32(&header, W);
  be32(&header, H);
  // Eight bits per channel, colour type 2 (RGB), the standard compression and filter methods, then
  // the interlace flag.
  header.insert(header.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
  chunk(&file, "IHDR", header);
  chunk(&file, "IDAT", z);
  chunk(&file, "IEND", {});
  FILE* f = std::fopen(name, "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

// Stays false until setup returns, and load skips its case while it is.
bool ready = false;

// Brought up from main: the file module's own statics must exist first.
bool setup() {
  // mkdtemp writes the final name into this array, so it can't be a string literal. The chdir lets
  // the writers, cjpeg and the readers all use bare file names.
  char folder[] = "/tmp/picture-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  race_modules_up();
  const std::vector<uint8_t> rgb = picture();
  png_write("plain.png", rgb, false);
  png_write("adam7.png", rgb, true);
  FILE* f = std::fopen("in.ppm", "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", W, H);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  std::system("cjpeg -sample 2x2 -outfile s420.jpg in.ppm && cjpeg -sample 1x1 -outfile s444.jpg in.ppm");
  return true;
}

void load(benchmark::State& state, int32_t (*reader)(ZN_BITMAP*, const char*, uint32_t), const char* name) {
  ZN_BITMAP b;
  // One untimed read first: a missing file skips the case here, so the timed loop needs no check.
  if (!ready || !reader(&b, name, 0)) {
    state.SkipWithError("the picture could not be read (cjpeg missing?)");
    return;
  }
  zn_bit_free(&b);
  for (auto _ : state) {
    reader(&b, name, 0);
    benchmark::DoNotOptimize(b.pixels);
    // Each read fills the bitmap anew, so it is freed every time, and that cost is part of the
    // measurement.
    zn_bit_free(&b);
  }
  // Items are pixels, 307200 per load.
  state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_PngPlain(benchmark::State& state) { load(state, zn_png_load, "plain.png"); }
void BM_PngAdam7(benchmark::State& state) { load(state, zn_png_load, "adam7.png"); }
void BM_Jpeg420(benchmark::State& state) { load(state, zn_jpeg_load, "s420.jpg"); }
void BM_Jpeg444(benchmark::State& state) { load(state, zn_jpeg_load, "s444.jpg"); }

}  // namespace

BENCHMARK(BM_PngPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngAdam7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg444)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must come before the benchmarks run, as it starts the modules and writes the files they load.
  ready = setup();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  race_modules_down();
  return 0;
}
