// The mixer's pieces with exact numbers: converters on accumulator frames, resampling loops on small
// samples, ramp steps, gains by pan, separation and balance; then a rendered song's declick, pause and mute.
#include "mus_mix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mus_conv.h"
#include "mus_engine.h"
#include "mus_loop.h"
#include "mus_rig.h"
#include "mus_seq.h"
#include "mus_voice.h"

namespace {

// One converter check: interleaved accumulator frames in, and the bytes expected in memory order,
// low byte first unless the mode swaps them.
struct ConvCase {
  uint8_t mode;
  std::vector<int32_t> frames;  // accumulator, left and right
  std::vector<uint8_t> bytes;
};

TEST(Converters, AccumulatorFramesBecomeTheModesBytes) {
  // The accumulator holds 16-bit values scaled by 256, so 1 << 23 stands for 32768, one more than
  // a signed 16-bit sample can hold.
  const int32_t big = 1 << 23;
  // Read across the table, mode bit 0 selects 16 bits, bit 1 stereo, 0x10 signed, 0x20 swapped
  // bytes and 0x40 swapped sides. Mono output is the mean of both sides.
  const ConvCase cases[] = {
      {0x11, {big, big}, {0xFF, 0x7F}},                      // s16 mono saturates
      {0x11, {INT32_MIN, 0}, {0x00, 0x80}},                  // and does not wrap
      {0x31, {big, big}, {0x7F, 0xFF}},                      // s16 mono byte-swapped: index 13
      {0x12, {big, big}, {0x7F, 0x7F}},                      // s8 stereo saturates
      {0x00, {0, 0, -256, -256}, {0x80, 0x7F}},              // u8 mono
      {0x03, {256, -256}, {0x01, 0x80, 0xFF, 0x7F}},         // u16 stereo
      {0x53, {256, 512}, {0x02, 0x00, 0x01, 0x00}},          // s16 stereo, sides swapped
      {0x63, {256, 512}, {0x80, 0x02, 0x80, 0x01}},          // u16 stereo, bytes and sides swapped
      {0x02, {1 << 16, -(1 << 16)}, {0x81, 0x7F}},           // u8 stereo
  };
  for (const ConvCase& c : cases) {
    // Two spare bytes of 0xEE follow the expected output, and the first of them reveals a
    // converter that writes too far.
    std::vector<uint8_t> out(c.bytes.size() + 2, 0xEE);
    mus_conv[mus_conv_index(c.mode)](c.frames.data(), out.data(), static_cast<uint32_t>(c.frames.size() / 2));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 2), c.bytes) << "mode " << int{c.mode};
    EXPECT_EQ(out[c.bytes.size()], 0xEE) << "nothing written past the frames";
  }
  EXPECT_EQ(mus_conv_index(0x31), 13u);
  // The split converters write each side to its own buffer. 1 << 16 is 256 at 16 bits and 1 at 8
  // bits, hence 0x81 around the unsigned middle 0x80; the silent second frame gives 0x80 on both
  // sides.
  const int32_t frames[] = {1 << 16, -(1 << 16), 0, 0};
  uint8_t left[3] = {0xEE, 0xEE, 0xEE}, right[3] = {0xEE, 0xEE, 0xEE};
  mus_conv_split[mus_conv_index(2)](frames, left, right, 2);
  EXPECT_EQ(std::vector<uint8_t>(left, left + 3), (std::vector<uint8_t>{0x81, 0x80, 0xEE})) << "a byte per frame";
  EXPECT_EQ(std::vector<uint8_t>(right, right + 3), (std::vector<uint8_t>{0x7F, 0x80, 0xEE}));
  int16_t l16[1], r16[1];
  const int32_t mono[] = {256 * 100, 256 * 300};
  mus_conv_split[mus_conv_index(0x11)](mono, l16, r16, 1);
  // The mean of 100 and 300.
  EXPECT_EQ(l16[0], 200) << "a mono value goes into both buffers";
  EXPECT_EQ(r16[0], 200);
}

