// PNG decoding of four 4000 x 3000 pictures (RGB and RGBA, plain and interlaced), written by
// ImageMagick at start-up from a generated picture with its default settings (each row's best filter):
// our reader against libpng called in process, both from the same file, whole load (file to pixels in
// the file's own layout). The two run in turns, and the median of each picture's ratio (ours / theirs)
// is printed at the end. Without libpng only our reader runs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if LORVANE_LIBPNG
#include <png.h>
#endif

#include "reader_race.h"
#include "zn_bit.h"
#include "zn_png.h"

namespace {

constexpr int W = 4000, H = 3000;

struct Picture {
  const char* name;
  const char* writer;  // ImageMagick options
  bool alpha;
};
const Picture pictures[] = {
    {"rgb.png", "-define png:color-type=2", false},
    {"rgb-adam7.png", "-define png:color-type=2 -interlace PNG", false},
    {"rgba.png", "-define png:color-type=6", true},
    {"rgba-adam7.png", "-define png:color-type=6 -interlace PNG", true},
};

char folder[] = "/tmp/lorvane-png-bench-XXXXXX";
bool ready = false;

// Smooth gradients with soft noise and sharp edges every 50 pixels, as a photograph's rows filter;
// alpha a slow ramp with its own noise, so the fourth channel is not all one value.
void picture_write(const char* name) {
  std::vector<uint8_t> rgba(size_t(W) * H * 4);
  uint32_t seed = 7;
  uint8_t* p = rgba.data();
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++, p += 4) {
      seed = seed * 1103515245 + 12345;
      const int noise = int(seed >> 28) - 8;
      const int edge = ((x / 50 + y / 50) & 1) ? 40 : 0;
      p[0] = uint8_t(std::clamp(x * 200 / W + edge + noise, 0, 255));
      p[1] = uint8_t(std::clamp(y * 200 / H + noise, 0, 255));
      p[2] = uint8_t(std::clamp(((x ^ y) & 127) + edge + noise, 0, 255));
      p[3] = uint8_t(std::clamp(128 + (x + y) * 127 / (W + H) + noise / 4, 0, 255));
    }
  FILE* f = std::fopen(name, "wb");
  std::fwrite(rgba.data(), 1, rgba.size(), f);
  std::fclose(f);
}

bool setup() {
  if (!mkdtemp(folder) || chdir(folder) != 0) return false;
  picture_write("in.rgba");
  bool ok = true;
  for (const Picture& p : pictures) {
    const std::string command = "convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                                " -depth 8 rgba:in.rgba " + (p.alpha ? "" : "-alpha off ") +
                                "-define png:bit-depth=8 " + p.writer + " " + p.name;
    if (std::system(command.c_str()) != 0) ok = false;
  }
  std::remove("in.rgba");
  return ok;
}

void cleanup() {
  for (const Picture& p : pictures) std::remove(p.name);
  if (chdir("/") == 0) rmdir(folder);
}

bool ours(const char* name) {
  ZN_BITMAP b;
  if (!zn_png_load(&b, name, 0)) return false;
  benchmark::DoNotOptimize(b.pixels);
  zn_bit_free(&b);
  return true;
}

#if LORVANE_LIBPNG
// The read a program writes with the library: from the file, the whole image at once into rows of one
// buffer, in the file's layout (8-bit RGB or RGBA need no transformation).
bool theirs(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  unsigned char* image = nullptr;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(image);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  image = static_cast<unsigned char*>(std::malloc(stride * height));
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; y++) rows[y] = image + stride * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  benchmark::DoNotOptimize(image);
  std::free(image);
  return true;
}
#endif

void decodes(benchmark::State& state, RaceDecode decode) {
  race_decodes(state, decode, pictures[state.range(0)].name, ready, int64_t(W) * H,
               "the picture could not be read (ImageMagick's convert missing?)");
}

void BM_Ours(benchmark::State& state) { decodes(state, ours); }
BENCHMARK(BM_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

#if LORVANE_LIBPNG
void BM_Libpng(benchmark::State& state) { decodes(state, theirs); }
BENCHMARK(BM_Libpng)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  race_modules_up();
  ready = setup();
  benchmark::RunSpecifiedBenchmarks();
#if LORVANE_LIBPNG
  std::vector<const char*> names;
  for (const Picture& p : pictures) names.push_back(p.name);
  if (ready) race_ratios(names, ours, theirs, "libpng", race_rounds("PNG_BENCH_ROUNDS"));
#endif
  benchmark::Shutdown();
  cleanup();
  race_modules_down();
  return 0;
}
