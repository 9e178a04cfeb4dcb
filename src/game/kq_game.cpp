// Game start-up and shut-down, the frame's draw and the fixed step of the match.
#include "kq_game.h"

#include "gen_info.h"
#include "kq_2d.h"
#include "zn_input.h"
#include "zn_io_ini.h"
#include "zn_sound.h"

namespace {

// Filled only by the course game: in the match it has no camera and no nodes.
ZN_3D_WORLD world;
// Index of the level's music in the sound module's table; the match sets none.
uint32_t level_music = 0;

}  // namespace

ZN_3D_WORLD* kq_game_world() { return &world; }
uint32_t kq_game_level_music() { return level_music; }
void kq_game_level_music_set(uint32_t music) { level_music = music; }

int32_t kq_game_init() {
  gen_history("----------- GAME INIT -----------\n");
  kq_2d_init();
  kq_game_ini_open();
  kq_play_init();
  zn_3d_init();
  kq_play_player_add();
  kq_play_player_add();
  gen_history("---------- END GAME INIT ---------\n");
  return 0;
}

int32_t kq_game_deinit() {
  gen_history("----------- GAME DEINIT -----------\n");
  kq_2d_deinit();
  zn_3d_deinit();
  kq_play_deinit();
  return 0;
}

int32_t kq_game_draw() {
  zn_3d_world_render(&world);
  kq_2d_game_frame();
  return 0;
}

void kq_game_input_step() {
  zn_input_mouse_keyboard_update();
  zn_play_update();
  for (int32_t i = 0; i < KQ_PLAYER_SLOTS; ++i) zn_kb_update(&kq_play_player(i)->key_map);
}

void kq_game_player_step(KQ_PLAYER* player, float) {
  kq_play_paddle_input(player);
  kq_2d_paddle_draw(static_cast<int16_t>(player->x), static_cast<int16_t>(player->y));
}

void kq_game_step(float length) {
  kq_game_input_step();
  if (level_music != 0) zn_sound_music_update(level_music);
  for (int32_t i = 0; i < kq_play_players_added(); ++i) kq_game_player_step(kq_play_player(i), length);
}

// Opens and closes the settings file once. The string files keep the settings path as a full path of
// their own; it is used as it is (a bare name written over it would move the file for the rest of
// the run).
void kq_game_ini_open() {
  const char* path = zn_io_config_path_get();
  gen_history("-- Open the ini file (%s)\n", path ? path : "");
  if (!path) return;
  zn_io_ini_set_mode(path, KEEP_OPEN);
  const char* again = zn_io_config_path_get();
  if (again) zn_io_ini_set_mode(again, KEEP_CLOSE);
}
