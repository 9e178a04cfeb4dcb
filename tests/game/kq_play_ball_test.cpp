// The course ball: one sub-step against scripted collision answers, the update's timing, the hole,
// and the helpers around the ball.
#include <gtest/gtest.h>

#include <cmath>

#include "course_rig.h"
#include "gen_zn_world.h"
#include "kq_course.h"

namespace {

struct Ball {
  float position[3];
  float rotation[3];
  float speed[3];     // x, y (down), z
  float previous[3];
};

class BallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZN_3D_WORLD* world = kq_game_world();
    zn_3d_world_init(world);
    course_node = zn_3d_world_add_node(world, nullptr, nullptr);
    hole_node = zn_3d_world_add_node(world, nullptr, nullptr);
    ball_node = zn_3d_world_add_node(world, nullptr, nullptr);
    hole()->position[0] = hole()->position[1] = hole()->position[2] = 1000.0f;
    kq_course()->pinwheel_node = hole_node;
    kq_course()->par = 3;
    player = kq_play_player(0);
    player->ball_node_index = ball_node;
    player->radius = 1.0f;
    rig.sounds_install();
  }
  ZN_3D_NODE* hole() { return zn_3d_world_get_node_pointer(kq_game_world(), hole_node); }
  ZN_3D_NODE* ball() { return zn_3d_world_get_node_pointer(kq_game_world(), ball_node); }
  void place(const Ball& b) {
    for (int k = 0; k < 3; ++k) {
      ball()->position[k] = b.position[k];
      ball()->rotation[k] = b.rotation[k];
    }
    player->speed_x = b.speed[0];
    player->speed_y = b.speed[1];
    player->speed_z = b.speed[2];
    player->previous_speed_x = b.previous[0];
    player->previous_speed_y = b.previous[1];
    player->previous_speed_z = b.previous[2];
  }
  std::vector<int32_t> sounds_played() {
    std::vector<int32_t> slots;
    for (auto& play : CourseRig::engine().plays) slots.push_back(FakeEngine::slot_of(play.first));
    return slots;
  }

  CourseRig rig;
  int32_t course_node = -1, hole_node = -1, ball_node = -1;
  KQ_PLAYER* player = nullptr;
};

struct SubstepCase {
  const char* what;
  Ball start;
  float gravity;
  float h;
  int32_t wind;
  bool ground;
  KQ_COLL_HIT ground_hit;
  bool wall;
  KQ_COLL_HIT wall_hit;
  Ball expected;
  float slope;  // -1: not touched
};

