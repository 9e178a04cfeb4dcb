// The course game on the engine itself: a ball dropped on a real course model's collision map, and
// the engine table's model and reference calls.
#include <gtest/gtest.h>

#include <cmath>

#include "gen_zn_world.h"
#include "kq_course.h"
#include "model_fixture.h"

namespace {

class CourseOnEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    kq_course_engine_set(nullptr);
    kq_course_reset();
    kq_play_reset();
    zn_3d_world_init(kq_game_world());
    // A floor wider than the ball's travel: two triangles over -10..10 at height 0.
    Zo2Writer writer;
    writer.triangles("floor", "ground", {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, -10}, {-10, 0, 10},
                                         {10, 0, 10}});
    writer.write("course.zo2");
  }
  void TearDown() override {
    KQ_COURSE* course = kq_course();
    kq_course_engine()->coll_map_free(course->coll_map);
    kq_course_engine()->model_free(course->course_model);
    zn_3d_world_deinit(kq_game_world());
    kq_course_reset();
    kq_play_reset();
  }
  ModelRig rig;
};

TEST_F(CourseOnEngine, ABallDroppedOnTheCourseBouncesAndComesToRestOnIt) {
  KQ_COURSE* course = kq_course();
  // The first model read leaves the store's own records for good: count from after one.
  kq_course_engine()->model_free(kq_course_engine()->model_load("course.zo2"));
  const int32_t before = rig.used();
  course->course_model = kq_course_engine()->model_load("course.zo2");
  ASSERT_NE(course->course_model, nullptr) << rig.errors();
  course->coll_map = kq_course_engine()->coll_map_load(course->course_model, "course.col", 50, 20);
  ASSERT_NE(course->coll_map, nullptr);
  EXPECT_TRUE(rig.folder.read("course.col").has_value());  // the map's cache is written beside the model
  EXPECT_EQ(kq_course_engine()->reference_find(course->course_model, "floor"), 0);
  EXPECT_EQ(kq_course_engine()->reference_find(course->course_model, "box07"), -1);

  course->pinwheel_node = zn_3d_world_add_node(kq_game_world(), nullptr, nullptr);
  zn_3d_world_get_node_pointer(kq_game_world(), course->pinwheel_node)->position[0] = 500;
  KQ_PLAYER* player = kq_play_player(0);
  player->ball_node_index = zn_3d_world_add_node(kq_game_world(), nullptr, nullptr);
  ZN_3D_NODE* ball = zn_3d_world_get_node_pointer(kq_game_world(), player->ball_node_index);
  ball->position[1] = 3.0f;
  player->radius = 0.5f;
  player->gravity = 0.02f;
  player->speed_x = player->previous_speed_x = 0.2f;
  float lowest = 10.0f;
  bool bounced = false;
  for (int i = 0; i < 4000; ++i) {
    kq_play_ball_substep(player, 0.5f);
    ball = player->ball_node;
    lowest = std::fmin(lowest, ball->position[1]);
    bounced = bounced || player->speed_y < 0.0f;
  }
  EXPECT_TRUE(bounced);
  EXPECT_GT(lowest, 0.0f);  // never through the floor
  EXPECT_NEAR(ball->position[1], 0.5f, 0.05f);
  EXPECT_LT(std::fabs(player->speed_y), 0.05f);
  EXPECT_GT(ball->position[0], 0.0f);  // rolled along x, slowed by friction
  EXPECT_LT(std::fabs(player->speed_x), 0.01f);
  EXPECT_NEAR(course->slope, 0.0f, 1e-3f);
  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  kq_course_engine()->coll_map_free(course->coll_map);
  kq_course_engine()->model_free(course->course_model);
  course->coll_map = nullptr;
  course->course_model = nullptr;
  zn_3d_world_deinit(kq_game_world());
  EXPECT_EQ(rig.used(), before);
  zn_3d_world_init(kq_game_world());
}

TEST_F(CourseOnEngine, AMissingModelLoadsAsNothing) {
  EXPECT_EQ(kq_course_engine()->model_load("none.zo2"), nullptr);
  EXPECT_TRUE(rig.reported("none.zo2"));
  KQ_COLL_HIT hit{};
  const float centre[3] = {0, 0, 0};
  EXPECT_EQ(kq_course_engine()->sphere(centre, 1.0f, nullptr, nullptr, 1, &hit), 0);
  EXPECT_EQ(kq_course_engine()->ray(centre, centre, 0.1f, nullptr, nullptr, 4), 0);
}

}  // namespace
