// Demo hooks: the game's descriptor, its demo list from the application texts, and the calls around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course_rig.h"
#include "kq_app.h"
#include "kq_demo.h"
#include "kq_main.h"
#include "zn_demo.h"

namespace {

// Drives the demo hooks with a hand-set clock and checks the descriptor, the order of scene calls,
// the failures and the cleanup. A test writes the texts file and usually the demo list it names,
// then calls kq_demo_init, which reads both and fills the descriptor. Scene hooks replaced after
// that append to the shared calls vector, and moving now forward lets an item run out without
// waiting. SetUp resets both shared variables.
uint32_t now = 0;
uint32_t clock_now() { return now; }
std::vector<std::string> calls;

// The DMOFile key is the only link from the texts to the demo list, so leaving it out tests the
// failure before any list is opened.
void texts_write(bool with_key) {
  course_file_write("data\\texts.txt", std::string("[Application]\nTitle=Course\n") +
                                           (with_key ? "DMOFile=data\\demo.txt\n" : ""));
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    now = 1000;
    zn_demo_clock_set(clock_now);
  }
  // kq_demo_deinit also runs after tests that have already called it, so a second call has to be
  // harmless.
  void TearDown() override {
    kq_demo_deinit();
    zn_demo_clock_set(nullptr);
  }
  // The module's calls of the descriptor's scene hooks are recorded in place of the game's own.
  void scene_hooks_record() {
    // This must come after kq_demo_init, which puts the game's own hooks into the descriptor.
    ZN_DEMO_DESC* desc = kq_demo_desc();
    desc->scene_start = [](const char* name) { calls.push_back(std::string("start ") + name); };
    desc->scene_draw = [](const char* name) { calls.push_back(std::string("draw ") + name); };
    desc->scene_end = [](const char* name) { calls.push_back(std::string("end ") + name); };
  }
  CourseRig rig;
};

TEST_F(DemoTest, TheDescriptorCarriesTheGamesScreenMusicAndHooks) {
  texts_write(true);
  course_file_write("data\\demo.txt", "[Demos]\nNumDemos=1\nDemo_01=course\nType_01=4\nTime_01=500\n");
  kq_demo_init();
  const ZN_DEMO_DESC* desc = kq_demo_desc();
  KQ_APP_STATE* state = kq_main_desc()->state;
  EXPECT_EQ(desc->report, 1u);
  EXPECT_EQ(desc->screen, state->screen);
  EXPECT_EQ(desc->palette, nullptr);
  EXPECT_EQ(desc->music, kq_main_current_music());
  EXPECT_EQ(desc->music_flag, &state->music_on);
  EXPECT_EQ(desc->scene_start, kq_demo_scene_begin);
  EXPECT_EQ(desc->scene_draw, kq_demo_scene_draw);
  EXPECT_EQ(desc->scene_end, kq_demo_scene_end);
  EXPECT_EQ(desc->item_starting, kq_demo_item_before);
  EXPECT_EQ(desc->item_started, kq_demo_item_after);
  EXPECT_EQ(desc->demo_started, kq_demo_started);
  EXPECT_EQ(desc->demo_stopped, kq_demo_stopped);
  ASSERT_NE(kq_demo_list(), nullptr);
  EXPECT_EQ(kq_demo_list()->count, 1);
  EXPECT_TRUE(rig.boxes().boxes().empty());
}

TEST_F(DemoTest, SceneItemsDrawOncePerUpdateAndStopAndPlayFollowTheCalls) {
  texts_write(true);
  course_file_write("data\\demo.txt",
                    "[Demos]\nNumDemos=2\nDemo_01=intro\nType_01=4\nTime_01=100\n"
                    "Demo_02=outro\nType_02=4\nTime_02=100\n");
  kq_demo_init();
  ASSERT_NE(kq_demo_list(), nullptr);
  EXPECT_EQ(kq_demo_is_playing(), 1);
  scene_hooks_record();
  kq_demo_update();
  kq_demo_update();
  // The first item started at 1000 and lasts 100, so at 1101 its time is over. One update then
  // ends it, starts the next and draws that one, with no empty update between them.
  now += 101;
  kq_demo_update();
  EXPECT_EQ(calls, (std::vector<std::string>{"start intro", "draw intro", "draw intro", "end intro", "start outro",
                                             "draw outro"}));
  kq_demo_play(0);
  EXPECT_EQ(kq_demo_is_playing(), 0);
  calls.clear();
  kq_demo_update();
  EXPECT_TRUE(calls.empty());
  // Starting again lets the level music go first.
  kq_game_level_music_set(3);
  kq_demo_play(1);
  EXPECT_EQ(kq_game_level_music(), 0u);
  EXPECT_EQ(kq_demo_is_playing(), 1);
  kq_demo_update();
  EXPECT_FALSE(calls.empty());
}

TEST_F(DemoTest, WithoutItsKeyOrItsListNothingPlays) {
  struct Case {
    bool key;
    bool list;
    const char* box;
  };
  const Case cases[] = {{false, false, "error loading demo file name"}, {true, false, "error loading demo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    rig.boxes().clear();
    texts_write(c.key);
    kq_demo_init();
    std::vector<std::string> ours;
    // Other modules may raise boxes for the same failure, so only those with this function's
    // caption are counted.
    for (const CapturedBox& b : rig.boxes().boxes())
      if (b.caption.value_or("") == "kq_demo_init") ours.push_back(b.text);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_NE(ours[0].find(c.box), std::string::npos);
    EXPECT_EQ(ours[0].find("error loading demo file name") != std::string::npos, !c.key);
    EXPECT_EQ(kq_demo_list(), nullptr);
    kq_game_level_music_set(4);
    kq_demo_update();
    kq_demo_play(1);
    EXPECT_EQ(kq_demo_is_playing(), 0);
    EXPECT_EQ(kq_game_level_music(), 4u);  // nothing to start, so the music stays
    kq_game_level_music_set(0);
    // Each round has to end without a list, or the next one would begin with state left by this
    // one.
    kq_demo_deinit();
  }
}

TEST_F(DemoTest, DeinitFreesTheList) {
  texts_write(true);
  course_file_write("data\\demo.txt", "[Demos]\nNumDemos=1\nDemo_01=course\nType_01=4\nTime_01=500\n");
  // Counted after the files are written and before the init, so the difference covers just what
  // the demo itself allocates.
  const int32_t before = rig.blocks();
  kq_demo_init();
  scene_hooks_record();
  kq_demo_update();
  kq_demo_deinit();
  EXPECT_EQ(kq_demo_list(), nullptr);
  EXPECT_EQ(rig.blocks(), before);
}

}  // namespace
