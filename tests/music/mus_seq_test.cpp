// The sequencer on small songs: row onsets from the output clock at several rates and tempos, the
// order list, breaks, jumps, loops and delays, positioning, and output that does not depend on how
// the caller cuts its buffers.
#include "mus_seq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "mus.h"
#include "mus_engine.h"
#include "mus_rig.h"

namespace {

// The helpers below play this one pitch, the S3M reference note at which a sample runs at its own
// c2_speed.
const uint8_t C4 = s3m_note(4, 0);

// One full-scale sample followed by fifteen zeros makes each note start a single click, which
// mus_onsets can find to the frame. With c2_speed equal to the output rate, C4 steps through the
// data one sample per output frame, so the click is not stretched. A caller that renders at
// another rate passes that rate in.
S3mModule impulse_song(uint32_t c2 = 44100) {
  S3mModule m;
  S3mSample s;
  s.data.assign(16, 0);
  s.data[0] = 127;
  s.c2_speed = c2;
  m.samples.push_back(s);
  return m;
}

S3mCell note(int row, int channel = 0) { return S3mCell{row, channel, C4, 1}; }
// The effect goes on channel 0. Without a note the cell holds 255 and instrument 0, the empty
// values, so the command acts on whatever already sounds and adds no onset of its own.
S3mCell fx(int row, char command, uint8_t info, bool with_note = false) {
  S3mCell c{row, 0, with_note ? C4 : uint8_t{255}, static_cast<uint8_t>(with_note ? 1 : 0)};
  c.command = command;
  c.info = info;
  return c;
}

struct ClockCase {
  uint32_t rate, step_ms;
  uint8_t speed, tempo;
};

TEST(Sequencer, RowsStartOnTheOutputClockAtAnyRateAndTempo) {
  const ClockCase cases[] = {{44100, 8, 6, 125}, {48000, 8, 6, 150}, {22050, 8, 3, 125}, {44100, 1, 6, 137}};
  for (const ClockCase& c : cases) {
    S3mModule m = impulse_song(c.rate);
    m.speed = c.speed;
    m.tempo = c.tempo;
    for (int r = 0; r < 8; ++r) m.patterns[0].push_back(note(r));
    // A tick lasts 2.5 / tempo seconds and a row has speed ticks: 44100 * 2.5 * 6 / 125 = 5292
    // frames for the first case. It is kept as a double because other cases, such as tempo 137,
    // give no whole number.
    const double row = c.rate * 2.5 * c.speed / c.tempo;
    MusRig rig(m, c.rate, c.step_ms);
    ASSERT_TRUE(rig.ok());
    // Eight and a half rows take in the last note, at seven rows, and run past the start of row 8,
    // where a stray ninth onset would show up in the count.
    const std::vector<uint32_t> onsets = mus_onsets(rig.render(static_cast<uint32_t>(row * 8.5)));
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.step_ms << " ms, speed " << int{c.speed} << ", "
                                    << int{c.tempo} << " BPM");
    ASSERT_EQ(onsets.size(), 8u);
    const double step = c.rate * c.step_ms / 1000.0;
    for (int r = 0; r < 8; ++r) {
      const double expected = r * row;
      // The window is lopsided: a row may start up to one clock step early, 352.8 frames for 8 ms
      // at 44100 Hz, but no more than 2 frames late. Both bounds are taken from the song's start,
      // so an error that adds up from row to row fails here.
      EXPECT_GE(onsets[r], expected - step - 1) << "row " << r;
      EXPECT_LE(onsets[r], expected + 2) << "row " << r;
    }
  }
}

