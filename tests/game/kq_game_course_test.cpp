// Course levels: the level list, loading and unloading a level, the sequencing of a game, the course
// step with its pinwheel and wind, the course keys, the camera and script events and the scores.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "course_rig.h"
#include "gen_zn_kb.h"
#include "gen_zn_world.h"
#include "kq_camera.h"
#include "kq_course.h"
#include "kq_script.h"
#include "os_const_dx.h"
#include "zn_bit.h"
#include "zn_input.h"
#include "zn_list.h"

namespace {

using Keys = std::map<std::string, std::string>;

// Tests whole course levels on a fake engine that records model loads, rotations and scrolls
// instead of doing them. The helpers write a level list and a camera file, a test sets the level
// and slot count in the shared course record, and kq_game_level_init turns these into models,
// world nodes, players, cameras and scripts. Later tests set the course state by hand and call the
// step, key or event function directly, because the state decides what those functions do.
// Unloading also takes the world down, so it has to be set up again before the rig is destroyed.
Keys level_keys(int level) {
  const std::string n = std::to_string(level);
  // Each start point is 3 further on every axis than the one before, so a ball's x of 1 + 3 * i
  // tells which point player i was given. The optional intro and script_file keys are left out
  // here.
  return {{"screen", "gfx\\screen" + n + ".pcx"},
          {"world_file", "gfx\\course" + n + ".zo2"},
          {"hole", "5,1,-7"},
          {"par", "3"},
          {"kind_wall", "2"},
          {"startp1", "1,2,3"},
          {"startp2", "4,5,6"},
          {"startp3", "7,8,9"},
          {"startp4", "10,11,12"},
          {"angle", "45"},
          {"camstart", "0.5,20,-3"},
          {"cam_file", "data\\cams.txt"},
          {"music", "music\\level" + n + ".s3m"},
          {"mini_screen", "gfx\\mini" + n + ".pcx"}};
}

void level_list_write(const std::map<int, Keys>& levels) {
  std::string text;
  char section[16];
  for (const auto& [level, keys] : levels) {
    std::snprintf(section, sizeof section, "[level%03d]\n", level);
    text += section;
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  }
  course_file_write(KQ_LEVEL_LIST, text);
}

void all_levels_write() {
  std::map<int, Keys> levels;
  for (int i = 1; i <= 9; ++i) levels[i] = level_keys(i);
  level_list_write(levels);
}

// The order and the names both matter: camera 0 is the one whose arrival ends the intro, and
// camera 1 is found by its name cam_followed.
void cameras_write() {
  course_file_write("data\\cams.txt",
                    "[Level Properties]\nnum_cam=2\n[Camera001]\nposition=0,5,0\ncollision_sphere_position=0,0,0\n"
                    "collision_sphere_radius=1\nname=intro\n"
                    "[Camera002]\nposition=0,9,0\ncollision_sphere_position=0,0,0\ncollision_sphere_radius=1\n"
                    "name=cam_followed\n");
}

class CourseTest : public ::testing::Test {
 protected:
  void SetUp() override { cameras_write(); }
  // The unload comes first because it still needs the loaded world, and it must also cope with
  // tests that never loaded a level.
  void TearDown() override {
    kq_game_level_deinit();
    zn_3d_world_init(kq_game_world());  // as the rig left it
  }
  ZN_3D_NODE* node(int32_t n) { return zn_3d_world_get_node_pointer(kq_game_world(), n); }
  CourseRig rig;
};

TEST(CourseSection, LevelNumbersTakeThreeDigits) {
  char out[16];
  const std::pair<int32_t, const char*> cases[] = {{7, "level007"}, {12, "level012"}, {1, "level001"}, {123, "level123"}};
  for (const auto& [level, name] : cases) {
    kq_game_level_section(out, sizeof out, level);
    EXPECT_STREQ(out, name);
  }
}

TEST_F(CourseTest, ALevelLoadsItsCourseModelsPlayersCamerasAndTrails) {
  Keys keys = level_keys(1);
  keys["intro"] = "data\\intro.txt";
  keys["script_file"] = "data\\script.txt";
  level_list_write({{1, keys}});
  course_file_write("data\\intro.txt",
                    "[PointSet]\nPointCount=3\nPoint0000=0,0,0\nPoint0001=1,0,0\nPoint0002=2,0,0\n"
                    "[CurveSet]\nCurveCount=1\nCurve0000=0,1,2\n");
  // References inside the script file count from 1, so object_reference=1 means Object001, while
  // the script nodes in memory are read from index 0.
  course_file_write("data\\script.txt",
                    "[Level Properties]\nnum_objects=1\nnum_scripts=1\nnum_nodes=1\n[Object001]\nfile=gfx\\door.zo2\n"
                    "file_coll=door.col\n[Script001]\nnum_action=1\naction001=7\naction001_params=1\n"
                    "[Node001]\nobject_reference=1\nscript_reference=1\nscript_start_step=0\nx=1\ny=2\nz=3\n");
  kq_course()->level = 1;
  kq_course()->slot_count = 3;
  ASSERT_EQ(kq_game_level_init(), 0);
  FakeEngine& fake = CourseRig::engine();
  // The order is fixed: the course, then seven level models, then the script's objects. The
  // pinwheel is the third of the seven, which is why the step tests put theirs in models[2]. Every
  // ball model is loaded whatever the number of players, and ball1 is loaded twice.
  EXPECT_EQ(fake.loaded, (std::vector<std::string>{"gfx\\course1.zo2", "gfx\\zo2\\orbix\\ball1.zo2",
                                                   "gfx\\zo2\\orbix\\ball1.zo2", "gfx\\zo2\\pinwheel\\pinwheel.zo2",
                                                   "gfx\\zo2\\orbix\\ball2.zo2", "gfx\\zo2\\orbix\\ball3.zo2",
                                                   "gfx\\zo2\\orbix\\ball4.zo2", "gfx\\zo2\\orbix\\ball5.zo2",
                                                   "gfx\\door.zo2"}));
  // The map's name is the world file's with its extension changed to .col.
  EXPECT_EQ(fake.coll_maps, std::vector<std::string>{"gfx\\course1.col"});
  KQ_COURSE* course = kq_course();
  EXPECT_EQ(course->state, KQ_COURSE_LOADED);
  EXPECT_EQ(course->par, 3);
  EXPECT_EQ(course->wall_kind, 2);
  ZN_3D_WORLD* world = kq_game_world();
  // Course, first ball model, pinwheel, three balls, the script's door.
  ASSERT_EQ(world->num_nodes, 7);
  EXPECT_EQ(node(course->course_node)->model, fake.model("gfx\\course1.zo2"));
  EXPECT_EQ(node(course->course_node)->flags & 5u, 5u);
  EXPECT_EQ(node(1)->flags & 4u, 4u);
  // The pinwheel stands at the hole, so x and z come from the key hole=5,1,-7.
  EXPECT_FLOAT_EQ(node(course->pinwheel_node)->position[0], 5.0f);
  EXPECT_FLOAT_EQ(node(course->pinwheel_node)->position[2], -7.0f);
  ASSERT_EQ(kq_play_players_added(), 3);
  const std::string balls[] = {"gfx\\zo2\\orbix\\ball2.zo2", "gfx\\zo2\\orbix\\ball3.zo2", "gfx\\zo2\\orbix\\ball4.zo2"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    KQ_PLAYER* player = kq_play_player(i);
    ZN_3D_NODE* ball = node(player->ball_node_index);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->model, fake.model(balls[i]));
    EXPECT_FLOAT_EQ(ball->position[0], 1.0f + 3 * i);
    EXPECT_FLOAT_EQ(player->angle, 45.0f);
    EXPECT_FLOAT_EQ(player->camera_position[1], 20.0f);
    EXPECT_FLOAT_EQ(player->camera_angle[0], 90.0f);
    EXPECT_FLOAT_EQ(player->camera_angle[1], 180.0f);
  }
  EXPECT_EQ(kq_camera_count(), 2);
  ASSERT_NE(course->intro, nullptr);
  ASSERT_EQ(kq_script_node_count(), 1);
  KQ_SCRIPT_NODE* door = kq_script_node(0);
  // The pointers are compared: the script action shares the intro tree held by the course and has
  // no copy of its own.
  EXPECT_EQ(static_cast<KQ_SCRIPT_THREAD*>(door->threads->first->item)->actions[0].trail_root, course->intro);
  EXPECT_FLOAT_EQ(node(door->world_node)->position[2], 3.0f);
  EXPECT_EQ(rig.error_text(), "");
  EXPECT_TRUE(rig.boxes().boxes().empty()) << rig.boxes().boxes()[0].text;
  EXPECT_NE(rig.history().find("Loading the scenario map (gfx\\course1.zo2)"), std::string::npos);
  EXPECT_NE(rig.history().find("Memory Allocated Current:"), std::string::npos);

