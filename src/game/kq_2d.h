// The paddle-and-ball match: its fonts and backgrounds, the drawing of paddles, ball and score, and
// the frame that moves the ball, bounces it, counts points and ends the match.
#pragma once

#include <cstdint>

int32_t kq_2d_init();
void kq_2d_deinit();
void kq_2d_background_load(const char* file_name, int32_t index);
void kq_2d_paddle_draw(int16_t x, int16_t y);
void kq_2d_ball_draw(int16_t x, int16_t y);
void kq_2d_score_draw(int16_t x, int16_t y, int32_t player);
void kq_2d_game_frame();

constexpr int32_t KQ_2D_BACKGROUNDS = 6;

// The match's own state.
struct KQ_2D_STATE {
  float ball_x, ball_y;
  float speed_x, speed_y;
  int32_t background;
  int32_t game_over;
  uint32_t next_move;
  int32_t backgrounds_shown;
};
KQ_2D_STATE* kq_2d_state();
// Back to the start of a match (tests).
void kq_2d_reset();

// The clock the frame reads; null restores the real one (tests).
void kq_2d_clock_set(uint32_t (*tick)());
