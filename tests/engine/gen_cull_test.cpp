/*
 * Checks the view frustum and the occluders against shapes whose answers can be worked out by
 * hand. gen_frustum_update_from fills the six planes in the global gen_frustum, so one test's
 * update is still in place for the next. The first test needs a process in which no update has
 * happened yet and fails if an updating test runs ahead of it. Occluders carry planes in their own
 * record, built from a polygon and the eye given at creation.
 */
#include "gen_cull.h"

#include <gtest/gtest.h>

#include <cmath>

#include "box_capture.h"
#include "gen_zn_matrix.h"

namespace {

TEST(Frustum, BeforeAnyUpdateEveryTestAnswersVisibleAndReports) {
  TempFolder folder;
  // Far outside any ordinary view, so a visible answer can only come from the check for a missing
  // update.
  const float far_away[3] = {1e6f, 0, 0};
  EXPECT_TRUE(gen_sphere_in_frustum(far_away, 1));
  EXPECT_TRUE(gen_sphere_completely_inside_frustum(far_away, 1));
  EXPECT_TRUE(gen_point_in_frustum(far_away));
  EXPECT_EQ(gen_distance_point_frustum_plane(far_away, 0), 1.0f);
  EXPECT_EQ(gen_frustum_check("caller"), 1);
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("caller: frustrum has never been updated"), std::string::npos);
  EXPECT_NE(log.find("gen_sphere_in_frustum: frustrum has never been updated"), std::string::npos);
  EXPECT_NE(log.find("gen_distance_point_frustum_plane: frustrum has never been updated"), std::string::npos);
}

class IdentityFrustum : public ::testing::Test {
 protected:
  void SetUp() override {
    float identity[16];
    zn_3d_matrix_identity(identity);
    // With both matrices identity, clip space is world space and the planes fall at -1 and 1 on
    // each axis.
    gen_frustum_update_from(identity, identity);
    EXPECT_EQ(gen_frustum_check("caller"), 0);
  }
};

TEST_F(IdentityFrustum, PlanesAreTheUnitCube) {
  // right x = 1, left x = -1, bottom y = -1, top y = 1, far z = 1, near z = -1, all facing inwards
  const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
  for (int p = 0; p < 6; ++p) {
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(gen_frustum[p][i], expected[p][i]) << p << "," << i;
  }
  const float origin[3] = {0, 0, 0}, beyond[3] = {0, 0, 1.5f};
  EXPECT_TRUE(gen_point_in_frustum(origin));
  EXPECT_FALSE(gen_point_in_frustum(beyond));
}

TEST_F(IdentityFrustum, SphereTouchingFromOutsideIsCulled) {
  const float r = 0.5f;
  const float at_minus_r[3] = {1.0f + r, 0, 0};             // distance -r from the right plane
  const float just_inside[3] = {1.0f + r - 0.001f, 0, 0};  // distance -r + 0.001
  EXPECT_FALSE(gen_sphere_in_frustum(at_minus_r, r));
  EXPECT_TRUE(gen_sphere_in_frustum(just_inside, r));
  EXPECT_TRUE(gen_sphere_touches_frustum_plane(just_inside, r, GEN_FRUSTUM_RIGHT));
  const float centre[3] = {0, 0, 0};
  EXPECT_TRUE(gen_sphere_completely_inside_frustum(centre, 0.9f));
  EXPECT_FALSE(gen_sphere_completely_inside_frustum(centre, 1.0f));
  // The box from c to b encloses the whole frustum with all its corners outside, and must still
  // count as visible.
  const float a[3] = {2, 2, 2}, b[3] = {3, 3, 3}, c[3] = {-3, -3, -3};
  EXPECT_EQ(gen_box_in_frustum(a, b), 0);
  EXPECT_EQ(gen_box_in_frustum(c, b), 1);
}

TEST(Frustum, DegenerateMatricesGiveNoNaN) {
  float zero[16] = {};
  float identity[16];
  zn_3d_matrix_identity(identity);
  gen_frustum_update_from(identity, zero);  // the match's all-zero camera
  // A plane with a zero normal has length 0, and dividing zero by it would give NaN.
  for (auto& plane : gen_frustum) {
    for (float v : plane) EXPECT_FALSE(std::isnan(v));
  }
}

TEST(Occluder, PlanesAndHiddenRegionDoNotDependOnWinding) {
  TempFolder folder;
  // A square at z = -5 facing an eye at the origin.
  const float ccw[4][3] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}};
  const float cw[4][3] = {{-1, 1, -5}, {1, 1, -5}, {1, -1, -5}, {-1, -1, -5}};
  const float eye[3] = {0, 0, 0};
  GEN_OCCLUDER a{}, b{};
  gen_occluder_create(&a, 4, &ccw[0][0], eye);
  gen_occluder_create(&b, 4, &cw[0][0], eye);
  EXPECT_EQ(a.num_planes, 5);
  EXPECT_EQ(b.num_planes, 5);
  // At z = -20 the square's shadow reaches 1 * 20 / 5 = 4 to each side, so x = 10 is clear of it;
  // z = -2 lies between the eye and the square.
  const float hidden[3] = {0, 0, -20}, beside[3] = {10, 0, -20}, front[3] = {0, 0, -2};
  for (const GEN_OCCLUDER* o : {&a, &b}) {
    EXPECT_TRUE(gen_sphere_behind_occluder(o, hidden, 0.5f));
    EXPECT_FALSE(gen_sphere_behind_occluder(o, beside, 0.5f));
    EXPECT_FALSE(gen_sphere_behind_occluder(o, front, 0.5f));
  }
}

TEST(Occluder, AtMostTwelvePlanes) {
  TempFolder folder;
  auto polygon = [](int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
      const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      v.insert(v.end(), {std::cos(t), std::sin(t), -5.0f});
    }
    return v;
  };
  const float eye[3] = {0, 0, 0};
  GEN_OCCLUDER eleven{}, twelve{};
  gen_occluder_create(&eleven, 11, polygon(11).data(), eye);
  // The count is one plane per vertex plus one: 11 + 1 = 12, the most a record takes. Twelve
  // vertices would need 13, so the count stops at 12 with a report.
  EXPECT_EQ(eleven.num_planes, 12);
  EXPECT_EQ(folder.read("error.txt"), std::nullopt);
  gen_occluder_create(&twelve, 12, polygon(12).data(), eye);
  EXPECT_EQ(twelve.num_planes, 12);
  EXPECT_NE(folder.read("error.txt").value_or("").find("gen_occluder_create: too many vertices"), std::string::npos);
  GEN_OCCLUDER untouched{};
  // Two points span no polygon, so the record must keep the 7 put here.
  untouched.num_planes = 7;
  gen_occluder_create(&untouched, 2, polygon(2).data(), eye);
  EXPECT_EQ(untouched.num_planes, 7);
}

}  // namespace