  kq_game_level_deinit();
  // Nine loads need nine frees, with the model loaded twice also freed twice.
  EXPECT_EQ(fake.freed.size(), 9u);
  EXPECT_EQ(fake.coll_maps_freed, 1);
  EXPECT_EQ(kq_play_players_added(), 0);
  EXPECT_EQ(kq_camera_count(), 0);
  EXPECT_EQ(kq_script_node_count(), 0);
  EXPECT_EQ(course->intro, nullptr);
  EXPECT_EQ(world->flags & ZN_3D_WORLD_INITED, 0u);
  const std::string history = rig.history();
  EXPECT_NE(history.find("-------- LEVEL DEINIT ---------"), std::string::npos);
  EXPECT_NE(history.find("-------- END LEVEL DEINIT ---------"), std::string::npos);
}

TEST_F(CourseTest, OnePlayerRollsTheSecondBallModel) {
  level_list_write({{2, level_keys(2)}});
  kq_course()->level = 2;
  kq_course()->slot_count = 1;
  ASSERT_EQ(kq_game_level_init(), 0);
  ASSERT_EQ(kq_play_players_added(), 1);
  EXPECT_EQ(node(kq_play_player(0)->ball_node_index)->model, CourseRig::engine().model("gfx\\zo2\\orbix\\ball1.zo2"));
  // The course, the first ball model, the pinwheel and one ball make four nodes.
  EXPECT_EQ(kq_game_world()->num_nodes, 4);
}