// One resampling check; step is 16.16 fixed point, so 65536 advances one sample per output frame.
struct LoopCase {
  const char* what;
  uint8_t index;
  uint32_t step;
  std::vector<int32_t> expected;  // left output
};

TEST(ResamplingLoops, SampleValuesByInterpolationAndStep) {
  const int8_t data[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  // At a step of 1.5 the positions are 0, 1.5, 3, 4.5, 6 and 7.5; dropping the fraction picks
  // samples 0, 1, 3, 4, 6 and 7, which gives 10, 20, 40, 50, 70, 80.
  const LoopCase cases[] = {
      {"nearest at half speed", 0, 32768, {10, 10, 20, 20, 30, 30}},
      {"linear at half speed: a sample, then the mean, one sample behind", 4, 32768, {10, 10, 10, 15, 20, 25}},
      {"stepping at 1.0 is the data itself", 12, 65536, {10, 20, 30, 40, 50, 60}},
      {"stepping at 1.5", 12, 98304, {10, 20, 40, 50, 70, 80}},
      {"formats without loops mix nothing", 5, 32768, {-1, -1, -1, -1, -1, -1}},
  };
  for (const LoopCase& c : cases) {
    for (bool add : {false, true}) {
      // Adding starts from 1000 to show that the old contents are kept, storing from -1 to show
      // that they are replaced.
      std::vector<int32_t> out(12, add ? 1000 : -1);
      MUS_VOICE_MIX h{};
      // No earlier loop, so interpolation starts its history from the first sample. That is why
      // the linear case begins with 10, 10, 10 and not with a rise from 0.
      h.loop_index = MUS_LOOP_NONE;
      // Gains of 1 and 2 leave the left output equal to the sample value and the right output at
      // twice that.
      MUS_MIX_ARGS a{data, 0, c.step, out.data(), 6, 1, 2, &h, c.index};
      (add ? mus_mixloop_add : mus_mixloop_set)[c.index](&a);
      std::vector<int32_t> left, right;
      for (int i = 0; i < 6; ++i) {
        left.push_back(out[2 * i] - ((add && (c.index & 3) == 0) ? 1000 : 0));
        right.push_back(out[2 * i + 1] - ((add && (c.index & 3) == 0) ? 1000 : 0));
      }
      // An index whose low two bits are not 0 has no loop: neither the buffer nor the position may
      // change.
      if ((c.index & 3) != 0) {
        EXPECT_EQ(a.position, data) << c.what;
        for (int32_t v : out) EXPECT_EQ(v, add ? 1000 : -1) << c.what;
        continue;
      }
      EXPECT_EQ(left, c.expected) << c.what << (add ? " (adding)" : " (storing)");
      for (int i = 0; i < 6; ++i) EXPECT_EQ(right[i], 2 * c.expected[i]) << c.what;
      // The history keeps the voice's own last output, without the 1000 already in the buffer.
      EXPECT_EQ(h.last_left, c.expected.back()) << c.what;
    }
  }
}

TEST(ResamplingLoops, ALongBlockGivesWhatFrameByFrameBlocksGive) {
  // The long loops run several frames at a time (and by vector where the processor can); one-frame
  // blocks take the plain path. Both must leave the same frames, clamps, position, history and last
  // output, for small gains and for gains large enough to need the clamp.
  std::vector<int8_t> data(4000);
  uint32_t seed = 7;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on every
  // run; the top byte becomes the sample.
  for (int8_t& x : data) x = static_cast<int8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  // Neighbouring extremes give interpolation its largest possible jump.
  data[100] = -128;
  data[101] = 127;
  // Steps are chosen around 1.0 and up to 3.2 samples per frame. At 3.2, 999 frames starting at
  // sample 50 end near sample 3250, inside the 4000.
  const uint32_t steps[] = {1, 24249, 65471, 65536, 113377, 209715};
  // The last pair reaches the limit of 32 bits: -128 times -(1 << 24) is 2^31, one more than
  // INT32_MAX.
  const int32_t gains[][2] = {{1234, -777}, {(1 << 23) - 1, 3}, {-(1 << 23) + 1, 1 << 23}, {1 << 24, -(1 << 24)}};
  const uint32_t frames = 999;
  for (uint8_t index : {uint8_t{4}, uint8_t{12}})
    for (uint32_t step : steps)
      for (const auto& g : gains)
        for (bool add : {false, true}) {
          if (index == 4 && step >= 65536) continue;  // the mixer steps those
          std::vector<int32_t> whole(2 * frames), single(2 * frames);
          for (uint32_t i = 0; i < 2 * frames; ++i)
            whole[i] = single[i] = (i % 7 == 0) ? INT32_MAX - 5000 : (i % 11 == 0 ? INT32_MIN + 5000 : int32_t(i));
          MUS_VOICE_MIX hw{}, hs{};
          hw.loop_index = hs.loop_index = MUS_LOOP_NONE;
          const MUS_MIX_LOOP loop = (add ? mus_mixloop_add : mus_mixloop_set)[index];
          MUS_MIX_ARGS aw{data.data() + 50, 12345, step, whole.data(), frames, g[0], g[1], &hw, index};
          loop(&aw);
          MUS_MIX_ARGS as{data.data() + 50, 12345, step, nullptr, 1, g[0], g[1], &hs, index};
          // Only the output pointer and the frame count are set for each call; position, fraction
          // and history carry over in as and hs, just as they do inside one long block.
          for (uint32_t i = 0; i < frames; ++i) {
            as.out = single.data() + 2 * i;
            as.frames = 1;
            loop(&as);
          }
          const std::string what = "index " + std::to_string(index) + " step " + std::to_string(step) + " gains " +
                                   std::to_string(g[0]) + (add ? " adding" : " storing");
          EXPECT_EQ(whole, single) << what;
          EXPECT_EQ(aw.position, as.position) << what;
          EXPECT_EQ(aw.fraction, as.fraction) << what;
          EXPECT_EQ(hw.s, hs.s) << what;
          EXPECT_EQ(hw.p, hs.p) << what;
          EXPECT_EQ(hw.last_left, hs.last_left) << what;
          EXPECT_EQ(hw.last_right, hs.last_right) << what;
        }
}

TEST(ResamplingLoops, QuadraticPassesThroughItsThreePoints) {
  const int8_t data[2] = {1, 1};
  // History q = 1, p = 0 and the sample s = 1: the parabola x^2 through -1, 0 and +1.
  const struct {
    uint16_t fraction;
    int32_t expected;
  } points[] = {{0, 0}, {32768, 16384}, {65535, 65534}};
  // A left gain of 65536 makes the output a 16.16 number: at fraction 32768 the parabola is 0.25,
  // or 16384, and at 65535 it is just under 65534.001, cut to 65534.
  for (const auto& pt : points) {
    MUS_VOICE_MIX h{};
    // Matches the index in the arguments, so the q and p set here are used as history and not
    // restarted.
    h.loop_index = 8;
    h.q = 1;
    h.p = 0;
    int32_t out[2] = {0, 0};
    MUS_MIX_ARGS a{data, pt.fraction, 65536 * 0 + 1, out, 1, 65536, 0, &h, 8};
    mus_mixloop_set[8](&a);
    EXPECT_EQ(out[0], pt.expected) << "fraction " << pt.fraction;
  }
  MUS_VOICE_MIX stale{};
  // The history was left by loop 4 while loop 8 runs now, so the p of 100 has to be dropped.
  stale.loop_index = 4;
  stale.p = 100;
  int32_t out[2] = {0, 0};
  MUS_MIX_ARGS a{data, 0, 1, out, 1, 1, 1, &stale, 8};
  mus_mixframe_set[8](&a);
  EXPECT_EQ(out[0], 1) << "a new interpolation starts from the current sample, not the old history";
}

TEST(Mixer, RampStepsAndGainsByPanSeparationAndBalance) {
  mus_params.rate = 44100;
  // At this rate a difference of 6000 is covered in 60 steps of 100. A small difference of 30
  // still moves by 1 in its own direction, where a plain division by 60 would give 0 and no
  // movement.
  EXPECT_EQ(mus_ramp_step(6000), 100);
  EXPECT_EQ(mus_ramp_step(30), 1);
  EXPECT_EQ(mus_ramp_step(-30), -1);
  EXPECT_EQ(mus_ramp_step(-6000), -100);

  S3mModule m;
  S3mSample s;
  s.data.assign(100, 100);
  m.samples.push_back(s);
  m.patterns[0] = {S3mCell{0, 0, s3m_note(4, 0), 1}};
  MusRig rig(m);
  ASSERT_TRUE(rig.ok());
  // The first tick starts the note; before it the channel has no voice of this song to look up.
  rig.ticks(1);
  const uint32_t v = mus_channels[0].current_voice;
  // Base gain 12288: sample mix 128 x mix level 128 x master 48 x channel 128 >> 13, at unity volume.
  const struct {
    uint8_t pan;
    uint16_t separation, balance;
    int32_t left, right;
  } cases[] = {
      {64, 256, 128, 6144, 6144},  {0, 256, 128, 12288, 0},   {128, 256, 128, 0, 12288},
      {0, 128, 128, 9216, 3072},   {64, 256, 0, 12288, 0},    {64, 256, 256, 0, 12288},
      {0, 0, 128, 6144, 6144},
  };
  for (const auto& c : cases) {
    mus_voices[v].pan = c.pan;
    // The keep values leave the other settings alone, so the base gain stays 12288 and only
    // separation and balance vary.
    mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, c.separation, c.balance);
    int32_t left = 0, right = 0;
    uint32_t step = 0;
    mus_voice_update_params(v, &left, &right, &step);
    EXPECT_EQ(left, c.left) << "pan " << int{c.pan} << " separation " << c.separation << " balance " << c.balance;
    EXPECT_EQ(right, c.right) << "pan " << int{c.pan} << " separation " << c.separation << " balance " << c.balance;
    // Multiplying first keeps the precision and still fits 32 bits: 548077568 / 44100 gives 12428,
    // about 0.19 samples per frame.
    EXPECT_EQ(step, 65536u * 8363 / 44100);
  }
}

