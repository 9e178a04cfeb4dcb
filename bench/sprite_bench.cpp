// Frame cost of N sprites through the sprite lists against the same quads in plain immediate mode,
// each frame setting its 2D state once, drawing every quad and waiting for GL. CPU time is the
// calling thread's, where the driver's vertex work runs too; the rasteriser's threads are not in it.
// BM_ListsAgainstImmediate draws the two frame by frame in turn, beside the same quads replayed from
// a display list compiled once (the driver's own cost of the frame, below which no way of handing
// the quads over goes), and reports the medians and the ratio lists / immediate. Both frames are
// read back first: they must be the same picture.
// Needs a display (run under xvfb-run); without one every case is skipped.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "gen_bit_list.h"
#include "gen_gl.h"
#include "gen_tex.h"
#include "gen_wrap.h"
#include "gen_zn_world.h"
#include "os_gl.h"
#include "zn_bit.h"

namespace {

constexpr int kW = 640, kH = 480, kSide = 16;

// Two bitmaps: a frame of one draws one run, a frame of both in turn a run for every sprite.
constexpr int kBitmaps = 2;

struct Scene {
  bool ready = false;
  ZN_BITMAP bitmaps[kBitmaps]{};
  uint32_t gl_names[kBitmaps] = {};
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
    const ZN_RECT rect = {0, 0, kSide, kSide};
    for (int b = 0; b < kBitmaps; ++b) {
      ZN_BITMAP& bitmap = s.bitmaps[b];
      zn_bit_alloc(&bitmap, &rect, 32);
      for (int i = 0; i < kSide * kSide; ++i) {
        uint8_t* p = bitmap.pixels + 4 * i;
        p[0] = static_cast<uint8_t>(i), p[1] = static_cast<uint8_t>(255 - i);
        p[2] = static_cast<uint8_t>(200 - 90 * b);
        p[3] = (i % 7 == 3 + b) ? 0 : 255;  // a few cut-out pixels, as sprites have
      }
      // The first put gives the bitmap its texture.
      gen_wrap_bit_3d_put(&bitmap, &rect, &rect, 0);
      gen_bit_end_frame();
      GEN_TEXTURE t;
      gen_tex_get(static_cast<GEN_TEX_NUMBER>(bitmap.texture) - 1, &t);
      s.gl_names[b] = t.gl_name;
    }
    s.ready = true;
    return s;
  }();
  return s;
}

ZN_RECT sprite_rect(int i) {
  return {static_cast<int16_t>((i * 37) % (kW - kSide)), static_cast<int16_t>((i * 53) % (kH - kSide)), kSide,
          kSide};
}

const ZN_RECT kSource = {0, 0, kSide, kSide};

void lists_frame(Scene& s, int n, int bitmaps) {
  for (int i = 0; i < n; ++i) {
    const ZN_RECT d = sprite_rect(i);
    gen_wrap_bit_3d_put(&s.bitmaps[i % bitmaps], &d, &kSource, 0);
  }
  gen_bit_end_frame();
  glFinish();
}

// What the lists' frame does, written the plain way: the 2D state, then each quad's corners one call
// at a time, from the same destination and source arithmetic, binding at each change of bitmap.
void immediate_quads(Scene& s, int n, int bitmaps) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor3f(1.0f, 1.0f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_ALPHA_TEST);
  const float bw = kSide, bh = kSide;
  int bound = -1;
  for (int i = 0; i < n; ++i) {
    if (i % bitmaps != bound) {
      if (bound >= 0) glEnd();
      bound = i % bitmaps;
      glBindTexture(GL_TEXTURE_2D, s.gl_names[bound]);
      glBegin(GL_QUADS);
    }
    const ZN_RECT d = sprite_rect(i);
    float ndc[4];
    gen_wrap_destination_ndc(&d, gen_wrap_viewport(), ndc);
    const float x = ndc[0], y = ndc[1], w = ndc[2], h = ndc[3];
    const float u = kSource.x / bw, v = kSource.y / bh, sw = kSource.width / bw, sh = kSource.height / bh;
    glTexCoord2f(u, v + sh), glVertex3f(x, y - h, -0.001f);
    glTexCoord2f(u + sw, v + sh), glVertex3f(x + w, y - h, -0.001f);
    glTexCoord2f(u + sw, v), glVertex3f(x + w, y, -0.001f);
    glTexCoord2f(u, v), glVertex3f(x, y, -0.001f);
  }
  if (bound >= 0) glEnd();
  gen_gl_reset_bind_cache();
}

void immediate_frame(Scene& s, int n, int bitmaps) {
  immediate_quads(s, n, bitmaps);
  glFinish();
}

std::vector<uint8_t> read_frame() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kW) * kH * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

void clear() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool same_picture(Scene& s, int n, int bitmaps) {
  clear();
  lists_frame(s, n, bitmaps);
  const std::vector<uint8_t> lists = read_frame();
  clear();
  immediate_frame(s, n, bitmaps);
  return read_frame() == lists;
}

double thread_cpu_us() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_SpriteLists(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const GEN_BIT_STATS before = gen_bit_stats();
  for (auto _ : state) lists_frame(s, n, 1);
  const GEN_BIT_STATS after = gen_bit_stats();
  const double frames = static_cast<double>(state.iterations());
  state.counters["draws"] = static_cast<double>(after.draw_calls - before.draw_calls) / frames;
  state.counters["vertices"] = static_cast<double>(after.vertices - before.vertices) / frames;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ImmediateMode(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) immediate_frame(s, n, 1);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ListsAgainstImmediate(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  const int n = static_cast<int>(state.range(0)), bitmaps = static_cast<int>(state.range(1));
  if (!same_picture(s, n, bitmaps)) {
    state.SkipWithError("the lists and immediate mode draw different pictures");
    return;
  }
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  immediate_quads(s, n, bitmaps);
  glEndList();
  std::vector<double> lists, immediate, floor;
  int turn = 0;
  for (auto _ : state) {
    // Each kind of frame comes first in turn, so none always follows the same other.
    for (int k = 0; k < 3; ++k) {
      const int kind = (turn + k) % 3;
      const double start = thread_cpu_us();
      if (kind == 0) {
        lists_frame(s, n, bitmaps);
      } else if (kind == 1) {
        immediate_frame(s, n, bitmaps);
      } else {
        glCallList(list);
        glFinish();
      }
      (kind == 0 ? lists : kind == 1 ? immediate : floor).push_back(thread_cpu_us() - start);
    }
    ++turn;
  }
  glDeleteLists(list, 1);
  const double l = median(lists), i = median(immediate);
  state.counters["lists_us"] = l;
  state.counters["immediate_us"] = i;
  state.counters["floor_us"] = median(floor);
  state.counters["ratio"] = i > 0.0 ? l / i : 0.0;
}

BENCHMARK(BM_SpriteLists)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImmediateMode)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Arguments: sprites, bitmaps taken in turn (2: every sprite a run of its own).
BENCHMARK(BM_ListsAgainstImmediate)
    ->Args({100, 1})
    ->Args({10000, 1})
    ->Args({1000, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
