// Player controls over the input tables.
#include "zn_play.h"

#include <cstring>

#include "zn_input.h"
#include "zn_list.h"
#include "zn_mem.h"

// Each registered player holds pointers into the live keyboard, mouse and joystick tables, and
// zn_play_update turns the bytes behind them into eight control states in the caller's block.
// zn_play_init must come first, then zn_play_register for a block, after which zn_play_setup can
// rebind it. Blocks stay the caller's and serve as the key for finding a player. The messages
// stand in the order of the ZN_PLAY_ERR codes.
static const ZN_ERROR_TABLE zn_play_messages[] = {
    "Passed a NULL player",
    "Tried to remove a player never registered",
    "Trying to assign control that doesn't exist",
    " ",
    "Trying to assign a configuration out of limit in zn_play_setup",
};

static ZN_MODULE_CONFIG* zn_play_config;
static int32_t zn_play_module = -1;
static ZN_LIST* zn_play_players;
// Set until one registration succeeds; that player gets the bindings with mouse and joystick.
static int32_t zn_play_first;

static void raise(int32_t code) { zn_error_raise(zn_play_module, code, zn_play_config); }

int32_t zn_play_init(ZN_MODULE_CONFIG* config) {
  if (!config) return 0;
  zn_play_config = config;
  zn_play_module = zn_error_module_register("Player", zn_play_messages, 5);
  zn_play_players = nullptr;
  zn_list_create(&zn_play_players);
  zn_play_first = 1;
  return 1;
}

// Frees the player records but not the callers' blocks. The list pointer is cleared, so a second
// call returns at once.
void zn_play_deinit() {
  if (!zn_play_players) return;
  while (ZN_PLAYER* p = static_cast<ZN_PLAYER*>(zn_list_pop_first(zn_play_players))) zn_mem_free(p);
  zn_list_clear(zn_play_players);
  zn_list_destroy(zn_play_players);
  zn_play_players = nullptr;
}

// Sorts an id into its device by the base of its range, which callers subtract to get a byte
// offset: 405 is byte 5 of the mouse state.
static bool in_range(int32_t id, int32_t* kind) {
  if (id >= 0 && id <= 255) return *kind = 0, true;
  if (id >= 400 && id <= 437) return *kind = 400, true;
  if (id >= 500 && id <= 537) return *kind = 500, true;
  return false;
}

int32_t zn_play_control_type(int32_t id) {
  int32_t kind;
  if (in_range(id, &kind)) return kind;
  raise(ZN_PLAY_ERR_CONTROL);
  return ZN_PLAY_NO_KIND;
}

// Returns the address and not the value, so a stored binding follows the table as it changes.
uint8_t* zn_play_control_get(int32_t id) {
  int32_t kind;
  if (!in_range(id, &kind)) {
    raise(ZN_PLAY_ERR_CONTROL);
    return nullptr;
  }
  if (kind == 0) return &zn_input_keyboard_state[id];
  if (kind == 400) return reinterpret_cast<uint8_t*>(&zn_input_mouse_state) + (id - 400);
  return reinterpret_cast<uint8_t*>(&zn_input_joystick_state) + (id - 500);
}

int32_t zn_play_register(ZN_PLAYER_CONTROLS* block) {
  if (!block) {
    raise(ZN_PLAY_ERR_NULL);
    return 0;
  }
  // Clears the whole block, the caller's own parts included, even when the registration fails
  // afterwards.
  std::memset(block, 0, sizeof *block);
  ZN_PLAYER* p = static_cast<ZN_PLAYER*>(zn_mem_malloc(sizeof(ZN_PLAYER)));
  if (!p) return 0;
  std::memset(p, 0, sizeof *p);
  p->block = block;
  if (!zn_play_players || !zn_list_append(zn_play_players, p)) {
    zn_mem_free(p);
    return 0;
  }
  // Only the first configuration starts enabled, though all five receive the same bindings below.
  p->enabled[0] = 1;
  static const int32_t first[8][3] = {{200, 400, 500}, {208, 401, 501}, {203, 402, 502}, {205, 403, 503},
                                      {23, 404, 504},  {24, 405, 505},  {57, 406, 506},  {28, 407, 507}};
  static const int32_t later[8] = {17, 31, 30, 32, 19, 33, 42, 29};
  for (int c = 0; c < 8; c++)
    for (int k = 0; k < 5; k++) {
      ZN_PLAYER_BINDING& b = p->controls[c];
      b.keyboard[k] = zn_play_control_get(zn_play_first ? first[c][0] : later[c]);
      // Later players get id 0, a keyboard byte, in the mouse and joystick slots. No slot is left
      // null, so zn_play_update can read all three without a check.
      b.mouse[k] = zn_play_control_get(zn_play_first ? first[c][1] : 0);
      b.joystick[k] = zn_play_control_get(zn_play_first ? first[c][2] : 0);
    }
  zn_play_first = 0;
  return 1;
}