// A looped constant sample, so a change in the output can only come from a change in gain. Row 1
// holds the key-off, which is due at frame 5292: 6 ticks of 882 frames.
S3mModule dc_loop_song() {
  S3mModule m;
  S3mSample s;
  s.data.assign(64, 127);
  s.loop = true;
  s.loop_end = 64;
  s.c2_speed = 44100;
  m.samples.push_back(s);
  m.pans.assign(32, 0);  // channel 0 fully left
  m.patterns[0] = {S3mCell{0, 0, s3m_note(4, 0), 1}, S3mCell{1, 0, 254}};
  return m;
}

TEST(Mixer, AShortLoopKeepsItsPitchAtEveryStep) {
  // A 32-sample cycle: a wrap that dropped the part of a step past the loop end would play flat,
  // worse the higher the note (-15 cents at C-7, -69 at G-7).
  struct PitchCase {
    const char* what;
    uint8_t note, interpolation;
  };
  const PitchCase cases[] = {
      {"C-5 linear, below one sample per frame", s3m_note(5, 0), 4},
      {"C-7 nearest, 1.5 samples per frame", s3m_note(7, 0), 0},
      {"G-7 linear, 2.3 samples per frame: the stepping loop", s3m_note(7, 7), 4},
      {"B-7 quadratic", s3m_note(7, 11), 8},
  };
  for (const PitchCase& c : cases) {
    S3mModule m;
    m.samples.push_back(mus_sine_sample(32));
    m.patterns[0] = {{0, 0, c.note, 1}};
    // 19 is 0x13, signed 16-bit stereo; the interpolation bits are added to it.
    MusRig rig(m, 44100, 8, static_cast<uint8_t>(19 | c.interpolation));
    ASSERT_TRUE(rig.ok());
    const std::vector<int16_t> pcm = rig.render(44100);
    // The high nibble of a note is its octave and the low one its semitone. C-7 is 84 - 48 = 36
    // semitones up, 8 times 8363 samples a second, which over a 32-sample cycle is about 2091 Hz.
    const int semitones = (c.note >> 4) * 12 + (c.note & 15) - 48;  // from C-4, which plays at the C2 speed
    const double nominal = 8363.0 * std::pow(2.0, semitones / 12.0) / 32;
    const double cents = 1200 * std::log2(mus_pitch(pcm, 1000, 44100, 44100) / nominal);
    // One cent is far tighter than the 15 cents that a faulty wrap costs at C-7.
    EXPECT_NEAR(cents, 0.0, 1.0) << c.what;
  }
}