TEST(CourseLevel, MissingKeysAreReportedAndTheRequiredOnesStopTheLoad) {
  struct Case {
    const char* missing;
    int32_t result;
    const char* report;  // in error.txt, or null for none
    size_t models;       // model loads asked for
  };
  // The screen and world file are read before any model, so without them nothing is loaded. The
  // music comes after the models: its failure returns -1 with eight models in memory and the state
  // already set to loaded, so a failed load still needs its unload. A missing camera file is
  // reported but does not stop the level.
  const Case cases[] = {
      {"screen", -1, "screen not found", 0},
      {"world_file", -1, "Level_file not found", 0},
      {"cam_file", 0, "cam_file not found", 8},
      {"music", -1, "Music not found", 8},
      {nullptr, 0, nullptr, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing ? c.missing : "none");
    // A new rig for each case starts with an empty error text and an empty list of loads, so the
    // counts belong to one case.
    CourseRig rig(0);
    cameras_write();
    Keys keys = level_keys(3);
    if (c.missing) keys.erase(c.missing);
    level_list_write({{3, keys}});
    kq_course()->level = 3;
    EXPECT_EQ(kq_game_level_init(), c.result);
    if (c.report) {
      EXPECT_NE(rig.error_text().find(c.report), std::string::npos) << rig.error_text();
    } else {
      EXPECT_EQ(rig.error_text(), "");
    }
    EXPECT_EQ(CourseRig::engine().loaded.size(), c.models);
    EXPECT_EQ(kq_course()->state, c.models ? KQ_COURSE_LOADED : 0);
    // Without its camera file the level still loads its cameras, from an empty name: none.
    if (c.missing && std::string(c.missing) == "cam_file") {
      EXPECT_EQ(kq_camera_count(), 0);
    }
    kq_game_level_deinit();
    zn_3d_world_init(kq_game_world());
  }
}

