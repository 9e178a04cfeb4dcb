/*
 * Drives a map from numbered slots to key codes through planted key states. Bytes set with
 * zn_input_key_set reach a slot only when zn_kb_update runs, and zn_kb_get_key then returns what
 * that update stored. Other cases look straight into the controller's slot and key arrays, or read
 * error.txt in the test's folder to see which report a refused call left.
 */
#include <gtest/gtest.h>

#include "box_capture.h"
#include "gen_zn_kb.h"
#include "zn_input.h"

namespace {

constexpr uint16_t kUp = 200, kDown = 208, kLeftCtrl = 29, kRightCtrl = 157;

// Key bytes are set without naming a controller, so they outlive a test; each test starts by
// clearing all 256. The counter is 16 bits wide because an 8-bit one would wrap to 0 before
// reaching 256.
class KeyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t k = 0; k < 256; ++k) zn_input_key_set(k, 0);
    zn_kb_init(&kb);
  }
  TempFolder folder;
  ZN_KB_CONTROLLER kb{};
};

TEST_F(KeyMapTest, SlotReadsLargestStateByteAmongItsKeys) {
  zn_kb_add_key(&kb, 3, kLeftCtrl, nullptr);
  zn_kb_add_key(&kb, 3, kRightCtrl, nullptr);
  const uint32_t high = 200;
  zn_kb_add_key(&kb, 4, kUp, &high);
  struct Step {
    uint8_t left, right, up;
    int32_t slot3, slot4;
  };
  // In the second row 128 on kUp stays under slot 4's threshold, giving 0; in the last, 255 passes
  // and comes back as 255, not as a plain 1.
  const Step steps[] = {{0, 0, 0, 0, 0}, {0x80, 0, 0x80, 0x80, 0}, {0, 0x80, 0, 0x80, 0}, {0, 0, 0xFF, 0, 0xFF}};
  for (const Step& s : steps) {
    zn_input_key_set(kLeftCtrl, s.left);
    zn_input_key_set(kRightCtrl, s.right);
    zn_input_key_set(kUp, s.up);
    zn_kb_update(&kb);
    EXPECT_EQ(zn_kb_get_key(&kb, 3), s.slot3);
    EXPECT_EQ(zn_kb_get_key(&kb, 4), s.slot4);  // threshold 200 ignores a plain 128
  }
}

TEST_F(KeyMapTest, SetKeyReplacesEveryMappingOfTheSlotAndKeepsTheOthersInOrder) {
  zn_kb_add_key(&kb, 1, 10, nullptr);
  zn_kb_add_key(&kb, 2, 11, nullptr);
  zn_kb_add_key(&kb, 1, 12, nullptr);
  zn_kb_add_key(&kb, 5, 13, nullptr);
  zn_kb_add_key(&kb, 1, 14, nullptr);
  // Slot 1 owns entries 0, 2 and 4 of the five. Dropping them closes keys 11 and 13 up to the
  // front and the new mapping goes last: 5 - 3 + 1 = 3 entries.
  zn_kb_set_key(&kb, 1, kDown, nullptr);
  ASSERT_EQ(kb.num_keys, 3);
  EXPECT_EQ(kb.slot[0], 2);
  EXPECT_EQ(kb.key[0], 11u);
  EXPECT_EQ(kb.slot[1], 5);
  EXPECT_EQ(kb.key[1], 13u);
  EXPECT_EQ(kb.slot[2], 1);
  EXPECT_EQ(kb.key[2], kDown);
}

TEST_F(KeyMapTest, ChecksReportAndChangeNothing) {
  // Slot 30 is itself refused, so the "max 30" in the report is an exclusive bound.
  zn_kb_get_key(&kb, 30);
  zn_kb_add_key(nullptr, 0, 1, nullptr);
  ZN_KB_CONTROLLER idle{};
  zn_kb_add_key(&idle, 0, 1, nullptr);
  EXPECT_EQ(idle.num_keys, 0);
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("zn_kb_get_key: index out of range (min 0 max 30)"), std::string::npos);
  EXPECT_NE(log.find("zn_kb_add_key: controller cant be a NULL pointer"), std::string::npos);
  EXPECT_NE(log.find("zn_kb_add_key: controller not inited"), std::string::npos);
}

TEST_F(KeyMapTest, ThirtyFirstMappingIsRefusedWithoutWriting) {
  struct Guarded {
    ZN_KB_CONTROLLER kb;
    // Sits behind the controller, so an entry written past the controller's end would change it.
    uint32_t canary;
  } g{};
  g.canary = 0xC0FFEE;
  zn_kb_init(&g.kb);
  // The modulo turns the last i, 30, into slot 0, a valid slot, so only the full table can cause
  // the refusal.
  for (int i = 0; i < 31; ++i) zn_kb_add_key(&g.kb, i % 30, static_cast<uint32_t>(i), nullptr);
  EXPECT_EQ(g.kb.num_keys, 30);
  EXPECT_EQ(g.canary, 0xC0FFEEu);
  EXPECT_NE(folder.read("error.txt").value_or("").find("too many keys"), std::string::npos);
}

TEST_F(KeyMapTest, KeyCodeUsesItsLowByte) {
  // 0x100 + 200 is 0x1C8, whose low byte 0xC8 is 200 again, the code of kUp.
  zn_kb_add_key(&kb, 0, 0x100 + kUp, nullptr);
  zn_input_key_set(kUp, 0x80);
  zn_kb_update(&kb);
  EXPECT_EQ(zn_kb_get_key(&kb, 0), 0x80);
}

TEST_F(KeyMapTest, CheckNamesTheCallerAndADeinitedMapIsRefused) {
  EXPECT_TRUE(zn_kb_check(&kb, 0, "caller"));
  EXPECT_FALSE(zn_kb_check(&kb, ZN_KB_MAX_KEYS, "caller"));
  EXPECT_FALSE(zn_kb_check(&kb, -1, "caller"));
  EXPECT_EQ(zn_kb_set_user_value(&kb, 77), 77u);
  EXPECT_EQ(kb.user_value, 77u);
  zn_kb_deinit(&kb);
  EXPECT_FALSE(zn_kb_check(&kb, 0, "caller"));
  const std::string log = folder.read("error.txt").value_or("");
  const std::string range = "caller: index out of range (min 0 max " + std::to_string(ZN_KB_MAX_KEYS) + ")";
  const size_t first = log.find(range);
  ASSERT_NE(first, std::string::npos);
  // Searching on from first + 1 finds a second copy of the same text: slots ZN_KB_MAX_KEYS and -1
  // each leave one.
  EXPECT_NE(log.find(range, first + 1), std::string::npos) << "both bad slots reported";
  EXPECT_NE(log.find("caller: controller not inited"), std::string::npos);
  EXPECT_FALSE(zn_kb_check(nullptr, 0, "caller"));
  EXPECT_NE(folder.read("error.txt").value_or("").find("caller: controller cant be a NULL pointer"), std::string::npos);
}

}  // namespace
