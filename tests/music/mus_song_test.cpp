// The S3M loader on modules built by the fixture writer: event streams cell by cell, the header by
// version and load flag, sample conversion, and damaged files refused without a block left behind.
#include "mus_song.h"

#include <gtest/gtest.h>

#include <vector>

#include "mus_engine.h"
#include "s3m_writer.h"

namespace {

// Trackers form a chain, and a slot in use holds a non-null pointer. Counting over the whole chain
// finds a block wherever it was recorded.
int live_blocks(const MUS_MEM_TRACKER* t) {
  int n = 0;
  for (; t; t = t->next)
    for (void* raw : t->raw) n += raw != nullptr;
  return n;
}

// Each test gets a tracker of its own, so the count in TearDown covers only what that test loaded.
// Songs obtained through load are freed there and must not be freed by the test as well.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override { tracker = mus_mem_tracker_create(); }
  void TearDown() override {
    // The songs go first: the count below is zero only once their blocks are back, and the tracker
    // that recorded them must outlive them.
    for (MUS_SONG* s : songs) mus_song_blocks_free(s, tracker);
    EXPECT_EQ(live_blocks(tracker), 0) << "every block of a song comes back";
    EXPECT_EQ(mus_mem_tracker_destroy(tracker), 1);
  }
  MUS_SONG* load(const S3mModule& m, uint32_t flag = 2) {
    // The file image dies when load returns while tests go on reading the song, so the converter
    // has to copy what it keeps.
    const std::vector<uint8_t> image = s3m_build(m);
    MUS_SONG* s = mus_s3m_convert(image.data(), image.size(), flag, tracker);
    // A refused file gives null and is not listed, so TearDown never frees a null song.
    if (s) songs.push_back(s);
    return s;
  }
  static std::vector<uint8_t> stream(const MUS_SONG* s, uint32_t pattern, uint32_t track) {
    // Each pattern owns 32 consecutive entries, so track 8 of pattern 1 is entry 40.
    const MUS_TRACK* t = s->tracks[pattern * 32 + track];
    // An empty track has null data, so its length is tested before a range is built from the
    // pointer.
    return t->length ? std::vector<uint8_t>(t->data, t->data + t->length) : std::vector<uint8_t>{};
  }
  MUS_MEM_TRACKER* tracker = nullptr;
  std::vector<MUS_SONG*> songs;
};

S3mModule one_sample() {
  S3mModule m;
  m.samples.push_back(S3mSample{});
  m.samples[0].data = {0, 10, 20, 30};
  return m;
}

struct StreamCase {
  const char* what;
  std::vector<S3mCell> cells;
  std::vector<uint8_t> expected;  // track 0 of pattern 0
};