TEST(Sequencer, SpeedTempoNoteDelayAndPatternDelayMoveTheOnsets) {
  S3mModule m = impulse_song();
  // Eight cells carry notes but seven onsets are due. Row 2 lasts 3 * 5292 = 15876 frames and
  // sounds once, so row 3 starts at 10584 + 15876 = 26460. Row 4 is silent yet still takes its
  // 5292 frames, which puts row 5 at 37044.
  m.patterns[0] = {note(0), fx(1, 'S', 0xD3, true), fx(2, 'S', 0xE2, true), note(3), fx(4, 'S', 0xD7, true),
                   fx(5, 'A', 3, true), fx(6, 'T', 150, true), note(7)};
  MusRig rig(m, 44100, 1);
  ASSERT_TRUE(rig.ok());
  const std::vector<uint32_t> onsets = mus_onsets(rig.render(50000));
  // Rows of 5292 frames; SD3 three ticks late; SE2 plays row 2 three times; SD7 lies past its row and is
  // dropped; A03 halves row 5; T150 makes row 6 last 2205 frames.
  const std::vector<double> expected = {0, 5292 + 2646, 10584, 26460, 37044, 39690, 41895};
  ASSERT_EQ(onsets.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // 45 frames is one 1 ms step at 44100 Hz, 44.1 frames, rounded up.
    EXPECT_GE(onsets[i], expected[i] - 45) << i;
    EXPECT_LE(onsets[i], expected[i] + 2) << i;
  }
}

TEST(Sequencer, OutputDoesNotDependOnHowTheBufferIsCut) {
  S3mModule m = impulse_song(8363);
  m.samples[0].data.assign(300, 0);
  // A looped sine keeps the voice sounding between rows, so a slip in sample position or volume at
  // a buffer edge changes the output. The impulse would leave most frames at zero and hide it.
  for (int i = 0; i < 300; ++i) m.samples[0].data[i] = static_cast<int>(100 * std::sin(i * 0.2));
  m.samples[0].loop = true;
  m.samples[0].loop_start = 100;
  m.samples[0].loop_end = 300;
  m.speed = 3;
  // The slides, vibrato, retrigger, arpeggio, portamento and tremolo all carry state from tick to
  // tick, which must not depend on where a call to render ends. Channel 1 adds a second voice that
  // the 254 on row 7 cuts.
  m.patterns[0] = {note(0), fx(1, 'D', 0x04), fx(2, 'E', 0x08), fx(3, 'H', 0x48), note(4, 1), fx(5, 'Q', 0x32),
                   fx(6, 'J', 0x37), S3mCell{7, 1, 254}, fx(8, 'G', 0x10, true), fx(9, 'R', 0x44)};
  // 19 is 16 + 2 + 1, so or-ing in 4 or 8 changes the interpolation bits and leaves the others as
  // they are.
  for (uint8_t interp : {0, 4, 8}) {
    std::vector<int16_t> whole, pieces;
    {
      MusRig rig(m, 44100, 8, static_cast<uint8_t>(19 | interp));
      ASSERT_TRUE(rig.ok());
      whole = rig.render(40000, {40000});
    }
    {
      MusRig rig(m, 44100, 8, static_cast<uint8_t>(19 | interp));
      // The sizes fall on both sides of the 8 ms step of 352.8 frames: 1, 2, 3 and 7 end inside a
      // step, 353 is about one step, and 4096 spans more than eleven.
      pieces = rig.render(40000, {1, 3, 7, 353, 4096, 2, 1000});
    }
    EXPECT_EQ(whole, pieces) << "interpolation " << int{interp};
    int loud = 0;
    // Two silent renders would also compare equal, so the match above proves something only if
    // enough samples are non-zero.
    for (int16_t s : whole) loud += s != 0;
    EXPECT_GT(loud, 20000) << "the song sounds";
  }
}

// (order, row) pairs as the song reaches them, tick by tick.
std::vector<std::pair<int, int>> walk(MusRig& rig, size_t count) {
  // The position is read once before the first tick, so the list starts with the row the song was
  // placed on.
  std::vector<std::pair<int, int>> seen;
  MUS_PARAMS p{};
  mus_get_params(&p);
  seen.emplace_back(p.order, p.row);
  // The limit of 18432 ticks keeps a song that stops advancing from hanging the test; the list
  // then comes back short and the comparison fails.
  for (int t = 0; t < 64 * 36 * 8 && seen.size() < count; ++t) {
    rig.ticks(1);
    mus_get_params(&p);
    // A stopped song leaves the loop before its position is recorded, so the place where it came
    // to rest adds no pair.
    if (!(p.state & MUS_STATE_PLAYING)) break;
    // Only a change of position is added. A row that repeats itself directly, as a loop from row 2
    // to row 2 does, therefore appears once.
    if (seen.back() != std::make_pair(int{p.order}, int{p.row})) seen.emplace_back(p.order, p.row);
  }
  return seen;
}

