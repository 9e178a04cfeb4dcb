// The whole program under Xvfb: the match with no input, the quit key, the orderly close and a paddle
// held by scripted keys, each run in a fresh copy of the working folder and checked by its exit code,
// its logs and files, and the last frame it presented.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "game_run.h"

namespace {

using namespace game_run;

// Where the right paddle's top edge shows before it has moved (its picture has a margin).
constexpr int kPaddleRestTop = 3;

class Match : public GameTest {};

TEST_F(Match, WithoutInputTheLeftSideWinsThreeToNilAndTheProcessEnds) {
  GameRun r = play("noinput");
  expect_match_end(r);
  ASSERT_TRUE(r.frame_ok) << "no captured frame";
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45) << "the game-over court shows";
  EXPECT_EQ(digit_at(s, 60, 0, digits), 3);
  EXPECT_EQ(digit_at(s, 700, 0, digits), 0);
  EXPECT_EQ(count_pixels(s, ball_colour), 0) << "no ball once the match is over";
  EXPECT_EQ(count_pixels(s, paddle_colour), 0) << "no paddle once the match is over";
}

// Holding Down from the start brings the right paddle to the ball before it arrives; it then meets
// every ball, each passes the left paddle, and the right side wins three to nil.
TEST_F(Match, APaddleHeldByScriptedKeysMeetsTheBall) {
  GameRun r = play("paddle", "0 down 208\n");
  expect_match_end(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45);
  EXPECT_EQ(digit_at(s, 60, 0, digits), 0);
  EXPECT_EQ(digit_at(s, 700, 0, digits), 3);
}

// The right paddle's top edge on the game's screen: the first row of its column with paddle pixels.
int right_paddle_top(const Screen& s) {
  for (int y = 0; y < 600; ++y) {
    int lit_pixels = 0;
    for (int x = 700; x < 780; ++x) lit_pixels += paddle_colour(s.at(x, y)) ? 1 : 0;
    if (lit_pixels >= 4) return y;
  }
  return -1;
}

// Down comes 20 ms after the quit key: a step taken after the quit key would move the right paddle
// (it starts at the top) before the process ended, and the last frame would show it lower.
TEST_F(Match, TheQuitKeyEndsTheProcessAtOnce) {
  GameRun r = play("quit", "300 down 1\n320 down 208\n");
  expect_no_shutdown(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_GT(court_distance(s, game_over_court), 45) << "the match had not ended";
  EXPECT_EQ(digit_at(s, 700, 0, digits), 0);
  const int top = right_paddle_top(s);
  EXPECT_GE(top, 0) << "the paddle shows";
  EXPECT_LT(top, kPaddleRestTop + 3) << "no step after the quit key";
}

// Help, About by the menu keys: the box shows the current language's texts; the match goes on after it
// and the quit key ends it.
TEST_F(Match, AboutShowsItsBoxWithTheTextsOfTheLanguage) {
  GameRun r = play("about", "300 down 56\n350 down 35\n400 up 35\n450 up 56\n600 down 30\n650 up 30\n1500 down 1\n");
  expect_no_shutdown(r);
  const std::string box = "lorvane: box caption=\"About Paddle Match\" type=0x0000 dialog=\"AboutBox\" text=\"Paddle Match\\n"
                          "Version 1.0\\nFree to play and to share.\\nCopyright (c) 2026 the Lorvane team\\n"
                          "Paddle Match, a game for two players\\nAll rights reserved.\\nMemory in use: ";
  size_t at = r.err.find(box);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("dialog=", at + box.size()), std::string::npos) << "one About box";
  size_t number = at + box.size();
  EXPECT_TRUE(number < r.err.size() && std::isdigit(static_cast<unsigned char>(r.err[number]))) << r.err.substr(at);
}

// A menu pauses the match until Back to Game. After it the match must play on to its end by itself,
// as the match without input does; one still paused would hang until the run is killed.
TEST_F(Match, BackToGameResumesTheMatchAfterTheMenu) {
  GameRun r = play("resume", "300 down 56\n350 down 34\n400 up 34\n450 up 56\n600 down 48\n650 up 48\n");
  expect_match_end(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45) << "the match was played to its end";
  EXPECT_EQ(digit_at(s, 60, 0, digits), 3);
  EXPECT_EQ(digit_at(s, 700, 0, digits), 0);
}

TEST_F(Match, ClosingTheWindowShutsDownInOrderAndRewritesTheSettings) {
  GameRun r = play("close", "300 down 56\n350 down 62\n400 up 62\n450 up 56\n");
  EXPECT_NE(r.history.find("----------- GAME DEINIT -----------"), std::string::npos) << r.history;
  std::string written = read_file(r.folder / "settings.ini");
  for (const char* line : {"[Display]", "Fullscreen=0", "Resolution=", "WindowPosition=", "FullPosition=", "[Sound]",
                           "DigitalMusic=", "SoundEffects=", "MusicVolume=", "SoundVolume=", "Interpolation=",
                           "[System]", "Vendor=", "Renderer="})
    EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
  for (const char* leak : {"Pointer not freed", "File not closed", "Not all memory"})
    EXPECT_EQ(r.err.find(leak), std::string::npos) << r.err;
}

}  // namespace
