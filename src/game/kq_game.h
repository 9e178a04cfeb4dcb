// The game's records and the part of the game that runs in the match: start-up and shut-down, the
// frame's draw, the fixed step, the player records with their key bindings and the paddle input.
#pragma once

#include <cstdint>

#include "gen_zn_kb.h"
#include "gen_zn_world.h"
#include "zn_play.h"

struct ZN_3D_NODE;

struct KQ_PLAYER {
  int32_t x;  // paddle left edge
  int32_t y;  // paddle top edge, 0 to 300
  ZN_3D_NODE* ball_node;
  int32_t ball_node_index;
  float speed_x, previous_speed_x;
  float speed_y, previous_speed_y;
  float speed_z, previous_speed_z;
  float radius;
  float gravity;
  float angle;
  uint32_t next_physics_tick;
  int32_t points;  // in the match: the opposite side's score
  int32_t total;
  uint8_t ball_state;
  int32_t index;
  ZN_PLAYER_CONTROLS controls;
  ZN_KB_CONTROLLER key_map;
  uint8_t next_camera_latch, next_player_latch, fire_latch;
  int32_t camera;
  // Course: where the player's camera starts on the level, and its angles.
  float camera_position[3];
  float camera_angle[3];
};

constexpr int32_t KQ_PLAYER_SLOTS = 4;

// Key-map actions.
enum : int32_t {
  KQ_ACTION_UP = 0,
  KQ_ACTION_DOWN = 1,
  KQ_ACTION_LEFT = 2,
  KQ_ACTION_RIGHT = 3,
  KQ_ACTION_FIRE = 5,
  KQ_ACTION_QUIT = 6,
  KQ_ACTION_NEXT_LEVEL = 14,
  KQ_ACTION_SHOT_TIMER = 15,
  KQ_ACTION_NEXT_CAMERA = 16,
  KQ_ACTION_NEXT_PLAYER = 17,
};

constexpr int32_t KQ_PADDLE_STEP = 3;
constexpr int32_t KQ_PADDLE_Y_MAX = 300;

int32_t kq_game_init();
int32_t kq_game_deinit();
int32_t kq_game_draw();
void kq_game_step(float length);
void kq_game_input_step();
void kq_game_player_step(KQ_PLAYER* player, float length);
void kq_game_ini_open();

void kq_play_init();
void kq_play_deinit();
int32_t kq_play_help(uintptr_t unused);
KQ_PLAYER* kq_play_player_add();
void kq_play_keys_init(KQ_PLAYER* player);
void kq_play_paddle_input(KQ_PLAYER* player);

// The player table: slot i (null outside the table), the number added, and an emptied table (tests).
KQ_PLAYER* kq_play_player(int32_t slot);
int32_t kq_play_players_added();
void kq_play_reset();

// The game's world (filled only by the course game) and the level music (0 for none).
ZN_3D_WORLD* kq_game_world();
uint32_t kq_game_level_music();
void kq_game_level_music_set(uint32_t music);
// Sets the number of filled player slots (the course game empties the table between levels).
void kq_play_players_added_set(int32_t count);
