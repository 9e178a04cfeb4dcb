// Sound effects: the volume and pan laws, WAVE files made by sox loaded and mixed to the expected
// samples, damaged files refused with their message, and the effect table across frees.
#include "zn_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_const_dx.h"
#include "os_const_mm.h"
#include "os_sound_impl.h"
#include "os_timer.h"
#include "sound_rig.h"
#include "zn_error.h"
#include "zn_mem.h"
#include "zn_sound_impl.h"

namespace {

TEST(EffectLaws, AttenuationAndPanInHundredthsOfADecibel) {
  struct Volume {
    int32_t effect, sound, on, expected;
  };
  // The values fit 2000 * log10(v / 100), cut toward zero, where v is effect * sound / 100 in
  // whole numbers. 100 and 75 give v = 75 and -249; 50 and 50 give v = 25 and -1204. 1 and 1 give
  // v = 0, which has no logarithm and takes the floor of -10000, as does sound switched off.
  const Volume volumes[] = {{100, 75, 1, -249}, {50, 50, 1, -1204}, {100, 100, 1, 0}, {0, 100, 1, -10000},
                            {100, 0, 1, -10000}, {1, 1, 1, -10000}, {100, 100, 0, -10000}, {10, 100, 1, -2000}};
  for (const Volume& v : volumes) {
    EXPECT_EQ(zn_sound_attenuation(v.effect, v.sound, v.on), v.expected) << v.effect << " " << v.sound << " " << v.on;
  }
  // The size follows -2000 * log10(1 - |pan| / 100), with the sign of the pan: 50 gives 602 and 99
  // gives 4000. From 100 on the value is held at 10000.
  const int32_t pans[][2] = {{0, 0},        {50, 602},     {-50, -602},  {150, 10000},
                             {-150, -10000}, {100, 10000}, {99, 4000},   {-99, -4000}};
  for (const auto& p : pans) EXPECT_EQ(zn_sound_pan_value(p[0]), p[1]) << p[0];
}

// Effects play into a virtual device that advances only when told to, which makes the output
// repeatable to the sample.
class Effects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rig.init(), 1); }
  // The data chunk of a canonical 44-byte-header file.
  std::string data_of(const std::string& name) { return rig.read(name).substr(44); }
  std::vector<int16_t> mix(uint32_t frames) {
    // Drops output left from earlier runs, so the first frame returned is the first one run here.
    os_sound_virtual_take(nullptr, SIZE_MAX);
    os_sound_virtual_run(frames);
    // Each frame is a left and a right sample, interleaved.
    std::vector<int16_t> out(frames * 2);
    os_sound_virtual_take(out.data(), out.size());
    return out;
  }
  SoundRig rig;
};

// Files written by sox, an independent writer of the format.
class EffectReference : public Effects {};

TEST_F(EffectReference, SixteenBitStereoAtTheDeviceRateIsCopiedSampleForSample) {
  ASSERT_TRUE(sox_make("-n -r 44100 -c 2 -b 16 -e signed-integer", "a.wav", "synth 0.01 sine 440 sine 660 gain -3"));
  ZN_SOUND_EFFECT* e = zn_sound_effect_load("a.wav");
  ASSERT_NE(e, nullptr);
  const std::string data = data_of("a.wav");
  ASSERT_EQ(e->sample_bytes, data.size());
  EXPECT_EQ(e->wave_format.samples_per_sec, 44100u);
  // Volume 100 at sound volume 80 would attenuate: unity needs both at 100.
  zn_sound_effects_volume_set(100);
  ASSERT_EQ(zn_sound_effect_play(e, 0, 0), 1);
  EXPECT_EQ(zn_sound_effect_is_playing(e), 1);
  // Two channels of two bytes make a frame of 4 bytes; 0.01 s at 44100 Hz is 441 frames.
  const uint32_t frames = e->sample_bytes / 4;
  // The ten frames beyond the end show the silence and let the effect reach its stopped state.
  std::vector<int16_t> out = mix(frames + 10);
  std::vector<int16_t> expected(frames * 2);
  std::memcpy(expected.data(), data.data(), frames * 4);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + frames * 2), expected);
  EXPECT_EQ(out[frames * 2], 0) << "a one-shot ends with silence";
  EXPECT_EQ(zn_sound_effect_is_playing(e), 0);
  EXPECT_EQ(zn_sound_effect_free(e), 1);
}

