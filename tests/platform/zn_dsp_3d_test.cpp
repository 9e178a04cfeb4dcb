/*
 * Checks what the ten 3D slots do when they are empty: the default shows a message box naming
 * itself, and an installed table replaces just the slots it fills. One helper calls the slots in a
 * fixed order, so a single vector compares their results and the captured boxes pair up with the
 * expected texts by index. The slot table is global, so the fixture restores the defaults before
 * and after a test.
 */
#include "zn_dsp_3d.h"

#include <gtest/gtest.h>

#include "box_capture.h"
#include "zn_dsp_state.h"

namespace {

// Calls every slot once and gives back the results in slot order.
std::vector<int32_t> call_all() {
  ZN_BITMAP bitmap{};
  const ZN_RECT rect = {0, 0, 1, 1};
  // A braced list is evaluated left to right, so the boxes also appear in slot order; the text
  // comparison by index relies on that.
  return {zn_dsp_3d.init(nullptr, rect, nullptr, nullptr),
          zn_dsp_3d.deinit(),
          zn_dsp_3d.video_mode_set(nullptr, 0),
          zn_dsp_3d.resize(rect),
          zn_dsp_3d.flush(),
          zn_dsp_3d.bit_3d_put(&bitmap, &rect, &rect, 0),
          zn_dsp_3d.bit_3d_get(&bitmap, &rect, 0),
          zn_dsp_3d.bit_3d_free(&bitmap),
          zn_dsp_3d.screen_clear(),
          zn_dsp_3d.display_update()};
}

// 77 differs from both 0 and the captured answer 5, so a result shows whether the installed
// function or a default ran.
int32_t installed_result() { return 77; }

class Interface3d : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_dsp = ZN_DSP_STATE{};
    zn_dsp_3d_interface_set(nullptr);
  }
  void TearDown() override { zn_dsp_3d_interface_set(nullptr); }
  TempFolder folder;
  BoxCapture boxes{5};  // the box's answer comes back from the slots that return it
};

TEST_F(Interface3d, EveryDefaultSaysItWasCalledTooEarly) {
  EXPECT_EQ(call_all(), (std::vector<int32_t>{0, 5, 0, 0, 5, 0, 0, 0, 5, 5}));
  const char* const texts[10] = {
      "zn_dsp_3d_init_default called before calling zn_dsp_3d_interface_set ()",
      "zn_dsp_3d_deinit_default called before calling zn_dsp_3d_interface_set ()",
      "zn_dsp_3d_video_mode_set_default called before calling zn_dsp_3d_interface_set ()",
      "zn_dsp_3d_resize_default called before calling zn_dsp_3d_interface_set ()",
      "zn_dsp_3d_flush_default called before calling zn_dsp_3d_interface_set ()",
      "zn_bit_3d_put called before calling zn_dsp_3d_interface_set ()",
      "zn_bit_3d_get called before calling zn_dsp_3d_interface_set ()",
      "zn_bit_3d_free_default called before calling zn_dsp_3d_interface_set ()",
      "zn_dsp_3d_screen_clear_default called before calling zn_dsp_3d_interface_set ()",
      "zn_dsp_3d_display_update_default called before calling zn_dsp_3d_interface_set ()",
  };
  ASSERT_EQ(boxes.boxes().size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(boxes.boxes()[i].text, texts[i]);
    EXPECT_FALSE(boxes.boxes()[i].caption.has_value());
  }
}

TEST_F(Interface3d, NullSlotsTakeTheirDefaultAndTheTableIsCopied) {
  ZN_DSP_3D_INTERFACE table{};
  table.deinit = installed_result;
  table.screen_clear = installed_result;
  zn_dsp_3d_interface_set(&table);
  table.deinit = nullptr;  // changing the caller's table afterwards has no effect
  // Slots 1 and 8 now give 77 without a box, which leaves 10 - 2 = 8 boxes.
  EXPECT_EQ(call_all(), (std::vector<int32_t>{0, 77, 0, 0, 5, 0, 0, 0, 77, 5}));
  EXPECT_EQ(boxes.boxes().size(), 8u);
  boxes.clear();
  zn_dsp_3d_interface_set(nullptr);
  // A null table brings the default back even into a slot that was filled before.
  EXPECT_EQ(call_all()[1], 5);
  EXPECT_EQ(boxes.boxes().size(), 10u);
}

}  // namespace
