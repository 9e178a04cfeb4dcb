// Object scripts: the script file, the runner's order of starts and stops, forks, calls, kills,
// waiting starts and the action kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course_rig.h"
#include "gen_zn_world.h"
#include "kq_script.h"
#include "kq_spline.h"
#include "zn_list.h"

namespace {

// Writes small script files, loads them with kq_script_load and steps the runner with
// kq_script_run, then compares what happened. The tests watch the announcements that the record
// callback puts into trace, and the position, rotation and thread list of the placed node. Both
// trace and start_answer are globals shared by callback and tests, so the fixture resets them
// before a test. The exact order in trace matters, because it shows which starts and ends fall
// inside one step. A test that loads twice calls kq_script_deinit in between.
std::vector<std::string> trace;
int32_t start_answer = 0;
// Node 0 starting an action whose first parameter is 2 gives "+0:2", and its end gives "-0:2". A
// start gets start_answer back, where 0 lets the action run and 1 holds the thread on it; an end
// gets 0 whatever start_answer holds.
int32_t record(int32_t* node, KQ_SCRIPT_ACTION* action, int32_t event, int32_t) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d:%g", event == KQ_SCRIPT_STARTING ? "+" : "-", *node, action->params[0]);
  trace.emplace_back(text);
  return event == KQ_SCRIPT_STARTING ? start_answer : 0;
}

// Starts only, as "x" labels: the first parameter of each action started.
std::vector<std::string> starts() {
  std::vector<std::string> out;
  for (const std::string& t : trace)
    if (t[0] == '+') out.push_back(t.substr(t.find(':') + 1));
  return out;
}

struct Action {
  int kind;
  std::string params;
  std::string thread = "";  // empty: no thread key
};

// Every node written here refers to object 1 and script 1, counted from 1 like the section names,
// while start_step counts actions from 0. Scripts after the first have no node, so they matter
// only as the target of a call.
std::string script_file(const std::vector<std::vector<Action>>& scripts, int start_step = 0, int nodes = 1) {
  std::string text = "[Level Properties]\nnum_objects=1\nnum_scripts=" + std::to_string(scripts.size()) +
                     "\nnum_nodes=" + std::to_string(nodes) + "\n[Object001]\nfile=gfx\\box.zo2\nfile_coll=box.col\n";
  char line[128];
  for (size_t s = 0; s < scripts.size(); ++s) {
    std::snprintf(line, sizeof line, "[Script%03zu]\nnum_action=%zu\n", s + 1, scripts[s].size());
    text += line;
    for (size_t a = 0; a < scripts[s].size(); ++a) {
      const Action& action = scripts[s][a];
      std::snprintf(line, sizeof line, "action%03zu=%d\naction%03zu_params=", a + 1, action.kind, a + 1);
      text += line + action.params + "\n";
      if (!action.thread.empty()) {
        std::snprintf(line, sizeof line, "action%03zu_thread=", a + 1);
        text += line + action.thread + "\n";
      }
    }
  }
  for (int n = 1; n <= nodes; ++n) {
    std::snprintf(line, sizeof line, "[Node%03d]\nobject_reference=1\nscript_reference=1\nscript_start_step=%d\n", n,
                  start_step);
    text += line + std::string("x=0\ny=0\nz=0\n");
  }
  return text;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace.clear();
    start_answer = 0;
    kq_script_callback_set(record);
  }
  void load(const std::string& text) {
    course_file_write("data\\script.txt", text);
    ASSERT_EQ(kq_script_load("data\\script.txt"), 0);
  }
  ZN_3D_NODE* placed(int32_t n = 0) {
    return zn_3d_world_get_node_pointer(kq_game_world(), kq_script_node(n)->world_node);
  }
  KQ_SCRIPT_THREAD* thread(int i) {
    ZN_LIST_NODE* n = kq_script_node(0)->threads->first;
    while (n && i-- > 0) n = n->next;
    return n ? static_cast<KQ_SCRIPT_THREAD*>(n->item) : nullptr;
  }
  void run(int steps) {
    for (int i = 0; i < steps; ++i) kq_script_run();
  }
  CourseRig rig;
};