TEST_F(EffectReference, EightBitMonoIsWidenedResampledAndPanned) {
  ASSERT_TRUE(sox_make("-n -r 22050 -c 1 -b 8 -e unsigned-integer", "b.wav", "synth 0.01 square 300"));
  ZN_SOUND_EFFECT* e = zn_sound_effect_load("b.wav");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->wave_format.bits_per_sample, 8) << "the buffer keeps the file's format";
  const std::string data = data_of("b.wav");
  zn_sound_effects_volume_set(100);
  ASSERT_EQ(zn_sound_effect_pan_set(e, 100), 1);
  ASSERT_EQ(zn_sound_effect_play_volume(e, 0, 1, 100), 1);
  std::vector<int16_t> out = mix(40);
  // The file runs at half the device rate, so sample i lands on device frame 2i: index 4i on the
  // left and 4i + 1 on the right. Unsigned 8-bit samples are centred on 128, so a byte of 255
  // becomes 127 * 256 = 32512. The 40 frames mixed cover 20 samples.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[4 * i], 0) << "full right pan silences the left";
    EXPECT_EQ(out[4 * i + 1], (static_cast<uint8_t>(data[i]) - 128) << 8) << "even frames land on a sample";
  }
  EXPECT_EQ(zn_sound_effect_stop(e), 1);
  EXPECT_EQ(zn_sound_effect_free(e), 1);
}

