// The paddle-and-ball match, drawn into the application's screen bitmap with the library's bitmap
// copies and font text (textured sprites in 3D display mode).
#include "kq_2d.h"

#include <cstring>

#include "kq_app.h"
#include "kq_game.h"
#include "kq_main.h"
#include "os_timer.h"
#include "zn_bit.h"
#include "zn_dsp_box.h"
#include "zn_dsp_out.h"
#include "zn_font.h"
#include "zn_io_ini.h"
#include "zn_str.h"

namespace {

constexpr const char* TEXTS_FILE = "data\\texts.txt";
constexpr int32_t FONT_NAME_SIZE = 256;
constexpr uint32_t FONT_OPTIONS = 5;  // keep each picture's palette; repeated code points add frames
constexpr int16_t SCREEN_WIDTH = 800, SCREEN_HEIGHT = 600;
constexpr int32_t GAME_OVER_BACKGROUND = 5;
constexpr int32_t WINNING_POINTS = 3;
constexpr uint32_t GAME_OVER_DELAY = 2000;
// The clock must pass the deadline, not just reach it: a move at tick 1000 sets 1002, so the next
// comes at 1003 at the earliest.
constexpr uint32_t MOVE_GAP = 2;

// The order matters, as the code picks pictures by index: ball_reset takes 2 to 4, bounce switches
// between 1 and 2, and the end of the match shows 5.
const char* const background_files[KQ_2D_BACKGROUNDS] = {"gfx\\bg2.pcx", "gfx\\bg3.pcx", "gfx\\bg7.pcx",
                                                         "gfx\\bg5.pcx", "gfx\\bg6.pcx", "gfx\\bg1.pcx"};

const KQ_2D_STATE start_state = {290.0f, 290.0f, 4.0f, 1.5f, 0, 0, 0, 0};

ZN_FONT big_font, pad_font, ball_font;
ZN_BITMAP backgrounds[KQ_2D_BACKGROUNDS];
KQ_2D_STATE state = start_state;

// Time source for the move deadline and the random seed, replaceable through kq_2d_clock_set.
uint32_t (*clock_tick)() = os_tick_count;

// Asked for at each draw rather than kept. It may be null, and the drawing functions then do
// nothing.
ZN_BITMAP* screen() { return kq_main_desc()->state->screen; }

void message(int32_t line, const char* text) { zn_dsp_message_box_traced(__FILE__, line, text, nullptr, 0); }

// A slot whose picture failed to load has no pixels; copying it would only raise conversion errors
// in the 3D path on every frame.
void background_copy(int32_t index) {
  ZN_BITMAP* target = screen();
  ZN_BITMAP* picture = &backgrounds[index];
  if (!target || !picture->pixels) return;
  const ZN_RECT box = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
  zn_bit_copy_traced(__FILE__, __LINE__, target, picture, &box, nullptr, ZN_BIT_COPY_STRETCH);
}

// Puts the ball back for the next round and picks its background: a random draw of 7 gives 7 % 3 +
// 2 = 3. The points and the move deadline are left to the caller.
void ball_reset() {
  state.ball_x = 290.0f;
  state.ball_y = 290.0f;
  state.speed_x = 3.0f;
  state.speed_y = 1.0f;
  zn_rand_seed_set(static_cast<int32_t>(clock_tick()));
  state.background = static_cast<int32_t>(zn_rand_get() % 3) + 2;
}

// Takes back the last horizontal step before reversing, so the ball does not start its return from
// inside the paddle by that step. Background 1 becomes 2, and any other becomes 1.
void bounce() {
  state.ball_x -= state.speed_x;
  state.speed_x = -state.speed_x;
  state.background = state.background == 1 ? 2 : 1;
}

// The right paddle meets the ball's right edge, the left paddle its left edge; both at the ball's
// vertical middle. Strict bounds: a ball exactly on one does not bounce.
void paddles_test(const KQ_PLAYER* right, const KQ_PLAYER* left) {
  // With the paddle at x 700 and y 100, the ball bounces while ball_x lies between 620 and 700 and
  // ball_y between 60 and 360.
  float px = static_cast<float>(right->x), py = static_cast<float>(right->y);
  if (px < state.ball_x + 80.0f && state.ball_x + 80.0f < px + 80.0f && py < state.ball_y + 40.0f &&
      state.ball_y + 40.0f < py + 300.0f)
    bounce();
  px = static_cast<float>(left->x);
  py = static_cast<float>(left->y);
  if (px < state.ball_x && state.ball_x < px + 80.0f && py < state.ball_y + 40.0f && state.ball_y + 40.0f < py + 300.0f)
    bounce();
}

}  // namespace

KQ_2D_STATE* kq_2d_state() { return &state; }
void kq_2d_reset() { state = start_state; }
// Null restores the system tick counter, so clock_tick can be called without a test.
void kq_2d_clock_set(uint32_t (*tick)()) { clock_tick = tick ? tick : os_tick_count; }

