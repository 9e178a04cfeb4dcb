// The engine's matrices and camera against OpenGL's own, read back from a real context.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "engine_gl.h"
#include "gen_cull.h"
#include "gen_zn_matrix.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"

namespace {

// Opens one OpenGL context for the whole suite and skips each test when there is none. Each test
// starts from an identity modelview matrix and its own folder, so no matrix or report is inherited
// from the one before.
class MatrixGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = EngineGl::open(320, 240); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // OpenGL returns its 16 floats column by column, the layout the engine's matrices use too, so
  // elements can be compared by index.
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
  // Holds one operation in both forms. The lambdas capture nothing, which lets them be stored as
  // plain function pointers.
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
  // Both sides keep accumulating, so each step is applied to the product of all earlier ones.
  // Comparing after each step names the first one that departs, and a reversed multiplication
  // order shows up from the second step on.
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
  // Both matrices must be read before the lines below replace the projection with the expected
  // one.
  const std::vector<float> projection = gl_matrix(GL_PROJECTION_MATRIX);
  const std::vector<float> modelview = gl_matrix(GL_MODELVIEW_MATRIX);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, 1.3333334, 2.0, 8000.0);
  expect_near(gl_matrix(GL_PROJECTION_MATRIX), projection.data(), "projection");
  glMatrixMode(GL_MODELVIEW);
  float m[16];
  zn_3d_matrix_identity(m);
  // The camera's matrix is built in this order: scale, then z, x and y turns, then the position
  // negated. Position (10, -4, 30) becomes a translation by (-10, 4, -30), because the world moves
  // opposite to the camera.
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
  // With a 90 degree view the half width equals the depth, so at z = -50 the edge lies at x = 50
  // and a point at 60 is outside. The visible depth runs from 1 to 100.
  const float ahead[3] = {0, 0, -50}, behind[3] = {0, 0, 5}, too_far[3] = {0, 0, -150}, aside[3] = {60, 0, -50};
  EXPECT_TRUE(gen_point_in_frustum(ahead));
  EXPECT_FALSE(gen_point_in_frustum(behind));
  EXPECT_FALSE(gen_point_in_frustum(too_far));
  EXPECT_FALSE(gen_point_in_frustum(aside));
  // The point is 50 ahead and the near plane 1 ahead, leaving 49.
  EXPECT_NEAR(gen_distance_point_frustum_plane(ahead, GEN_FRUSTUM_NEAR), 49.0f, 1e-3f);
  // A node transform moves the planes into the node's own space.
  glTranslatef(0, 0, -60);
  // The planes are kept from the last update, so a changed matrix counts after another call. Moved
  // by -60, z = 5 lands at -55, in view, while -50 lands at -110, beyond the far plane.
  gen_frustum_update();
  EXPECT_TRUE(gen_point_in_frustum(behind));
  EXPECT_FALSE(gen_point_in_frustum(ahead));
}

TEST_F(MatrixGl, WorldRenderOfAnUninitialisedWorldDrawsNothingAndReportsNothing) {
  static ZN_3D_WORLD world;  // all zeros, as the match's
  // Errors left by earlier calls are drained first, so that the check after rendering speaks for
  // the render alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  zn_3d_world_render(&world);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(MatrixGl, EveryRotationOrderWithThreeAxesTurnedComposesAsOpenGLDoes) {
  // One reference whose matrix is already turned and moved.
  GEN_ZO2_REFERENCE reference{};
  float matrix[1][16];
  GEN_ZO2_MODEL model{};
  model.in_use = 1;
  model.header.num_references = model.header.num_reference_matrices = 1;
  model.references = &reference;
  model.matrices = matrix;
  const float ax = 30, ay = -50, az = 70;
  const char* const orders[6] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
  // Each comparison yields 1 for the chosen axis and 0 for the others, which makes the axis vector
  // for glRotatef.
  auto gl_rotate = [&](char letter) {
    const float angle = letter == 'x' ? ax : letter == 'y' ? ay : az;
    glRotatef(angle, letter == 'x', letter == 'y', letter == 'z');
  };
  // Bit 8 of the order word selects own axes, and the low bits give the sequence, so index | own
  // covers all twelve valid combinations.
  for (uint32_t own : {0u, 8u}) {
    for (uint32_t index = 0; index < 6; ++index) {
      SCOPED_TRACE(testing::Message() << orders[index] << (own ? " about its own axes" : " about the world's"));
      glLoadIdentity();
      glTranslatef(4, -2, 9);
      // A tilted start keeps own axes and world axes apart.
      glRotatef(25, 1, 1, 0);
      glGetFloatv(GL_MODELVIEW_MATRIX, matrix[0]);
      // Kept separately because the call below overwrites matrix[0].
      std::vector<float> start = gl_matrix(GL_MODELVIEW_MATRIX);
      zn_3d_set_rotation_order(index | own);
      zn_3d_object_reference_matrix_rotate(&model, 0, ax, ay, az);
      if (own) {
        // Own axes: each turn in the order's sequence, after what the matrix holds.
        glLoadMatrixf(start.data());
        for (int k = 0; k < 3; ++k) gl_rotate(orders[index][k]);
      } else {
        // World axes through the reference's origin: the last letter turns first, so the first
        // letter's turn ends up outermost.
        float turn[16];
        std::copy(start.begin(), start.end(), turn);
        // The translation is taken out and put back as the outermost factor, giving translation x
        // turns x old rotation. Left in place, it would be swung round by the turns.
        turn[12] = turn[13] = turn[14] = 0;
        glLoadIdentity();
        glTranslatef(4, -2, 9);
        for (int k = 0; k < 3; ++k) gl_rotate(orders[index][k]);
        glMultMatrixf(turn);
      }
      const std::vector<float> expected = gl_matrix(GL_MODELVIEW_MATRIX);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(matrix[0][i], expected[i], 5e-4f) << i;
    }
  }
  // Orders 6 and 7 do not exist: reported, the matrix kept.
  for (uint32_t index : {6u, 7u}) {
    const std::vector<float> before(matrix[0], matrix[0] + 16);
    zn_3d_set_rotation_order(index);
    zn_3d_object_reference_matrix_rotate(&model, 0, ax, ay, az);
    EXPECT_EQ(std::vector<float>(matrix[0], matrix[0] + 16), before);
    // The number is part of the text searched for, so the report for 6 cannot pass for the one for
    // 7.
    EXPECT_NE(folder.read("error.txt").value_or("").find(
                  "zn_3d_object_reference_matrix_rotate: somethings wrong with rotation order -> " +
                  std::to_string(index)),
              std::string::npos);
  }
  // The order is shared by the whole process, and later tests expect 0.
  zn_3d_set_rotation_order(0);
  glLoadIdentity();
}

}  // namespace
