// Effects on one-channel songs run fine tick by fine tick: each case reads the channel, voice or clock
// state the effect changes, at each compatibility level where it differs.
#include "mus_fx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "mus_engine.h"
#include "mus_rig.h"
#include "mus_seq.h"
#include "mus_voice.h"

namespace {

// Songs are built in memory, started in a rig and advanced by fine ticks, after which the tests
// read the engine's global channel, voice and clock state or measure the rendered pitch. Six fine
// ticks make a tracker tick and six tracker ticks a row at the default speed, so tick 1 runs the
// row's first tracker tick, tick 7 its second, and 36 + 7 the second one of row 1. The three
// version words select the compatibility levels. State is global, so it must be read while its rig
// is alive.
constexpr uint16_t L1 = 0x1301, L2 = 0x1320, L3 = 0x3214;
const uint8_t C4 = s3m_note(4, 0), D4 = s3m_note(4, 2);

S3mModule dc_song(uint16_t version) {
  S3mModule m;
  m.version = version;
  S3mSample s;
  // A constant sample looped over its full length never runs out, so a voice ends or jumps only
  // through the effect under test.
  s.data.assign(1000, 50);
  s.loop = true;
  s.loop_start = 0;
  s.loop_end = 1000;
  m.samples.push_back(s);
  return m;
}

S3mCell cell(int row, uint8_t note, int volume, char command, uint8_t info) {
  // Note 255 is an empty note and goes with instrument 0, so a later row continues the sounding
  // voice instead of starting it again. A volume of -1 means none is given.
  S3mCell c{row, 0, note, uint8_t{note == 255 ? uint8_t{0} : uint8_t{1}}, volume};
  c.command = command;
  c.info = info;
  return c;
}

const MUS_VOICE& voice() { return mus_voices[mus_channels[0].current_voice]; }
int64_t note_volume() { return mus_channels[0].note_volume; }
// Period and frequency are reciprocal, so a slide down raises this value. A frequency of zero
// yields 0 instead of a division by zero.
int64_t period() { return voice().frequency ? int64_t(MUS_PERIOD_BASE / voice().frequency) : 0; }
// Read as signed because a vibrato swings below zero. Arpeggio and glissando use the same field as
// a 16.16 factor, where 65536 leaves the pitch alone.
int64_t modifier() { return static_cast<int32_t>(mus_vslot(mus_channels[0].current_voice, 0)->modifier); }

struct FxCase {
  const char* what;
  uint16_t version;
  std::vector<S3mCell> cells;
  uint32_t ticks;
  // A function rather than a value, because the state exists only after the rig has run.
  std::function<int64_t()> probe;
  int64_t expected;
};

TEST(Effects, EachEffectChangesItsStateByItsLevelsRules) {
  const auto note_d = [](uint8_t info) { return cell(0, C4, 40, 'D', info); };
  const int64_t d4_period = [] {
    // The table must be built by hand here, since no rig has started the engine yet.
    mus_note_table_build();
    return int64_t(MUS_PERIOD_BASE / (uint64_t{mus_note_table[62]} * 8363 / 256));
  }();
  const int64_t c4 = int64_t(MUS_PERIOD_BASE / (8363 * 256));  // C-4 at 8363 Hz
  // Volumes are kept doubled, so volume 40 reads 80. D0F takes 15 * 2 = 30 per tracker tick,
  // giving 50 and then 20; DF0 reaches 110 and is then held at 128. Coarse and fine pitch slides
  // count four period units per step, extra fine ones a single unit: E12 moves 18 * 4 = 72, EF2
  // moves 8, EE2 moves 2. I21 sounds for 2 + 1 tracker ticks and rests for 1 + 1, so it is on at
  // tick 13, off at 19 and on again at 31.
  const FxCase cases[] = {
      {"D0F slides down on the first tick", L2, {note_d(0x0F)}, 1, note_volume, 50},
      {"and on every tracker tick", L2, {note_d(0x0F)}, 7, note_volume, 20},
      {"DF0 slides up the same way", L2, {note_d(0xF0)}, 1, note_volume, 110},
      {"up to the top", L2, {note_d(0xF0)}, 7, note_volume, 128},
      {"D5F raises once", L2, {note_d(0x5F)}, 7, note_volume, 90},
      {"D35 at level 1 waits for the first tracker tick", L1, {note_d(0x35)}, 1, note_volume, 80},
      {"and then slides down by 10", L1, {note_d(0x35)}, 7, note_volume, 70},
      {"D35 at level 3 does nothing", L3, {note_d(0x35)}, 13, note_volume, 80},
      {"A06 then D00 at level 2 slides by the shared memory", L2,
       {cell(0, C4, 40, 'A', 6), cell(1, 255, -1, 'D', 0)}, 36 + 7, note_volume, 68},
      {"EF2 moves the period by 8 once", L2, {cell(0, C4, -1, 'E', 0xF2)}, 7, period, c4 + 8},
      {"EE2 by 2 once", L2, {cell(0, C4, -1, 'E', 0xE2)}, 7, period, c4 + 2},
      {"E12 by 72 per tracker tick after the first", L2, {cell(0, C4, -1, 'E', 0x12)}, 13, period, c4 + 144},
      {"FF2 the other way", L2, {cell(0, C4, -1, 'F', 0xF2)}, 1, period, c4 - 8},
      {"T20 at level 3 sets 32 BPM", L3, {cell(0, C4, -1, 'T', 0x20)}, 1, [] { return int64_t{mus_clock.tempo}; },
       600000000 / 32},
      {"T1F at level 3 raises by 15 BPM per tracker tick", L3, {cell(0, C4, -1, 'T', 0x1F)}, 7,
       [] { return int64_t{mus_clock.tempo}; }, 2400000000ll / 560},
      {"T20 at level 1 is ignored", L1, {cell(0, C4, -1, 'T', 0x20)}, 7, [] { return int64_t{mus_clock.tempo}; },
       4800000},
      {"Q61 takes two thirds of the volume", L2, {cell(0, C4, 64, 'Q', 0x61)}, 1, note_volume, 85},
      {"J37 starts at the note", L2, {cell(0, C4, -1, 'J', 0x37)}, 1, modifier, 65536},
      {"then three semitones up", L2, {cell(0, C4, -1, 'J', 0x37)}, 7, modifier, mus_note_table[63]},
      {"then seven", L2, {cell(0, C4, -1, 'J', 0x37)}, 13, modifier, mus_note_table[67]},
      {"M20 at level 3 sets the channel volume", L3, {cell(0, C4, -1, 'M', 0x20)}, 1,
       [] { return int64_t{mus_channels[0].volume}; }, 64},
      {"M20 below level 3 is ignored", L2, {cell(0, C4, -1, 'M', 0x20)}, 1,
       [] { return int64_t{mus_channels[0].volume}; }, 128},
      {"X20 at level 3 sets the pan", L3, {cell(0, C4, -1, 'X', 0x20)}, 1, [] { return int64_t{voice().pan}; }, 32},
      {"X20 below level 3 is ignored", L2, {cell(0, C4, -1, 'X', 0x20)}, 1, [] { return int64_t{voice().pan}; }, 24},
      {"S8F sets the pan", L2, {cell(0, C4, -1, 'S', 0x8F)}, 1, [] { return int64_t{voice().pan}; }, 120},
      {"SC2 keys off on tracker tick 2", L2, {cell(0, C4, -1, 'S', 0xC2)}, 13,
       [] { return int64_t{(voice().flags & MUS_VF_ENDING) != 0}; }, 1},
      {"not before", L2, {cell(0, C4, -1, 'S', 0xC2)}, 12,
       [] { return int64_t{(voice().flags & MUS_VF_ENDING) != 0}; }, 0},
      {"SC0 at level 3 acts as SC1", L3, {cell(0, C4, -1, 'S', 0xC0)}, 7,
       [] { return int64_t{(voice().flags & MUS_VF_ENDING) != 0}; }, 1},
      {"O02 starts the sample at 512", L2, {cell(0, C4, -1, 'O', 2)}, 1,
       [] { return int64_t{voice().position - voice().sample->data}; }, 512},
      {"V20 below level 3 sets the global volume", L2, {cell(0, C4, -1, 'V', 0x20)}, 1,
       [] { return int64_t{mus_seq.global_volume}; }, 64},
      {"V20 at level 3 sets the mix level", L3, {cell(0, C4, -1, 'V', 0x20)}, 1,
       [] { return int64_t{mus_seq.mix_level}; }, 32},
      {"N02 at level 3 slides the channel volume", L3, {cell(0, C4, -1, 'N', 0x02)}, 7,
       [] { return int64_t{mus_channels[0].volume}; }, 124},
      {"N02 below level 3 is ignored", L2, {cell(0, C4, -1, 'N', 0x02)}, 7,
       [] { return int64_t{mus_channels[0].volume}; }, 128},
      {"W02 at level 3 slides the mix level, not doubled", L3, {cell(0, C4, -1, 'W', 0x02)}, 7,
       [] { return int64_t{mus_seq.mix_level}; }, 126},
      {"P20 slides the pan left", L3, {cell(0, C4, -1, 'P', 0x20)}, 7, [] { return int64_t{voice().pan}; }, 60},
      {"I21 at level 3: audible for three tracker ticks", L3, {cell(0, C4, -1, 'I', 0x21)}, 13,
       [] { return int64_t{(mus_channels[0].state2 & MUS_CH_AUDIBLE) != 0}; }, 1},
      {"then silent", L3, {cell(0, C4, -1, 'I', 0x21)}, 19,
       [] { return int64_t{(mus_channels[0].state2 & MUS_CH_AUDIBLE) != 0}; }, 0},
      {"I21 below level 3 takes the voice's volume in the off phase", L2, {cell(0, C4, -1, 'I', 0x21)}, 19,
       [] { return int64_t{voice().note_volume}; }, 0},
      {"and gives it back in the on phase", L2, {cell(0, C4, -1, 'I', 0x21)}, 31,
       [] { return int64_t{voice().note_volume}; }, 128},
      {"G lands on its target", L2, {cell(0, C4, -1, 0, 0), cell(1, D4, -1, 'G', 0x20)}, 36 + 13, period, d4_period},
      {"and at level 3 ends the slide", L3, {cell(0, C4, -1, 0, 0), cell(1, D4, -1, 'G', 0x20)}, 36 + 13,
       [] { return int64_t{mus_channels[0].note_frequency}; }, 0},
      {"G00 with a note keeps the last speed", L2,
       {cell(0, C4, -1, 0, 0), cell(1, D4, -1, 'G', 0x20), cell(2, C4, -1, 0, 0), cell(3, D4, -1, 'G', 0)},
       3 * 36 + 7, period, c4 - 128},
  };
  for (const FxCase& c : cases) {
    S3mModule m = dc_song(c.version);
    m.patterns[0] = c.cells;
    // A new rig for each case, so remembered parameters and volumes from the case before cannot
    // leak in.
    MusRig rig(m);
    ASSERT_TRUE(rig.ok()) << c.what;
    rig.ticks(c.ticks);
    EXPECT_EQ(c.probe(), c.expected) << c.what;
  }
}

TEST(Effects, VibratoStaysWithinItsDepthAndTakesTheInjectedRandomWaveform) {
  S3mModule m = dc_song(L2);
  m.patterns[0] = {cell(0, C4, -1, 'H', 0x41)};
  {
    // This rig lives in its own block so that it is gone before the next one uses the same global
    // engine state.
    MusRig rig(m);
    ASSERT_TRUE(rig.ok());
    int64_t widest = 0;
    for (int t = 0; t < 36 * 2; ++t) {
      rig.ticks(1);
      // Sampling each fine tick over two rows catches both extremes; the absolute value treats the
      // two directions alike.
      widest = std::max<int64_t>(widest, std::abs(modifier()));
    }
    EXPECT_EQ(widest, 7) << "(255 x 1) >> 5";
  }
  // S33 selects the random waveform on row 0, and the vibrato that uses it starts on row 1 with
  // depth 8.
  m.patterns[0] = {cell(0, C4, -1, 'S', 0x33), cell(1, 255, -1, 'H', 0x48)};
  MusRig rig(m);
  ASSERT_TRUE(rig.ok());
  MUS_RANDOM_CB before = mus_fx_random;
  mus_fx_random = [](uint32_t* out) {
    *out = 300;
    return out;
  };
  // The first fine tick of row 1. The replaced source returns 300, so the offset is 45 * 8 = 360,
  // shifted down by 5 to 11.
  rig.ticks(37);
  EXPECT_EQ(modifier(), ((300 - 255) * 8) >> 5);
  // The hook is global and must be put back, or later tests in the same process would also draw
  // 300. The check above does not abort on failure, so this line is still reached.
  mus_fx_random = before;
}

// Per tracker tick (882 frames at speed 6 and 125 BPM) the pitch of the middle of the tick, over rows
// first_row .. last_row; the spread between the highest and the lowest.
double pitch_spread(const std::vector<int16_t>& pcm, int first_row, int last_row) {
  double low = 1e9, high = 0;
  for (int tick = first_row * 6; tick < (last_row + 1) * 6; ++tick) {
    // Only frames 200 to 700 of the 882 are measured, which keeps the pitch changes at the tick
    // borders out of the reading.
    const double hz = mus_pitch(pcm, tick * 882 + 200, tick * 882 + 700, 44100);
    low = std::min(low, hz);
    high = std::max(high, hz);
  }
  return high - low;
}

TEST(Effects, VibratoWithoutParameterTakesTheRememberedSpeedAndDepthAtEveryLevel) {
  // C-6 on a 32-sample cycle sounds at about 1045 Hz; H48 swings its period by up to 63 of 428.
  for (uint16_t version : {L1, L2, L3}) {
    S3mModule m;
    m.version = version;
    m.samples.push_back(mus_sine_sample());
    // Only row 0 names a speed and depth; rows 1 and 2 carry zero and depend on what was
    // remembered.
    m.patterns[0] = {cell(0, s3m_note(6, 0), -1, 'H', 0x48), cell(1, 255, -1, 'H', 0), cell(2, 255, -1, 'U', 0)};
    MusRig rig(m);
    ASSERT_TRUE(rig.ok());
    // Three rows of 6 * 882 = 5292 frames each, matching the tick positions pitch_spread computes.
    const std::vector<int16_t> pcm = rig.render(3 * 5292);
    EXPECT_GT(pitch_spread(pcm, 1, 1), 150) << std::hex << version << ": H00 goes on with H48";
    // The lower bound shows that the fine vibrato still moves, the upper one that it did not run
    // at the depth of row 1.
    EXPECT_GT(pitch_spread(pcm, 2, 2), 15) << std::hex << version << ": U00 takes it as a fine vibrato";
    EXPECT_LT(pitch_spread(pcm, 2, 2), 60) << std::hex << version << ": a quarter of the depth";
  }
}

TEST(Effects, GlissandoRoundsThePitchToTheNearestSemitone) {
  S3mModule m = dc_song(L2);
  // S11 turns the rounding on in row 0; the two slide rows after it serve one detuned frequency
  // each.
  m.patterns[0] = {cell(0, s3m_note(4, 11), -1, 'S', 0x11), cell(1, 255, -1, 'G', 0), cell(2, 255, -1, 'G', 0)};
  MusRig rig(m);
  ASSERT_TRUE(rig.ok());
  // Finishes row 0, so the next fine tick is the first of row 1.
  rig.ticks(36);
  MUS_VOICE& v = mus_voices[mus_channels[0].current_voice];
  const uint64_t b4 = uint64_t{mus_note_table[71]} * 8363 / 256;
  for (double off : {0.99, 1.01}) {  // a semitone is about 6 %: both are nearer B than A sharp or C
    // The voice is detuned directly, so the result depends on the rounding and not on how far a
    // slide got.
    v.frequency = static_cast<uint32_t>(b4 * off);
    rig.ticks(1);
    // The voice's own frequency stays off pitch and the modifier makes up the difference: at 0.99
    // it has to be about 65536 / 0.99 = 66198.
    const uint64_t sounding = (uint64_t{v.frequency} * modifier()) >> 16;
    EXPECT_NEAR(static_cast<double>(sounding), static_cast<double>(b4), b4 * 0.0005) << off;
    // With the tick above this completes the row, so the second detuning meets the first tick of
    // row 2.
    rig.ticks(35);
  }
}

}  // namespace