TEST_F(Loader, CellsBecomeTheirEventStreams) {
  // These become 60 and 72 in the streams: twelve per octave, with C of octave 4 at 60.
  const uint8_t c4 = s3m_note(4, 0), c5 = s3m_note(5, 0);
  // The first byte of an event is its distance in rows from the event before it, 0 for a second
  // event on the same row. Instruments count from 0 and volumes are doubled, so instrument 3 at
  // volume 40 gives 2 and 80. Effect D with info 0x0F sets the high bit on 36 and appends the
  // info; with info 0 both are left out.
  const StreamCase cases[] = {
      {"note, instrument and volume", {{0, 0, c4, 3, 40}}, {0, 124, 0x00, 60 | 0x80, 0, 2, 80}},
      {"note alone", {{0, 0, c4}}, {0, 124, 0, 60, 0}},
      {"note and volume 0 without instrument", {{0, 0, c4, 0, 0}}, {0, 124, 0, 60, 0, 0, 125, 0x84, 0, 0, 0}},
      {"note cut with instrument and volume",
       {{0, 0, 254, 2, 10}},
       {0, 125, 2, 0, 0, 0, 125, 0x86, 0, 0, 1, 0, 125, 0x84, 0, 0, 20}},
      {"instrument only", {{0, 0, 255, 5}}, {0, 125, 0x86, 0, 0, 4}},
      {"effect info 0 leaves the parameter to memory", {{0, 0, 255, 0, -1, 'D', 0}}, {0, 125, 36, 0, 1}},
      {"effect with info", {{0, 0, 255, 0, -1, 'D', 0x0F}}, {0, 125, 36 | 0x80, 0, 1, 0x0F}},
      {"tone portamento with note and instrument",
       {{0, 0, c5, 1, -1, 'G', 8}},
       {0, 125, 39 | 0x80, 0x80, 1, 8, 73, 1, 0}},
      {"tone portamento with note only", {{0, 0, c5, 0, -1, 'G', 8}}, {0, 125, 39, 0x80, 1, 8, 73}},
      {"tone portamento with cut and volume",
       {{0, 0, 254, 0, 12, 'G', 0}},
       {0, 125, 39, 0, 1, 0, 125, 2, 0, 0, 0, 125, 0x84, 0, 0, 24}},
      {"rows carry deltas from the previous event",
       {{2, 0, c4}, {5, 0, 255, 0, -1, 'A', 3}, {5, 0, c4}},
       {2, 124, 0, 60, 0, 3, 124, 0, 60, 0, 0, 125, 33 | 0x80, 0, 1, 3}},
      {"an S command gives the note-delay pre-event first",
       {{1, 0, c4, 0, -1, 'S', 0xD2}},
       {1, 125, 59 | 0x80, 0, 1, 0xD2, 0, 124, 0, 60, 0, 0, 125, 51 | 0x80, 0, 1, 0xD2}},
  };
  for (const StreamCase& c : cases) {
    S3mModule m = one_sample();
    m.patterns[0] = c.cells;
    const MUS_SONG* s = load(m);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(stream(s, 0, 0), c.expected) << c.what;
  }
}

TEST_F(Loader, ChannelsOfOneTrackShareItsStreamAndANoteDelayDropsEarlierNotes) {
  S3mModule m = one_sample();
  // All three channels are sent to track 0, so their cells compete for one stream. Track 8, which
  // channel 1 would otherwise use, must then stay empty.
  m.settings[0] = 0;
  m.settings[1] = 0;
  m.settings[2] = 0;
  // The delay on channel 1 removes the note gathered before it, 60, while 62 and 64 are written.
  // On row 1 the D of channel 0 gives way to the E of channel 2.
  m.patterns[0] = {{0, 0, s3m_note(4, 0)}, {0, 1, s3m_note(4, 2), 0, -1, 'S', 0xD3}, {0, 2, s3m_note(4, 4)},
                   {1, 0, 255, 0, -1, 'D', 1}, {1, 2, 255, 0, -1, 'E', 2}};
  const MUS_SONG* s = load(m);
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> expected = {
      0, 125, 59 | 0x80, 0, 1, 0xD3,  // pre-event
      0, 124, 0, 62, 0,               // channel 0's note is dropped; channel 1's stays
      0, 124, 0, 64, 0,               // and so does the one after it
      0, 125, 51 | 0x80, 0, 1, 0xD3,  // one effect per track and row
      1, 125, 37 | 0x80, 0, 1, 2,     // the last channel's effect wins
  };
  EXPECT_EQ(stream(s, 0, 0), expected);
  EXPECT_TRUE(stream(s, 0, 8).empty());
  // A track that no channel feeds still exists and knows its number; only its data is null.
  EXPECT_EQ(s->tracks[31]->channel, 31);
  EXPECT_EQ(s->tracks[31]->data, nullptr);
}

struct HeaderCase {
  uint16_t version;
  uint16_t file_flags;
  // This is the loader's own argument, not part of the file. With 0x1301, going from 1 to 0 moves
  // the pans from 24 and 96 to 0 and 128.
  uint32_t load_flag;
  uint8_t flags1, flags2, flags3, flags4;
  uint32_t low, high;
  uint8_t pan_left, pan_right;
  uint8_t groups;
};

