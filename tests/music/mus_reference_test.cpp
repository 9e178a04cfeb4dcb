// Songs made by the S3M writer, rendered by the engine and by two independent players of the format
// (openmpt123 and xmp) at 44.1 kHz with nearest-sample interpolation: song length, note onsets, pitch
// per tracker tick, relative levels and pans must agree. Where the engine plays a detail its own way
// (its clock, pans in steps of 8, the level 1-2 tempo floor, ...) the engine's value is checked and the
// reference only shows that it differs there. Skipped when the players are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mus.h"
#include "mus_engine.h"
#include "mus_rig.h"

namespace {

constexpr uint16_t L1 = 0x1301, L2 = 0x1320, L3 = 0x3214;
constexpr uint32_t kTick = 882;  // frames of a tracker tick at 125 BPM
constexpr uint32_t kStepMs = 1;  // the engine's clock step: its ticks land at most 44 frames early

const MusReference kBoth[] = {MusReference::openmpt, MusReference::xmp};

S3mCell note(int row, uint8_t n, uint8_t instrument = 1, char command = 0, uint8_t info = 0, int channel = 0) {
  S3mCell c{row, channel, n, instrument};
  c.command = command;
  c.info = info;
  return c;
}
S3mCell fx(int row, char command, uint8_t info, int channel = 0) { return note(row, 255, 0, command, info, channel); }

S3mSample impulse(uint32_t length = 64) {
  S3mSample s;
  s.data.assign(length, 0);
  s.data[0] = 120;
  return s;
}

std::string hex(uint16_t version) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", version);
  return b;
}

void skip_without_references() {
  for (MusReference who : kBoth)
    if (!mus_reference_available(who)) GTEST_SKIP() << mus_reference_name(who) << " is not installed";
}

std::vector<int16_t> engine_render(const S3mModule& m, uint32_t frames) {
  MusRig rig(m, 44100, kStepMs);
  EXPECT_TRUE(rig.ok());
  return rig.ok() ? rig.render(frames) : std::vector<int16_t>();
}

// ---- song length and onsets

struct TimingSong {
  const char* what;
  std::vector<S3mCell> p0, p1;
  std::vector<uint8_t> orders;
};

// Impulse notes on rows moved by speed, tempo, breaks, jumps, delays and loops.
const TimingSong timing_songs[] = {
    {"speed, tempo, note delay, pattern delay and a loop, then a break",
     {note(0, 0x40), note(1, 0x40, 1, 'A', 3), note(2, 0x40), note(3, 0x40, 1, 'T', 150), note(4, 0x40),
      note(5, 0x40, 1, 'S', 0xD2), note(6, 0x40, 1, 'S', 0xE2), note(7, 0x40), note(8, 0x40, 1, 'S', 0xB0),
      note(9, 0x40), note(10, 0x40, 1, 'S', 0xB1), note(11, 0x40, 1, 'C', 0x04)},
     {note(4, 0x40, 1, 'A', 6), note(5, 0x40, 1, 'T', 100), note(7, 0x40), note(8, 0x40, 1, 'C', 0)},
     {0, 254, 1}},
    {"a jump out of the middle of a pattern, then the end of the order list",
     {note(0, 0x40), note(2, 0x40, 1, 'A', 4), note(3, 0x40, 1, 'B', 1)},
     {note(0, 0x40, 1, 'A', 8), note(1, 0x40), note(2, 0x40, 1, 'C', 0)},
     {0, 1}},
    {"retrigger, sample offset and a looping impulse",
     {note(0, 0x40, 1, 'Q', 0x03), note(2, 0x40, 2, 'O', 0x02), note(4, 0x40, 3), fx(7, 'C', 0)},
     {},
     {0}},
};