int32_t kq_2d_init() {
  zn_io_ini_set_mode(TEXTS_FILE, KEEP_OPEN);
  char name[FONT_NAME_SIZE] = "";
  zn_io_ini_get_string("Application", "BigFntFile", name, FONT_NAME_SIZE - 1, TEXTS_FILE);
  // A missing or empty entry falls back to the default menu font.
  if (!name[0]) std::strcpy(name, "font\\32x32red.fnt");
  int32_t result = 0;
  // The chain stops at the first font that fails. Fonts loaded before it stay loaded until
  // kq_2d_deinit.
  if (!zn_font_load(&big_font, name, FONT_OPTIONS)) {
    message(__LINE__, "Game Menu Font not found");
    result = -1;
  } else if (!zn_font_load(&pad_font, "font\\pad.fnt", FONT_OPTIONS)) {
    message(__LINE__, "Pad Font not found");
    result = -1;
  } else if (!zn_font_load(&ball_font, "font\\balle.fnt", FONT_OPTIONS)) {
    message(__LINE__, "Balle Font not found");
    result = -1;
  }
  // Closed on the failure paths too: a texts file left open is a leak at shut-down.
  zn_io_ini_set_mode(TEXTS_FILE, KEEP_CLOSE);
  if (result != 0) return result;
  // A missing picture does not fail the start: it is reported, and background_copy later skips its
  // slot.
  for (int32_t i = 0; i < KQ_2D_BACKGROUNDS; ++i) kq_2d_background_load(background_files[i], i);
  return 0;
}

void kq_2d_deinit() {
  zn_font_free(&big_font);
  zn_font_free(&pad_font);
  zn_font_free(&ball_font);
  for (ZN_BITMAP& picture : backgrounds) zn_bit_free(&picture);
}

void kq_2d_background_load(const char* file_name, int32_t index) {
  if (index < 0 || index >= KQ_2D_BACKGROUNDS) return;
  if (!zn_bit_load_traced(__FILE__, __LINE__, &backgrounds[index], file_name, 1))
    message(__LINE__, "screen file not found!");
  zn_dsp_display_update();
}

void kq_2d_paddle_draw(int16_t x, int16_t y) {
  ZN_BITMAP* target = screen();
  if (!target) return;
  const ZN_RECT box = {x, y, 80, 300};
  zn_font_char_draw(&pad_font, 'A', 1, target, &box, 0x100);
}

void kq_2d_ball_draw(int16_t x, int16_t y) {
  ZN_BITMAP* target = screen();
  if (!target) return;
  const ZN_RECT box = {x, y, 80, 80};
  zn_font_char_draw(&ball_font, 'A', 1, target, &box, 0x104);
}

void kq_2d_score_draw(int16_t x, int16_t y, int32_t player) {
  ZN_BITMAP* target = screen();
  // A player number without a record draws nothing.
  const KQ_PLAYER* record = kq_play_player(player);
  if (!target || !record) return;
  const ZN_RECT box = {x, y, 100, 60};
  zn_font_printf(&big_font, target, &box, 0, "%d", record->points);
}

void kq_2d_game_frame() {
  // Players 0 and 1 must both exist by now, since their points and positions are read in every
  // frame.
  KQ_PLAYER* right = kq_play_player(0);
  KQ_PLAYER* left = kq_play_player(1);
  // On the first frame each background is copied once, and the display is updated after the first
  // of them.
  if (!state.backgrounds_shown) {
    for (int32_t i = 0; i < KQ_2D_BACKGROUNDS; ++i) {
      background_copy(i);
      if (i == 0) zn_dsp_display_update();
    }
    state.backgrounds_shown = 1;
  }
  // Runs before this frame's scoring, so a third point ends the match one frame later. The
  // game_over test lets the deadline be set once; without it each frame would push it back and the
  // match would never end.
  if ((right->points >= WINNING_POINTS || left->points >= WINNING_POINTS) && !state.game_over) {
    state.background = GAME_OVER_BACKGROUND;
    state.game_over = 1;
    state.next_move = clock_tick() + GAME_OVER_DELAY;
  }
  background_copy(state.background);
  if (state.ball_x < 0.0f) {
    ball_reset();
    left->points += 1;
  }
  if (state.ball_x > 800.0f) {
    ball_reset();
    right->points += 1;
  }
  // At most one step per frame: a slow frame is not caught up with extra moves. After the match
  // the same deadline serves as the pause before kq_match_end.
  if (clock_tick() > state.next_move) {
    state.ball_x += state.speed_x;
    state.ball_y += state.speed_y;
    // With no players added the paddles are not tested at all. A later pass sees the ball as the
    // earlier one left it.
    for (int32_t pass = 0; pass < kq_play_players_added(); ++pass) paddles_test(right, left);
    // 520 is the screen height of 600 less the ball's 80, so the ball turns at the bottom edge.
    if (state.ball_y < 0.0f || state.ball_y > 520.0f) state.speed_y = -state.speed_y;
    state.next_move = clock_tick() + MOVE_GAP;
    if (state.game_over) kq_match_end(0);
  }
  if (!state.game_over) {
    // Truncated to whole pixels, while the state keeps the fraction: steps of 1.5 from 290 are
    // drawn at 291, then 293.
    kq_2d_ball_draw(static_cast<int16_t>(static_cast<int32_t>(state.ball_x)),
                    static_cast<int16_t>(static_cast<int32_t>(state.ball_y)));
    kq_2d_paddle_draw(static_cast<int16_t>(right->x), static_cast<int16_t>(right->y));
    kq_2d_paddle_draw(static_cast<int16_t>(left->x), static_cast<int16_t>(left->y));
  }
  // Drawn outside the test above, so the final score stays visible once the ball and paddles are
  // gone.
  kq_2d_score_draw(60, 0, 0);
  kq_2d_score_draw(700, 0, 1);
}
