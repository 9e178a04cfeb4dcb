// The bitmap copy family beside SDL2's own blitters on the same work: plain, keyed and stretched
// copies of an 800 x 600 picture at 16 and 32 bits, over the same pixel buffers. Read the pairs
// side by side (zn_bit_copy/... against SDL_Blit/...); the goal is to be no slower.
// At 32 bits the library's transparent member copies every pixel (its pictures carry no key), so
// that pair compares a full copy with SDL's keyed one.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "zn_bit.h"
#include "zn_bit_copy.h"
#include "zn_dsp_state.h"

namespace {

constexpr int16_t W = 800, H = 600;

enum Work { plain, keyed, stretched };

struct Pictures {
  ZN_BITMAP source{}, destination{};
  SDL_Surface* sdl_source = nullptr;
  SDL_Surface* sdl_destination = nullptr;

  Pictures(int bpp, Work work) {
    zn_dsp.red_bits = 5, zn_dsp.green_bits = 6, zn_dsp.blue_bits = 5;
    zn_dsp.red_shift = 8, zn_dsp.green_shift = 3, zn_dsp.blue_shift = -3;
    zn_dsp.key_pixel = zn_bit_rgb_to_16(255, 0, 255);
    // A stretched copy doubles a picture of half the size.
    const ZN_RECT s = work == stretched ? ZN_RECT{0, 0, W / 2, H / 2} : ZN_RECT{0, 0, W, H};
    const ZN_RECT d = {0, 0, W, H};
    zn_bit_alloc(&source, &s, uint32_t(bpp));
    zn_bit_alloc(&destination, &d, uint32_t(bpp));
    // Sprites are mostly runs: half the pixels in blocks of 8 are the key.
    std::mt19937 rng(600);
    const int n = bpp / 8;
    for (int i = 0; i < source.width * source.height; i++) {
      uint8_t* p = source.pixels + i * n;
      if ((i / 8) % 2 == 0) {
        if (n == 2) std::memcpy(p, &zn_dsp.key_pixel, 2);
        else p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
      } else {
        for (int k = 0; k < n; k++) p[k] = uint8_t(rng());
        if (n == 2 && (p[0] | p[1] << 8) == zn_dsp.key_pixel) p[0] ^= 1;
      }
    }
    const Uint32 format = bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGBA32;
    sdl_source = SDL_CreateRGBSurfaceWithFormatFrom(source.pixels, source.width, source.height, bpp,
                                                    source.width * n, format);
    sdl_destination = SDL_CreateRGBSurfaceWithFormatFrom(destination.pixels, W, H, bpp, W * n, format);
    SDL_SetSurfaceBlendMode(sdl_source, SDL_BLENDMODE_NONE);
    if (work == keyed) {
      const Uint32 key = bpp == 16 ? zn_dsp.key_pixel : SDL_MapRGBA(sdl_source->format, 255, 0, 255, 255);
      SDL_SetColorKey(sdl_source, SDL_TRUE, key);
    }
  }
  ~Pictures() {
    SDL_FreeSurface(sdl_source);
    SDL_FreeSurface(sdl_destination);
    zn_bit_free(&source);
    zn_bit_free(&destination);
  }
};

void BM_Copy(benchmark::State& state, int bpp, Work work) {
  Pictures p(bpp, work);
  ZN_BIT_COPY_FUNC copy = bpp == 16 ? (work == keyed ? zn_bit_copy_transp_soft_16 : zn_bit_copy_soft_16)
                                    : (work == keyed ? zn_bit_copy_transp_soft_32 : zn_bit_copy_soft_32);
  const uint32_t options = work == stretched ? uint32_t(ZN_BIT_COPY_STRETCH) : 0u;
  for (auto _ : state) {
    copy(&p.destination, &p.source, nullptr, nullptr, options);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * (bpp / 8));
}

void BM_Sdl(benchmark::State& state, int bpp, Work work) {
  Pictures p(bpp, work);
  for (auto _ : state) {
    if (work == stretched) SDL_BlitScaled(p.sdl_source, nullptr, p.sdl_destination, nullptr);
    else SDL_BlitSurface(p.sdl_source, nullptr, p.sdl_destination, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * (bpp / 8));
}

}  // namespace

int main(int argc, char** argv) {
  const char* names[] = {"plain", "keyed", "stretched"};
  for (int bpp : {16, 32})
    for (Work work : {plain, keyed, stretched}) {
      const std::string what = std::to_string(bpp) + "/" + names[work];
      benchmark::RegisterBenchmark(("zn_bit_copy/" + what).c_str(), BM_Copy, bpp, work);
      benchmark::RegisterBenchmark(("SDL_Blit/" + what).c_str(), BM_Sdl, bpp, work);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
