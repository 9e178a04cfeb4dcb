// Lights of a world on the three GL light slots, and coronas.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_gl.h"
#include "gen_bit_list.h"
#include "gen_tex.h"
#include "zn_bit.h"
#include "gen_zn_world.h"

namespace {

ZN_3D_LIGHT light_at(float x, float radius) {
  ZN_3D_LIGHT l{};
  l.flags = ZN_3D_LIGHT_DIFFUSE;
  l.position[0] = x;
  l.diffuse[0] = l.diffuse[1] = l.diffuse[2] = 1.0f;
  l.intensity = 0.5f;
  l.radius = radius;
  return l;
}

// The GL window is opened once for the suite, while the world and the temporary folder are new for
// each test. GL state carries over from test to test, so whatever a test depends on has to be set
// again in SetUp.
class LightsGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = EngineGl::open(64, 64); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    zn_3d_world_init(&world);
    // Light positions are transformed by the modelview matrix when a light is activated, so a
    // matrix left by an earlier test would move them.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the world is still all zero and was never
    // initialised.
    if (world.flags) zn_3d_world_deinit(&world);
  }
  // The light number held by each of the three slots, -1 for an empty one.
  std::vector<int32_t> active() const { return {world.lights.active, world.lights.active + 3}; }
  static bool ready;
  TempFolder folder;
  ZN_3D_WORLD world{};
};
bool LightsGl::ready = false;

TEST_F(LightsGl, FreedNumbersAreReusedAndTheCountIsAHighWaterMark) {
  for (int i = 0; i < 3; ++i) {
    const ZN_3D_LIGHT l = light_at(static_cast<float>(i), 10);
    EXPECT_EQ(zn_3d_light_add(&world, &l), i);
  }
  zn_3d_light_free(&world, 1);
  const ZN_3D_LIGHT l = light_at(9, 10);
  // The gap left by light 1 is filled before a new number is handed out, so the count stays at 3.
  EXPECT_EQ(zn_3d_light_add(&world, &l), 1);
  EXPECT_EQ(world.lights.count, 3);
  ZN_3D_LIGHT out{};
  zn_3d_light_get(&world, 1, &out);
  EXPECT_EQ(out.position[0], 9.0f);
  EXPECT_EQ(out.flags & ZN_3D_LIGHT_USED, ZN_3D_LIGHT_USED);
}

TEST_F(LightsGl, SearchKeepsTheNearestInRangeAndReplacesTheFarthest) {
  // Squared distances 5, 1, 4, 2, 3 from the origin, all in range.
  const float distances2[5] = {5, 1, 4, 2, 3};
  for (float d2 : distances2) {
    // The light lies on the x axis, so the root puts it at exactly the wanted squared distance
    // from the origin.
    const ZN_3D_LIGHT l = light_at(std::sqrt(d2), 100);
    zn_3d_light_add(&world, &l);
  }
  const float origin[3] = {0, 0, 0};
  zn_3d_light_search_and_activate(&world, origin, 3);
  // Lights 0, 1, 2 fill the slots with squared distances 5, 1, 4. Light 3 at 2 replaces the 5 in
  // the first slot, then light 4 at 3 replaces the 4 in the last. Slots keep their place and are
  // not sorted by distance.
  EXPECT_EQ(active(), (std::vector<int32_t>{3, 1, 4}));
  // Slot 0 drives GL_LIGHT1, slot 1 GL_LIGHT2 and slot 2 GL_LIGHT3.
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1) && glIsEnabled(GL_LIGHT2) && glIsEnabled(GL_LIGHT3));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  float attenuation = 0;
  glGetLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, &attenuation);
  // The attenuation depends on the radius, here 100, which gives 0.0435.
  EXPECT_FLOAT_EQ(attenuation, 4.35f / 100.0f);
  float diffuse[4];
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
  // Activating a light that holds a slot changes nothing.
  zn_3d_light_activate(&world, 1);
  EXPECT_EQ(active(), (std::vector<int32_t>{3, 1, 4}));
}

TEST_F(LightsGl, ALightExactlyAtItsRadiusIsNotChosen) {
  const ZN_3D_LIGHT edge = light_at(2, 2), inside = light_at(1.99f, 2);
  zn_3d_light_add(&world, &edge);
  zn_3d_light_add(&world, &inside);
  const float origin[3] = {0, 0, 0};
  zn_3d_light_search_and_activate(&world, origin, 3);
  // The range test is strict: distance 2 with radius 2 is out, 1.99 is in. The later light still
  // takes the first slot, since slots fill in order of acceptance.
  EXPECT_EQ(active(), (std::vector<int32_t>{1, -1, -1}));
  zn_3d_light_deactivate_all(&world);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
}

TEST_F(LightsGl, LargeMaximumIsClampedAndOnlyThreeSlotsFill) {
  for (int i = 0; i < 12; ++i) {
    const ZN_3D_LIGHT l = light_at(static_cast<float>(i), 100);
    zn_3d_light_add(&world, &l);
  }
  const float origin[3] = {0, 0, 0};
  // Two limits apply in turn: the request for 12 is cut to 8 with a report, then the activations
  // beyond the third slot are refused with another.
  zn_3d_light_search_and_activate(&world, origin, 12);
  EXPECT_EQ(active(), (std::vector<int32_t>{0, 1, 2}));
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("you cant activate more than 8 lights at the same time"), std::string::npos);
  EXPECT_NE(log.find("zn_3d_light_activate: too many lights activated"), std::string::npos);
}