TEST_F(Loader, HeaderFlagsFollowTheTrackerVersionAndTheLoadFlag) {
  // The first four rows step through versions and load flags, the next two add one file flag each
  // to 0x1320, and the last shows level 3, where the frequency range is the full 32 bits and the
  // pans are centred at 64.
  const HeaderCase cases[] = {
      {0x1300, 0, 2, 0x01, 0x02, 0x29, 1, 110848, 57267712, 24, 96, 3},   // level 1; 0x1300 slides on tick 1
      {0x1301, 0, 1, 0x01, 0x0A, 0x21, 1, 110848, 57267712, 24, 96, 3},   // level 1, change mode 0
      {0x1301, 0, 0, 0x01, 0x0A, 0x29, 2, 111360, 57265920, 0, 128, 3},   // hard pans with load flag 0
      {0x1320, 64, 2, 0x01, 0x02, 0x49, 1, 110848, 57267712, 24, 96, 4},  // level 2, slides on every tick
      {0x1320, 1, 2, 0x00, 0x0A, 0x49, 1, 110848, 57267712, 24, 96, 4},   // old vibrato
      {0x1320, 16, 2, 0x41, 0x0A, 0x49, 1, 1068288, 8088576, 24, 96, 4},  // frequency limits
      {0x3214, 0, 2, 0x21, 0x08, 0x71, 1, 0, 4294967295u, 64, 64, 14},    // level 3
  };
  for (const HeaderCase& c : cases) {
    S3mModule m = one_sample();
    m.version = c.version;
    m.flags = c.file_flags;
    // Speed and tempo differ from the usual 6 and 125, so a loader that ignored the file would be
    // caught.
    m.speed = 3;
    m.tempo = 150;
    m.global_volume = 48;
    const MUS_SONG* s = load(m, c.load_flag);
    ASSERT_NE(s, nullptr) << std::hex << c.version;
    const MUS_SONG_HEADER* h = s->header;
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " flags " << c.file_flags << " load " << c.load_flag);
    EXPECT_EQ(h->flags1, c.flags1);
    EXPECT_EQ(h->flags2, c.flags2);
    EXPECT_EQ(h->flags3, c.flags3);
    EXPECT_EQ(h->flags4, c.flags4);
    EXPECT_EQ(h->lowest_frequency, c.low);
    EXPECT_EQ(h->highest_frequency, c.high);
    EXPECT_EQ(h->channel_pans[0], c.pan_left);
    EXPECT_EQ(h->channel_pans[8], c.pan_right);
    EXPECT_EQ(h->groups[0], c.groups);
    // Six units per tick: 3 * 6 = 18. The tempo is 600000000 / 150 = 4000000, so a larger stored
    // value means a slower song. Global volume is doubled from 48 to 96 while the master volume
    // stays as it was.
    EXPECT_EQ(h->row_length, 18);
    EXPECT_EQ(h->tempo, 4000000u);
    EXPECT_EQ(h->global_volume, 96);
    EXPECT_EQ(h->master_volume, 48);
    // The count includes the closing end mark after the single order 0.
    EXPECT_EQ(h->order_count, 2);
    EXPECT_EQ(h->orders[0], 0);
    EXPECT_EQ(h->orders[1], MUS_ORDER_END);
  }
}

TEST_F(Loader, PanTableAndLevelThreeChannelMapping) {
  S3mModule m = one_sample();
  // -1 leaves a channel without a pan entry. An entry from 0 to 15 is multiplied by 8, so 15 gives
  // 120 and 3 gives 24.
  m.pans.assign(32, -1);
  m.pans[1] = 15;
  m.pans[2] = 3;
  const MUS_SONG* s2 = load(m);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->header->channel_pans[8], 120) << "channel 1 (setting 8) sets track 8's pan";
  EXPECT_EQ(s2->header->channel_pans[1], 24) << "channel 2 has setting 1";
  m.version = 0x3214;
  // Adding 128 to a setting disables the channel. The cell on it shows how each level treats this:
  // level 3 writes the note but mutes the track, level 2 writes nothing.
  m.settings[3] = 128 + 3;
  m.patterns[0] = {{0, 3, s3m_note(4, 0)}};
  const MUS_SONG* s3 = load(m);
  ASSERT_NE(s3, nullptr);
  // At level 3 pans are stored by channel number, so the 120 found on track 8 above is now on
  // track 1.
  EXPECT_EQ(s3->header->channel_pans[1], 120);
  EXPECT_EQ(s3->header->channel_pans[2], 24);
  EXPECT_EQ(s3->header->channel_flags[3], 48) << "a disabled channel starts muted at level 3";
  EXPECT_EQ(s3->header->channel_flags[0], 16);
  EXPECT_EQ(stream(s3, 0, 3).size(), 5u) << "track i plays channel i";
  m.version = 0x1320;
  const MUS_SONG* none = load(m);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(stream(none, 0, 3).empty()) << "a disabled channel plays on no track at level 2";
}

