// A module written to disk and loaded through the platform's file I/O, then played and unloaded with
// every block of its tracker coming back; a missing file loads nothing.
#include "mus.h"

#include <gtest/gtest.h>

#include <vector>

#include "box_capture.h"
#include "io_fixture.h"
#include "mus_engine.h"
#include "s3m_writer.h"

namespace {

TEST(MusicFile, LoadedFromDiskPlaysAndFreesEverything) {
  TempFolder folder;
  IoLibrary library{0};
  S3mModule m;
  S3mSample s;
  s.data.assign(200, 60);
  s.loop = true;
  s.loop_end = 200;
  m.samples.push_back(s);
  m.patterns[0] = {S3mCell{0, 0, s3m_note(4, 0), 1}};
  ASSERT_TRUE(s3m_write_file(folder.path() + "/tune.s3m", m));

  MUS_MEM_TRACKER* tracker = mus_mem_tracker_create();
  ASSERT_FALSE(mus_startup_default());
  ASSERT_FALSE(mus_init(16, 1, 1, 0, 0, 8, 360));
  EXPECT_EQ(mus_song_load_s3m("missing.s3m", 2, tracker), 0u);
  const uintptr_t song = mus_song_load_s3m("tune.s3m", 2, tracker);
  ASSERT_NE(song, 0u);
  mus_song_set(0, song);
  ASSERT_EQ(mus_song_start(0), 0);
  mus_reset();
  mus_set_params(131072, 22050, 19, 3, 0, 0, 256, 128);
  std::vector<int16_t> out(22050 * 2);
  mus_render(out.data(), static_cast<uint32_t>(out.size() * 2));
  int loud = 0;
  for (int16_t v : out) loud += v != 0;
  EXPECT_GT(loud, 40000);
  mus_song_stop();
  mus_song_unload(0, tracker);
  EXPECT_EQ(mus_mem_tracker_destroy(tracker), 1) << "the song tracker is empty";
  mus_deinit();
  EXPECT_EQ(mus_shutdown(), 1);
}

}  // namespace