struct FlowCase {
  const char* what;
  // The tracker version picks the compatibility level: 0x1320 gives level 2 and 0x3214 level 3,
  // and the same cells can lead to different rows under each.
  uint16_t version;
  std::vector<uint8_t> orders;
  std::vector<S3mCell> cells;  // pattern 0; patterns 1 and 2 are empty
  // walk is asked for exactly this many pairs, so the list checks the start of the path and says
  // nothing about what follows.
  std::vector<std::pair<int, int>> expected;
};

TEST(Sequencer, BreaksJumpsAndLoopsChangeThePosition) {
  // The break parameter is read as two decimal digits: 0x10 leads to row 10, and 0x70 means row
  // 70, past the last row 63. With a jump and a break on one row, the jump gives the order and the
  // break the row. SB2 repeats rows 1 and 2 twice more, three passes in all.
  const FlowCase cases[] = {
      {"break to row 5 of the next order", 0x1320, {0, 1}, {fx(2, 'C', 0x05)}, {{0, 0}, {0, 1}, {0, 2}, {1, 5}, {1, 6}}},
      {"jump to order 2", 0x1320, {0, 1, 2}, {fx(1, 'B', 2)}, {{0, 0}, {0, 1}, {2, 0}, {2, 1}}},
      {"jump with break", 0x1320, {0, 1, 2}, {fx(1, 'B', 2), S3mCell{1, 1, 255, 0, -1, 'C', 0x10}},
       {{0, 0}, {0, 1}, {2, 10}}},
      {"a skip entry is passed over", 0x1320, {0, 254, 2}, {fx(0, 'C', 0)}, {{0, 0}, {2, 0}, {2, 1}}},
      {"break past the last row is ignored at level 2", 0x1320, {0, 1}, {fx(2, 'C', 0x70)},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {"and goes to row 0 at level 3", 0x3214, {0, 1}, {fx(2, 'C', 0x70)}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
      {"pattern loop at level 3", 0x3214, {0}, {fx(1, 'S', 0xB0), fx(2, 'S', 0xB2)},
       {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}}},
      {"pattern loop at level 2", 0x1320, {0}, {fx(1, 'S', 0xB0), fx(2, 'S', 0xB1)},
       {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}}},
  };
  for (const FlowCase& c : cases) {
    S3mModule m = impulse_song();
    m.version = c.version;
    m.orders = c.orders;
    m.patterns = {c.cells, {}, {}};
    MusRig rig(m, 44100, 8, 19, 3);
    ASSERT_TRUE(rig.ok()) << c.what;
    EXPECT_EQ(walk(rig, c.expected.size()), c.expected) << c.what;
  }
}

// Ten pairs are asked for but three expected, so walk has to leave by the cleared playing flag.
// The SB2 on row 2 finds no SB0 before it and returns to its own row, which walk shows as a single
// pair.
TEST(Sequencer, ASecondLoopAtLevelOneWithoutALoopStartEndsTheSong) {
  S3mModule m = impulse_song();
  m.version = 0x1301;
  m.patterns[0] = {fx(2, 'S', 0xB2)};
  MusRig rig(m, 44100, 8, 19, 1);
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(walk(rig, 10), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}})) << "row 2 again, then the end";
  MUS_PARAMS p{};
  mus_get_params(&p);
  EXPECT_EQ(p.state & (MUS_STATE_PLAYING | MUS_STATE_END), MUS_STATE_END);
  EXPECT_EQ(p.row, 2);
}