TEST_F(Loader, SamplesBecomeSigned8BitWithLoopsMadeSafe) {
  S3mModule m;
  m.samples.resize(4);
  m.samples[0].data = {-128, -1, 0, 127};
  m.samples[0].volume = 40;
  m.samples[0].c2_speed = 0;  // would divide the periods by zero
  m.samples[1].wide = true;
  // Only the high byte of a 16-bit value is kept, with no rounding: 0x1234 gives 0x12, and -2,
  // which is 0xFFFE, gives -1.
  m.samples[1].data = {-32768, 0x1234, -2, 0x7FFF, 0};
  m.samples[1].loop = true;
  m.samples[1].loop_start = 1;
  m.samples[1].loop_end = 99;  // past the end: clamped
  // An unused slot keeps its place in the table, so the instrument numbers in the cells still
  // point at the right samples after it.
  m.samples[2].type = 0;
  m.samples[3].data = {5, 6, 7};
  m.samples[3].loop = true;
  m.samples[3].loop_start = 2;
  m.samples[3].loop_end = 2;  // no length: not a loop
  // Format 2 stores samples unsigned and format 1 signed; both must convert to the same signed
  // data.
  for (uint16_t format : {2, 1}) {
    m.format = format;
    const MUS_SONG* s = load(m);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->sample_count, 4u);
    const MUS_SAMPLE* a = s->samples[0];
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(std::vector<int>(a->data, a->data + 4), (std::vector<int>{-128, -1, 0, 127}));
    // Index 4 is one past the four samples. The converter adds a pad there, so a read of the next
    // sample at the very end stays inside the block.
    EXPECT_EQ(a->data[4], 127) << "the pad holds the last sample";
    EXPECT_EQ(a->volume, 80);
    EXPECT_EQ(a->c2_speed, 8363u);
    EXPECT_EQ(a->flags, 128);
    const MUS_SAMPLE* w = s->samples[1];
    EXPECT_EQ(w->length, 5u) << "n 16-bit samples occupy n bytes";
    EXPECT_EQ(std::vector<int>(w->data, w->data + 5), (std::vector<int>{-128, 0x12, -1, 0x7F, 0}));
    EXPECT_EQ(w->flags, 128 + 4);
    EXPECT_EQ(w->loop_start, 1u);
    // 99 is cut to the sample's length of 5, so the loop covers samples 1 to 4.
    EXPECT_EQ(w->loop_end, 5u);
    EXPECT_EQ(w->data[5], 0x12) << "the pad repeats the loop start";
    EXPECT_EQ(s->samples[2]->id, MUS_SAMPLE_NONE);
    EXPECT_EQ(s->samples[2]->volume, 128);
    EXPECT_EQ(s->samples[2]->data, nullptr);
    EXPECT_EQ(s->samples[3]->flags, 128) << "a loop of no length is dropped";
  }
}