TEST_F(Effects, DamagedFilesAreRefusedWithTheirMessage) {
  const std::string pcm(40, '\x10');
  // Byte 0 begins the RIFF tag and byte 8 the WAVE tag, so one changed letter breaks just that
  // check.
  std::string not_riff = wave_bytes(1, 8, 22050, pcm);
  not_riff[0] = 'X';
  std::string not_wave = wave_bytes(1, 8, 22050, pcm);
  not_wave[8] = 'X';
  std::string list = "LIST";
  // The length is given because the zero bytes of the chunk size would otherwise end the literal
  // early.
  list += std::string("\x04\0\0\0abcd", 8);
  struct Case {
    const char* label;
    std::string bytes;
    int32_t code;           // -1: loads
    uint32_t sample_bytes;  // when it loads
  };
  // A data size of 4000 with 40 bytes present loads the 40 that are there. The last row is cut at
  // byte 30, inside the format chunk, which ends at byte 36. A LIST chunk before the data is
  // refused here, although the streamer accepts one before the format.
  const Case cases[] = {
      {"plain", wave_bytes(1, 8, 22050, pcm), -1, 40},
      {"18-byte format chunk", wave_bytes(2, 16, 44100, pcm, 18), -1, 40},
      {"data size past the end", wave_bytes(1, 16, 22050, pcm, 16, "", 1, 4000), -1, 40},
      {"not RIFF", not_riff, ZN_SOUND_ERR_NOT_RIFF, 0},
      {"not WAVE", not_wave, ZN_SOUND_ERR_NOT_WAVE, 0},
      {"float samples", wave_bytes(1, 32, 22050, pcm, 16, "", 3), ZN_SOUND_ERR_NOT_PCM, 0},
      {"LIST before data", wave_bytes(1, 8, 22050, pcm, 16, list), ZN_SOUND_ERR_DATA_CHUNK, 0},
      {"no samples", wave_bytes(1, 8, 22050, ""), ZN_SOUND_ERR_DATA_CHUNK, 0},
      {"short header", std::string("RIFF\0\0", 6), ZN_SOUND_ERR_NOT_RIFF, 0},
      {"format chunk runs out", wave_bytes(1, 8, 22050, pcm).substr(0, 30), ZN_SOUND_ERR_NOT_WAVE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rig.write("t.wav", c.bytes);
    char name[] = "t.wav";
    ZN_SOUND_EFFECT effect{};
    effect.name = name;
    // Reset for each case, so a code left by the previous one cannot pass for this one's.
    zn_error_current_code = -1;
    const int32_t read = zn_sound_effect_wave_read(&effect);
    EXPECT_EQ(read, c.code < 0 ? 1 : 0);
    if (c.code >= 0) {
      EXPECT_EQ(zn_error_current_code, c.code);
    }
    if (read) {
      EXPECT_EQ(effect.sample_bytes, c.sample_bytes);
      // A direct read leaves the samples with the caller, who must free them; a loaded effect is
      // released through its own free.
      zn_mem_free(effect.samples);
    }
    // The same bytes go through the full load as well, which must accept and refuse exactly what
    // the bare read does.
    ZN_SOUND_EFFECT* loaded = zn_sound_effect_load("t.wav");
    EXPECT_EQ(loaded != nullptr, c.code < 0);
    if (loaded) zn_sound_effect_free(loaded);
  }
  char missing[] = "none.wav";
  ZN_SOUND_EFFECT effect{};
  effect.name = missing;
  EXPECT_EQ(zn_sound_effect_wave_read(&effect), 0);
  EXPECT_EQ(zn_error_current_code, ZN_SOUND_ERR_OPEN_WAVE);
  // A format the output cannot take is refused by the buffer, not divided by.
  rig.write("odd.wav", wave_bytes(3, 8, 22050, pcm));
  EXPECT_EQ(zn_sound_effect_load("odd.wav"), nullptr);
  // Refused files report through the error code and the result alone; no message box may appear.
  EXPECT_TRUE(rig.boxes.boxes().empty());
}

TEST_F(Effects, VolumesReachEveryEffectLeftAfterFrees) {
  rig.write("e.wav", wave_bytes(1, 16, 22050, std::string(400, '\x01')));
  std::vector<ZN_SOUND_EFFECT*> effects;
  // Twelve loads pass the first ten slots, so the tables must grow once while effects are live.
  for (int i = 0; i < 12; ++i) effects.push_back(zn_sound_effect_load("e.wav"));
  for (ZN_SOUND_EFFECT* e : effects) ASSERT_NE(e, nullptr);
  EXPECT_EQ(zn_sound.effect_capacity, 20) << "the tables grow by 10";
  // Freeing the second effect takes one out of the middle, so the volume changes below must still
  // reach those loaded after it.
  ASSERT_EQ(zn_sound_effect_free(effects[1]), 1);
  effects.erase(effects.begin() + 1);
  zn_sound_effect_volume_set(effects[0], 50);
  auto volumes = [&] {
    std::vector<int32_t> v;
    for (ZN_SOUND_EFFECT* e : effects) {
      // Real attenuations are never above 0, so a 1 that survives shows a read that failed.
      int32_t db = 1;
      os_sound_buffer_volume_get(e->buffer, &db);
      v.push_back(db);
    }
    return v;
  };
  zn_sound_effects_volume_set(50);
  // Effects left at their own volume of 100 get 100 * 50 / 100 = 50, which is -602. The first has
  // 50 of its own, so 25 remains, which is -1204.
  std::vector<int32_t> expected(effects.size(), -602);
  expected[0] = -1204;
  EXPECT_EQ(volumes(), expected);
  zn_sound_effects_toggle();
  EXPECT_EQ(volumes(), std::vector<int32_t>(effects.size(), -10000));
  EXPECT_EQ(rig.sound_volume, -2);
  zn_sound_effects_toggle();
  EXPECT_EQ(volumes(), expected) << "switching on restores each effect's own volume";
  for (ZN_SOUND_EFFECT* e : effects) EXPECT_EQ(zn_sound_effect_free(e), 1);
  EXPECT_EQ(zn_sound.effect_count, 0);
}

TEST_F(Effects, NullAndBufferlessEffectsRaiseTheirMessages) {
  EXPECT_EQ(zn_sound_effect_play(nullptr, 0, 0), 0);
  EXPECT_EQ(zn_error_current_code, ZN_SOUND_ERR_NULL_SOUND);
  // A zeroed effect is a valid pointer without a buffer, which raises a different error from a
  // null effect.
  ZN_SOUND_EFFECT bare{};
  EXPECT_EQ(zn_sound_effect_volume_set(&bare, 10), 0);
  EXPECT_EQ(zn_error_current_code, ZN_SOUND_ERR_NO_BUFFER);
}

// A buffer that another owner still holds is not released by the free: message 8, result 0, and the
// effect itself is gone from the table all the same.
TEST_F(Effects, ABufferStillHeldElsewhereIsReportedAsNotReleased) {
  rig.write("e.wav", wave_bytes(1, 16, 22050, std::string(400, '\x01')));
  ZN_SOUND_EFFECT* e = zn_sound_effect_load("e.wav");
  ASSERT_NE(e, nullptr);
  // The buffer pointer is saved first because the effect that holds it is gone after the free.
  OS_DSBUFFER* held = e->buffer;
  ++held->refs;  // the other owner's reference
  zn_error_current_code = -1;
  EXPECT_EQ(zn_sound_effect_free(e), 0);
  EXPECT_EQ(zn_error_current_code, ZN_SOUND_ERR_RELEASE_BUFFER);
  EXPECT_EQ(zn_sound.effect_count, 0);
  // The release returns the references left; 0 shows that the effect's free gave up its own
  // reference and no more.
  EXPECT_EQ(os_sound_buffer_release(held), 0u) << "the other owner's release is the last";
}

// An effect the caller loaded stays the caller's to free, even once the module is down.
TEST(EffectsLifetime, AnEffectMayBeFreedAfterTheModuleShutDown) {
  SoundRig rig;
  ASSERT_EQ(rig.init(), 1);
  rig.write("e.wav", wave_bytes(1, 16, 22050, std::string(400, '\x01')));
  ZN_SOUND_EFFECT* e = zn_sound_effect_load("e.wav");
  ASSERT_NE(e, nullptr);
  rig.deinit();
  EXPECT_EQ(zn_sound_effect_free(e), 1);
}

}  // namespace