TEST(Mixer, AnEndedVoiceFadesOutInsteadOfClicking) {
  MusRig rig(dc_loop_song(), 44100, 1);
  ASSERT_TRUE(rig.ok());
  const std::vector<int16_t> out = rig.render(5292 + 400);
  EXPECT_EQ(out[2 * 100], (127 * 12288) >> 8) << "a steady note at its full gain, no ramp at its start";
  EXPECT_EQ(out[0], out[2 * 100]);
  uint32_t end = 0;
  // The scan starts 60 frames early because the engine's clock step can bring the key-off forward
  // by up to 44 frames. Only the left side is read, as the channel is panned fully left.
  for (uint32_t f = 5292 - 60; f < 5292 + 400; ++f) {
    if (out[2 * f] == 0) {
      end = f;
      break;
    }
    if (f > 5292 - 60) {
      EXPECT_LE(out[2 * f], out[2 * (f - 1)]) << "falls monotonically, frame " << f;
    }
  }
  // Also fails when no silent frame was found, since end is then still 0.
  ASSERT_GT(end, 5292u - 50);
  EXPECT_LE(end, 5292u + 84) << "faded within 84 frames of the key-off";
  for (uint32_t f = end; f < 5292 + 400; ++f) ASSERT_EQ(out[2 * f], 0);
}

