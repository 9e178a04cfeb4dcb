// The engine's matrices and camera against OpenGL's own, read back from a real context.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "engine_gl.h"
#include "gen_cull.h"
#include "gen_zn.h"

namespace {

class MatrixGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = EngineGl::open(320, 240); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  static std::vector<float> gl_matrix(GLenum which) {
    std::vector<float> m(16);
    glGetFloatv(which, m.data());
    return m;
  }
  static void expect_near(const std::vector<float>& gl, const float* ours, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], gl[i], 1e-4f) << what << " element " << i;
  }
  static bool ready;
  TempFolder folder;
};
bool MatrixGl::ready = false;

TEST_F(MatrixGl, HelpersComposeAsOpenGLDoes) {
  struct Step {
    const char* what;
    void (*gl)();
    void (*ours)(float*);
  };
  const Step steps[] = {
      {"rotate x", [] { glRotatef(37.0f, 1, 0, 0); }, [](float* m) { zn_3d_matrix_rotate_x(m, 37.0f); }},
      {"translate", [] { glTranslatef(1.5f, -2.0f, 7.25f); }, [](float* m) { zn_3d_matrix_translate(m, 1.5f, -2.0f, 7.25f); }},
      {"rotate y", [] { glRotatef(-121.0f, 0, 1, 0); }, [](float* m) { zn_3d_matrix_rotate_y(m, -121.0f); }},
      {"scale", [] { glScalef(2.0f, 0.5f, -3.0f); }, [](float* m) { zn_3d_matrix_scale(m, 2.0f, 0.5f, -3.0f); }},
      {"rotate z", [] { glRotatef(200.0f, 0, 0, 1); }, [](float* m) { zn_3d_matrix_rotate_z(m, 200.0f); }},
  };
  float ours[16];
  zn_3d_matrix_identity(ours);
  for (const Step& s : steps) {
    s.gl();
    s.ours(ours);
    // Degrees go through the engine's own factor, close to but not exactly pi / 180.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], gl_matrix(GL_MODELVIEW_MATRIX)[i], 2e-4f) << s.what << " " << i;
  }
}

TEST_F(MatrixGl, CameraLoadsScaleRotationsAndTranslation) {
  ZN_3D_CAMERA camera;
  zn_3d_camera_init(&camera);
  camera.position[0] = 10;
  camera.position[1] = -4;
  camera.position[2] = 30;
  camera.angle[0] = 15;
  camera.angle[1] = 250;
  camera.angle[2] = -5;
  zn_3d_camera_apply(&camera);
  const std::vector<float> projection = gl_matrix(GL_PROJECTION_MATRIX);
  const std::vector<float> modelview = gl_matrix(GL_MODELVIEW_MATRIX);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, 1.3333334, 2.0, 8000.0);
  expect_near(gl_matrix(GL_PROJECTION_MATRIX), projection.data(), "projection");
  glMatrixMode(GL_MODELVIEW);
  float m[16];
  zn_3d_matrix_identity(m);
  zn_3d_matrix_scale(m, 0.05f, 0.05f, 0.05f);
  zn_3d_matrix_rotate_z(m, -5);
  zn_3d_matrix_rotate_x(m, 15);
  zn_3d_matrix_rotate_y(m, 250);
  zn_3d_matrix_translate(m, -10, 4, -30);
  // The engine turns degrees with 0.01745278, a hair below pi / 180.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], modelview[i], 1e-3f) << i;
}

TEST_F(MatrixGl, FrustumFromTheCurrentMatrices) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(90.0, 1.0, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gen_frustum_update();
  const float ahead[3] = {0, 0, -50}, behind[3] = {0, 0, 5}, too_far[3] = {0, 0, -150}, aside[3] = {60, 0, -50};
  EXPECT_TRUE(gen_point_in_frustum(ahead));
  EXPECT_FALSE(gen_point_in_frustum(behind));
  EXPECT_FALSE(gen_point_in_frustum(too_far));
  EXPECT_FALSE(gen_point_in_frustum(aside));
  EXPECT_NEAR(gen_distance_point_frustum_plane(ahead, GEN_FRUSTUM_NEAR), 49.0f, 1e-3f);
  // A node transform moves the planes into the node's own space.
  glTranslatef(0, 0, -60);
  gen_frustum_update();
  EXPECT_TRUE(gen_point_in_frustum(behind));
  EXPECT_FALSE(gen_point_in_frustum(ahead));
}

TEST_F(MatrixGl, WorldRenderOfAnUninitialisedWorldDrawsNothingAndReportsNothing) {
  static ZN_3D_WORLD world;  // all zeros, as the match's
  while (glGetError() != GL_NO_ERROR) {
  }
  zn_3d_world_render(&world);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

}  // namespace
