// JPEG decoding of two 4000 x 3000 pictures (4:2:0 at quality 90, 4:4:4 at quality 95), written by
// cjpeg at start-up from a generated picture: our reader against libjpeg-turbo called in process, both
// from the same file, whole load (file to RGB pixels). The two run in turns, and the median of each
// picture's ratio (ours / theirs) is printed at the end. Without libjpeg only our reader runs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if LORVANE_LIBJPEG
#include <jpeglib.h>
#endif

#include "reader_race.h"
#include "zn_bit.h"
#include "zn_jpeg.h"

namespace {

constexpr int W = 4000, H = 3000;

struct Picture {
  const char* name;
  const char* writer;  // cjpeg options
};
const Picture pictures[] = {
    {"s420.jpg", "-sample 2x2 -quality 90"},
    {"s444.jpg", "-sample 1x1 -quality 95"},
};

char folder[] = "/tmp/lorvane-jpeg-bench-XXXXXX";
bool ready = false;

// Smooth gradients with soft noise and sharp edges every 50 pixels: blocks of every kind, from flat to busy.
void picture_write(const char* name) {
  std::vector<uint8_t> rgb(size_t(W) * H * 3);
  uint32_t seed = 7;
  uint8_t* p = rgb.data();
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++, p += 3) {
      seed = seed * 1103515245 + 12345;
      const int noise = int(seed >> 28) - 8;
      const int edge = ((x / 50 + y / 50) & 1) ? 40 : 0;
      p[0] = uint8_t(std::clamp(x * 200 / W + edge + noise, 0, 255));
      p[1] = uint8_t(std::clamp(y * 200 / H + noise, 0, 255));
      p[2] = uint8_t(std::clamp(((x ^ y) & 127) + edge + noise, 0, 255));
    }
  FILE* f = std::fopen(name, "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", W, H);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
}

bool setup() {
  if (!mkdtemp(folder) || chdir(folder) != 0) return false;
  picture_write("in.ppm");
  for (const Picture& p : pictures) {
    const std::string command = std::string("cjpeg ") + p.writer + " -outfile " + p.name + " in.ppm";
    if (std::system(command.c_str()) != 0) return false;
  }
  std::remove("in.ppm");
  return true;
}

void cleanup() {
  for (const Picture& p : pictures) std::remove(p.name);
  if (chdir("/") == 0) rmdir(folder);
}

bool ours(const char* name) {
  ZN_BITMAP b;
  if (!zn_jpeg_load(&b, name, 0)) return false;
  benchmark::DoNotOptimize(b.pixels);
  zn_bit_free(&b);
  return true;
}

#if LORVANE_LIBJPEG
// The file read whole, decoded with the library's defaults into one RGB buffer, as our reader does.
bool theirs(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::vector<unsigned char> data(static_cast<size_t>(size));
  const bool read = std::fread(data.data(), 1, data.size(), f) == data.size();
  std::fclose(f);
  if (!read) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), data.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t(cinfo.output_width) * 3;
  auto* image = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(image);
  std::free(image);
  return true;
}
#endif

void decodes(benchmark::State& state, RaceDecode decode) {
  race_decodes(state, decode, pictures[state.range(0)].name, ready, int64_t(W) * H,
               "the picture could not be read (cjpeg missing?)");
}

void BM_Ours(benchmark::State& state) { decodes(state, ours); }
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if LORVANE_LIBJPEG
void BM_Libjpeg(benchmark::State& state) { decodes(state, theirs); }
BENCHMARK(BM_Libjpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  race_modules_up();
  ready = setup();
  benchmark::RunSpecifiedBenchmarks();
#if LORVANE_LIBJPEG
  std::vector<const char*> names;
  for (const Picture& p : pictures) names.push_back(p.name);
  if (ready) race_ratios(names, ours, theirs, "libjpeg-turbo", race_rounds("JPEG_BENCH_ROUNDS"));
#endif
  benchmark::Shutdown();
  cleanup();
  race_modules_down();
  return 0;
}