TEST_F(CourseTest, OptionalKeysAreReadWithoutReportsAndAMissingCourseModelStopsTheLoad) {
  level_list_write({{1, level_keys(1)}});
  kq_course()->level = 1;
  ASSERT_EQ(kq_game_level_init(), 0);
  EXPECT_EQ(rig.boxes_saying("intro"), 0);
  EXPECT_EQ(rig.boxes_saying("script_file"), 0);
  for (const CapturedBox& b : rig.boxes().boxes()) ADD_FAILURE() << b.text;
  EXPECT_EQ(kq_course()->intro, nullptr);
  kq_game_level_deinit();
  // The level number survives the unload, so the second load reads the same section and now meets
  // a course model that the fake engine refuses.
  CourseRig::engine().refused = {"gfx\\course1.zo2"};
  EXPECT_EQ(kq_game_level_init(), -1);
  EXPECT_NE(rig.error_text().find("gfx\\course1.zo2"), std::string::npos);
}

TEST_F(CourseTest, AGameRunsThroughTheLevelsAndASingleLevelEndsAfterIt) {
  all_levels_write();
  kq_game_new(2);
  KQ_COURSE* course = kq_course();
  EXPECT_EQ(course->level, 1);
  EXPECT_EQ(course->mode, KQ_MODE_GAME);
  EXPECT_EQ(course->state, KQ_COURSE_READY);
  EXPECT_EQ(course->hole_counter, 1);
  EXPECT_EQ(kq_play_players_added(), 2);
  FakeEngine& fake = CourseRig::engine();
  // Level 1 was loaded by kq_game_new, so eight more calls reach level 9, and each one unloads the
  // old level and loads the next.
  for (int level = 2; level <= 9; ++level) {
    kq_game_level_next();
    EXPECT_EQ(course->level, level);
    EXPECT_EQ(course->state, KQ_COURSE_READY);
    EXPECT_EQ(fake.coll_maps.back(), "gfx\\course" + std::to_string(level) + ".col");
  }
  EXPECT_EQ(course->hole_counter, 9);
  const size_t loads = fake.loaded.size();
  kq_game_level_next();
  EXPECT_EQ(course->state, KQ_COURSE_FINISHED);
  EXPECT_EQ(fake.loaded.size(), loads);  // nothing loaded past level 9
  EXPECT_NE(rig.history().find("-- reload the new level\n"), std::string::npos);

  // A single level starts in the playing state with one slot. Asking for the next level then
  // finishes the game instead of loading level 6.
  kq_game_level_single(5);
  EXPECT_EQ(course->mode, KQ_MODE_SINGLE);
  EXPECT_EQ(course->state, KQ_COURSE_PLAYING);
  EXPECT_EQ(course->slot_count, 1);
  EXPECT_EQ(fake.loaded.size(), loads);  // the level itself is not loaded here
  kq_game_level_next();
  EXPECT_EQ(course->state, KQ_COURSE_FINISHED);
  EXPECT_EQ(fake.loaded.size(), loads);
}

