// Voices: allocation order and stealing, note frequency without overflow, notes without a sample, the
// level 1 fallback to the channel's sample, and a sample swap that runs past the new sample's end.
#include "mus_voice.h"

#include <gtest/gtest.h>

#include <vector>

#include "mus_engine.h"
#include "mus_rig.h"
#include "mus_seq.h"

namespace {

// Sample 1 has 1000 bytes and sample 2 only 10, which lets a position be valid in one and past the
// end in the other. Both have volume 50, which a voice shows doubled, as 100. The version picks
// the compatibility level the song plays at.
S3mModule two_samples(uint16_t version) {
  S3mModule m;
  m.version = version;
  S3mSample a;
  a.data.assign(1000, 20);
  a.volume = 50;
  S3mSample b = a;
  b.data.assign(10, 30);
  m.samples = {a, b};
  return m;
}

// A released voice may still be fading, so one marked as ending no longer counts.
uint32_t sounding() {
  uint32_t n = 0;
  for (uint32_t v = 0; v < mus_voice_count.current; ++v)
    n += !(mus_voices[v].flags & (MUS_VF_FREE | MUS_VF_ENDING));
  return n;
}

struct AllocCase {
  const char* what;
  std::vector<uint16_t> flags;  // per voice
  std::vector<uint8_t> volumes;
  uint32_t expected;
};

TEST(Voices, AllocationTakesAFreeVoiceThenAnEndingOneThenTheQuietest) {
  S3mModule m = two_samples(0x1320);
  MusRig rig(m, 44100, 8, 19, 1, 4);
  ASSERT_TRUE(rig.ok());
  // Each row has a tempting wrong choice: a second free voice, sounding voices at volume 1 beside
  // ending ones at 9, and two voices tied at 50.
  const AllocCase cases[] = {
      {"the first free voice", {0, 0, MUS_VF_FREE | MUS_VF_ENDING, MUS_VF_FREE}, {9, 9, 9, 9}, 2},
      {"an ending voice before any sounding one", {0, MUS_VF_ENDING, 0, MUS_VF_ENDING}, {1, 9, 1, 9}, 1},
      {"the quietest, the lower number on a tie", {0, 0, 0, 0}, {100, 50, 50, 80}, 1},
  };
  for (const AllocCase& c : cases) {
    for (uint32_t v = 0; v < 4; ++v) {
      mus_voices[v] = MUS_VOICE{};
      mus_voices[v].flags = c.flags[v];
      mus_voices[v].volume = c.volumes[v];
      mus_voices[v].mix_volume = 128;
      mus_voices[v].channel = static_cast<uint8_t>(v);
      // The channel is rebuilt too, since the case before may have taken its voice and cleared its
      // command.
      mus_channels[v].volume = 128;
      mus_channels[v].flags = MUS_CH_HAS_VOICE;
      mus_channels[v].current_voice = static_cast<uint8_t>(v);
      mus_vslot(v, 0)->command = 40;
    }
    const uint32_t got = mus_voice_alloc();
    EXPECT_EQ(got, c.expected) << c.what;
    // Taking a free voice robs no channel, so the clean-up is checked only where the voice was in
    // use.
    if (!(c.flags[c.expected] & MUS_VF_FREE)) {
      EXPECT_FALSE(mus_channels[got].flags & MUS_CH_HAS_VOICE) << c.what << ": its channel lost it";
      EXPECT_EQ(mus_vslot(got, 0)->command, 0) << c.what << ": its effects are gone";
    }
  }
  for (uint32_t v = 0; v < 4; ++v) {
    mus_voices[v].flags = 0;
    mus_voices[v].volume = 100;
    mus_voices[v].channel = static_cast<uint8_t>(v);
  }
  // The four voices are equal at 100, and the other channels still have volume 128 from the last
  // case. Judged by voice volume alone, the tie would go to voice 0.
  mus_channels[3].volume = 10;
  EXPECT_EQ(mus_voice_alloc(), 3u) << "the channel volume counts too";
}

TEST(Voices, NoteFrequencyIsTheNoteTableTimesTheC2Speed) {
  S3mModule m = two_samples(0x1320);
  m.patterns[0] = {S3mCell{0, 0, s3m_note(4, 0), 1}, S3mCell{1, 0, s3m_note(7, 11), 1}};
  MusRig rig(m);
  ASSERT_TRUE(rig.ok());
  rig.ticks(1);
  const MUS_VOICE* v = &mus_voices[mus_channels[0].current_voice];
  // Frequencies carry 8 fraction bits. For this to hold, the table entry of note 60 must be 65536,
  // as 65536 * 8363 / 256 is 8363 * 256.
  EXPECT_EQ(v->frequency, 8363u * 256) << "C-4 plays at the C2 speed";
  EXPECT_EQ(v->note, 60);
  EXPECT_EQ(v->volume, 100);
  // One tick plays row 0, and 36 more bring the song into row 1.
  rig.ticks(36);
  v = &mus_voices[mus_channels[0].current_voice];
  EXPECT_EQ(v->note, 107);
  // Three octaves above note 60 the product of table entry and C2 speed already passes 32 bits,
  // and note 107 lies higher still.
  EXPECT_EQ(v->frequency, static_cast<uint32_t>(uint64_t{mus_note_table[107]} * 8363 / 256)) << "no 32-bit overflow";
  // The step is 16.16 sample positions per output frame. The factor 256 lifts the frequency from 8
  // to 16 fraction bits, and that product needs 64 bits as well.
  EXPECT_EQ(v->step, static_cast<uint32_t>(uint64_t{v->frequency} * 256 / 44100));
  EXPECT_EQ(sounding(), 1u) << "the new note released the old one";
}

TEST(Voices, SampleChoiceByLevelWhenTheInstrumentIsUnknownOrMissing) {
  for (uint16_t version : {0x1301, 0x3214}) {
    S3mModule m = two_samples(version);
    // Row 0 names no instrument, row 1 gives the channel sample 1 at volume 20, and row 2 asks for
    // instrument 9 where only two exist.
    m.patterns[0] = {S3mCell{0, 0, s3m_note(4, 0)}, S3mCell{1, 0, s3m_note(4, 0), 1, 20},
                     S3mCell{2, 0, s3m_note(5, 0), 9}};
    MusRig rig(m);
    ASSERT_TRUE(rig.ok());
    rig.ticks(1);
    EXPECT_EQ(sounding(), 0u) << "a note without instrument on a channel that never had a sample";
    rig.ticks(36);
    EXPECT_EQ(sounding(), 1u);
    rig.ticks(36);
    if (version == 0x1301) {
      ASSERT_EQ(sounding(), 1u) << "level 1 plays the channel's sample for an unknown instrument";
      const MUS_VOICE& v = mus_voices[mus_channels[0].current_voice];
      EXPECT_EQ(v.sample_id, 0);
      // The 20 from row 1, doubled; the sample's own volume would give 100.
      EXPECT_EQ(v.note_volume, 40) << "at the channel's volume, not the sample's";
    } else {
      EXPECT_EQ(sounding(), 0u) << "level 3 plays nothing";
    }
  }
}

TEST(Voices, SwapOntoAShorterSamplePastItsEndEndsTheVoice) {
  S3mModule m = two_samples(0x1320);
  // Note 255 in row 1 starts no new note, so instrument 2 alone changes the sample under the
  // running voice.
  m.patterns[0] = {S3mCell{0, 0, s3m_note(4, 0), 1}, S3mCell{1, 0, 255, 2}};
  for (uint32_t offset : {5u, 500u}) {
    MusRig rig(m);
    ASSERT_TRUE(rig.ok());
    rig.ticks(1);
    const uint32_t v = mus_channels[0].current_voice;
    // Ticks without rendering leave the position alone, so the offset set here is the one the swap
    // meets: 5 lies inside the 10-byte sample, 500 only inside the old one.
    mus_voices[v].position += offset;
    rig.ticks(36);
    if (offset < 10) {
      EXPECT_EQ(mus_voices[v].sample_id, 1) << "swapped at the same offset";
      EXPECT_EQ(mus_voices[v].position - mus_voices[v].sample->data, offset);
      EXPECT_EQ(mus_voices[v].note_volume, 100) << "and the volume reset to the new sample's";
    } else {
      EXPECT_TRUE(mus_voices[v].flags & MUS_VF_ENDING) << "past the new sample's end";
    }
  }
}

}  // namespace
