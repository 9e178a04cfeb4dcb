// The music table and the stream buffer: refill arithmetic, the two-part write at the wrap, the item
// life cycle with nothing able to play yet, table growth, and the play list's F2 regression.
#include "zn_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_window.h"
#include "sound_rig.h"
#include "zn_sound_impl.h"

namespace {

TEST(StreamRefill, SegmentsBehindThePlayCursorAreRefilled) {
  struct Case {
    uint32_t play, write_segment, segment, segments;
  };
  const Case cases[] = {
      {0, 0, 17640, 0},            // the cursor's own segment is never written
      {17639, 0, 17640, 0},
      {2 * 17640, 0, 17640, 2},    // two behind: both in one update
      {100, 9, 17640, 1},          // wrapped: segment 9 only
      {5 * 17640, 7, 17640, 3},    // wrapped: stop at the end, the rest next time
      {11024, 3, 1102, 7},         // the 5-byte tail at 11025 Hz 8-bit mono counts as p = 10
      {12345, 4, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zn_sound_stream_segments(c.play, c.write_segment, c.segment), c.segments)
        << c.play << " " << c.write_segment << " " << c.segment;
  }
}

class Music : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rig.init(), 1); }
  void TearDown() override { zn_sound_playlist_free(); }
  SoundRig rig;
};

