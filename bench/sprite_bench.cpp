// Frame cost of N sprites through the sprite lists against the same quads in plain immediate mode.
// Needs a display (run under xvfb-run); without one every case is skipped.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include "gen_bit_list.h"
#include "gen_gl.h"
#include "gen_tex.h"
#include "gen_wrap.h"
#include "gen_zn_world.h"
#include "os_gl.h"
#include "zn_bit.h"

namespace {

constexpr int kW = 640, kH = 480;

struct Scene {
  bool ready = false;
  ZN_BITMAP bitmap{};
  uint32_t gl_name = 0;
};

Scene& scene() {
  static Scene s = [] {
    Scene s;
    OS_HWND window = os_gl_test_window_open(kW, kH);
    if (window == nullptr || !gen_gl_init_dc(os_gl_dc_get(window))) return s;
    const ZN_RECT viewport = {0, 0, kW, kH};
    gen_wrap_3d_start(&viewport, nullptr, nullptr);
    zn_3d_init();
    glDisable(GL_LIGHTING);
    const ZN_RECT rect = {0, 0, 16, 16};
    zn_bit_alloc(&s.bitmap, &rect, 32);
    std::memset(s.bitmap.pixels, 200, 16 * 16 * 4);
    // The first put gives the bitmap its texture.
    const ZN_RECT whole = {0, 0, 16, 16};
    gen_wrap_bit_3d_put(&s.bitmap, &whole, &whole, 0);
    gen_bit_end_frame();
    GEN_TEXTURE t;
    gen_tex_get(static_cast<GEN_TEX_NUMBER>(s.bitmap.texture) - 1, &t);
    s.gl_name = t.gl_name;
    s.ready = true;
    return s;
  }();
  return s;
}

ZN_RECT sprite_rect(int i) {
  return {static_cast<int16_t>((i * 37) % (kW - 16)), static_cast<int16_t>((i * 53) % (kH - 16)), 16, 16};
}

void BM_SpriteLists(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const ZN_RECT source = {0, 0, 16, 16};
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const ZN_RECT d = sprite_rect(i);
      gen_wrap_bit_3d_put(&s.bitmap, &d, &source, 0);
    }
    gen_bit_end_frame();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ImmediateMode(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_ALPHA_TEST);
  glBindTexture(GL_TEXTURE_2D, s.gl_name);
  gen_gl_reset_bind_cache();
  for (auto _ : state) {
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
      const ZN_RECT d = sprite_rect(i);
      float ndc[4];
      gen_wrap_destination_ndc(&d, gen_wrap_viewport(), ndc);
      const float x = ndc[0], y = ndc[1], w = ndc[2], h = ndc[3];
      glTexCoord2f(0, 1), glVertex3f(x, y - h, -0.001f);
      glTexCoord2f(1, 1), glVertex3f(x + w, y - h, -0.001f);
      glTexCoord2f(1, 0), glVertex3f(x + w, y, -0.001f);
      glTexCoord2f(0, 0), glVertex3f(x, y, -0.001f);
    }
    glEnd();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_SpriteLists)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImmediateMode)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