namespace {

// The watching timer's callback is driven by hand, as the timer thread would call it, with the real
// 200 ms timer stopped first so that the two never meet.
TEST(EffectsOnce, AnEffectPlayedOnceIsFreedAfterItEnds) {
  SoundRig rig;
  ASSERT_EQ(rig.init(), 1);
  // 2205 samples at 22050 Hz last 0.1 s, which is 4410 frames of the 44100 Hz device.
  rig.write("s.wav", wave_bytes(1, 16, 22050, std::string(2205 * 2, '\x02')));
  // Here 0 means started and 1 means failed, the reverse of zn_sound_effect_play.
  EXPECT_EQ(zn_sound_effect_play_once("missing.wav"), 1);
  ASSERT_EQ(zn_sound_effect_play_once("s.wav"), 0);
  ASSERT_EQ(zn_sound.effect_count, 1);
  ZN_SOUND_EFFECT* effect = nullptr;
  // Playing once hands back no pointer, so the effect is looked up in the table by its first
  // filled slot.
  for (int32_t i = 0; i < zn_sound.effect_capacity && !effect; ++i) effect = zn_sound.effects[i];
  ASSERT_NE(effect, nullptr);
  const uint32_t timer = effect->timer_id;
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(os_timer_stop(timer), TIMERR_NOERROR) << "the effect is watched by a running timer";
  // Makes both calls in their order, the timer callback and then the window message. The message
  // is delivered on every watch, so the checks while it plays also show that the message alone
  // does not free a running effect.
  auto watch = [&] {
    zn_sound_effect_once_callback(timer, 0, 0, 0, 0);
    zn_sound_window_proc(nullptr, ZN_SOUND_WM_EFFECT_DONE, 0, 0);
  };
  watch();
  EXPECT_EQ(zn_sound.effect_count, 1) << "kept while it plays";
  // Stops ten frames short of the end, and the 20 frames run later carry it past the end.
  rig.run(2205 * 2 - 10);
  watch();
  EXPECT_EQ(zn_sound.effect_count, 1) << "kept until its last frame has played";
  rig.run(20);
  watch();
  EXPECT_EQ(zn_sound.effect_count, 0);
  EXPECT_TRUE(rig.boxes.boxes().empty());
  // One still playing at shut-down is freed with the module.
  ASSERT_EQ(zn_sound_effect_play_once("s.wav"), 0);
  rig.deinit();
}

}  // namespace