TEST(MusReference, SongLengthAndNoteOnsetsMatchTheReferences) {
  skip_without_references();
  for (const TimingSong& t : timing_songs)
    for (uint16_t version : {L1, L2, L3}) {
      S3mModule m;
      m.version = version;
      m.samples = {impulse(4000), impulse(1024), impulse(2000)};  // the first outlasts a row: Q retriggers it
      m.samples[1].data[512] = 100;  // O02 starts here: an onset on the row, not 512 frames late
      m.samples[2].loop = true;      // a 500-sample loop of a lone impulse: an onset every 500 samples
      m.samples[2].loop_start = 500;
      m.samples[2].loop_end = 1000;
      m.samples[2].data[500] = 90;
      m.samples[2].c2_speed = 22050;  // C-4 plays 22050 samples a second: the loop is 1000 frames
      m.patterns = {t.p0, t.p1};
      m.orders = t.orders;
      const std::string what = std::string(t.what) + " at " + hex(version);

      uint32_t length = 0;
      double fine_tick = 0;
      std::vector<int16_t> ours;
      {
        MusRig rig(m, 44100, kStepMs);
        ASSERT_TRUE(rig.ok()) << what;
        ours = rig.render_song(44100 * 60, 16, &length);
        fine_tick = 44100.0 * mus_clock.tempo / 1440000000.0;
      }
      // The song stops at the last row's row end, which runs on that row's last fine tick: one fine
      // tick before the references' end, less up to one clock step and one piece of the rendering.
      const auto expect_length = [&](double theirs, const char* who) {
        const double early = theirs - fine_tick - length;
        EXPECT_TRUE(early > -2 && early < 44.1 + 16 + 2) << what << ": " << length << " frames, " << who << " "
                                                        << theirs << ", one fine tick " << fine_tick;
      };
      expect_length(mus_reference_duration_ms(m) * 44.1, "openmpt123");
      const std::vector<uint32_t> onsets = mus_onsets(ours, 32);
      for (MusReference who : kBoth) {
        const std::vector<int16_t> theirs = mus_reference_render(m, who);
        ASSERT_FALSE(theirs.empty()) << what << " " << mus_reference_name(who);
        if (who == MusReference::xmp) expect_length(theirs.size() / 2.0, "xmp");
        std::vector<uint32_t> expected = mus_onsets(theirs, 32);
        while (!expected.empty() && expected.back() + 45 >= length) expected.pop_back();
        ASSERT_EQ(onsets.size(), expected.size())
            << what << " " << mus_reference_name(who) << ": " << ::testing::PrintToString(onsets) << " against "
            << ::testing::PrintToString(expected);
        for (size_t i = 0; i < onsets.size(); ++i) {
          const int64_t early = int64_t{expected[i]} - onsets[i];
          EXPECT_TRUE(early >= -45 && early <= 45)  // a tempo change moves later ticks within a step
              << what << " " << mus_reference_name(who) << ": onset " << i << " at " << onsets[i] << ", expected "
              << expected[i];
        }
      }
    }
}

// ---- pitch per tick

// The pitch of the middle of every tracker tick in [first, last).
std::vector<double> tick_pitch(const std::vector<int16_t>& pcm, uint32_t first, uint32_t last) {
  std::vector<double> hz;
  for (uint32_t t = first; t < last; ++t) hz.push_back(mus_pitch(pcm, t * kTick + 80, t * kTick + 820, 44100));
  return hz;
}

// A one-pattern song played at the given levels, compared tick by tick.
struct TickSong {
  const char* what;
  std::vector<uint16_t> versions;
  std::vector<S3mCell> cells;
  uint32_t rows;
  // Ticks by which the engine runs ahead: its vibrato moves the waveform position before taking the
  // value, the references after. Ticks whose reference value lies in the next row are not compared.
  uint32_t lead = 0;
  // The reference for levels: openmpt123 spreads every slide step over its tick, so slides are
  // compared with xmp; xmp runs its tremor a tick late, so tremor is compared with openmpt123.
  MusReference who = MusReference::xmp;
};

const TickSong pitch_songs[] = {
    {"portamento down and up, fine and extra fine", {L1, L2, L3},
     {note(0, 0x50), fx(1, 'E', 0x08), fx(2, 'E', 0), fx(3, 'F', 0x10), fx(4, 'E', 0xF4), fx(5, 'F', 0xE8),
      fx(6, 'F', 0xF2)},
     7},
    {"tone portamento, with memory and with a volume slide", {L1, L2, L3},
     {note(0, 0x50), note(1, 0x52, 0, 'G', 0x08), fx(2, 'G', 0), note(3, 0x47, 0, 'G', 0x20), fx(4, 'L', 0x01)},
     5},
    {"vibrato and fine vibrato from the memory, with a volume slide", {L1, L2},
     {note(0, 0x60, 1, 'H', 0x48), fx(1, 'H', 0), fx(2, 'U', 0), fx(3, 'H', 0x24), fx(4, 'K', 0x01),
      fx(5, 'U', 0x83)},
     6, 1},
    {"vibrato, its memory and a volume slide", {L3},
     {note(0, 0x60, 1, 'H', 0x48), fx(1, 'H', 0), fx(2, 'H', 0x24), fx(3, 'K', 0x01)},
     4, 1},
    {"arpeggio and a second sample's C2 speed", {L1, L2, L3},
     {note(0, 0x50, 1, 'J', 0x37), fx(1, 'J', 0), note(2, 0x45, 2, 'J', 0x04), note(3, 0x62, 2)},
     4},
};