TEST(Sequencer, TheSongEndsWhenARowComesAgainAndLoopsOnlyWhenAsked) {
  S3mModule m = impulse_song();
  // At speed 1 a row takes 882 frames, so both patterns take 128 * 882 = 112896. The 2000 calls of
  // 64 frames below give 128000, enough to reach the end, and each is far shorter than a row, so
  // no order slips by between two reads.
  m.speed = 1;
  m.orders = {0, 254, 1, 255};
  m.patterns = {{note(0)}, {note(0)}};
  for (uint8_t state : {1, 3}) {
    MusRig rig(m, 44100, 8, 19, state);
    ASSERT_TRUE(rig.ok());
    std::vector<int> orders = {0};
    MUS_PARAMS p{};
    for (int i = 0; i < 2000; ++i) {
      rig.render(64);
      mus_get_params(&p);
      if (p.order != orders.back()) orders.push_back(p.order);
      if (p.state & MUS_STATE_END) break;
    }
    // Order 1 holds the skip mark 254 and is never seen. The position returns to order 0 at the
    // end even when the song stops there.
    EXPECT_EQ(orders, (std::vector<int>{0, 2, 0})) << "state " << int{state};
    EXPECT_TRUE(p.state & MUS_STATE_END);
    EXPECT_EQ((p.state & MUS_STATE_PLAYING) != 0, state == 3) << "stops unless looping";
    const std::vector<int16_t> after = rig.render(2000);
    bool silent = true;
    for (int16_t s : after) silent = silent && s == 0;
    EXPECT_EQ(silent, state == 1);
  }
}

TEST(Sequencer, AnOrderListWithNothingToPlayStopsWithoutAnEnd) {
  // One list ends at once and the other holds only skip marks. Loading succeeds for both, and the
  // search for a playable order has to finish without going round for ever.
  for (const std::vector<uint8_t>& orders : {std::vector<uint8_t>{255}, std::vector<uint8_t>{254, 254}}) {
    S3mModule m = impulse_song();
    m.orders = orders;
    MusRig rig(m);
    ASSERT_TRUE(rig.ok());
    MUS_PARAMS p{};
    mus_get_params(&p);
    EXPECT_EQ(p.state & (MUS_STATE_PLAYING | MUS_STATE_END), 0);
    const std::vector<int16_t> out = rig.render(1000);
    for (int16_t s : out) ASSERT_EQ(s, 0);
  }
}

TEST(Sequencer, PositioningPutsEveryReaderAtItsFirstEventFromThatRow) {
  S3mModule m = impulse_song();
  m.patterns[0] = {note(3), note(12), note(20, 1), fx(40, 'C', 0)};
  MusRig rig(m);
  ASSERT_TRUE(rig.ok());
  // The KEEP values leave their settings alone; only the sixth argument, the row, changes.
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, 10, MUS_KEEP16, MUS_KEEP16);
  EXPECT_EQ(mus_seq.delta[0], 2) << "row 12 from row 10";
  EXPECT_EQ(mus_seq.delta[8], 10) << "channel 1 plays on track 8";
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, 30, MUS_KEEP16, MUS_KEEP16);
  // From row 30 the next event on track 0 is the break on row 40. Track 8 had its only note on row
  // 20, so it has nothing left to read.
  EXPECT_EQ(mus_seq.delta[0], 10);
  EXPECT_EQ(mus_seq.read[8], nullptr) << "a stream that ended before the row is closed";
  // Rows 30 to 32 hold no events. An onset here would mean that a note from before the new
  // position was still played.
  const std::vector<uint32_t> onsets = mus_onsets(rig.render(5292 * 3));
  EXPECT_TRUE(onsets.empty());
}

