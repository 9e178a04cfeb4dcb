// Player controls: eight controls per registered player, bound in five configurations to bytes of
// the keyboard, mouse and joystick tables.
#pragma once

#include <cstdint>

#include "zn_error.h"

// The caller's block: 520 bytes; the module writes only the eight control states at bytes 56 to 63.
struct ZN_PLAYER_CONTROLS {
  uint8_t caller_head[56];
  uint8_t controls[8];
  uint8_t caller_tail[456];
};
static_assert(sizeof(ZN_PLAYER_CONTROLS) == 520);

struct ZN_PLAYER_BINDING {
  uint8_t* keyboard[5];
  uint8_t* mouse[5];
  uint8_t* joystick[5];
};

struct ZN_PLAYER {
  uint8_t enabled[5];
  ZN_PLAYER_BINDING controls[8];
  ZN_PLAYER_CONTROLS* block;
};

enum : int32_t {
  ZN_PLAY_ERR_NULL = 0,
  ZN_PLAY_ERR_NOT_REGISTERED = 1,
  ZN_PLAY_ERR_CONTROL = 2,
  ZN_PLAY_ERR_UNUSED = 3,
  ZN_PLAY_ERR_CONFIGURATION = 4,
};

constexpr int32_t ZN_PLAY_KEEP = -1;     // zn_play_setup: keep the control's binding
constexpr int32_t ZN_PLAY_NO_KIND = -1;  // zn_play_control_type of an id outside the ranges

int32_t zn_play_init(ZN_MODULE_CONFIG* config);
void zn_play_deinit();
int32_t zn_play_register(ZN_PLAYER_CONTROLS* block);
int32_t zn_play_remove(ZN_PLAYER_CONTROLS* block);
int32_t zn_play_setup(ZN_PLAYER_CONTROLS* block, int32_t configuration, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                      int32_t c4, int32_t c5, int32_t c6, int32_t c7);
int32_t zn_play_control_type(int32_t id);
uint8_t* zn_play_control_get(int32_t id);
void zn_play_update();