namespace {

// The streamer's segments are refilled by calling its timer callback after each step of the virtual
// device, so the output is exact whatever the real timer does meanwhile.
class WaveStream : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rig.init(), 1);
    // 0.5 s of 8-bit mono at 11025 Hz, a ramp; a LIST chunk before the format, as the streamer allows.
    for (int i = 0; i < 5512; ++i) data += static_cast<char>(1 + i % 200);
    std::string list = "LIST";
    // Six bytes follow the tag: a size of 2, stored low byte first, and the two bytes of content.
    list += std::string("\x02\0\0\0ab", 6);
    std::string file = wave_bytes(1, 8, 11025, data);
    // Offset 12 is just behind the RIFF header, so the LIST chunk comes before the format chunk.
    file.insert(12, list);
    rig.write("w.wav", file);
  }
  // Stops the stream while the rig still exists, since members are destroyed only after this has
  // run.
  void TearDown() override { zn_sound_stream_wave_stop(); }
  // Left channel of the device output over frames frames, refilled every 50 ms of output.
  std::vector<int16_t> play(uint32_t frames) {
    std::vector<int16_t> left;
    os_sound_virtual_take(nullptr, SIZE_MAX);
    // A step is 2205 frames, 50 ms at 44100 Hz. A length that is not a multiple is rounded up to a
    // whole step.
    for (uint32_t done = 0; done < frames; done += 2205) {
      os_sound_virtual_run(2205);
      std::vector<int16_t> out(2205 * 2);
      os_sound_virtual_take(out.data(), out.size());
      for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
      // Called after the device has moved on, so the part just played can be refilled before the
      // next step.
      zn_sound_stream_wave_callback(0, 0, 0, 0, 0);
    }
    return left;
  }
  SoundRig rig;
  std::string data;
};

TEST_F(WaveStream, PlaysTheFileOnceThenSilenceAndEnds) {
  ASSERT_EQ(zn_sound_stream_wave_play("w.wav", 0), 0);
  // Two seconds are four times the length of the file, which leaves plenty of output to show the
  // silence after it.
  std::vector<int16_t> left = play(44100 * 2);
  // Device frame 4n is file sample n (11025 Hz into 44100 Hz).
  for (int n = 0; n < 5512; n += 97) {
    ASSERT_EQ(left[4 * n], (static_cast<uint8_t>(data[n]) - 128) << 8) << n;
  }
  // The data ends at device frame 4 * 5512 = 22048. The check starts four frames later, one file
  // sample's width, and so makes no demand on the frames right at the end.
  for (size_t i = 4 * 5512 + 4; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
  EXPECT_EQ(zn_sound_stream_wave_ended(), 1);
}

TEST_F(WaveStream, LoopsFromTheStartOfTheData) {
  ASSERT_EQ(zn_sound_stream_wave_play("w.wav", 1), 0);
  std::vector<int16_t> left = play(44100 * 2);
  // Three passes take 16536 samples, or 66144 of the 88200 frames. The remainder wraps the index,
  // so sample 5512 is expected to equal sample 0 with no gap at the seam.
  for (int n = 0; n < 5512 * 3; n += 101) {
    ASSERT_EQ(left[4 * n], (static_cast<uint8_t>(data[n % 5512]) - 128) << 8) << n;
  }
  EXPECT_EQ(zn_sound_stream_wave_ended(), 0);
}

// Play returns 0 on success and an error code otherwise. Float samples, a missing file, a
// 300-character name and a file without samples all give the same code.
TEST_F(WaveStream, RefusesWhatItCannotPlay) {
  rig.write("f.wav", wave_bytes(1, 32, 11025, std::string(100, 'x'), 16, "", 3));
  EXPECT_EQ(zn_sound_stream_wave_play("f.wav", 0), ZN_SOUND_ERR_STREAM_BUFFER);
  EXPECT_EQ(zn_sound_stream_wave_play("none.wav", 0), ZN_SOUND_ERR_STREAM_BUFFER);
  EXPECT_EQ(zn_sound_stream_wave_play(std::string(300, 'a').c_str(), 0), ZN_SOUND_ERR_STREAM_BUFFER);
  rig.write("empty.wav", wave_bytes(1, 8, 11025, ""));
  EXPECT_EQ(zn_sound_stream_wave_play("empty.wav", 0), ZN_SOUND_ERR_STREAM_BUFFER);
}

}  // namespace