// A speed of 100 covers the distance in one step. The following action is announced in that same
// step but, being of the same kind, runs one step later. Four steps therefore run 1, 2, 3 and 1
// again, which leaves x at 1 with the second start of action 2 already in the trace.
TEST_F(ScriptTest, ActionsRunInOrderAndWrapWithTheLoopCount) {
  load(script_file({{{1, "1,0,0,100"}, {1, "2,0,0,100"}, {1, "3,0,0,100"}}}));
  ASSERT_EQ(kq_script_node_count(), 1);
  ASSERT_NE(placed(), nullptr);
  run(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"+0:1", "-0:1", "+0:2"}));
  run(3);
  EXPECT_EQ(starts(), (std::vector<std::string>{"1", "2", "3", "1", "2"}));
  EXPECT_EQ(thread(0)->loop_count, 1);
  EXPECT_STREQ(thread(0)->name, "thread_gen/0");
  EXPECT_FLOAT_EQ(placed()->position[0], 1.0f);
}

TEST_F(ScriptTest, AStartStepPicksTheFirstActionRun) {
  load(script_file({{{1, "1,0,0,100"}, {1, "2,0,0,100"}, {1, "3,0,0,100"}}}, 2));
  run(2);
  EXPECT_EQ(starts(), (std::vector<std::string>{"3", "1", "2"}));
}

TEST_F(ScriptTest, AForkRepeatsItsActionInItsOwnThreadWhileTheForkerGoesOn) {
  load(script_file({{{1, "0,0,0,100", "spin"}, {1, "5,0,0,100"}}}));
  run(1);
  // The forking thread announces the start and moves on; the new thread runs the action in the same step.
  EXPECT_EQ(trace, (std::vector<std::string>{"+0:0", "+0:0", "-0:0", "+0:0"}));
  ASSERT_NE(thread(1), nullptr);
  EXPECT_STREQ(thread(1)->name, "spin");
  EXPECT_EQ(thread(1)->action_count, 1);
  // The copy has no thread key; with one, the new thread would be asked to fork again instead of
  // just running the action.
  EXPECT_EQ(thread(1)->actions[0].has_thread, 0);
  EXPECT_EQ(thread(0)->step, 1);
  trace.clear();
  run(2);
  // Main: action 2, then action 1 again, which now runs itself since "spin" exists.
  EXPECT_EQ(trace, (std::vector<std::string>{"+0:5", "-0:5", "+0:0", "-0:0", "+0:0", "-0:0", "+0:5", "-0:0", "+0:0"}));
  EXPECT_EQ(kq_script_node(0)->threads->count, 2);
}

TEST_F(ScriptTest, ACallInsertsTheCalledScriptOnlyInTheFirstPass) {
  // The call grows the list from 3 actions to 5. In later passes it is still announced, labelled
  // with its script number 2, but inserts nothing. A pass thus reads 1, 2, 11, 12, 2 and takes
  // four steps, since the call shares a step with the move before it; eight steps end on the start
  // of a third pass.
  load(script_file({{{1, "1,0,0,100"}, {5, "2"}, {1, "2,0,0,100"}}, {{1, "11,0,0,100"}, {1, "12,0,0,100"}}}));
  run(8);
  EXPECT_EQ(starts(), (std::vector<std::string>{"1", "2", "11", "12", "2", "1", "2", "11", "12", "2", "1"}));
  EXPECT_EQ(thread(0)->action_count, 5);
}

TEST_F(ScriptTest, CallsOfMissingScriptsInsertNothingAndSelfCallsStopGrowing) {
  load(script_file({{{5, "7"}, {1, "1,0,0,100"}}}));
  run(3);
  EXPECT_EQ(thread(0)->action_count, 2);
  kq_script_deinit();
  trace.clear();
  load(script_file({{{1, "1,0,0,100"}, {5, "1"}}}));
  // Each inserted copy of the script brings a new call with it, so only the limit stops the
  // growth. The lower bound below proves that something was inserted at all.
  run(200);
  EXPECT_LE(thread(0)->action_count, KQ_SCRIPT_THREAD_ACTIONS_MAX);
  EXPECT_GT(thread(0)->action_count, 2);
}

TEST_F(ScriptTest, ARefusedStartKeepsTheThreadWaiting) {
  load(script_file({{{1, "4,0,0,100"}}}));
  // Three refused steps give three announcements, no end and no movement; the first accepted start
  // moves the node in that same step.
  start_answer = 1;
  run(3);
  EXPECT_EQ(trace, (std::vector<std::string>{"+0:4", "+0:4", "+0:4"}));
  EXPECT_FLOAT_EQ(placed()->position[0], 0.0f);
  start_answer = 0;
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 4.0f);
}