TEST_F(CourseTest, ScoreTotalsAddTheHolesPlayedButNeverPastTheRow) {
  kq_game_scores_reset();
  KQ_COURSE* course = kq_course();
  // Hole h scores h + 1, so each sum shows exactly which holes were added.
  for (int h = 0; h < KQ_LEVELS_MAX; ++h) course->scores[1][h] = h + 1;
  kq_play_player_add();
  kq_play_player_add();
  kq_play_player(1)->points = 100;
  struct Case {
    int32_t hole_counter, total;
  };
  // The total is the player's points plus the first hole_counter - 2 scores. A counter of 5 adds 1
  // + 2 + 3 to 100, giving 106; 11 adds all nine for 145, and 40 is held to the same nine.
  const Case cases[] = {{1, 100}, {2, 100}, {3, 101}, {5, 106}, {11, 145}, {40, 145}};
  for (const Case& c : cases) {
    course->hole_counter = c.hole_counter;
    EXPECT_EQ(kq_game_score_total(1), c.total) << c.hole_counter;
    EXPECT_EQ(kq_play_player(1)->total, c.total);
  }
  EXPECT_EQ(kq_game_score_total(8), 0);
  EXPECT_EQ(kq_game_score_total(-1), 0);
  kq_game_scores_reset();
  EXPECT_EQ(course->hole_counter, 1);
  EXPECT_EQ(course->scores[1][8], 0);
}

TEST_F(CourseTest, TheCourseStepTurnsThePinwheelAndChangesTheWindOnlyWhilePlaying) {
  FakeEngine& fake = CourseRig::engine();
  fake.references["Pinwheel"] = 4;
  KQ_COURSE* course = kq_course();
  course->models[2] = fake.model("pinwheel");
  course->state = KQ_COURSE_LOADED;
  kq_game_step_3d(1.0f);
  EXPECT_TRUE(fake.rotations.empty());  // a loaded level waits for its intro
  course->state = KQ_COURSE_PLAYING;
  // A change time of 0 is already past at 50000, so the first playing step must choose a new wind.
  course->next_wind_time = 0;
  fake.now = 50000;
  kq_game_step_3d(2.0f);
  ASSERT_EQ(fake.rotations.size(), 1u);
  EXPECT_FLOAT_EQ(fake.rotations[0][0], 4.0f);
  // The speed uses the pinwheel time from before the step, 0 here, so only the constant 2.4 counts
  // and the turn is 4.8. The time then advances by 0.01 times the step.
  EXPECT_FLOAT_EQ(fake.rotations[0][3], 2.4f * 2.0f);  // |sin 0| 6.3 + 2.4, times the step
  EXPECT_FLOAT_EQ(course->pinwheel_time, 0.02f);
  // The next change lies 2000 to 16999 after the current time, here 52000 to 66999.
  EXPECT_GE(course->next_wind_time, 52000u);
  EXPECT_LT(course->next_wind_time, 67000u);
  EXPECT_GE(course->wind, 0);
  EXPECT_LT(course->wind, 360);
  kq_game_step_3d(2.0f);
  // The time is now 0.02, so the speed is about 0.126 + 2.4 and the turn about 5.05.
  EXPECT_FLOAT_EQ(fake.rotations[1][3], (std::fabs(std::sin(0.02f) * 6.3f) + 2.4f) * 2.0f);

  // The wind keeps its time; it changes again once the time has come.
  const uint32_t next = course->next_wind_time;
  // The wind holds one tick before its time and changes when the clock equals it, so the
  // comparison includes the exact time.
  fake.now = next - 1;
  kq_game_step_3d(1.0f);
  EXPECT_EQ(course->next_wind_time, next);
  fake.now = next;
  kq_game_step_3d(1.0f);
  EXPECT_GE(course->next_wind_time, next + 2000);
  EXPECT_LT(course->next_wind_time, next + 17000);
  // The change is long overdue at this clock, but a level that has only finished its intro keeps
  // its wind.
  course->state = KQ_COURSE_INTRO_DONE;
  const uint32_t kept = course->next_wind_time;
  fake.now = kept + 100000;
  kq_game_step_3d(1.0f);
  EXPECT_EQ(course->next_wind_time, kept);
  course->state = KQ_COURSE_FINISHED;
  const size_t turns = fake.rotations.size();
  kq_game_step_3d(1.0f);
  EXPECT_EQ(fake.rotations.size(), turns);
  EXPECT_TRUE(fake.scrolls.empty());
}

