// The sound start when the device refuses a step after the sound object was made: its box, no
// music and no effects, and the object released at the shut-down.
#include <gtest/gtest.h>

#include "os_sound.h"
#include "os_sys.h"
#include "sound_rig.h"
#include "zn_sound.h"

namespace {

TEST(SoundInit, DeviceStepsAfterTheObjectThatFailEndTheStartWithTheirBox) {
  struct Case {
    OS_FAULT point;
    const char* text;
  };
  const Case cases[] = {
      {OS_FAULT_SOUND_COOP, "SetCooperativeLevel failed"},
      {OS_FAULT_SOUND_CAPS, "Get Sound Device description failed"},
      {OS_FAULT_SOUND_BUFFER, "CreatePrimarySoundBuffer failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SoundRig rig;
    os_fault_set(c.point, 0, 1);
    EXPECT_EQ(rig.init(), 0);
    os_fault_clear_all();
    ASSERT_EQ(rig.boxes.boxes().size(), 1u);
    EXPECT_EQ(rig.boxes.boxes()[0].text, c.text);
    EXPECT_EQ(rig.boxes.boxes()[0].caption.value_or(""), "Terminating");
    EXPECT_EQ(rig.music_volume, -1);
    EXPECT_EQ(rig.sound_volume, -1);
    EXPECT_EQ(zn_sound_effect_load("x.wav"), nullptr);
    EXPECT_EQ(zn_sound_music_play(1), 0);
    EXPECT_EQ(rig.deinit(), 1) << "the object made in the first step is released";
    EXPECT_FALSE(os_sound_device_format_get(nullptr));
  }
}

}  // namespace