TEST_F(BallTest, OneSubstepMovesBouncesAndTurnsTheBallAsItsMathGives) {
  const SubstepCase cases[] = {
      {"falls by the mean of its two last speeds, then gravity adds",
       {{0, 10, 0}, {0, 0, 0}, {0, 0.5f, 0}, {0, 0.3f, 0}}, 0.2f, 0.25f, 0, false, {}, false, {},
       {{0, 9.6f, 0}, {0, 0, 0}, {0, 0.55f, 0}, {0, 0.5f, 0}}, -1},
      {"a bounce on flat ground reverses 40 % of the fall and lifts the ball out",
       {{0, 5, 0}, {0, 0, 0}, {0, 2.0f, 0}, {0, 2.0f, 0}}, 0, 0.5f, 0, true, {0.75f, {0, 1, 0}, {0, 3, 0}}, false, {},
       {{0, 3.5f, 0}, {0, 0, 0}, {0, -0.8f, 0}, {0, 2.0f, 0}}, 0},
      {"a tiny fall stops; a ball below the contact is pushed down",
       {{0, 2.0005f, 0}, {0, 0, 0}, {0, 0.0005f, 0}, {0, 0.0005f, 0}}, 0, 0.5f, 0, true,
       {0.75f, {0, 1, 0}, {0, 2.5f, 0}}, false, {}, {{0, 1.5f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0.0005f, 0}}, 0},
      {"a slope above 3 degrees pushes along the normal's horizontal part",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 0.5f, 0, true, {1.0f, {0.6f, 0.8f, 0}, {0, -1, 0}}, false, {},
       {{0.0006f, 0, 0}, {0, 0, 0.12f}, {0.00594f, 0, 0}, {0.006f, 0, 0}}, 36.87099f},
      {"a slope below 3 degrees does not",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 0.5f, 0, true, {1.0f, {0.04f, 0.9992f, 0}, {0, -1, 0}}, false,
       {}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 2.2924f},
      {"a wall keeps 85 % of the speed, away from the contact, twice over",
       {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 0, 0.5f, 0, false, {}, true, {0.8f, {1, 0, 0}, {-0.6f, 0, 0}},
       {{0.185f, 0.8f, 0}, {0, 0, 37}, {0.715275f, 0, -0.00005f}, {0.85f, 0, 0}}, -1},
      {"a wall hit straight below turns nothing",
       {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 0, 0.5f, 0, false, {}, true, {0.5f, {0, 1, 0}, {0, -0.5f, 0}},
       {{0.2f, 0, 0}, {0, 0, 40}, {0.99f, 0, 0.00005f * 0}, {1, 0, 0}}, -1},
      {"the wind pushes a rolling ball toward its heading; rotations wrap",
       {{0, 0, 0}, {350, 0, 0}, {0, 0, 0.5f}, {0, 0, 0.5f}}, 0, 1.0f, 90, false, {}, false, {},
       {{0, 0, 0.2f}, {30, 0, 0}, {-0.0001f, 0, 0.495f}, {0, 0, 0.5f}}, -1},
      {"a ball rolling slower than 0.02 feels no wind",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0.01f}, {0, 0, 0.01f}}, 0, 1.0f, 90, false, {}, false, {},
       {{0, 0, 0.004f}, {0.8f, 0, 0}, {0, 0, 0.0099f}, {0, 0, 0.01f}}, -1},
  };
  for (const SubstepCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEngine& fake = CourseRig::engine();
    fake.sphere_hits.clear();
    fake.sphere_queries.clear();
    fake.plays.clear();
    if (c.ground) fake.sphere_hits[1] = c.ground_hit;
    if (c.wall) fake.sphere_hits[0] = c.wall_hit;
    kq_course()->wind = c.wind;
    kq_course()->slope = -1;
    kq_course()->wall_kind = 1;
    player->gravity = c.gravity;
    place(c.start);
    kq_play_ball_substep(player, c.h);
    EXPECT_EQ(player->ball_node, ball());
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(ball()->position[k], c.expected.position[k], 2e-6f) << "position " << k;
      EXPECT_NEAR(ball()->rotation[k], c.expected.rotation[k], 2e-4f) << "rotation " << k;
    }
    EXPECT_NEAR(player->speed_x, c.expected.speed[0], 2e-6f);
    EXPECT_NEAR(player->speed_y, c.expected.speed[1], 2e-6f);
    EXPECT_NEAR(player->speed_z, c.expected.speed[2], 2e-6f);
    EXPECT_NEAR(player->previous_speed_x, c.expected.previous[0], 2e-6f);
    EXPECT_NEAR(player->previous_speed_y, c.expected.previous[1], 2e-6f);
    EXPECT_NEAR(player->previous_speed_z, c.expected.previous[2], 2e-6f);
    EXPECT_NEAR(kq_course()->slope, c.slope, 1e-3f);
    // Ground first (nearest hit), then the walls, both around the ball after its fall.
    ASSERT_EQ(fake.sphere_queries.size(), 2u);
    EXPECT_EQ(fake.sphere_queries[0].flags, 1u);
    EXPECT_EQ(fake.sphere_queries[1].flags, 0u);
    EXPECT_FLOAT_EQ(fake.sphere_queries[0].radius, 1.0f);
    EXPECT_NEAR(fake.sphere_queries[0].centre[1], c.start.position[1] - (c.start.speed[1] + c.start.previous[1]) / 2,
                1e-6f);
    const bool wall_turn = c.wall && std::fabs(c.wall_hit.point[0]) + std::fabs(c.wall_hit.point[2]) > 0.01f;
    EXPECT_EQ(sounds_played(), wall_turn ? std::vector<int32_t>{7} : std::vector<int32_t>{});
  }
}