TEST_F(LightsGl, PositionsGoThroughTheModelviewOfTheActivation) {
  ZN_3D_LIGHT l = light_at(1, 10);
  l.position[2] = -2;
  const int32_t n = zn_3d_light_add(&world, &l);
  // Moved after the light was added and before it is activated, so the result shows which of the
  // two calls applies the matrix.
  glTranslatef(0, 5, 0);
  zn_3d_light_activate(&world, n);
  float position[4];
  glGetLightfv(GL_LIGHT1, GL_POSITION, position);
  EXPECT_FLOAT_EQ(position[0], 1.0f);
  // (1, 0, -2) moved by (0, 5, 0) gives (1, 5, -2); the w of 1 makes it a point light and not a
  // direction.
  EXPECT_FLOAT_EQ(position[1], 5.0f);
  EXPECT_FLOAT_EQ(position[2], -2.0f);
  EXPECT_FLOAT_EQ(position[3], 1.0f);
}

TEST_F(LightsGl, ChecksReportAndChangeNothing) {
  // The world holds no lights yet, so even number 0 lies outside the count.
  zn_3d_light_free(&world, 0);
  // A zero-filled world stands for one whose light system was never initialised.
  ZN_3D_WORLD idle{};
  const ZN_3D_LIGHT l = light_at(0, 1);
  EXPECT_EQ(zn_3d_light_add(&idle, &l), -1);
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("zn_3d_light_free: light number 0 is out of range"), std::string::npos);
  EXPECT_NE(log.find("zn_3d_light_add: lights system was not inited"), std::string::npos);
}

TEST_F(LightsGl, SetDeactivateAndTheLifeCycleChecksReportUnderTheirNames) {
  ZN_3D_LIGHT l = light_at(0, 10);
  const int32_t n = zn_3d_light_add(&world, &l);
  zn_3d_light_activate(&world, n);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  zn_3d_light_deactivate(&world, n);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(active(), (std::vector<int32_t>{-1, -1, -1}));
  // A record set without the used bit frees the light; its number is then "not created".
  l.flags = 0;
  zn_3d_light_set(&world, n, &l);
  ZN_3D_LIGHT back{};
  // The number is still below the count, so this is reported as not created and not as out of
  // range.
  zn_3d_light_get(&world, n, &back);
  zn_3d_light_init(&world);
  ZN_3D_WORLD idle{};
  zn_3d_light_deinit(&idle);
  zn_3d_light_deactivate(&world, 5);
  EXPECT_TRUE(zn_3d_light_check_inited(&world, "caller"));
  EXPECT_FALSE(zn_3d_light_check_inited(&idle, "caller"));
  // The number checks differ in their reason: 0 is in range but freed, while 1 equals the count
  // and is out of range.
  EXPECT_FALSE(zn_3d_light_check_number(&world, n, "caller"));
  EXPECT_FALSE(zn_3d_light_check_number(&world, 1, "caller"));
  const std::string log = folder.read("error.txt").value_or("");
  for (const char* text : {"caller: lights system was not inited", "caller: light number 0 was not created",
                           "caller: light number 1 is out of range"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  for (const char* text : {"zn_3d_light_get: light number 0 was not created", "zn_3d_light_init: already inited\n",
                           "zn_3d_light_deinit: it wasnt inited\n",
                           "zn_3d_light_deactivate: light number 5 is out of range"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  // The count also stays at 1 although its only light was freed, as it does not shrink with a
  // free.
  EXPECT_EQ(world.lights.count, 1) << "a second init clears nothing";
}

TEST_F(LightsGl, CoronasOnlyForLightsInView) {
  // The corona picture is whatever texture holds number 10: make it white.
  std::vector<GEN_TEX_NUMBER> made;
  // Creates textures until the corona number comes up. That last number ends the loop without
  // being stored, so it is added to the list separately.
  for (GEN_TEX_NUMBER n = gen_tex_create(); n >= 0 && n < ZN_3D_CORONA_TEXTURE; n = gen_tex_create()) made.push_back(n);
  made.push_back(ZN_3D_CORONA_TEXTURE);
  OwnedBitmap white(2, 2, 32);
  // 2 x 2 pixels of 4 bytes are 16 bytes, all set so that colour and alpha are full.
  std::memset(white.get()->pixels, 255, 16);
  gen_tex_modify(ZN_3D_CORONA_TEXTURE, white.get(), nullptr);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Identity matrices: normalised device coordinates are the positions themselves.
  ZN_3D_LIGHT in_view = light_at(0.5f, 1), outside = light_at(-1.01f, 1), behind = light_at(0, 1);
  in_view.position[2] = 0.2f;
  // Depth maps to (-1.5 + 1) / 2 = -0.25, although x and y lie in the middle of the view.
  behind.position[2] = -1.5f;  // depth outside [0, 1]
  zn_3d_light_add(&world, &in_view);
  zn_3d_light_add(&world, &outside);
  zn_3d_light_add(&world, &behind);
  zn_3d_light_show_coronas(&world);
  gen_bit_end_frame();
  const std::vector<uint8_t> white_rgb = {255, 255, 255}, black = {0, 0, 0};
  // x is (0.5 + 1) / 2 * 64 = 48 and y is (0 + 1) / 2 * 64 = 32.
  EXPECT_EQ(EngineGl::pixel(48, 32), white_rgb);  // (0.5, 0) in a 64 x 64 viewport
  EXPECT_EQ(EngineGl::pixel(2, 32), black);       // just outside on the left
  EXPECT_EQ(EngineGl::pixel(32, 32), black);      // behind the viewer
  // Texture numbers outlive the test, so they are given back, the corona number included.
  for (GEN_TEX_NUMBER n : made) gen_tex_free(n);
}

}  // namespace