TEST_F(CourseTest, AMissingPinwheelIsReportedOnceAndLevelFourScrollsItsMaterial) {
  FakeEngine& fake = CourseRig::engine();
  // Only box07 is known to the fake engine, so the search for Pinwheel fails on all three steps,
  // yet the error text may hold the message just once.
  fake.references["box07"] = 9;
  KQ_COURSE* course = kq_course();
  course->models[2] = fake.model("pinwheel");
  course->course_model = fake.model("course");
  course->state = KQ_COURSE_PLAYING;
  course->level = 4;
  for (int i = 0; i < 3; ++i) kq_game_step_3d(0.5f);
  EXPECT_TRUE(fake.rotations.empty());
  const std::string errors = rig.error_text();
  EXPECT_NE(errors.find("Cant find Pinwheel reference"), std::string::npos);
  EXPECT_EQ(errors.find("Cant find Pinwheel reference"), errors.rfind("Cant find Pinwheel reference"));
  ASSERT_EQ(fake.scrolls.size(), 3u);
  EXPECT_EQ(fake.scrolls[0].first, 9);
  EXPECT_FLOAT_EQ(fake.scrolls[0].second, 0.015f * 0.5f);
  // The test put this model in place itself, so it is taken out before the teardown unloads the
  // level.
  course->course_model = nullptr;
}

TEST_F(CourseTest, CourseKeysActOnTheirPressOnly) {
  kq_camera_file_load("data\\cams.txt");
  kq_course()->slot_count = 3;
  KQ_PLAYER* player = kq_play_player_add();
  // One call stands for one frame: all 256 keys go up, the given ones go down, and the key map is
  // updated before the game reads it. A key listed in two calls in a row therefore counts as held,
  // and an empty call releases everything.
  auto press = [&](std::initializer_list<uint16_t> keys) {
    for (uint16_t k = 0; k < 256; ++k) zn_input_key_set(k, 0);
    for (uint16_t k : keys) zn_input_key_set(k, 0x80);
    zn_kb_update(&player->key_map);
    kq_game_player_keys_3d(player, 1.0f);
  };
  press({DIK_B});
  EXPECT_EQ(kq_camera_current(), 1);
  press({DIK_B});  // held
  EXPECT_EQ(kq_camera_current(), 1);
  press({});
  press({DIK_B});
  EXPECT_EQ(kq_camera_current(), 0);  // after the last camera
  // The turn passes through the slot count of 3, although only one player was added.
  for (int32_t expected : {1, 2, 0}) {
    press({DIK_V});
    press({});
    EXPECT_EQ(kq_course()->current_player, expected);
  }
  // In single mode, moving on from level 9 just ends the game, so no level files are needed.
  kq_course()->level = 9;
  kq_course()->mode = KQ_MODE_SINGLE;
  press({DIK_L, DIK_RCONTROL});
  EXPECT_EQ(kq_course()->level, 9);
  // L and right control are still down from the call before. Adding right shift completes the
  // combination, and that counts as its press.
  press({DIK_L, DIK_RCONTROL, DIK_RSHIFT});
  EXPECT_EQ(kq_course()->level, 10);
  EXPECT_EQ(kq_course()->state, KQ_COURSE_FINISHED);
  kq_course()->level = 0;  // nothing to unload
}

