// Player records, their key bindings and the paddle input.
#include <cstring>

#include "kq_app.h"
#include "kq_game.h"
#include "os_const_dx.h"

namespace {

// Hands out the records of a fixed table in order, gives each its start values and keys, and turns
// held keys into paddle movement. The count of added players is both the next free slot and the
// new player's index. Adding sets only some fields; the others keep their old values until the
// table is cleared.
KQ_PLAYER players[KQ_PLAYER_SLOTS];
int32_t players_added = 0;

void bind(KQ_PLAYER* player, int32_t action, uint32_t key) {
  const uint32_t threshold = 0;
  zn_kb_set_key(&player->key_map, action, key, &threshold);
}

bool held(KQ_PLAYER* player, int32_t action) { return zn_kb_get_key(&player->key_map, action) != 0; }

}  // namespace

KQ_PLAYER* kq_play_player(int32_t slot) { return slot >= 0 && slot < KQ_PLAYER_SLOTS ? &players[slot] : nullptr; }
int32_t kq_play_players_added() { return players_added; }
// Changes only the count, clamped to the table: -1 gives 0 and 9 gives 4. The records keep their
// contents.
void kq_play_players_added_set(int32_t count) {
  players_added = count < 0 ? 0 : (count > KQ_PLAYER_SLOTS ? KQ_PLAYER_SLOTS : count);
}

void kq_play_reset() {
  std::memset(players, 0, sizeof players);
  players_added = 0;
}

void kq_play_init() {}
void kq_play_deinit() {}
int32_t kq_play_help(uintptr_t) { return 0; }

// Beyond the table's last slot nothing is added.
KQ_PLAYER* kq_play_player_add() {
  if (players_added >= KQ_PLAYER_SLOTS) return nullptr;
  KQ_PLAYER* player = &players[players_added];
  player->x = players_added == 0 ? 700 : 20;
  player->y = 0;
  player->index = players_added;
  player->points = 0;
  player->total = 0;
  player->ball_state = 0;
  // The index must be set by now, since it selects the key layout.
  kq_play_keys_init(player);
  ++players_added;
  return player;
}

void kq_play_keys_init(KQ_PLAYER* player) {
  zn_play_register(&player->controls);
  zn_kb_init(&player->key_map);
  const bool first = player->index == 0;
  if (first) {
    bind(player, KQ_ACTION_NEXT_LEVEL, DIK_L);
    bind(player, KQ_ACTION_QUIT, DIK_ESCAPE);
    bind(player, KQ_ACTION_NEXT_CAMERA, DIK_B);
    bind(player, KQ_ACTION_NEXT_PLAYER, DIK_V);
  }
  bind(player, KQ_ACTION_UP, first ? DIK_UP : DIK_E);
  bind(player, KQ_ACTION_DOWN, first ? DIK_DOWN : DIK_D);
  bind(player, KQ_ACTION_LEFT, DIK_LEFT);
  bind(player, KQ_ACTION_RIGHT, DIK_RIGHT);
  bind(player, KQ_ACTION_FIRE, DIK_SPACE);
  bind(player, 4, DIK_S);
  bind(player, 7, DIK_Q);
  bind(player, 8, DIK_A);
  bind(player, 9, DIK_O);
  bind(player, 10, DIK_P);
  bind(player, 11, DIK_F);
  bind(player, 12, DIK_LCONTROL);
  const uint32_t threshold = 0;
  // Added beside the left key, so either Ctrl triggers action 12.
  zn_kb_add_key(&player->key_map, 12, DIK_RCONTROL, &threshold);
}

// A step always moves a held paddle by the same amount, whatever its length.
void kq_play_paddle_input(KQ_PLAYER* player) {
  // With an exit replacement installed this call returns, and the paddle is still handled.
  if (held(player, KQ_ACTION_QUIT)) kq_process_exit(0);
  // The limit is tested before the move. From 0 in steps of 3 the paddle lands exactly on 0 and
  // 300; a start at 1 would reach -2.
  if (held(player, KQ_ACTION_UP) && player->y > 0) player->y -= KQ_PADDLE_STEP;
  if (held(player, KQ_ACTION_DOWN) && player->y < KQ_PADDLE_Y_MAX) player->y += KQ_PADDLE_STEP;
  player->fire_latch = held(player, KQ_ACTION_FIRE) ? 1 : 0;
}
