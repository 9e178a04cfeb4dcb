// The engine's interface with no song able to play: parameters, clock rescaling, silence in every
// output mode, and the start-up and shut-down balance.
#include "mus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mus_engine.h"

namespace {

// Each test gets an engine started from nothing at 44100 Hz, so it may write mus_clock directly
// without disturbing the next one. Deinit comes before shutdown in TearDown, and the result
// checked there makes every test a leak check as well.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mus_startup_default());
    ASSERT_FALSE(mus_init(16, 1, 1, 0, 0, 8, 360));
    mus_set_params(65536, 44100, 19, 3, MUS_KEEP16, 0, 256, 128);
  }
  void TearDown() override {
    mus_deinit();
    EXPECT_EQ(mus_shutdown(), 1) << "the engine tracker comes back empty";
  }
};

TEST_F(Engine, AllOnesChangesNothingNotEvenTheClock) {
  // Values that a reset or a rescale would visibly alter.
  mus_clock.step_counter = 123456;
  mus_clock.accumulator = -4321;
  MUS_PARAMS before{}, after{};
  mus_get_params(&before);
  const MUS_CLOCK clock = mus_clock;
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
  mus_get_params(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&clock, &mus_clock, sizeof clock), 0);
}

TEST_F(Engine, RateChangeKeepsTheFractionOfTheRunningStep) {
  // The step length is in 16.16 frames: 8 ms at 44100 Hz is 352.8 frames, stored as 23121100. The
  // ull matters, because the product before the division is past 32 bits.
  EXPECT_EQ(mus_clock.frames_per_step, 44100ull * 8 * 65536 / 1000);
  // A quarter step is 5780275 here. At half the rate the step shrinks to 11560550, so the counter
  // has to fall to about 2890137; left alone, it would stand at half a step.
  mus_clock.step_counter = mus_clock.frames_per_step / 4;
  mus_set_params(MUS_KEEP32, 22050, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
  EXPECT_EQ(mus_clock.frames_per_step, 22050ull * 8 * 65536 / 1000);
  EXPECT_NEAR(static_cast<double>(mus_clock.step_counter) / mus_clock.frames_per_step, 0.25, 1e-4);
  MUS_PARAMS p{};
  EXPECT_EQ(mus_get_params(&p)->rate, 22050);
}

TEST_F(Engine, StartOnAnEmptySlotFailsAndRenderingGivesSilence) {
  EXPECT_EQ(mus_song_start(0), 1);
  EXPECT_EQ(mus_song_start(16), 1);
  mus_reset();
  std::vector<uint8_t> out(64, 0x55);
  EXPECT_EQ(mus_render(out.data(), 3), 0);
  EXPECT_EQ(out[0], 0x55) << "3 bytes of 16-bit stereo hold no frame";
  // A 16-bit stereo frame is 4 bytes, so 10 bytes hold two frames and the last two bytes stay
  // untouched.
  mus_render(out.data(), 10);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[8], 0x55) << "rounded down to whole frames";
  uint32_t length[2] = {1, 1};
  mus_song_length(length);
  EXPECT_EQ(length[1], 0xFFFFFFFFu);
}

TEST_F(Engine, SilenceMatchesEveryOutputMode) {
  struct Case {
    uint8_t mode;
    uint8_t bytes[4];
  };
  // Silence is the middle of the sample range: 0 when signed, 0x80 or 0x8000 when unsigned. The
  // 16-bit value lies low byte first unless the bytes are swapped.
  const Case cases[] = {
      {0, {0x80, 0x80, 0x80, 0x80}},                                        // 8-bit unsigned
      {MUS_MODE_SIGNED, {0, 0, 0, 0}},                                      // 8-bit signed
      {MUS_MODE_16BIT, {0x00, 0x80, 0x00, 0x80}},                           // 16-bit unsigned
      {MUS_MODE_16BIT | MUS_MODE_SWAP_BYTES, {0x80, 0x00, 0x80, 0x00}},     // byte-swapped
      {MUS_MODE_16BIT | MUS_MODE_SIGNED | MUS_MODE_STEREO, {0, 0, 0, 0}},   // the sound module's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    mus_set_params(MUS_KEEP32, MUS_KEEP16, c.mode, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
    // The fill differs from every expected byte, so a byte left unwritten fails the comparison.
    uint8_t out[4] = {0x11, 0x11, 0x11, 0x11};
    mus_silence(out, 4);
    EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0);
  }
}

TEST_F(Engine, MissingFileLoadsNoSongAndLeavesTheTrackerEmpty) {
  MUS_MEM_TRACKER* songs = mus_mem_tracker_create();
  EXPECT_EQ(mus_song_load_s3m("no such file.s3m", 2, songs), 0u);
  EXPECT_EQ(mus_song_load_s3m(nullptr, 2, songs), 0u);
  EXPECT_EQ(mus_mem_tracker_destroy(songs), 1);
}

}  // namespace