TEST_F(CourseTest, CameraZeroArrivingEndsTheIntroAndCamerasFollowTheCurrentBall) {
  kq_camera_file_load("data\\cams.txt");
  KQ_CAMERA_PARAMS params{};
  kq_camera_params_get(&params, 0);
  params.flags |= KQ_CAMERA_SMOOTH;
  kq_camera_params_set(&params, 0);
  // Camera 1 takes over camera 0's block, smooth flag included, so the later check can show that
  // only camera 0 loses the flag.
  kq_camera_params_set(&params, 1);
  kq_course()->state = KQ_COURSE_READY;
  // Another camera arriving, or camera 0 reporting a different event, must leave the state alone.
  EXPECT_EQ(kq_game_camera_event(1, KQ_CAMERA_ARRIVED, 0), 0);
  EXPECT_EQ(kq_game_camera_event(0, KQ_CAMERA_TRAIL_END, 0), 0);
  EXPECT_EQ(kq_course()->state, KQ_COURSE_READY);
  EXPECT_EQ(kq_game_camera_event(0, KQ_CAMERA_ARRIVED, 0), 0);
  EXPECT_EQ(kq_course()->state, KQ_COURSE_INTRO_DONE);
  EXPECT_EQ(kq_camera_get(0)->params.flags & KQ_CAMERA_SMOOTH, 0);
  EXPECT_NE(kq_camera_get(1)->params.flags & KQ_CAMERA_SMOOTH, 0);

  // These indices name no real nodes. They only have to differ, so that following player 1 must
  // give 12.
  kq_play_player_add()->ball_node_index = 11;
  kq_play_player_add()->ball_node_index = 12;
  kq_course()->current_player = 1;
  kq_game_cameras_follow_player();
  EXPECT_EQ(kq_camera_get(1)->params.followed_node, 12);  // "cam_followed"
  EXPECT_EQ(kq_camera_get(0)->params.followed_node, 0);
}

TEST_F(CourseTest, ScriptEventsAreLogged) {
  KQ_SCRIPT_ACTION action{};
  // The index counts from 0 and the log from 1, so 2 is written as Action 3.
  action.index = 2;
  action.kind = 4;
  int32_t node = 5;
  EXPECT_EQ(kq_game_script_event(&node, &action, KQ_SCRIPT_STARTING, 0), 0);
  EXPECT_EQ(kq_game_script_event(&node, &action, KQ_SCRIPT_STOPPING, 7), 0);
  const std::string history = rig.history();
  EXPECT_NE(history.find("Node 5 -> Action 3 (kind = 4) -> STARTING with param 0 \n"), std::string::npos);
  EXPECT_NE(history.find("Node 5 -> Action 3 (kind = 4) -> STOPING with param 7 \n"), std::string::npos);
}

TEST_F(CourseTest, AMiniScreenNeedsItsKeyAndItsPicture) {
  Keys keys = level_keys(1);
  Keys without = level_keys(2);
  without.erase("mini_screen");
  level_list_write({{1, keys}, {2, without}});
  kq_2d_mini_screen_load(2);
  EXPECT_NE(rig.error_text().find("mini_screen field not found"), std::string::npos);
  // This level has the key but its picture does not exist yet, so the failure shows as a box
  // instead of an error text.
  kq_2d_mini_screen_load(1);
  EXPECT_EQ(rig.boxes_saying("Screenxx's images not found !"), 1);
  EXPECT_EQ(kq_2d_mini_screen(), nullptr);

  // A picture that is there loads as 32 bits; the next level's replaces it.
  PcxSpec pcx;
  // The last column is 1, so the picture is two pixels wide, with one data byte for each pixel and
  // a palette of 256 * 3 bytes.
  pcx.xmax = 1, pcx.line = 2, pcx.data = {7, 9}, pcx.palette.assign(768, 0);
  std::filesystem::create_directories("gfx");
  file_put("gfx/mini3.pcx", pcx_file(pcx));
  file_put("gfx/mini4.pcx", pcx_file(pcx));
  level_list_write({{3, level_keys(3)}, {4, level_keys(4)}});
  const int32_t before = rig.blocks();
  kq_2d_mini_screen_load(3);
  ASSERT_NE(kq_2d_mini_screen(), nullptr);
  EXPECT_EQ(kq_2d_mini_screen()->bpp, 32);
  EXPECT_EQ(kq_2d_mini_screen()->width, 2);
  const int32_t loaded = rig.blocks();
  EXPECT_GT(loaded, before);
  kq_2d_mini_screen_load(4);
  ASSERT_NE(kq_2d_mini_screen(), nullptr);
  // Both pictures have the same size, so an equal block count means the first was freed when the
  // second took its place.
  EXPECT_EQ(rig.blocks(), loaded);
  zn_bit_free(kq_2d_mini_screen());
  kq_course_reset();
}

}  // namespace
