// The per-frame copy of the virtual screen onto the back buffer: an 800 x 600 screen through each
// routine of the output stage, beside a plain memcpy of the same surface bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "zn_bit.h"
#include "zn_dsp_out.h"
#include "zn_dsp_state.h"

namespace {

// Times one full-screen copy at a time between two buffers that are set up once and reused. The
// small wrappers choose the routine, the screen's depth and the surface's bytes per pixel, and
// these must agree with each other. The shared run function fills the global display state before
// the loop, since the routines receive only bitmap, surface, pitch and size. A null routine
// selects memcpy.
constexpr int16_t W = 800, H = 600;

using Blit = void (*)(const ZN_BITMAP*, uint8_t*, int32_t, int32_t, int32_t);

void run(benchmark::State& state, Blit blit, int16_t screen_bpp, int surface_bytes) {
  zn_dsp.red_bits = 5, zn_dsp.green_bits = 6, zn_dsp.blue_bits = 5;
  zn_dsp.red_shift = 8, zn_dsp.green_shift = 3, zn_dsp.blue_shift = -3;
  for (int i = 0; i < 256; i++) {
    // Multiplying by 257 or 65793 repeats the index in each byte: 0x12 becomes 0x1212 and
    // 0x121212. The largest, 255 * 257 = 65535, still fits 16 bits.
    zn_dsp.lut16[i] = static_cast<uint16_t>(i * 257);
    zn_dsp.lut24[i] = zn_dsp.lut32[i] = static_cast<uint32_t>(i * 65793);
  }
  ZN_BITMAP screen{};
  const ZN_RECT r{0, 0, W, H};
  zn_bit_alloc(&screen, &r, static_cast<uint32_t>(screen_bpp));
  const size_t bytes = static_cast<size_t>(zn_bit_row_bytes(W, screen_bpp)) * H;
  // 31 is odd, so any 256 bytes in a row take every value once, and an 8-bit screen uses the whole
  // lookup table.
  for (size_t i = 0; i < bytes; i++) screen.pixels[i] = static_cast<uint8_t>(i * 31);
  const int32_t pitch = W * surface_bytes;
  std::vector<uint8_t> surface(static_cast<size_t>(pitch) * H);
  for (auto _ : state) {
    if (blit != nullptr)
      blit(&screen, surface.data(), pitch, W, H);
    else
      std::memcpy(surface.data(), screen.pixels, surface.size() < bytes ? surface.size() : bytes);
    benchmark::ClobberMemory();
  }
  // The rate counts bytes written to the surface, not bytes read: 8 to 32 bits counts 1920000 a
  // pass from 480000 pixels.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pitch * H);
  zn_bit_free(&screen);
}

void BM_memcpy_32(benchmark::State& s) { run(s, nullptr, 32, 4); }
void BM_blit_8_to_16(benchmark::State& s) { run(s, zn_dsp_blit_8_to_16, 8, 2); }
void BM_blit_8_to_32(benchmark::State& s) { run(s, zn_dsp_blit_8_to_32, 8, 4); }
void BM_blit_16_to_16(benchmark::State& s) { run(s, zn_dsp_blit_16_to_16, 16, 2); }
void BM_blit_16_to_32(benchmark::State& s) { run(s, zn_dsp_blit_16_to_32, 16, 4); }
void BM_blit_24_to_32(benchmark::State& s) { run(s, zn_dsp_blit_24_to_32, 24, 4); }
void BM_blit_32_to_32(benchmark::State& s) { run(s, zn_dsp_blit_32_to_32, 32, 4); }

}  // namespace

BENCHMARK(BM_memcpy_32);
BENCHMARK(BM_blit_8_to_16);
BENCHMARK(BM_blit_8_to_32);
BENCHMARK(BM_blit_16_to_16);
BENCHMARK(BM_blit_16_to_32);
BENCHMARK(BM_blit_24_to_32);
BENCHMARK(BM_blit_32_to_32);
BENCHMARK_MAIN();
