// FLI frames drawn on the screen in 3D display mode, read back from the window under Xvfb: centred
// or stretched over the screen, each new frame of the animation shows in the frame that draws it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>
#include <string>
#include <unistd.h>

#include "box_capture.h"
#include "engine_gl.h"
#include "fli_writer.h"
#include "gen_bit_list.h"
#include "gen_wrap.h"
#include "zn_bit.h"
#include "zn_bit_copy.h"
#include "zn_demo.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_out.h"
#include "zn_dsp_state.h"
#include "zn_fli.h"
#include "zn_io.h"
#include "zn_dsp_snap.h"
#include "zn_tga.h"

namespace {

namespace fs = std::filesystem;
using Rgb = std::vector<uint8_t>;
constexpr int kW = 640, kH = 480, kFw = 16, kFh = 8;

class Fli3dGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = EngineGl::open(kW, kH); }
  static void TearDownTestSuite() { EngineGl::close(); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    config = {};
    ASSERT_EQ(zn_io_init(&config), 1u);
    path = (fs::path(::testing::TempDir()) / ("fli3d_" + std::to_string(getpid()) + ".flc")).string();
    // The display as its 3D mode set leaves it: every copy goes to the engine as a sprite.
    saved = zn_dsp;
    gen_wrap_register_3d_interface();
    zn_dsp.mode_3d = 1;
    zn_dsp.mode_set = 1;
    zn_dsp.copy = zn_bit_copy_3d;
    zn_dsp.copy_transp = zn_bit_copy_transp_3d;
    gen_bit_reset_lists();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    zn_dsp_3d_interface_set(nullptr);
    zn_dsp = saved;
    zn_io_deinit();
    fs::remove(path);
  }
  static bool ready;
  ZN_IO_CONFIG config;
  ZN_DSP_STATE saved;
  std::string path;
};
bool Fli3dGl::ready = false;

// Two frames: all red (index 1), then all green (index 2).
fli_fixture::Bytes red_then_green() {
  using namespace fli_fixture;
  const Bytes red(kFw * kFh, 1), green(kFw * kFh, 2);
  return file(true, kFw, kFh, 2, 1,
              {frame({color({{0, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}}}), copy(red)}), frame({copy(green)})});
}

TEST_F(Fli3dGl, EachFrameShowsCentredOrStretchedOverTheScreen) {
  struct Case {
    int32_t mode;
    int inside_x, inside_y;    // a point the frame covers
    int outside_x, outside_y;  // a point it leaves alone
  } cases[] = {
      {1, kW / 2, kH / 2, kW / 2 - kFw, kH / 2},  // centred at its own size
      {2, 20, 20, kW / 2, kH - 1 - 20},          // stretched: a point far from the centre, bottom-up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(fli_fixture::write(path, red_then_green()));
    ZN_FLI fli;
    ASSERT_EQ(zn_fli_open(&fli, path.c_str(), 1), 1);
    ZN_BITMAP screen{};
    const ZN_RECT size = {0, 0, kW, kH};
    ASSERT_EQ(zn_bit_alloc(&screen, &size, 16), 1);
    const Rgb colours[2] = {{255, 0, 0}, {0, 255, 0}};
    for (const Rgb& colour : colours) {
      ASSERT_EQ(zn_fli_frame_next(&fli, 1), 1);
      zn_fli_draw(&fli, &screen, c.mode);
      gen_bit_end_frame();  // the frame end's drawing, read back before its swap
      EXPECT_EQ(EngineGl::pixel(c.inside_x, c.inside_y), colour);
      EXPECT_EQ(EngineGl::pixel(c.outside_x, c.outside_y), (c.mode == 1 ? Rgb{0, 0, 0} : colour));
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    zn_fli_close(&fli);
    EXPECT_EQ(fli.shown.texture, 0u) << "the last frame's texture goes with the animation";
    zn_bit_free(&screen);
  }
}

uint32_t demo_clock_now = 1000;
uint32_t demo_clock() { return demo_clock_now; }

// Every present of the demo asks for a snapshot first, and notes the palette index the animation's
// frame held: the picture that frame end writes must show that colour.
const ZN_FLI* demo_animation = nullptr;
std::vector<int> drawn_index;
int32_t snapshot_present() {
  zn_dsp_snapshot();
  drawn_index.push_back(demo_animation->frame_buffer ? demo_animation->frame_buffer[0] : 0);
  return zn_dsp_present_3d();
}

// The demo player's animation item in 3D mode, through its frames, its end (cleared and presented),
// and the start over: every frame it presents shows the animation's frame as drawn, stretched over
// the screen.
TEST_F(Fli3dGl, ADemoAnimationShowsInTheFramesThePlayerPresents) {
  TempFolder folder;
  ASSERT_TRUE(fli_fixture::write("anim.flc", red_then_green()));
  const std::string demos = "[Demos]\nNumDemos=1\nDemo_01=anim.flc\nType_01=3\nTime_01=0\n";
  ASSERT_TRUE(fli_fixture::write("demos.txt", fli_fixture::Bytes(demos.begin(), demos.end())));
  ZN_BITMAP screen{};
  const ZN_RECT size = {0, 0, kW, kH};
  ASSERT_EQ(zn_bit_alloc(&screen, &size, 16), 1);
  zn_dsp.screen = screen;
  zn_dsp.present = snapshot_present;
  ZN_DEMO_DESC desc{};
  desc.screen = &screen;
  ASSERT_EQ(zn_demo_init(&desc), 1);
  zn_demo_clock_set(demo_clock);
  ZN_DEMO_LIST* list = zn_demo_load("demos.txt", "Demos");
  ASSERT_NE(list, nullptr);
  demo_animation = &list->animation;
  drawn_index.clear();
  for (int k = 0; k < 40; ++k) {
    demo_clock_now += 1;
    list->animation.last_frame_time -= 1000;
    zn_demo_update(list, 0);
  }
  const Rgb colours[3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
  bool seen[3] = {false, false, false};
  for (size_t n = 0; n < drawn_index.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Snap%04d.tga", static_cast<int>(n));
    ZN_BITMAP shot{};
    ASSERT_EQ(zn_bit_tga_read(&shot, name, 0), 1) << name;
    const int index = drawn_index[n];
    ASSERT_LT(index, 3);
    for (const auto& at : {std::pair{20, 20}, std::pair{kW / 2, kH / 2}, std::pair{kW - 20, kH - 20}}) {
      const uint8_t* p = shot.pixels + (static_cast<size_t>(at.second) * kW + at.first) * 3;
      EXPECT_EQ(Rgb(p, p + 3), colours[index]) << name << " at " << at.first << ", " << at.second;
    }
    zn_bit_free(&shot);
    seen[index] = true;
  }
  EXPECT_TRUE(seen[1]) << "the red frame showed";
  EXPECT_TRUE(seen[2]) << "the green frame showed";
  zn_demo_free(list);
  zn_demo_deinit();
  zn_demo_clock_set(nullptr);
  zn_bit_free(&screen);
}

}  // namespace