TEST_F(ScriptTest, AHigherKindStartsInTheSameStepALowerOneInTheNext) {
  load(script_file({{{1, "1,0,0,100"}, {3, "0,5,0,1"}}}));
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 1.0f);
  EXPECT_FLOAT_EQ(placed()->position[1], 1.0f);  // the translate's first move
  kq_script_deinit();
  trace.clear();
  // World nodes outlive kq_script_deinit, so the world is emptied too before the second load.
  zn_3d_world_deinit(kq_game_world());
  zn_3d_world_init(kq_game_world());
  load(script_file({{{3, "0,5,0,100"}, {1, "9,0,0,100"}}}));
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[1], 5.0f);
  EXPECT_FLOAT_EQ(placed()->position[0], 0.0f);  // the move comes at the next step
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 9.0f);
}

TEST_F(ScriptTest, TranslateAndRotateReachTheirTargetsAndLeaveUnmovedAxesToOthers) {
  // The translate is relative and covers 0.5 a step on each axis: z reaches -1 after two steps and
  // holds it, while x needs four to reach 2. The offset of y is zero, so the 7 written by the test
  // survives.
  load(script_file({{{3, "2,0,-1,0.5"}, {4, "0,90,0,30"}}}));
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 0.5f);
  placed()->position[1] = 7.0f;  // moved by someone else
  run(3);
  EXPECT_FLOAT_EQ(placed()->position[0], 2.0f);
  EXPECT_FLOAT_EQ(placed()->position[2], -1.0f);
  EXPECT_FLOAT_EQ(placed()->position[1], 7.0f);
  EXPECT_EQ(starts(), (std::vector<std::string>{"2", "0"}));
  run(3);
  EXPECT_FLOAT_EQ(placed()->rotation[1], 90.0f);
  run(1);
  EXPECT_EQ(starts().back(), "2");
  // A new pass computes new targets from where the node is.
  run(4);
  EXPECT_FLOAT_EQ(placed()->position[0], 4.0f);
}

TEST_F(ScriptTest, MoveBackReturnsHome) {
  // Speed applies to each axis by itself: after two steps of 2, x is at 4 while y has stopped at
  // its target 3. The third step takes x to 6, then the move back takes 3 off both, giving 3 and
  // 0.
  load(script_file({{{1, "6,3,0,2"}, {2, "3"}}}));
  run(2);
  EXPECT_FLOAT_EQ(placed()->position[0], 4.0f);
  EXPECT_FLOAT_EQ(placed()->position[1], 3.0f);
  run(1);  // arrives, and the move back (a higher kind) makes its first move in the same step
  EXPECT_FLOAT_EQ(placed()->position[0], 3.0f);
  EXPECT_FLOAT_EQ(placed()->position[1], 0.0f);
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 0.0f);
  EXPECT_EQ(starts(), (std::vector<std::string>{"6", "3", "6"}));
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 2.0f);
}

TEST_F(ScriptTest, KillsRemoveThreadsEvenTheOneRunningAndOnesTheWalkHasNotReached) {
  // "spin" kills itself on its first run; "loop" is killed by the main thread before it ever runs.
  load(script_file({{{6, "spin", "spin"}, {1, "5,0,0,100", "loop"}, {6, "loop"}, {1, "3,0,0,100"}}}));
  const int32_t before = rig.blocks();
  run(1);
  EXPECT_EQ(kq_script_node(0)->threads->count, 1);  // spin came and went
  EXPECT_EQ(rig.blocks(), before);
  EXPECT_EQ(thread(0)->step, 1);
  run(1);
  EXPECT_EQ(kq_script_node(0)->threads->count, 1);
  // The fork of "loop" and its kill share this step because the kill is of a higher kind; the move
  // after it is of a lower kind and waits.
  EXPECT_EQ(thread(0)->step, 3);
  EXPECT_FLOAT_EQ(placed()->position[0], 0.0f);  // loop never moved the node
  EXPECT_EQ(rig.blocks(), before);
  run(1);
  EXPECT_FLOAT_EQ(placed()->position[0], 3.0f);
  EXPECT_EQ(kq_script_node(0)->threads->count, 1);
}