TEST(MusReference, PitchOfEveryTickMatchesTheReferences) {
  skip_without_references();
  for (const TickSong& s : pitch_songs)
    for (uint16_t version : s.versions) {
      S3mModule m;
      m.version = version;
      m.samples = {mus_sine_sample(32), mus_sine_sample(64, 100, 16726)};
      m.patterns[0] = s.cells;
      m.patterns[0].push_back(fx(static_cast<int>(s.rows - 1), 'C', 0));
      const std::string what = std::string(s.what) + " at " + hex(version);
      const uint32_t ticks = s.rows * 6 - 1;  // the last one is cut short by the song end
      const std::vector<double> ours = tick_pitch(engine_render(m, ticks * kTick), 0, ticks);
      for (MusReference who : kBoth) {
        const std::vector<double> theirs = tick_pitch(mus_reference_render(m, who), 0, ticks + s.lead);
        for (uint32_t t = 0; t < ticks; ++t) {
          if (t / 6 != (t + s.lead) / 6) continue;
          const double hz = theirs[t + s.lead];
          EXPECT_NEAR(ours[t], hz, hz * (s.lead ? 0.015 : 0.005) + 1)
              << what << " " << mus_reference_name(who) << ": tick " << t << " of row " << t / 6;
        }
      }
    }
}

// ---- levels and pans

// Per tracker tick the RMS of the middle of the tick, one value per side.
struct Level {
  double left, right;
};
std::vector<Level> tick_levels(const std::vector<int16_t>& pcm, uint32_t ticks) {
  std::vector<Level> out;
  for (uint32_t t = 0; t < ticks; ++t) {
    double l = 0, r = 0;
    const uint32_t from = t * kTick + 120, to = t * kTick + 820;
    for (uint32_t f = from; f < to && 2 * f + 1 < pcm.size(); ++f) {
      l += double(pcm[2 * f]) * pcm[2 * f];
      r += double(pcm[2 * f + 1]) * pcm[2 * f + 1];
    }
    out.push_back({std::sqrt(l / (to - from)), std::sqrt(r / (to - from))});
  }
  return out;
}

const TickSong level_songs[] = {
    {"volume column and volume slides: normal, fine, from memory", {L1, L2, L3},
     {note(0, 0x50), note(1, 0x50, 1, 'D', 0x04), fx(2, 'D', 0), fx(3, 'D', 0x30), fx(4, 'D', 0xF8), fx(5, 'D', 0x3F),
      S3mCell{6, 0, 0x50, 1, 20}, fx(7, 'D', 0x20)},
     8},
    // Level 1 remembers no tremor parameter: I00 there is a tremor of 0 and 0 (see below).
    {"note cut, tremor and a retrigger that halves the volume", {L2, L3},
     {note(0, 0x50, 1, 'S', 0xC3), note(1, 0x50, 1, 'I', 0x21), fx(2, 'I', 0), note(3, 0x50, 1, 'Q', 0x72)},
     4, 0, MusReference::openmpt},
};

