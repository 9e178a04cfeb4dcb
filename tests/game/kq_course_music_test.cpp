// A level's music: loaded and started with the level, stopped and unloaded with it.
#include <gtest/gtest.h>

#include <filesystem>

#include "course_rig.h"
#include "s3m_writer.h"
#include "sound_rig.h"

namespace {

// Loads a level whose music key names a freshly written module and checks that the level's handle
// is the one playing, then that unloading the level clears both.
TEST(CourseMusic, TheLevelPlaysItsMusicUntilItIsUnloaded) {
  SoundRig sound;
  ASSERT_EQ(sound.init(), 1);
  {
    // The inner block destroys the course rig before the sound is shut down, so the order of
    // teardown stays fixed.
    CourseRig rig(1, false);
    std::filesystem::create_directories("music");
    S3mModule module;
    ASSERT_TRUE(s3m_write_file("music/level1.s3m", module));
    course_file_write(KQ_LEVEL_LIST,
                      "[level001]\nscreen=s\nworld_file=gfx\\course.zo2\nhole=0,0,0\npar=3\nkind_wall=0\n"
                      "startp1=0,0,0\nangle=0\ncamstart=0,0,0\ncam_file=data\\cams.txt\nmusic=music\\level1.s3m\n");
    course_file_write("data\\cams.txt", "[Level Properties]\nnum_cam=0\n");
    kq_course()->level = 1;
    ASSERT_EQ(kq_game_level_init(), 0);
    const uint32_t music = kq_game_level_music();
    EXPECT_NE(music, 0u);
    EXPECT_EQ(zn_sound_music_current_get(), music);
    kq_game_level_deinit();
    EXPECT_EQ(kq_game_level_music(), 0u);
    EXPECT_EQ(zn_sound_music_current_get(), 0u);
    kq_play_music_free();  // nothing left to free
    // Unloading the level also took the world down, so it is set up again before the rig's
    // destructor runs.
    zn_3d_world_init(kq_game_world());
  }
  sound.deinit();
  for (const CapturedBox& b : sound.boxes.boxes()) ADD_FAILURE() << b.text;
}

}  // namespace
