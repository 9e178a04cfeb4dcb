// Debug lines of the zones under a real GL context: drawn in their colour with texturing, lighting
// and blending off, and the GL state left as it was found, the current colour white.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine_gl.h"
#include "gen_zone.h"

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

}  // namespace