TEST(MusReference, RelativeLevelsOfEveryTickMatchTheReference) {
  skip_without_references();
  for (const TickSong& s : level_songs)
    for (uint16_t version : s.versions) {
      S3mModule m;
      m.version = version;
      m.samples = {mus_sine_sample(32, 100)};
      m.patterns[0] = s.cells;
      m.patterns[0].push_back(fx(static_cast<int>(s.rows - 1), 'C', 0));
      const std::string what = std::string(s.what) + " at " + hex(version) + " against " + mus_reference_name(s.who);
      const uint32_t ticks = s.rows * 6 - 1;  // the last one is cut short by the song end
      const std::vector<Level> ours = tick_levels(engine_render(m, ticks * kTick), ticks);
      const std::vector<Level> theirs = tick_levels(mus_reference_render(m, s.who), ticks);
      // One gain per file: the players' absolute scales differ.
      const double gain = (theirs[0].left + theirs[0].right) / (ours[0].left + ours[0].right);
      for (uint32_t t = 0; t < ticks; ++t) {
        const double a = (ours[t].left + ours[t].right) * gain, b = theirs[t].left + theirs[t].right;
        EXPECT_NEAR(a, b, b * 0.05 + 30) << what << ": tick " << t << " of row " << t / 6;
      }
    }
}

TEST(MusReference, PansFollowTheChannelSettingsThePanTableAndS8) {
  skip_without_references();
  // Channels 0-3 on rows of their own: a left and a right channel setting without a pan table at
  // levels 1-2, then pan-table values and S8x. The engine's pans are the nibble x 8 of 128 (left
  // channels 24, right 96 without a table); the players use nibble / 15 and about 3/16 and 13/16.
  struct PanCase {
    const char* what;
    bool table;
    int pan;   // pan-table nibble, -1 none
    int s8;    // S8x nibble, -1 none
    int channel;
    double ours;  // right / (left + right) by the engine
  };
  const PanCase cases[] = {
      {"a left channel", false, -1, -1, 0, 24 / 128.0},
      {"a right channel", false, -1, -1, 1, 96 / 128.0},
      {"pan 0", true, 0, -1, 0, 0.0},
      {"pan 4", true, 4, -1, 0, 32 / 128.0},
      {"pan 12", true, 12, -1, 1, 96 / 128.0},
      {"pan 15", true, 15, -1, 1, 120 / 128.0},
      {"S80", false, -1, 0, 1, 0.0},
      {"S84", false, -1, 4, 1, 32 / 128.0},
      {"S8C", false, -1, 12, 0, 96 / 128.0},
  };
  for (const PanCase& c : cases) {
    S3mModule m;
    m.samples = {mus_sine_sample(32, 100)};
    if (c.table) {
      m.pans.assign(32, 8);
      m.pans[c.channel] = c.pan;
    }
    m.patterns[0] = {note(0, 0x50, 1, c.s8 >= 0 ? 'S' : 0, static_cast<uint8_t>(0x80 | (c.s8 & 15)), c.channel),
                     fx(1, 'C', 0)};
    const std::vector<Level> ours = tick_levels(engine_render(m, 6 * kTick), 6);
    const double share = ours[3].right / (ours[3].left + ours[3].right);
    EXPECT_NEAR(share, c.ours, 0.01) << c.what;
    for (MusReference who : kBoth) {
      const std::vector<Level> theirs = tick_levels(mus_reference_render(m, who), 6);
      const double their_share = theirs[3].right / (theirs[3].left + theirs[3].right);
      EXPECT_NEAR(share, their_share, 0.09) << c.what << " " << mus_reference_name(who);
    }
  }
}

TEST(MusReference, TempoBelow33IsIgnoredBelowLevelThreeWhereThePlayersTakeIt) {
  skip_without_references();
  // T20 on the first of two rows: the engine keeps 125 BPM at levels 1-2 and takes 32 BPM at level 3;
  // both players take 32 BPM at every level.
  for (uint16_t version : {L1, L2, L3}) {
    S3mModule m;
    m.version = version;
    m.samples = {impulse()};
    m.patterns[0] = {note(0, 0x40, 1, 'T', 0x20), note(1, 0x40, 1, 'C', 0)};
    uint32_t length = 0;
    {
      MusRig rig(m, 44100, kStepMs);
      ASSERT_TRUE(rig.ok());
      rig.render_song(44100 * 10, 16, &length);
    }
    const double bpm = version == L3 ? 32 : 125;
    const double row = 44100 * 6 * 2.5 / bpm, fine_tick = row / 36;
    EXPECT_NEAR(length, 2 * row - fine_tick, 44 + 16) << hex(version);
    const double theirs = mus_reference_render(m, MusReference::xmp).size() / 2.0;
    EXPECT_NEAR(theirs, 2 * 44100 * 6 * 2.5 / 32, 12) << hex(version) << " xmp";  // it rounds each tick
  }
}

}  // namespace
