// Debug lines of the zones under a real GL context: drawn in their colour with texturing, lighting
// and blending off, and the GL state left as it was found, the current colour white.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine_gl.h"
#include "gen_zn_world.h"
#include "gen_zn_zone.h"

namespace {

constexpr int kSize = 32;

TEST(ZoneLinesGl, ALineIsDrawnInItsColourAndTheStateComesBack) {
  if (!EngineGl::open(kSize, kSize)) GTEST_SKIP() << "no display";
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  struct Case {
    bool texture, lighting, blend, colour_material;
  } cases[] = {{true, true, true, false}, {false, false, false, true}};
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    (c.texture ? glEnable : glDisable)(GL_TEXTURE_2D);
    (c.lighting ? glEnable : glDisable)(GL_LIGHTING);
    (c.blend ? glEnable : glDisable)(GL_BLEND);
    (c.colour_material ? glEnable : glDisable)(GL_COLOR_MATERIAL);
    glColor3f(0.2f, 0.3f, 0.4f);
    // Across the middle row; a colour above 1 is taken as full.
    const float from[3] = {-1, 0.01f, 0}, to[3] = {1, 0.01f, 0};
    zn_3d_draw_line(from, to, 0, 1, 255);
    EXPECT_EQ(EngineGl::pixel(kSize / 2, kSize / 2 - 1), (std::vector<uint8_t>{0, 255, 255}));
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), c.texture);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), c.lighting);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend);
    EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), c.colour_material);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_COLOR_MATERIAL);
  EngineGl::close();
}

bool near_line(int x, int y, const std::vector<uint8_t>& colour) {
  for (int dy = -1; dy <= 1; ++dy)
    if (EngineGl::pixel(x, y + dy) == colour) return true;
  return false;
}

TEST(ZoneLinesGl, ZonesAreDrawnWhiteWhenSeenRedWhenNotAndTheirPortalsGreen) {
  if (!EngineGl::open(kSize, kSize)) GTEST_SKIP() << "no display";
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  ZN_3D_WORLD world;
  zn_3d_world_init(&world);
  // Zone 0 on the left, zone 1 on the right, each one triangle in the z = 0 plane.
  for (int32_t zone = 0; zone < 2; ++zone) {
    zn_3d_world_add_zone(&world);
    ZN_3D_SUBZONE s;
    zn_3d_subzone_init(&s);
    const float x = zone ? 0.5f : -0.5f;
    const float a[3] = {x - 0.3f, -0.8f, 0}, b[3] = {x + 0.3f, -0.8f, 0}, c[3] = {x, -0.2f, 0};
    zn_3d_subzone_add_triangle(&s, a, b, c);
    zn_3d_zone_add_subzone(&world, zone, &s);
  }
  const float eye[3] = {-0.5f, -0.5f, 0};
  zn_3d_world_create_visibility_list(&world, eye);
  ASSERT_EQ(zn_3d_zone_visible(0), 1);
  ASSERT_EQ(zn_3d_zone_visible(1), 0);
  // A portal between them, added once the visibility is worked out, so that zone 1 stays unseen.
  ZN_3D_PORTAL portal;
  zn_3d_portal_init(&portal);
  for (const auto& v : {std::array<float, 3>{-0.5f, 0.6f, 0}, std::array<float, 3>{0.5f, 0.6f, 0},
                        std::array<float, 3>{0.5f, 0.9f, 0}, std::array<float, 3>{-0.5f, 0.9f, 0}})
    zn_3d_portal_add_vertex(&portal, v.data());
  portal.zone1 = 0;
  portal.zone2 = 1;
  zn_3d_world_add_portal(&world, &portal);
  zn_3d_world_draw_zones(&world);
  // Bottom edges at y = -0.8 (row 28 or 29), the portal's at y = 0.6 (row 6 or 7).
  EXPECT_TRUE(near_line(8, 29, {255, 255, 255})) << "the seen zone";
  EXPECT_TRUE(near_line(24, 29, {255, 0, 0})) << "the unseen zone";
  EXPECT_TRUE(near_line(16, 7, {0, 255, 0})) << "the portal";
  EXPECT_EQ(EngineGl::pixel(16, 20), (std::vector<uint8_t>{0, 0, 0}));
  zn_3d_world_deinit(&world);
  EngineGl::close();
}

}  // namespace