TEST_F(BallTest, TheHoleTakesTheBallOnceWithTheSoundOfItsScore) {
  struct Case {
    int32_t points;
    int32_t sound;
  };
  const Case cases[] = {{1, 3}, {2, 2}, {3, 2}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    CourseRig::engine().plays.clear();
    hole()->position[0] = hole()->position[1] = hole()->position[2] = 0;
    place({{1.9f, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    player->points = c.points;
    player->ball_state = KQ_BALL_IN_PLAY;
    kq_course()->state = KQ_COURSE_PLAYING;
    kq_play_ball_substep(player, 0.5f);
    kq_play_ball_substep(player, 0.5f);
    EXPECT_EQ(sounds_played(), std::vector<int32_t>{c.sound});
    EXPECT_EQ(CourseRig::engine().plays[0].second, 0);  // not looped
    EXPECT_EQ(player->ball_state, KQ_BALL_IN_HOLE);
    EXPECT_EQ(kq_course()->state, KQ_COURSE_IN_HOLE);
  }
  // Just outside twice the radius.
  CourseRig::engine().plays.clear();
  place({{2.0f, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  player->ball_state = KQ_BALL_IN_PLAY;
  kq_course()->state = KQ_COURSE_PLAYING;
  kq_play_ball_substep(player, 0.5f);
  EXPECT_EQ(player->ball_state, KQ_BALL_IN_PLAY);
  EXPECT_EQ(kq_course()->state, KQ_COURSE_PLAYING);
  EXPECT_TRUE(sounds_played().empty());
}

TEST_F(BallTest, WallSoundsPlayOnlyForWallKindsThatNameASlotAndNotWhilePlaying) {
  struct Case {
    int32_t kind;
    bool already_playing;
    std::vector<int32_t> sounds;
  };
  const Case cases[] = {{0, false, {6}}, {3, false, {9}}, {4, false, {}}, {-7, false, {}}, {2, true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FakeEngine& fake = CourseRig::engine();
    fake.plays.clear();
    fake.playing.clear();
    if (c.already_playing) fake.playing.push_back(FakeEngine::effect(6 + c.kind));
    fake.sphere_hits[0] = {0.9f, {1, 0, 0}, {-1, 0, 0}};
    kq_course()->wall_kind = c.kind;
    place({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    kq_play_ball_substep(player, 0.5f);
    EXPECT_EQ(sounds_played(), c.sounds);
  }
}

TEST_F(BallTest, UpdateRunsEightSubstepsOfAtLeastASixteenthAtMostEvery5Ms) {
  FakeEngine& fake = CourseRig::engine();
  struct Case {
    float step;
    float substep;
  };
  const Case cases[] = {{0.2f, 0.0625f}, {0.5f, 0.0625f}, {1.0f, 0.125f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    place({{0, 100, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    player->gravity = 1.0f;
    fake.now += 100;
    player->next_physics_tick = 0;
    kq_play_ball_update(player, c.step);
    EXPECT_FLOAT_EQ(player->speed_y, 8 * c.substep);
    EXPECT_EQ(player->next_physics_tick, fake.now + 5);
  }
  const float speed = player->speed_y;
  for (uint32_t later : {0u, 3u, 5u}) {
    fake.now += later ? later - (later > 3 ? 3 : 0) : 0;
    kq_play_ball_update(player, 1.0f);
    EXPECT_FLOAT_EQ(player->speed_y, speed) << "at +" << later;
  }
  fake.now += 1;  // 6 ms after the last run: past the next tick
  kq_play_ball_update(player, 1.0f);
  EXPECT_FLOAT_EQ(player->speed_y, speed + 1.0f);
}

TEST_F(BallTest, StartPositionsAndVectorKeysComeFromTheLevelList) {
  course_file_write(KQ_LEVEL_LIST,
                    "[level001]\nstartp1=1.5,-2,3.25\nstartp2=4,5,6\nangle=42.5\nshort=7,8\n");
  player->index = 1;
  kq_play_start_read(player, KQ_LEVEL_LIST, "level001");
  EXPECT_FLOAT_EQ(ball()->position[0], 4);
  EXPECT_FLOAT_EQ(ball()->position[1], 5);
  EXPECT_FLOAT_EQ(ball()->position[2], 6);
  EXPECT_FLOAT_EQ(player->angle, 42.5f);
  player->index = 0;
  kq_play_start_read(player, KQ_LEVEL_LIST, "level001");
  EXPECT_FLOAT_EQ(ball()->position[0], 1.5f);
  EXPECT_FLOAT_EQ(ball()->position[1], -2);
  EXPECT_FLOAT_EQ(ball()->position[2], 3.25f);
  float x = 9, y = 9, z = 9;
  kq_play_ini_vector_read("level001", "short", &x, &y, &z, KQ_LEVEL_LIST);
  EXPECT_FLOAT_EQ(x, 7);
  EXPECT_FLOAT_EQ(y, 8);
  EXPECT_FLOAT_EQ(z, 9);  // a missing third value leaves it
}

TEST_F(BallTest, CourseSoundsStopOnlyWhatPlaysAndNullSoundsAreNoError) {
  FakeEngine& fake = CourseRig::engine();
  kq_course()->sounds[4] = nullptr;
  fake.playing = {FakeEngine::effect(2), FakeEngine::effect(9)};
  kq_play_sounds_stop();
  EXPECT_EQ(fake.stops, (std::vector<ZN_SOUND_EFFECT*>{FakeEngine::effect(2), FakeEngine::effect(9)}));
  kq_play_sound_start(nullptr, 1);
  kq_play_sound_start(FakeEngine::effect(2), 1);  // already playing
  kq_play_sound_start(FakeEngine::effect(3), 1);
  ASSERT_EQ(fake.plays.size(), 1u);
  EXPECT_EQ(fake.plays[0], std::make_pair(FakeEngine::effect(3), 1));
  EXPECT_EQ(rig.boxes().boxes().size(), 0u);
}

TEST(BallAngles, NearWrapAndTheUncalledDifference) {
  struct Near {
    float a, b, t;
    int32_t expected;
  };
  // Strictly inside the tolerance only.
  const Near nears[] = {{10, 12, 5, 1}, {17, 12, 5, 0}, {7, 12, 5, 0}, {350, 2, 5, 0}, {359, 357, 3, 1},
                        {180, 0, 5, 0}, {1, 2, 5, 1}};
  for (const Near& n : nears) EXPECT_EQ(kq_play_angle_near(n.a, n.b, n.t), n.expected) << n.a << " " << n.b;
  struct Wrap {
    float in, out;
  };
  const Wrap wraps[] = {{-30, 330}, {-750, 330}, {360, 360}, {725, 5}, {0, 0}};
  for (const Wrap& w : wraps) {
    float angle = w.in;
    kq_play_angle_wrap(&angle);
    EXPECT_FLOAT_EQ(angle, w.out) << w.in;
  }
  // pi/2 - (2 atan2(sin 0, cos 0) + atan2(sin 0, cos 0)) is 90 degrees, kept by the mask 0x167.
  EXPECT_EQ(kq_play_angle_diff(0, 0), 90 & 0x167);
}

}  // namespace
