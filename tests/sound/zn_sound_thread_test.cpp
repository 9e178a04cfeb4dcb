// The timer thread's refill and the main thread's heap: a module whose later rows need more effect
// slots than its first ones is rendered on the timer thread while the main thread allocates and
// frees tracked blocks. Nothing on the timer thread may touch the tracked heap, which has no lock.
#include "zn_sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os_const_win.h"
#include "os_sound.h"
#include "s3m_writer.h"
#include "sound_rig.h"
#include "zn_mem.h"

namespace {

// 24 channels: quiet notes for two seconds, then a volume slide on every channel at every row, each
// a global effect slot that lasts its row: more at once than the engine starts with.
S3mModule crowd() {
  S3mModule m;
  m.version = 0x3214;  // a track for each channel
  for (int c = 16; c < 24; ++c) m.settings[c] = static_cast<uint8_t>((c & 1) ? 8 + c % 8 : c % 8);
  S3mSample saw;
  for (int i = 0; i < 64; ++i) saw.data.push_back(i * 4 - 128);
  saw.loop = true;
  saw.loop_end = 64;
  m.samples.push_back(saw);
  for (int row = 0; row < 64; row += 4)
    for (int c = 0; c < 4; ++c) m.patterns[0].push_back(S3mCell{row, c, s3m_note(3 + c % 2, (row + 3 * c) % 12), 1, 40});
  for (int row = 16; row < 64; ++row)
    for (int c = 0; c < 24; ++c) {
      S3mCell slide{row, c};
      slide.command = 'D';
      slide.info = row % 2 ? 0x01 : 0x10;
      m.patterns[0].push_back(slide);
    }
  return m;
}

class TimerThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s3m_write_file(rig.folder.path() + "/crowd.s3m", crowd()));
    ASSERT_EQ(rig.init(), 1);
    zn_sound_window_proc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    index = zn_sound_music_load("crowd.s3m");
    ASSERT_NE(index, 0u);
    ASSERT_EQ(zn_sound_music_play(index), 1);
  }
  void TearDown() override { zn_sound_music_unload(index); }
  SoundRig rig;
  uint32_t index = 0;
};

// The rows with the slides play on timer refills; whatever they need was there before them.
TEST_F(TimerThread, RefillsOfAModuleAllocateNothing) {
  const int32_t used = zn_mem_used_get(), blocks = zn_mem_count_get();
  const std::vector<int16_t> out = rig.play(4 * 44100);
  EXPECT_EQ(zn_mem_used_get(), used) << "the timer thread allocated";
  EXPECT_EQ(zn_mem_count_get(), blocks);
  ASSERT_EQ(out.size(), 2u * 4 * 44100);
  bool sounded = false;
  for (size_t i = 2 * 3 * 44100; i < out.size() && !sounded; ++i) sounded = out[i] != 0;
  EXPECT_TRUE(sounded) << "the slid notes still sound";
}

// The two threads at once, as in the program: the heap comes through whole and every block back.
TEST_F(TimerThread, TheMainThreadAllocatesWhileTheTimerThreadRenders) {
  const int32_t used = zn_mem_used_get();
  std::atomic<bool> done{false};
  std::thread timer([&] {
    for (int tick = 0; tick < 400; ++tick) {
      os_sound_virtual_run(441);
      os_sound_virtual_take(nullptr, SIZE_MAX);
      SoundRig::refill_current();
    }
    done = true;
  });
  std::vector<void*> blocks;
  for (uint32_t n = 0; !done; ++n) {
    blocks.push_back(zn_mem_malloc(16 + n % 512));
    if (blocks.size() > 64) {
      zn_mem_free(blocks[n % blocks.size()]);
      blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(n % blocks.size()));
    }
  }
  timer.join();
  for (void* b : blocks) zn_mem_free(b);
  EXPECT_NE(zn_mem_check(), 0) << "the tracked heap was damaged";
  EXPECT_EQ(zn_mem_used_get(), used);
}

}  // namespace
