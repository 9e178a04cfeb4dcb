// The frame as the player gets it, under Xvfb: F9 in the middle of the match writes the picture on
// screen, and the ball moves at the display's refresh rather than as fast as the machine draws.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"

namespace {

using namespace game_run;

class Frame : public GameTest {};

// F9 and the quit key in the same moment: the frame that serves the snapshot is the last one shown,
// the one the capture keeps.
TEST_F(Frame, F9MidMatchWritesThePictureOnScreen) {
  GameRun r = play("snapshot", "1500 down 67\n1500 down 1\n");
  expect_no_shutdown(r);
  ASSERT_TRUE(r.frame_ok);
  Image shot;
  ASSERT_TRUE(tga_read(r.folder / "Snap0000.tga", &shot)) << "no snapshot written";
  EXPECT_FALSE(r.exists("Snap0001.tga"));
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);
  Screen s = screen(r);
  ASSERT_EQ(s.width, 800) << "the window shows the screen at its own size";
  ASSERT_EQ(s.height, 600);
  int differ = 0, shown = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const uint8_t* a = shot.at(x, y);
      const uint8_t* b = s.at(x, y);
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++differ;
      if (lit(a)) ++shown;
    }
  }
  EXPECT_EQ(differ, 0) << "pixels that differ from the frame on screen";
  EXPECT_GT(shown, 800 * 600 / 2) << "the court, not a black picture";
  Screen on_shot{shot, 0, 0, 800, 600};
  EXPECT_GT(count_pixels(on_shot, ball_colour), 0) << "the ball is in the picture";
}

// The left edge of the ball in a snapshot, or -1.
int ball_left(const Image& shot) {
  for (int x = 0; x < shot.width; ++x)
    for (int y = 0; y < shot.height; ++y)
      if (ball_colour(shot.at(x, y))) return x;
  return -1;
}

// The first ball flies right by 4 pixels a frame and meets nothing before x 620. Two snapshots 700
// ms apart: at the display's refresh (Xvfb names no rate and offers no swap interval: 60 Hz) it
// moves at most 42 frames and a few of slack; the sanitizer build unpaced draws 70 to 100 frames a
// second here, the optimised one near 300. Without the frame capture, which reads every frame back
// and would slow the drawing down itself.
TEST_F(Frame, TheBallMovesAtTheDisplaysRefresh) {
  GameRun r = play("pace", "400 down 67\n450 up 67\n1100 down 67\n1150 up 67\n1200 down 1\n", "LORVANE_CAPTURE=");
  expect_no_shutdown(r);
  Image first, second;
  ASSERT_TRUE(tga_read(r.folder / "Snap0000.tga", &first));
  ASSERT_TRUE(tga_read(r.folder / "Snap0001.tga", &second));
  const int a = ball_left(first), b = ball_left(second);
  ASSERT_GE(a, 0) << "the ball in the first picture";
  ASSERT_GE(b, 0) << "the ball in the second picture";
  EXPECT_GT(b, a) << "still on its way right: from x " << a << " to " << b;
  // A frame of slack at each end for when F9 is served, and one for a late frame caught up.
  EXPECT_LE(b - a, 4 * (42 + 4)) << "from x " << a << " to " << b << " in 700 ms";
}

}  // namespace
