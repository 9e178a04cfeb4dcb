// Key map: keyboard state bytes turned into numbered control values for one player.
#include "gen_info.h"
#include "gen_zn_kb.h"
#include "zn_input.h"

namespace {

// The caller's name goes into the message, so a report points at the entry point that was misused.
bool check_controller(ZN_KB_CONTROLLER* controller, const char* caller) {
  if (controller == nullptr) {
    gen_error("%s: controller cant be a NULL pointer", caller);
    return false;
  }
  if (!(controller->flags & 1)) {
    gen_error("%s: controller not inited", caller);
    return false;
  }
  return true;
}

// The arrays run in parallel, one entry per binding. A slot may appear several times, which lets
// several keys drive one control. A null threshold is stored as 0.
void append(ZN_KB_CONTROLLER* controller, int32_t slot, uint32_t key, const uint32_t* threshold,
            const char* caller) {
  if (controller->num_keys >= ZN_KB_MAX_KEYS) {
    gen_error("%s: too many keys (max %i)", caller, ZN_KB_MAX_KEYS);
    return;
  }
  const int32_t i = controller->num_keys++;
  controller->slot[i] = slot;
  controller->key[i] = key;
  controller->threshold[i] = threshold ? *threshold : 0;
}

}  // namespace

void zn_kb_init(ZN_KB_CONTROLLER* controller) {
  // Reported, as the other entry points' bad arguments are, rather than a crash in the set-up.
  if (controller == nullptr) {
    gen_error("zn_kb_init: controller cant be a NULL pointer");
    return;
  }
  // Setting num_keys to 0 is enough to empty the map, as entries beyond it are not read.
  controller->flags = 1;
  controller->num_keys = 0;
}

void zn_kb_deinit(ZN_KB_CONTROLLER* controller) {
  // The bindings stay in place, but the checked calls refuse the map until zn_kb_init runs again.
  if (controller) controller->flags = 0;
}

bool zn_kb_check(ZN_KB_CONTROLLER* controller, int32_t slot, const char* caller) {
  if (!check_controller(controller, caller)) return false;
  if (slot < 0 || slot >= ZN_KB_MAX_KEYS) {
    gen_error("%s: index out of range (min 0 max %i)", caller, ZN_KB_MAX_KEYS);
    return false;
  }
  return true;
}

void zn_kb_add_key(ZN_KB_CONTROLLER* controller, int32_t slot, uint32_t key, const uint32_t* threshold) {
  if (!zn_kb_check(controller, slot, "zn_kb_add_key")) return;
  append(controller, slot, key, threshold, "zn_kb_add_key");
}

// Replaces all bindings of the slot, where zn_kb_add_key adds another one.
void zn_kb_set_key(ZN_KB_CONTROLLER* controller, int32_t slot, uint32_t key, const uint32_t* threshold) {
  if (!zn_kb_check(controller, slot, "zn_kb_set_key")) return;
  int32_t i = 0;
  while (i < controller->num_keys) {
    if (controller->slot[i] != slot) {
      ++i;
      continue;
    }
    // Closing the gap keeps the remaining order, and i stays because the next entry has moved into
    // it. Setting slot 2 in the slots 2, 5, 2 leaves 5, then appends 2.
    --controller->num_keys;
    for (int32_t j = i; j < controller->num_keys; ++j) {
      controller->slot[j] = controller->slot[j + 1];
      controller->key[j] = controller->key[j + 1];
      controller->threshold[j] = controller->threshold[j + 1];
    }
  }
  append(controller, slot, key, threshold, "zn_kb_set_key");
}

int32_t zn_kb_get_key(ZN_KB_CONTROLLER* controller, int32_t slot) {
  if (!zn_kb_check(controller, slot, "zn_kb_get_key")) return 0;
  // Returns what the last zn_kb_update computed, so the update has to come first in a step.
  return controller->value[slot];
}

void zn_kb_update(ZN_KB_CONTROLLER* controller) {
  // The game updates all four maps every step, set up or not: no report here.
  if (controller == nullptr) return;
  for (int32_t& value : controller->value) value = 0;
  // The inited flag is not tested here, so the count and each slot are bounded before they index
  // the arrays.
  const int32_t count = controller->num_keys < ZN_KB_MAX_KEYS ? controller->num_keys : ZN_KB_MAX_KEYS;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = controller->slot[i];
    if (slot < 0 || slot >= ZN_KB_MAX_KEYS) continue;
    const int32_t state = static_cast<int32_t>(zn_input_key_get(static_cast<uint16_t>(controller->key[i] & 0xFF)));
    // The strongest key wins. With states 90 and 128 on one slot and thresholds of 100, the first
    // is ignored and the value becomes 128.
    if (static_cast<uint32_t>(state) >= controller->threshold[i] && state > controller->value[slot]) {
      controller->value[slot] = state;
    }
  }
}

uint32_t zn_kb_set_user_value(ZN_KB_CONTROLLER* controller, uint32_t value) {
  if (controller) controller->user_value = value;
  return value;
}
