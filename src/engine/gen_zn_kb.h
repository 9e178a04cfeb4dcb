// The key map: the keyboard state table turned into numbered control values for one player.
#pragma once

#include <cstdint>

constexpr int32_t ZN_KB_MAX_KEYS = 30;

struct ZN_KB_CONTROLLER {
  uint16_t flags;  // bit 0: inited
  int32_t num_keys;
  int32_t slot[ZN_KB_MAX_KEYS];
  uint32_t key[ZN_KB_MAX_KEYS];
  uint32_t threshold[ZN_KB_MAX_KEYS];
  int32_t value[ZN_KB_MAX_KEYS];
  uint32_t user_value;
};

void zn_kb_init(ZN_KB_CONTROLLER* controller);
void zn_kb_deinit(ZN_KB_CONTROLLER* controller);
bool zn_kb_check(ZN_KB_CONTROLLER* controller, int32_t slot, const char* caller);
void zn_kb_add_key(ZN_KB_CONTROLLER* controller, int32_t slot, uint32_t key, const uint32_t* threshold);
void zn_kb_set_key(ZN_KB_CONTROLLER* controller, int32_t slot, uint32_t key, const uint32_t* threshold);
int32_t zn_kb_get_key(ZN_KB_CONTROLLER* controller, int32_t slot);  // 0 after a report
void zn_kb_update(ZN_KB_CONTROLLER* controller);
uint32_t zn_kb_set_user_value(ZN_KB_CONTROLLER* controller, uint32_t value);
