// Player controls: default bindings, configurations, id validation and removal.
#include "zn_play.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zn_input.h"

namespace {

// The tests write straight into the global input state that zn_play_update reads, so SetUp clears
// keyboard, mouse and joystick first; a key left held by one test would otherwise show up in the
// next one's controls.
struct Play : ::testing::Test {
  void SetUp() override {
    std::memset(zn_input_keyboard_state, 0, 256);
    std::memset(&zn_input_mouse_state, 0, sizeof zn_input_mouse_state);
    std::memset(&zn_input_joystick_state, 0, sizeof zn_input_joystick_state);
    ASSERT_EQ(zn_play_init(&config), 1);
  }
  void TearDown() override { zn_play_deinit(); }
  ZN_MODULE_CONFIG config{0};
};

TEST_F(Play, DefaultsForTheFirstAndLaterPlayers) {
  ZN_PLAYER_CONTROLS first, second;
  // Filled with a non-zero pattern so that the zero expected below can only come from
  // registration.
  std::memset(&first, 0xAB, sizeof first);
  ASSERT_EQ(zn_play_register(&first), 1);
  EXPECT_EQ(first.caller_head[0], 0) << "registration zeroes the block";
  ASSERT_EQ(zn_play_register(&second), 1);
  // Control 0 of the first player gets two sources at once: 0x80 from the key and 20 (0x14) from
  // the mouse, which OR to 0x94. The second player does not react to this key.
  zn_input_keyboard_state[200] = 0x80;  // cursor up
  zn_input_mouse_state.up = 20;
  zn_input_keyboard_state[31] = 0x80;   // S
  zn_input_joystick_state.buttons[0] = 0x80;
  zn_play_update();
  EXPECT_EQ(first.controls[0], 0x94) << "key OR mouse";
  EXPECT_EQ(first.controls[6], 0x80) << "joystick button 0";
  EXPECT_EQ(second.controls[0], 0);
  EXPECT_EQ(second.controls[1], 0x80);
  EXPECT_EQ(second.controls[6], 0) << "later players bind no mouse or joystick";
  // Only the two sources of control 0 are released. The next update has to rebuild the state from
  // the current input rather than add to the old one.
  zn_input_keyboard_state[200] = 0;
  zn_input_mouse_state.up = 0;
  zn_play_update();
  EXPECT_EQ(first.controls[0], 0) << "idle again";
}

TEST_F(Play, FirstEnabledConfigurationWithInputDecides) {
  ZN_PLAYER_CONTROLS p;
  zn_play_register(&p);
  // The eight ids after the configuration number belong to controls 0 to 7, and -1 leaves a
  // binding alone. Id 0 lies in the keyboard range, so it replaces just the key of control 6 and
  // leaves its mouse binding in place.
  ASSERT_EQ(zn_play_setup(&p, 1, -1, -1, -1, -1, -1, -1, 0, -1), 1);
  ASSERT_EQ(zn_play_setup(&p, 2, -1, -1, -1, -1, -1, -1, 57, -1), 1);
  zn_input_keyboard_state[57] = 0x80;
  zn_play_update();
  EXPECT_EQ(p.controls[6], 0x80) << "Space through configuration 2";
  zn_input_mouse_state.buttons[0] = 0x80;
  zn_input_keyboard_state[57] = 0;
  zn_play_update();
  EXPECT_EQ(p.controls[6], 0x80) << "configuration 1 still binds mouse button 0";
  zn_input_mouse_state.buttons[0] = 0;
  zn_input_keyboard_state[200] = 0x80;
  zn_play_update();
  EXPECT_EQ(p.controls[0], 0x80) << "-1 kept the binding";
  // Id 500 is in the joystick range. With cursor up released, configuration 1 has no input for
  // control 0, so the search moves on and finds the 12 in configuration 3.
  EXPECT_EQ(zn_play_setup(&p, 3, 500, -1, -1, -1, -1, -1, -1, -1), 1);
  zn_input_keyboard_state[200] = 0;
  zn_input_joystick_state.up = 12;
  zn_play_update();
  EXPECT_EQ(p.controls[0], 12) << "the joystick binding of configuration 3 changed, the key of 1 stayed";
}

// Control 0 bound to a different key in each of the five configurations: the lowest enabled
// configuration whose bytes are set decides, and its state is the OR of its three bytes.
TEST_F(Play, FiveConfigurationsInOrder) {
  ZN_PLAYER_CONTROLS p;
  zn_play_register(&p);
  const int32_t keys[5] = {16, 17, 18, 19, 20};
  for (int k = 0; k < 5; k++) ASSERT_EQ(zn_play_setup(&p, k + 1, keys[k], -1, -1, -1, -1, -1, -1, -1), 1);
  // Key and mouse ids fill separate places in a configuration, so key 19 from the loop stays bound
  // beside the button.
  ASSERT_EQ(zn_play_setup(&p, 4, 410, -1, -1, -1, -1, -1, -1, -1), 1);  // mouse button 4 joins configuration 4
  struct Row {
    std::vector<int32_t> held;  // keyboard scan codes
    uint8_t mouse_button4;
    uint8_t state;
  };
  const std::vector<Row> rows = {
      {{}, 0, 0},
      {{20}, 0, 0x80},                     // configuration 5 alone
      {{19, 20}, 0, 0x80},                 // 4 decides before 5
      {{}, 0x80, 0x80},                    // 4 through its mouse byte
      {{200}, 0, 0},                       // cursor up was rebound to 16 in configuration 1
      {{16}, 0, 0x80},
  };
  for (const Row& r : rows) {
    // Each row starts from idle input, so its result depends on its own keys and button alone.
    std::memset(zn_input_keyboard_state, 0, 256);
    std::memset(&zn_input_mouse_state, 0, sizeof zn_input_mouse_state);
    for (int32_t k : r.held) zn_input_keyboard_state[k] = 0x80;
    zn_input_mouse_state.buttons[4] = r.mouse_button4;
    zn_play_update();
    EXPECT_EQ(p.controls[0], r.state) << r.held.size();
  }
  std::memset(zn_input_keyboard_state, 0, 256);
  // The values differ on purpose: 9 shows that configuration 5 was left out, since merging its key
  // would give 0x89.
  zn_input_mouse_state.up = 9;  // configuration 1's mouse byte for control 0
  zn_input_keyboard_state[20] = 0x80;
  zn_play_update();
  EXPECT_EQ(p.controls[0], 9) << "configuration 1 decides with the mouse's movement alone";
}

TEST_F(Play, ControlIdsOutsideTheRangesAreRefused) {
  // Ids just outside the keyboard, mouse and joystick ranges, plus a negative one that is not the
  // -1 for keeping a binding.
  const int32_t bad[] = {256, 399, 438, 499, 538, -2};
  for (int32_t id : bad) {
    EXPECT_EQ(zn_play_control_type(id), ZN_PLAY_NO_KIND) << id;
    EXPECT_EQ(zn_play_control_get(id), nullptr) << id;
  }
  // The kind of a valid id is the first id of its range, so 437 gives 400.
  EXPECT_EQ(zn_play_control_type(255), 0);
  EXPECT_EQ(zn_play_control_type(437), 400);
  EXPECT_EQ(zn_play_control_type(500), 500);
  ZN_PLAYER_CONTROLS p;
  zn_play_register(&p);
  // A refused id does not fail the call: setup still returns 1 and control 0 keeps cursor up. The
  // return value is 0 for a configuration number outside 1 to 5 or a block that is null or
  // unregistered, as checked below.
  EXPECT_EQ(zn_play_setup(&p, 1, 256, -1, -1, -1, -1, -1, -1, -1), 1);
  zn_input_keyboard_state[200] = 0x80;
  zn_play_update();
  EXPECT_EQ(p.controls[0], 0x80) << "a refused id leaves the binding";
  EXPECT_EQ(zn_play_setup(&p, 0, -1, -1, -1, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(zn_play_setup(&p, 6, -1, -1, -1, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(zn_play_setup(nullptr, 1, -1, -1, -1, -1, -1, -1, -1, -1), 0);
  ZN_PLAYER_CONTROLS stranger;
  EXPECT_EQ(zn_play_setup(&stranger, 1, -1, -1, -1, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(zn_play_register(nullptr), 0);
}

TEST_F(Play, RemoveTakesEveryRecordOfTheBlock) {
  ZN_PLAYER_CONTROLS p, q;
  zn_play_register(&p);
  // Registering the same block twice is deliberate: a single remove must drop both records, which
  // the second remove proves by returning 0.
  zn_play_register(&p);
  zn_play_register(&q);
  EXPECT_EQ(zn_play_remove(&p), 1);
  EXPECT_EQ(zn_play_remove(&p), 0) << "none left";
  EXPECT_EQ(zn_play_remove(nullptr), 0);
  // q keeps the bindings it was given at registration, even though the players before it are gone.
  zn_input_keyboard_state[17] = 0x80;  // W: q was a later player
  zn_play_update();
  EXPECT_EQ(q.controls[0], 0x80);
  EXPECT_EQ(zn_play_init(nullptr), 0);
}

}  // namespace