TEST_F(Loader, OddCellValuesCannotBreakTheStream) {
  S3mModule m = one_sample();
  m.patterns.push_back({});
  m.empty_pointer = {false, true};
  // A zero speed or tempo would leave rows without length or divide by zero. The defaults 6 and
  // 125 take their place, seen below as 36 and 4800000.
  m.tempo = 0;
  m.speed = 0;
  // 0xA0 asks for octave 10, 0xFD is neither a note nor the 254 and 255 marks, and 0x4C has
  // semitone 12 where 11 is the last. None of them may reach the stream.
  S3mCell bad_note{0, 0, 0xA0};
  S3mCell cut_high{1, 0, 0xFD};
  S3mCell semitone{2, 0, 0x4C};
  S3mCell loud{3, 0, 255, 0, 65};
  S3mCell louder{4, 0, 255, 0, 200};
  std::vector<S3mCell> cells = {bad_note, cut_high, semitone, loud, louder};
  // Commands run from 1 for A to 26 for Z, so these three name no effect and are dropped.
  for (uint8_t cmd : {27, 91, 200}) {
    S3mCell c{5, 0};
    c.raw_command = cmd;
    c.info = 1;
    cells.push_back(c);
  }
  m.patterns[0] = cells;
  const MUS_SONG* s = load(m);
  ASSERT_NE(s, nullptr);
  // The rows of dropped cells still count: the one event left is on row 3 and starts with delta 3.
  // The volume is limited to 64 and doubled to 128, while 200 is ignored.
  EXPECT_EQ(stream(s, 0, 0), (std::vector<uint8_t>{3, 125, 0x84, 0, 0, 128})) << "only the volume 65 (as 64) stays";
  EXPECT_EQ(s->header->row_length, 36);
  EXPECT_EQ(s->header->tempo, 4800000u);
  for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(s->tracks[32 + k]->data, nullptr) << "pointer 0 is an empty pattern";
}

TEST_F(Loader, DamagedFilesAreRefusedWithNothingLeftBehind) {
  S3mModule m = one_sample();
  m.samples.push_back(m.samples[0]);
  // Two samples, notes with volume and effect, a cell on the last row and a pan table give the
  // image every kind of section, so the cuts below fall in each of them.
  m.patterns[0] = {{0, 0, s3m_note(4, 0), 1, 30, 'D', 3}, {63, 1, s3m_note(5, 0), 2}};
  m.pans.assign(32, 7);
  const std::vector<uint8_t> image = s3m_build(m);
  int refused = 0;
  // Each shorter prefix is tried, from an empty file up. Songs are freed at once rather than
  // listed, because the count must be zero after every cut, including those refused with some
  // blocks already allocated.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<long>(cut));
    MUS_SONG* s = mus_s3m_convert(part.data(), part.size(), 2, tracker);
    if (s) mus_song_blocks_free(s, tracker);
    else ++refused;
    ASSERT_EQ(live_blocks(tracker), 0) << "cut at " << cut;
  }
  EXPECT_GT(refused, static_cast<int>(image.size()) - 16) << "only the zero padding at the end may go";
  std::vector<uint8_t> big = image;
  // The pattern count is a little-endian word at 0x24, so these two bytes make it 65535, far more
  // than the image holds.
  big[0x24] = 0xFF;
  big[0x25] = 0xFF;
  EXPECT_EQ(mus_s3m_convert(big.data(), big.size(), 2, tracker), nullptr) << "65535 patterns";
  EXPECT_EQ(mus_s3m_convert(image.data(), image.size(), 3, tracker), nullptr) << "unknown load flag";
  EXPECT_EQ(live_blocks(tracker), 0);
  S3mModule empty;
  empty.patterns.clear();
  empty.orders = {255};
  EXPECT_NE(load(empty), nullptr) << "no instruments, no patterns: loads, and its blocks all come back";
}

TEST(DefaultSong, CreateAndDestroyBalanceTheEngineTracker) {
  // Startup and song creation return zero on success, while the shutdown below returns 1.
  ASSERT_FALSE(mus_startup_default());
  ASSERT_FALSE(mus_song_create(3));
  // The engine gives the song's address as an integer, and 0 for an empty slot.
  const MUS_SONG* s = reinterpret_cast<const MUS_SONG*>(mus_song_get(3));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->info, nullptr);
  EXPECT_EQ(s->header->tempo, 4800000u);
  EXPECT_EQ(s->header->orders[1], MUS_ORDER_END);
  EXPECT_EQ(s->bus_count, 1u);
  EXPECT_EQ(s->buses[0]->units[0].kind, 1);
  // The song goes before the engine shuts down, because its blocks belong to the engine's tracker.
  // From here on s points at freed memory and only the slot may be asked.
  mus_song_destroy(3);
  EXPECT_EQ(mus_song_get(3), 0u);
  EXPECT_EQ(mus_shutdown(), 1);
}

}  // namespace