int32_t zn_play_remove(ZN_PLAYER_CONTROLS* block) {
  if (!block) {
    raise(ZN_PLAY_ERR_NULL);
    return 0;
  }
  int32_t removed = 0;
  // The search starts over after each removal, since the removed node may be the one the iterator
  // stands on. A block registered twice loses both records.
  for (;;) {
    ZN_PLAYER* found = nullptr;
    zn_list_iter_reset(zn_play_players);
    while (zn_list_iter_has_next(zn_play_players)) {
      ZN_PLAYER* p = static_cast<ZN_PLAYER*>(zn_list_iter_next(zn_play_players));
      if (p && p->block == block) {
        found = p;
        break;
      }
    }
    if (!found) break;
    zn_list_remove(zn_play_players, found);
    zn_mem_free(found);
    removed++;
  }
  if (!removed) {
    raise(ZN_PLAY_ERR_NOT_REGISTERED);
    return 0;
  }
  return 1;
}

// Enables one configuration, numbered from 1, and rebinds its controls. An id replaces only the
// slot of its own device, so a keyboard id leaves the mouse and joystick bindings in force.
int32_t zn_play_setup(ZN_PLAYER_CONTROLS* block, int32_t configuration, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                      int32_t c4, int32_t c5, int32_t c6, int32_t c7) {
  if (configuration < 1 || configuration > 5) {
    raise(ZN_PLAY_ERR_CONFIGURATION);
    return 0;
  }
  if (!block) {
    raise(ZN_PLAY_ERR_NULL);
    return 0;
  }
  const int32_t ids[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
  int k = configuration - 1;
  int32_t found = 0;
  zn_list_iter_reset(zn_play_players);
  while (zn_list_iter_has_next(zn_play_players)) {
    ZN_PLAYER* p = static_cast<ZN_PLAYER*>(zn_list_iter_next(zn_play_players));
    if (!p || p->block != block) continue;
    found = 1;
    p->enabled[k] = 1;
    for (int c = 0; c < 8; c++) {
      if (ids[c] == ZN_PLAY_KEEP) continue;
      int32_t kind = zn_play_control_type(ids[c]);
      // A bad id has raised its error by now; the other controls are still bound and the call
      // still returns 1.
      if (kind == ZN_PLAY_NO_KIND) continue;
      uint8_t* byte = zn_play_control_get(ids[c]);
      if (kind == 0) p->controls[c].keyboard[k] = byte;
      if (kind == 400) p->controls[c].mouse[k] = byte;
      if (kind == 500) p->controls[c].joystick[k] = byte;
    }
  }
  if (!found) {
    raise(ZN_PLAY_ERR_NOT_REGISTERED);
    return 0;
  }
  return 1;
}

// Writes through each player's block, so a block must stay valid until it is removed.
void zn_play_update() {
  if (!zn_play_players) return;
  for (ZN_LIST_NODE* n = zn_play_players->first; n; n = n->next) {
    ZN_PLAYER* p = static_cast<ZN_PLAYER*>(n->item);
    if (!p) continue;
    for (int c = 0; c < 8; c++) {
      uint8_t& state = p->block->controls[c];
      state = 0;
      // Configurations are tried in order and the first with a nonzero byte decides. Its three
      // devices are combined by OR, so 0x80 and 0x01 give 0x81.
      for (int k = 0; k < 5 && state == 0; k++) {
        if (!p->enabled[k]) continue;
        const ZN_PLAYER_BINDING& b = p->controls[c];
        state = static_cast<uint8_t>(*b.keyboard[k] | *b.joystick[k] | *b.mouse[k]);
      }
    }
  }
}