TEST_F(Music, StreamWriteFillsBothPartsAtTheWrap) {
  const uint32_t size = zn_sound.buffer_size;
  std::vector<uint8_t> source(1000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_EQ(zn_sound_stream_write(size - 400, 1000, source.data()), size + 600);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(os_sound_buffer_lock(zn_sound.stream, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  const auto* ring = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(std::memcmp(ring + size - 400, source.data(), 400), 0);
  EXPECT_EQ(std::memcmp(ring, source.data() + 400, 600), 0);
  os_sound_buffer_unlock(zn_sound.stream, p1, 0, nullptr, 0);
  EXPECT_EQ(zn_sound_stream_write(size, 4, source.data()), size) << "a refused lock writes nothing";
}

TEST_F(Music, LoadsThatCannotSucceedReportAndLeaveTheTableEmpty) {
  rig.write("notes.txt", "x");
  rig.write("song.mp3", "not an mp3");
  EXPECT_EQ(zn_sound_music_load("gone.s3m"), 0u);
  EXPECT_EQ(zn_sound_music_load("notes.txt"), 0u);
  EXPECT_EQ(zn_sound_music_load("song.mp3"), 0u);
  ASSERT_EQ(rig.boxes.boxes().size(), 2u);
  EXPECT_EQ(rig.boxes.boxes()[0].text, "File not found gone.s3m");
  EXPECT_FALSE(rig.boxes.boxes()[0].caption.has_value());
  EXPECT_EQ(rig.boxes.boxes()[1].text, "Could not load song.mp3");
  for (uint32_t i = 0; i < zn_sound.music_capacity; ++i) EXPECT_EQ(zn_sound.music[i].type, 0u);
}

TEST_F(Music, AnEmptySlotNeverBecomesCurrent) {
  EXPECT_EQ(zn_sound_music_play(3), 0);
  EXPECT_EQ(zn_sound_music_current_get(), 0u);
  EXPECT_EQ(zn_sound_music_requested_get(), 3u) << "the request is kept";
  EXPECT_EQ(zn_sound_music_play(0), 0);
  EXPECT_EQ(zn_sound_music_requested_get(), 0u);
  EXPECT_EQ(zn_sound_music_stop(1), 0);
  EXPECT_EQ(zn_sound_music_pause(1, 1), 0);
  EXPECT_EQ(zn_sound_music_update(1), 0u);
  EXPECT_EQ(zn_sound_music_update(0), 0u);
  EXPECT_EQ(zn_sound_music_unload(0), 0);
  EXPECT_EQ(zn_sound_music_unload(11), 0);
  zn_sound_music_play(2);
  zn_sound_music_toggle();
  zn_sound_music_toggle();
  EXPECT_EQ(zn_sound_music_current_get(), 0u) << "switching music back on starts nothing that is not loaded";
}

TEST_F(Music, ModulesThatCannotStartAreNotCurrent) {
  // A module item whose song the engine cannot start: the play fails cleanly.
  const uint32_t index = zn_sound_music_add(0, ZN_SOUND_MUSIC_S3M);
  ASSERT_EQ(index, 1u);
  EXPECT_EQ(zn_sound_music_play(index), 0);
  EXPECT_EQ(zn_sound_music_current_get(), 0u);
  EXPECT_EQ(zn_sound_music_unload(index), 1);
  EXPECT_EQ(zn_sound.music[0].type, 0u);
}

TEST_F(Music, TheTableGrowsBeforeItsLastSlotIsTaken) {
  for (uint32_t i = 1; i <= 9; ++i) EXPECT_EQ(zn_sound_music_add(0, ZN_SOUND_MUSIC_S3M), i);
  EXPECT_EQ(zn_sound.music_capacity, 10u);
  EXPECT_EQ(zn_sound_music_add(0, ZN_SOUND_MUSIC_S3M), 10u);
  EXPECT_EQ(zn_sound.music_capacity, 20u);
  EXPECT_EQ(zn_sound.music[10].type, 0u);
  EXPECT_EQ(zn_sound_music_unload(4), 1);
  EXPECT_EQ(zn_sound_music_add(0, ZN_SOUND_MUSIC_S3M), 4u) << "the first empty slot";
}

TEST_F(Music, PlayListStaysAliveWhenMusicIsSwitchedOffAndOnBeforeATrack) {
  rig.write("list.m3u", "one.mp3\ntwo.mp3\n");
  ASSERT_EQ(zn_sound_playlist_load("list.m3u"), 2);
  zn_sound_window_proc(nullptr, WM_KEYDOWN, VK_F2, 0);
  zn_sound_window_proc(nullptr, WM_KEYDOWN, VK_F2, 0);
  EXPECT_EQ(rig.music_on, 1);
  EXPECT_EQ(zn_sound_music_current_get(), 0u);
  // The list still takes loads: none of its files opens, so the load fails instead of claiming success.
  EXPECT_EQ(zn_sound_music_load("NoName.mp3"), 0u);
  EXPECT_EQ(zn_sound.track_ended, 1);
}

TEST_F(Music, VolumeSetWhileMusicIsOffSwitchesItOn) {
  zn_sound_music_toggle();
  EXPECT_EQ(rig.music_volume, -2);
  zn_sound_music_volume_set(40);
  EXPECT_EQ(rig.music_on, 1);
  EXPECT_EQ(rig.music_volume, 40);
  zn_sound_music_volume_set(-5);
  EXPECT_EQ(rig.music_volume, 0);
}

// A list track that ends while the timer thread refills: that thread only posts the advance, and
// the main thread, on the message, opens the next one.
TEST_F(Music, AListTrackEndingOnTheTimerThreadIsAdvancedOnTheMainThread) {
  rig.write("list.m3u", "one.mp3\n");
  ASSERT_EQ(zn_sound_playlist_load("list.m3u"), 1);
  const uint32_t index = zn_sound_music_add(0, ZN_SOUND_MUSIC_S3M);
  zn_sound.current = index;  // as if its start had succeeded
  zn_sound.track_ended = 1;
  os_msg_reset();
  uint32_t refilled = 0;
  std::thread timer([&] { refilled = zn_sound_music_update(index); });
  timer.join();
  EXPECT_EQ(refilled, 1u);
  EXPECT_EQ(zn_sound_music_current_get(), index) << "nothing is unloaded on the timer thread";
  EXPECT_TRUE(rig.boxes.boxes().empty()) << "nor any file opened";
  OS_MSG msg{};
  ASSERT_TRUE(os_msg_peek(&msg, PM_REMOVE));
  EXPECT_EQ(msg.message, ZN_SOUND_WM_TRACK_END);
  EXPECT_FALSE(os_msg_peek(&msg, PM_NOREMOVE)) << "posted once";
  zn_sound_window_proc(msg.hwnd, msg.message, msg.wparam, msg.lparam);
  // With nothing to go on with, the ended track stays until the ring has played its queued sound.
  EXPECT_EQ(zn_sound_music_current_get(), index);
  ASSERT_EQ(rig.boxes.boxes().size(), 1u);
  EXPECT_EQ(rig.boxes.boxes()[0].text, "Could not load one.mp3") << "the next track is opened here";
}

}  // namespace
