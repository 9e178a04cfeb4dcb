// Course cameras: the table, the camera file and its triggers, and the moves of one update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "course_rig.h"
#include "kq_camera.h"
#include "kq_spline.h"

namespace {

// Runs the course cameras in a small world and checks the camera table, the camera file, the
// trigger spheres and the movement made by one update. The movement tests fill the table with
// kq_camera_add or a camera file, call kq_camera_update and read the result from the table entry
// or the world camera. Events come back through record, a plain function with no context argument,
// so they collect in a shared vector that SetUp empties before each fixture test.
std::vector<std::pair<int32_t, int32_t>> events;
int32_t record(int32_t camera, int32_t event, int32_t) {
  events.emplace_back(camera, event);
  return 0;
}

class CameraTest : public ::testing::Test {
 protected:
  // The tests count on node indices 0 to 3 existing: file cameras watch node 3, the follow tests
  // use nodes 1 and 2, and the last test uses indices outside this range.
  void SetUp() override {
    events.clear();
    ZN_3D_WORLD* world = kq_game_world();
    for (int i = 0; i < 4; ++i) zn_3d_world_add_node(world, nullptr, nullptr);
    kq_camera_callback_set(record);
  }
  ZN_3D_NODE* node(int32_t n) { return zn_3d_world_get_node_pointer(kq_game_world(), n); }
  CourseRig rig;
};

TEST(CameraFloatEqual, ComparesTruncatedDecimals) {
  struct Case {
    float a, b;
    int32_t decimals, expected;
  };
  // Both values are scaled by ten per decimal and cut toward zero before comparing. With one
  // decimal 1.04 and 1.06 both give 10 while 1.14 gives 11; -0.05 and 0.05 both give 0, so values
  // on either side of zero can count as equal.
  const Case cases[] = {{1.04f, 1.06f, 1, 1}, {1.04f, 1.14f, 1, 0}, {-0.05f, 0.05f, 1, 1},
                        {2.0f, 2.0f, 0, 1},   {2.9f, 2.1f, 0, 1},   {1.234f, 1.239f, 2, 1}, {1.234f, 1.244f, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(kq_camera_float_equal(c.a, c.b, c.decimals), c.expected) << c.a << " " << c.b;
}

TEST_F(CameraTest, TheTableGrowsBeforeItFillsAndEntriesCopyTheWorldCamera) {
  const int32_t before = rig.blocks();
  kq_game_world()->camera.position[0] = 12.0f;
  KQ_CAMERA_PARAMS params{};
  params.flags = KQ_CAMERA_LOOK_AT_POINT;
  params.smoothing = 0.5f;
  EXPECT_EQ(kq_camera_add("first", nullptr), 0);
  // Room stays 3 for two cameras and becomes 6 with the third, so the table grows by three as soon
  // as the count reaches the room, not one add later. Six cameras therefore end with room for 9.
  EXPECT_EQ(kq_camera_room(), 3);
  EXPECT_EQ(kq_camera_add("second", &params), 1);
  EXPECT_EQ(kq_camera_room(), 3);
  EXPECT_EQ(kq_camera_add("third", nullptr), 2);
  EXPECT_EQ(kq_camera_room(), 6);
  for (int i = 3; i < 6; ++i) kq_camera_add("more", nullptr);
  EXPECT_EQ(kq_camera_room(), 9);
  ASSERT_EQ(kq_camera_count(), 6);
  EXPECT_STREQ(kq_camera_get(1)->name, "second");
  EXPECT_EQ(kq_camera_get(1)->params.flags, KQ_CAMERA_LOOK_AT_POINT);
  EXPECT_EQ(kq_camera_get(0)->params.flags, 0);
  EXPECT_EQ(kq_camera_get(5)->index, 5);
  EXPECT_FLOAT_EQ(kq_camera_get(2)->camera.position[0], 12.0f);
  EXPECT_FLOAT_EQ(kq_camera_get(2)->unused[0], 1000.0f);

  KQ_CAMERA_PARAMS out{};
  kq_camera_params_get(&out, 1);
  EXPECT_FLOAT_EQ(out.smoothing, 0.5f);
  out.offset[1] = 7.0f;
  out.height = 1.0f;
  kq_camera_params_set(&out, 1);
  EXPECT_FLOAT_EQ(kq_camera_get(1)->params.height, 7.0f);  // the height follows the block's offset y
  kq_camera_params_set(&out, 6);                            // outside the table: nothing
  kq_camera_params_get(&out, -1);

  // A current camera other than 0 is chosen so that the reset made by kq_camera_free_all shows.
  kq_camera_current_set(4);
  kq_camera_triggers_enable(1);
  kq_camera_free_all();
  EXPECT_EQ(kq_camera_count(), 0);
  EXPECT_EQ(kq_camera_current(), 0);
  EXPECT_EQ(rig.blocks(), before);
}

TEST_F(CameraTest, FileCamerasWatchNodeThreeAndTakeOverWhenItEntersTheirSphere) {
  course_file_write("data\\cams.txt",
                    "[Level Properties]\nnum_cam=2\n"
                    "[Camera001]\nposition=10,10,0\ncollision_sphere_position=0,0,0\ncollision_sphere_radius=5\n"
                    "name=start\n"
                    "[Camera002]\nposition=0,3,-20\ncollision_sphere_position=100,0,0\ncollision_sphere_radius=10\n"
                    "name=far\n");
  EXPECT_EQ(kq_camera_file_load("data\\cams.txt"), 0);
  ASSERT_EQ(kq_camera_count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const KQ_CAMERA_PARAMS& p = kq_camera_get(i)->params;
    EXPECT_EQ(p.flags, KQ_CAMERA_LOOK_AT_NODE | KQ_CAMERA_TRIGGER);
    EXPECT_EQ(p.look_at_node, 3);
  }
  EXPECT_STREQ(kq_camera_get(1)->name, "far");
  EXPECT_FLOAT_EQ(kq_camera_get(1)->params.trigger_centre[0], 100.0f);
  EXPECT_FLOAT_EQ(kq_camera_get(1)->params.trigger_radius, 10.0f);
  EXPECT_FLOAT_EQ(kq_camera_get(1)->camera.position[2], -20.0f);

  kq_camera_update();
  // Looking from (10, 10, 0) at the node at the origin: heading -90, pitch 45 by the game's factor.
  EXPECT_NEAR(kq_camera_get(0)->camera.angle[1], -90.0f, 1e-4f);
  // The factor is slightly more than 180 / pi, so the pitch comes out near 44.9987. The tolerance
  // is tight enough that an exact 45 would fail.
  EXPECT_NEAR(kq_camera_get(0)->camera.angle[0], 90.0f - 0.7853982f * 57.29747f, 1e-4f);
  EXPECT_EQ(kq_camera_current(), 0);
  EXPECT_FLOAT_EQ(kq_game_world()->camera.position[0], 10.0f);
  EXPECT_FLOAT_EQ(kq_game_world()->camera.near_clip, 0.005f);

  // The node is now 5 from the second sphere's centre at 100, inside its radius of 10, and far
  // outside the first sphere of radius 5 around the origin.
  node(3)->position[0] = 95.0f;
  kq_camera_update();
  EXPECT_EQ(kq_camera_current(), 0);  // triggers are off until enabled
  kq_camera_triggers_enable(1);
  kq_camera_update();
  EXPECT_EQ(kq_camera_current(), 1);
  EXPECT_FLOAT_EQ(kq_game_world()->camera.position[2], -20.0f);
  // The distance equals the radius, 110 - 100 = 10, and the test is strictly less than. Camera 0
  // is made current again so that a wrong switch would show.
  node(3)->position[0] = 110.0f;  // on the sphere's edge: not inside
  kq_camera_current_set(0);
  kq_camera_update();
  EXPECT_EQ(kq_camera_current(), 0);
}

TEST_F(CameraTest, ATrailCameraRestartsItsOnlyCurveAndReportsEachEnd) {
  const KQ_SPLINE_POINT a{0, 0, 0, 1}, b{5, 0, 0, 2}, c{10, 0, 0, 3};
  KQ_SPLINE_NODE* root = kq_spline_node_new(kq_spline_curve_new_ids(&a, &b, &c));
  KQ_CAMERA_PARAMS params{};
  params.flags = KQ_CAMERA_TRAIL;
  params.trail_root = root;
  params.trail_speed = 0.5f;
  params.offset[1] = 2.0f;
  kq_camera_add("trail", &params);
  // Half the curve is covered per update, giving x 5 and then 10. The end is reported by the
  // update after the one that reaches it, and that same update already restarts the curve and
  // moves to 5.
  const float xs[] = {5, 10, 5, 10, 5};
  const size_t ends[] = {0, 0, 1, 1, 2};
  for (int i = 0; i < 5; ++i) {
    kq_camera_update();
    EXPECT_FLOAT_EQ(kq_camera_get(0)->camera.position[0], xs[i]) << i;
    EXPECT_FLOAT_EQ(kq_camera_get(0)->camera.position[1], 2.0f);
    EXPECT_EQ(events.size(), ends[i]) << i;
  }
  EXPECT_EQ(events[0], std::make_pair(0, static_cast<int32_t>(KQ_CAMERA_TRAIL_END)));
  kq_spline_tree_free(&root);
}

TEST_F(CameraTest, ADirectFollowCameraClimbsOverAWallAndSinksBack) {
  node(2)->position[1] = 1.0f;
  node(2)->rotation[1] = 90.0f;
  KQ_CAMERA_PARAMS params{};
  params.flags = KQ_CAMERA_FOLLOW;
  params.followed_node = 2;
  params.offset[0] = 3.0f;
  params.offset[2] = 4.0f;  // 5 behind
  params.height = 2.0f;
  params.offset[1] = 2.0f;
  kq_camera_add("follow", &params);
  FakeEngine& fake = CourseRig::engine();
  fake.ray_hits = true;
  std::vector<float> heights;
  // Each blocked update raises offset y by 0.03, so 2 becomes 2.03 after one and 2.3 after ten.
  // The limit of 3 needs 34 updates, which 36 cover.
  for (int i = 0; i < 36; ++i) {
    kq_camera_update();
    heights.push_back(kq_camera_get(0)->params.offset[1]);
  }
  EXPECT_NEAR(heights[0], 2.03f, 1e-5f);
  EXPECT_NEAR(heights[9], 2.3f, 1e-5f);
  EXPECT_FLOAT_EQ(heights[35], 3.0f);  // stops at height + 1
  const ZN_3D_CAMERA& camera = kq_camera_get(0)->camera;
  EXPECT_NEAR(camera.position[0], 5.0f * std::sin(90.0f * 0.01745278f), 1e-5f);
  // The game's degree factor is a little below pi / 180, so z is about 0.0002 instead of 0, more
  // than the tolerance allows.
  EXPECT_NEAR(camera.position[2], 5.0f * std::cos(90.0f * 0.01745278f), 1e-5f);
  EXPECT_FLOAT_EQ(camera.position[1], 1.0f + 3.0f);
  fake.ray_hits = false;
  kq_camera_update();
  // With a clear view the camera sinks by 0.01 per update, a third of its climbing speed.
  EXPECT_NEAR(kq_camera_get(0)->params.offset[1], 2.99f, 1e-5f);
  EXPECT_EQ(fake.rays, 37);
}

TEST_F(CameraTest, ASmoothFollowArrivesOnAllAxesTogetherAndStaysFinite) {
  KQ_CAMERA_PARAMS params{};
  params.flags = KQ_CAMERA_FOLLOW | KQ_CAMERA_SMOOTH;
  params.followed_node = 1;
  params.offset[1] = 2.0f;  // target: the node's position 2 higher (no distance behind)
  params.smoothing = 1.0f;
  kq_camera_add("glide", &params);
  ZN_3D_CAMERA& camera = kq_camera_get(0)->camera;
  // The start position is set after the add, because a new entry begins with the world camera's
  // position.
  camera.position[0] = 4.0f;
  camera.position[1] = 0.0f;
  camera.position[2] = -2.0f;
  kq_camera_update();
  // x is farthest (4): it moves 1, the others by their share of it.
  EXPECT_FLOAT_EQ(camera.position[0], 3.0f);
  // Moving 1 of the farthest distance 4 is a quarter, so y covers 0.25 * 2 and z the same share of
  // its 2.
  EXPECT_FLOAT_EQ(camera.position[1], 0.5f);
  EXPECT_FLOAT_EQ(camera.position[2], -1.5f);
  for (int i = 0; i < 3; ++i) kq_camera_update();
  EXPECT_FLOAT_EQ(camera.position[0], 0.0f);
  EXPECT_FLOAT_EQ(camera.position[1], 2.0f);
  EXPECT_FLOAT_EQ(camera.position[2], 0.0f);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(0, static_cast<int32_t>(KQ_CAMERA_ARRIVED)));
  // At the target the farthest distance is 0, and dividing by it for the shares would turn the
  // position into NaN.
  for (int i = 0; i < 3; ++i) kq_camera_update();
  for (float v : camera.position) EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(camera.position[1], 2.0f);
  EXPECT_EQ(events.size(), 4u);  // still there: arrived again every step
}

TEST_F(CameraTest, ACameraWhoseNodeIsNotInTheWorldStaysWhereItIs) {
  KQ_CAMERA_PARAMS params{};
  params.flags = KQ_CAMERA_LOOK_AT_NODE | KQ_CAMERA_FOLLOW;
  params.look_at_node = 40;
  params.followed_node = -1;
  kq_camera_add("lost", &params);
  kq_camera_get(0)->camera.position[0] = 3.0f;
  kq_camera_update();
  EXPECT_FLOAT_EQ(kq_camera_get(0)->camera.position[0], 3.0f);
  EXPECT_FLOAT_EQ(kq_camera_get(0)->camera.angle[1], 0.0f);
}

}  // namespace