TEST(Sequencer, ARateChangeKeepsTheTempoInRealTime) {
  S3mModule m = impulse_song();
  // 2.5 * 2 / 125 is 0.04 s, so one second of sound ends at row 25 whatever the output rate.
  m.speed = 2;  // rows of 0.04 s
  MUS_PARAMS straight{}, half{}, changed{};
  {
    MusRig rig(m, 44100);
    ASSERT_TRUE(rig.ok());
    rig.render(44100);
    mus_get_params(&straight);
  }
  {
    MusRig rig(m, 22050);
    rig.render(22050);
    mus_get_params(&half);
  }
  {
    MusRig rig(m, 44100);
    // Pieces of 333 and 777 frames make the rate change come after uneven calls, so time left over
    // inside the clock has to carry across it.
    rig.render(22050, {333});
    mus_set_params(MUS_KEEP32, 22050, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
    rig.render(11025, {777});
    mus_get_params(&changed);
  }
  EXPECT_EQ(straight.row, 25);
  EXPECT_EQ(half.row, straight.row);
  EXPECT_EQ(changed.row, straight.row) << "half a second at each rate";
  EXPECT_EQ(changed.order, straight.order);
}

struct LengthCase {
  const char* what;
  std::vector<uint8_t> orders;
  std::vector<std::vector<S3mCell>> patterns;
  uint8_t speed;
  // Both are in output frames at 44100 Hz: the time until a row comes again, and the time at which
  // that row was first played.
  uint32_t length, loop;
};

TEST(Sequencer, SongLengthAndTimeOfAPositionBySeekReplay) {
  // T150 already counts for the row it stands on, so all 64 rows take 4410 frames. In the last
  // case order 0 gives 64 rows and rows 0 to 3 of order 1 give four more, 68 in all; the jump then
  // returns to the start of order 1, 64 rows in.
  const LengthCase cases[] = {
      {"one pattern", {0}, {{}}, 6, 64 * 5292, 0},
      {"speed 3", {0}, {{}}, 3, 64 * 2646, 0},
      {"a tempo change on the first row", {0}, {{fx(0, 'T', 150)}}, 6, 64 * 4410, 0},
      {"a break after 16 rows, then a jump back", {0, 1}, {{fx(15, 'C', 0)}, {fx(0, 'B', 0)}}, 6, 17 * 5292, 0},
      {"a jump that loops the second order", {0, 1}, {{}, {fx(3, 'B', 1)}}, 6, 68 * 5292, 64 * 5292},
  };
  for (const LengthCase& c : cases) {
    S3mModule m = impulse_song();
    m.orders = c.orders;
    m.patterns = c.patterns;
    m.speed = c.speed;
    MusRig rig(m, 44100, 8, 19, 3);
    ASSERT_TRUE(rig.ok()) << c.what;
    uint32_t out[2] = {0, 0};
    mus_song_length(out);
    // 16.16 clock constants: within a few frames of the exact length.
    EXPECT_NEAR(out[0], c.length, 16) << c.what;
    EXPECT_NEAR(out[1], c.loop, 16) << c.what;
    MUS_PARAMS p{};
    EXPECT_EQ(mus_get_params(&p)->state, 3) << c.what << ": the state flags are put back";
  }
  S3mModule m = impulse_song();
  m.patterns[0] = {fx(30, 'C', 0)};
  MusRig rig(m, 44100, 8, 19, 3);
  ASSERT_TRUE(rig.ok());
  uint32_t at = 0;
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, 10, MUS_KEEP16, MUS_KEEP16);
  // A return of 0 means the position was reached and its time stored. The first argument chooses a
  // replay without or with sound, and both must give 10 * 5292 = 52920 frames.
  EXPECT_EQ(mus_position_time(0, &at), 0);
  EXPECT_NEAR(at, 10u * 5292, 4);
  EXPECT_EQ(mus_position_time(1, &at), 0) << "with sound";
  EXPECT_NEAR(at, 10u * 5292, 4);
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, 40, MUS_KEEP16, MUS_KEEP16);
  EXPECT_EQ(mus_position_time(0, &at), 2) << "row 40 is never played: the song breaks at row 30";
  EXPECT_EQ(at, 0xFFFFFFFFu);
  MUS_PARAMS p{};
  mus_get_params(&p);
  EXPECT_EQ(p.row, 40) << "the position is given back";
  EXPECT_EQ(p.state, 3);
}

}  // namespace
