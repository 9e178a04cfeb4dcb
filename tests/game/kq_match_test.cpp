// The paddle-and-ball match: ball moves, bounces, points, the end of the match, the paddle input and
// the key bindings, driven with a fake clock and without a screen.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "kq_2d.h"
#include "kq_app.h"
#include "kq_game.h"
#include "os_const_dx.h"
#include "zn_input.h"
#include "zn_play.h"

namespace {

uint32_t now = 0;
uint32_t fake_clock() { return now; }
std::vector<int32_t> exits;
void fake_exit(int32_t code) { exits.push_back(code); }

struct Match : ::testing::Test {
  void SetUp() override {
    std::memset(zn_input_keyboard_state, 0, 256);
    ASSERT_EQ(zn_play_init(&play_config), 1);
    kq_play_reset();
    kq_play_player_add();
    kq_play_player_add();
    kq_2d_reset();
    kq_2d_clock_set(fake_clock);
    kq_process_exit_set(fake_exit);
    exits.clear();
    now = 1000;
    s = kq_2d_state();
    s->backgrounds_shown = 1;
  }
  void TearDown() override {
    kq_2d_clock_set(nullptr);
    kq_process_exit_set(nullptr);
    kq_play_reset();
    zn_play_deinit();
  }
  // One frame after enough time for the ball to move.
  void frame() {
    now += 3;
    kq_2d_game_frame();
  }
  KQ_PLAYER* right() { return kq_play_player(0); }
  KQ_PLAYER* left() { return kq_play_player(1); }
  ZN_MODULE_CONFIG play_config{0};
  KQ_2D_STATE* s = nullptr;
};

TEST_F(Match, BallStartsAtTheCentreAndMovesOncePerGap) {
  EXPECT_EQ(right()->x, 700);
  EXPECT_EQ(left()->x, 20);
  kq_2d_game_frame();
  EXPECT_FLOAT_EQ(s->ball_x, 294.0f);
  EXPECT_FLOAT_EQ(s->ball_y, 291.5f);
  EXPECT_EQ(s->background, 0);
  now += 2;
  kq_2d_game_frame();
  EXPECT_FLOAT_EQ(s->ball_x, 294.0f) << "2 ms later the ball waits";
  now += 1;
  kq_2d_game_frame();
  EXPECT_FLOAT_EQ(s->ball_x, 298.0f);
}

TEST_F(Match, PaddleBouncesSwitchTheBackgroundBetweenOneAndTwo) {
  struct Case {
    float x;
    int32_t background_before, background_after;
    float x_after, speed_after;
  };
  const Case cases[] = {
      {617.0f, 0, 1, 617.0f, -4.0f},  // reaches 621: the right edge 701 is inside the paddle
      {617.0f, 1, 2, 617.0f, -4.0f},
      {616.0f, 3, 3, 620.0f, 4.0f},   // 700 exactly on the bound: no bounce
      {625.0f, 0, 2, 629.0f, 4.0f},   // still inside after stepping back: the second pass undoes it
  };
  for (const Case& c : cases) {
    kq_2d_reset();
    s->backgrounds_shown = 1;
    s->ball_x = c.x;
    s->ball_y = 100.0f;
    s->speed_x = 4.0f;
    s->speed_y = 0.0f;
    s->background = c.background_before;
    frame();
    EXPECT_EQ(s->background, c.background_after) << "from x " << c.x;
    EXPECT_FLOAT_EQ(s->ball_x, c.x_after) << "from x " << c.x;
    EXPECT_FLOAT_EQ(s->speed_x, c.speed_after) << "from x " << c.x;
  }
  // The left paddle meets the ball's left edge.
  kq_2d_reset();
  s->backgrounds_shown = 1;
  s->ball_x = 103.0f;
  s->ball_y = 100.0f;
  s->speed_x = -4.0f;
  s->speed_y = 0.0f;
  frame();
  EXPECT_FLOAT_EQ(s->speed_x, 4.0f);
  EXPECT_EQ(s->background, 1);
  // Below the paddle's box nothing bounces.
  kq_2d_reset();
  s->backgrounds_shown = 1;
  s->ball_x = 617.0f;
  s->ball_y = 260.0f;  // its middle at 300, the paddle's bottom bound
  s->speed_y = 0.0f;
  frame();
  EXPECT_FLOAT_EQ(s->speed_x, 4.0f);
}

TEST_F(Match, TopAndBottomBoundsBounceAndTheSideEdgesAreStillInPlay) {
  s->ball_x = 400.0f;
  s->ball_y = 519.0f;
  frame();
  EXPECT_FLOAT_EQ(s->speed_y, -1.5f) << "past 520";
  s->ball_y = 1.0f;
  frame();
  EXPECT_FLOAT_EQ(s->speed_y, 1.5f) << "above 0";
  for (float edge : {0.0f, 800.0f}) {
    s->ball_x = edge;
    s->speed_x = 0.0f;
    s->ball_y = 300.0f;
    frame();
    EXPECT_EQ(right()->points + left()->points, 0) << "x exactly " << edge;
  }
}

TEST_F(Match, PointsResetTheBallAndPickACourtFromTheClockSeed) {
  std::set<int32_t> courts;
  for (int i = 0; i < 2; ++i) {
    s->ball_x = 801.0f;
    frame();
    EXPECT_FLOAT_EQ(s->speed_x, 3.0f);
    EXPECT_FLOAT_EQ(s->speed_y, 1.0f);
    EXPECT_FLOAT_EQ(s->ball_x, 293.0f) << "reset, then moved once";
    courts.insert(s->background);
  }
  EXPECT_EQ(right()->points, 2) << "past the right edge: the left side's score, in player 0's record";
  EXPECT_EQ(left()->points, 0);
  s->ball_x = -1.0f;
  frame();
  EXPECT_EQ(left()->points, 1);
  courts.insert(s->background);
  for (int32_t c : courts) EXPECT_TRUE(c >= 2 && c <= 4) << c;

  // The same tick count seeds the same court.
  kq_2d_reset();
  s->ball_x = 801.0f;
  now = 77777;
  kq_2d_game_frame();
  int32_t first = s->background;
  s->ball_x = 801.0f;
  kq_2d_game_frame();
  EXPECT_EQ(s->background, first);
}

TEST_F(Match, WithoutInputTheLeftNumberReachesThreeAndTheProcessEndsTwoSecondsLater) {
  int32_t moves = 0, moves_while_over = 0, frames = 0;
  uint32_t over_at = 0;
  while (exits.empty() && frames < 20000) {
    float before = s->ball_x;
    frame();
    ++frames;
    bool moved = s->ball_x != before;
    if (!s->game_over) {
      ASSERT_NE(s->background, 1) << "no paddle bounce without input";
      if (moved) ++moves;
    } else {
      if (over_at == 0) over_at = now;
      if (moved && exits.empty()) ++moves_while_over;
    }
  }
  EXPECT_EQ(right()->points, 3);
  EXPECT_EQ(left()->points, 0);
  EXPECT_EQ(s->background, 5);
  // 128, 171 and 171 moves to the three points, and the move that follows the third reset.
  EXPECT_EQ(moves, 128 + 171 + 171 + 1);
  EXPECT_EQ(moves_while_over, 0) << "the ball stands still while the match waits to end";
  ASSERT_EQ(exits, std::vector<int32_t>{0});
  EXPECT_GT(now, over_at + 2000);
  EXPECT_LE(now, over_at + 2003);
}

// Down held from the start: the right paddle is low enough before the first ball arrives, then meets
// every ball, and each then passes the left paddle and leaves past the left edge.
TEST_F(Match, TheRightPaddleHeldDownMeetsEveryBallAndTheRightSideWins) {
  zn_input_key_set(DIK_DOWN, 0x80);
  int32_t bounces = 0, frames = 0;
  while (exits.empty() && frames < 20000) {
    int32_t before = s->background;
    kq_game_step(1.0f);
    frame();
    ++frames;
    if (s->background == 1 && before != 1) ++bounces;
  }
  EXPECT_EQ(right()->y, 300);
  EXPECT_EQ(bounces, 3) << "one bounce on the right paddle per ball";
  EXPECT_EQ(right()->points, 0);
  EXPECT_EQ(left()->points, 3) << "drawn on the right";
  EXPECT_EQ(exits, std::vector<int32_t>{0});
}

TEST_F(Match, PaddlesMoveThreePixelsPerStepWithinTheirRange) {
  zn_input_key_set(DIK_UP, 0x80);
  kq_game_step(1.0f);
  EXPECT_EQ(right()->y, 0) << "up at the top stays";
  zn_input_key_set(DIK_UP, 0);
  zn_input_key_set(DIK_DOWN, 0x80);
  for (int i = 0; i < 3; ++i) kq_game_step(i == 2 ? 0.5f : 1.0f);
  EXPECT_EQ(right()->y, 9) << "three steps, whatever their length";
  for (int i = 0; i < 200; ++i) kq_game_step(1.0f);
  EXPECT_EQ(right()->y, 300);
  EXPECT_EQ(left()->y, 0) << "the arrows are the first player's";
  zn_input_key_set(DIK_DOWN, 0);
  zn_input_key_set(DIK_D, 0x80);
  kq_game_step(1.0f);
  EXPECT_EQ(left()->y, 3);
  zn_input_key_set(DIK_D, 0);
  zn_input_key_set(DIK_E, 0x80);
  kq_game_step(1.0f);
  EXPECT_EQ(left()->y, 0);
  zn_input_key_set(DIK_E, 0);
  zn_input_key_set(DIK_SPACE, 0x80);
  kq_game_step(1.0f);
  EXPECT_EQ(right()->fire_latch, 1);
  zn_input_key_set(DIK_SPACE, 0);
  kq_game_step(1.0f);
  EXPECT_EQ(right()->fire_latch, 0);
  EXPECT_TRUE(exits.empty());
  zn_input_key_set(DIK_ESCAPE, 0x80);
  kq_game_step(1.0f);
  EXPECT_EQ(exits, std::vector<int32_t>{0}) << "the first player's quit key ends the process";
}

std::set<std::pair<int32_t, uint32_t>> bindings(const KQ_PLAYER* p) {
  std::set<std::pair<int32_t, uint32_t>> out;
  for (int32_t i = 0; i < p->key_map.num_keys; ++i) out.insert({p->key_map.slot[i], p->key_map.key[i]});
  return out;
}

TEST_F(Match, KeyBindingsOfTheFirstAndLaterPlayers) {
  const std::set<std::pair<int32_t, uint32_t>> common = {
      {2, DIK_LEFT}, {3, DIK_RIGHT}, {4, DIK_S}, {5, DIK_SPACE}, {7, DIK_Q}, {8, DIK_A},
      {9, DIK_O},    {10, DIK_P},    {11, DIK_F}, {12, DIK_LCONTROL}, {12, DIK_RCONTROL}};
  auto first = common, later = common;
  first.insert({{0, DIK_UP}, {1, DIK_DOWN}, {6, DIK_ESCAPE}, {14, DIK_L}, {16, DIK_B}, {17, DIK_V}});
  later.insert({{0, DIK_E}, {1, DIK_D}});
  EXPECT_EQ(bindings(right()), first);
  EXPECT_EQ(bindings(left()), later);
  kq_play_player_add();
  kq_play_player_add();
  EXPECT_EQ(kq_play_players_added(), 4);
  EXPECT_EQ(kq_play_player_add(), nullptr) << "the table has four slots";
  EXPECT_EQ(kq_play_player(3)->x, 20);
  EXPECT_EQ(kq_play_player(3)->index, 3);
}

}  // namespace