TEST(Mixer, PauseAndMuteKeepTheVoicesInStepWithTheSong) {
  S3mModule m = dc_loop_song();
  m.samples[0].c2_speed = 8363;
  // A varied waveform replaces the constant one, so a voice that resumes at the wrong position
  // gives different samples.
  for (int i = 0; i < 64; ++i) m.samples[0].data[i] = (i * 37) % 200 - 100;
  // Drops the key-off, so the note sounds through all 3000 frames.
  m.patterns[0].pop_back();
  std::vector<int16_t> straight;
  {
    // The uninterrupted rendering has a scope of its own, so its rig is gone before the next one
    // is built: both work on the same global voices and parameters.
    MusRig rig(m);
    ASSERT_TRUE(rig.ok());
    straight = rig.render(3000);
  }
  MusRig rig(m);
  ASSERT_TRUE(rig.ok());
  std::vector<int16_t> a = rig.render(1000);
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, 0, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
  const std::vector<int16_t> paused = rig.render(700);
  for (int16_t s : paused) ASSERT_EQ(s, 0) << "paused: silence";
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, 1, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
  std::vector<int16_t> b = rig.render(1000);
  mus_channel_mute(256, 0);
  const std::vector<int16_t> muted = rig.render(500);
  for (int16_t s : muted) ASSERT_EQ(s, 0) << "muted: silence";
  mus_channel_mute(0, 1);
  std::vector<int16_t> c = rig.render(500);
  a.insert(a.end(), b.begin(), b.end());
  // The 700 paused frames take no song time, so the two pieces of 1000 frames join into the first
  // 2000 frames, or 4000 values, of the straight rendering.
  EXPECT_EQ(a, std::vector<int16_t>(straight.begin(), straight.begin() + 4000)) << "resumed where it stopped";
  // Muting does take song time: c starts at frame 2500. Skipping 400 values, or 200 frames, leaves
  // room for the ramp and lines up with frame 2700, value 5400 of the straight rendering.
  EXPECT_EQ(std::vector<int16_t>(c.begin() + 400, c.end()), std::vector<int16_t>(straight.begin() + 5400, straight.end()))
      << "the muted voice kept moving with the song (after the ramp back up)";
}

}  // namespace