TEST_F(ScriptTest, ATrailActionRidesTheIntroTrailCapturedAtLoad) {
  const KQ_SPLINE_POINT a{0, 0, 0, 1}, b{0, 0, 5, 2}, c{0, 0, 10, 3};
  KQ_SPLINE_NODE* root = kq_spline_node_new(kq_spline_curve_new_ids(&a, &b, &c));
  kq_course()->intro = root;
  load(script_file({{{7, "0.7"}}}));
  kq_course()->intro = nullptr;
  const KQ_SCRIPT_ACTION& action = thread(0)->actions[0];
  // The file's 0.7 is not the value kept: the loaded action advances t by 0.002 a step, so 250
  // steps reach t 0.5, where z is 5.
  EXPECT_FLOAT_EQ(action.params[0], 0.002f);
  EXPECT_EQ(action.trail_root, root);
  run(250);
  EXPECT_NEAR(placed()->position[2], 5.0f, 1e-3f);  // t 0.5
  EXPECT_GT(placed()->rotation[1], 0.0f);            // turning toward the heading
  run(256);
  EXPECT_EQ(starts().size(), 2u);  // the end of the curve completes the action
  // The action points into a tree that the script side does not free, so the scripts go first and
  // the test frees the tree afterwards.
  kq_script_deinit();
  kq_spline_tree_free(&root);
}

TEST_F(ScriptTest, BadReferencesAndUnknownKindsAreReportedAndPlaceNothing) {
  std::string text = script_file({{{9, "1"}, {1, "1,0,0,100"}}}, 0, 1);
  // Raising the count by hand gets the two appended nodes read, since script_file writes only
  // nodes with good references.
  text.replace(text.find("num_nodes=1"), 11, "num_nodes=3");
  text += "[Node002]\nobject_reference=4\nscript_reference=1\nscript_start_step=0\nx=0\ny=0\nz=0\n";
  text += "[Node003]\nobject_reference=1\nscript_reference=5\nscript_start_step=0\nx=0\ny=0\nz=0\n";
  const int32_t nodes = kq_game_world()->num_nodes;
  load(text);
  const std::string errors = rig.error_text();
  EXPECT_NE(errors.find("Loading file 'data\\script.txt' the Script 1, Action 1, the kind of action dont exist"),
            std::string::npos);
  EXPECT_NE(errors.find("The Node 2 try to add the Object 4. But this object don't exist !"), std::string::npos);
  EXPECT_NE(errors.find("The Node 3 try to call the Script 5. But the script don't exist !"), std::string::npos);
  EXPECT_EQ(kq_game_world()->num_nodes, nodes + 1);
  EXPECT_EQ(kq_script_node(1)->threads, nullptr);
  EXPECT_EQ(kq_script_node(2)->threads, nullptr);
  EXPECT_EQ(rig.boxes_saying("action001_thread"), 0);  // optional keys are not reported
  run(2);
  // An action of an unknown kind is never processed: its thread stands on it.
  EXPECT_FLOAT_EQ(placed()->position[0], 0.0f);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(CourseRig::engine().loaded, std::vector<std::string>{"gfx\\box.zo2"});
}

TEST_F(ScriptTest, DeinitFreesEverythingTheLoadMade) {
  const int32_t before = rig.blocks();
  load(script_file({{{1, "1,0,0,100", "a"}, {5, "2"}, {6, "a"}}, {{1, "2,0,0,100"}}}, 0, 2));
  run(5);
  kq_script_deinit();
  EXPECT_EQ(kq_script_node_count(), 0);
  EXPECT_EQ(kq_script_count(), 0);
  // Both nodes share the one object, so it is freed once.
  EXPECT_EQ(CourseRig::engine().freed.size(), 1u);
  // The world's nodes stay until the world goes.
  zn_3d_world_deinit(kq_game_world());
  EXPECT_EQ(rig.blocks(), before);
  zn_3d_world_init(kq_game_world());
}

TEST(ScriptStrings, CompareAndPut) {
  // The result is the difference at the first unequal character, with a string's end counting as
  // 0, so "ab" against "abc" gives 0 - 'c'. Characters compare as unsigned, which puts 0xff above
  // 'a'.
  EXPECT_EQ(kq_script_strcmp("abc", "abc"), 0);
  EXPECT_EQ(kq_script_strcmp("abd", "abc"), 1);
  EXPECT_EQ(kq_script_strcmp("ab", "abc"), -'c');
  EXPECT_GT(kq_script_strcmp("\xff", "a"), 0);
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(kq_script_string_put(buffer, 2, "abc"), 3);
  EXPECT_STREQ(buffer, "xxabcxx");
}

}  // namespace
