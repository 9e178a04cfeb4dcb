// Channel and voice state, voice addressing and allocation, note trigger and instrument change.
#include "mus_voice.h"

#include <cmath>

#include "mus_engine.h"
#include "mus_mix.h"
#include "mus_seq.h"

// Turns note and instrument events into playing voices. mus_note_trigger reads the current event
// from mus_seq.ev, settles sample, volume and pan, keys off the voices the event addresses, then
// fills one obtained from mus_voice_alloc. mus_instrument_change either swaps the sample inside
// the addressed voices or builds a temporary event and goes through mus_note_trigger. Both reach a
// channel's voices through mus_voices_apply, which also reads mus_seq.ev, so the event must be in
// place before they are called.
MUS_CHANNEL* mus_channels = nullptr;
uint32_t* mus_fx_memory = nullptr;
uint8_t* mus_send_bus = nullptr;
uint8_t* mus_send_level = nullptr;
MUS_VOICE* mus_voices = nullptr;
MUS_VSLOT* mus_voice_slots = nullptr;
MUS_GSLOT* mus_global_slots = nullptr;
MUS_COUNT_PAIR mus_channel_count = {0, 0}, mus_voice_count = {0, 0}, mus_global_count = {0, 0};
MUS_COUNT_PAIR mus_group_pair = {0, 0}, mus_send_pair = {0, 0}, mus_vslot_pair = {0, 0};
uint32_t mus_note_table[128];

namespace {
template <typename T>
void** var(T** p) {
  return reinterpret_cast<void**>(p);
}
// The 2D rows name the count pair of their second dimension, so mus_fx_memory is indexed by
// channel, then group. The MUS_ARRAY_END row closes the table.
const MUS_ARRAY_ENTRY channel_arrays[] = {
    {MUS_ARRAY_1D, sizeof(MUS_CHANNEL), nullptr, nullptr, var(&mus_channels)},
    {MUS_ARRAY_2D, 4, &mus_group_pair, nullptr, var(&mus_fx_memory)},
    {MUS_ARRAY_2D, 1, &mus_send_pair, nullptr, var(&mus_send_bus)},
    {MUS_ARRAY_2D, 1, &mus_send_pair, nullptr, var(&mus_send_level)},
    {MUS_ARRAY_END, 0, nullptr, nullptr, nullptr}};
const MUS_ARRAY_ENTRY voice_arrays[] = {
    {MUS_ARRAY_1D, sizeof(MUS_VOICE), nullptr, nullptr, var(&mus_voices)},
    {MUS_ARRAY_2D, sizeof(MUS_VSLOT), &mus_vslot_pair, nullptr, var(&mus_voice_slots)},
    {MUS_ARRAY_END, 0, nullptr, nullptr, nullptr}};
const MUS_ARRAY_ENTRY global_arrays[] = {
    {MUS_ARRAY_1D, sizeof(MUS_GSLOT), nullptr, nullptr, var(&mus_global_slots)},
    {MUS_ARRAY_END, 0, nullptr, nullptr, nullptr}};
}  // namespace

const MUS_ARRAY_SET mus_set_channels = {&mus_channel_count, channel_arrays};
const MUS_ARRAY_SET mus_set_voices = {&mus_voice_count, voice_arrays};
const MUS_ARRAY_SET mus_set_globals = {&mus_global_count, global_arrays};

void mus_note_table_build() {
  // Twelve notes double the value: note 72 gives 131072, twice note 60.
  for (int n = 0; n < 128; ++n) mus_note_table[n] = static_cast<uint32_t>(std::lround(2048.0 * std::pow(2.0, n / 12.0)));
}

uint32_t mus_voice_step(uint32_t frequency) {
  // The input is Hz x 256, so another factor of 256 makes it 16.16: 22050 Hz at an output rate of
  // 44100 is 5644800 x 256 / 44100 = 32768, half a frame. The product needs 64 bits, and a step of
  // 0 would leave the voice standing still.
  const uint64_t step = (uint64_t{frequency} * 256) / (mus_params.rate ? mus_params.rate : 1);
  return step == 0 ? 1 : (step > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(step));
}

void mus_voice_volume_update(uint32_t voice) {
  MUS_VOICE& v = mus_voices[voice];
  v.volume = static_cast<uint8_t>((uint32_t{mus_seq.latched_global} * v.note_volume) / 128);
}

const MUS_SAMPLE* mus_sample_find(uint32_t id) {
  const MUS_SONG* song = mus_seq.song;
  if (!song || id == MUS_SAMPLE_NONE) return nullptr;
  // An id need not equal the array position, hence the search; among duplicates the first wins.
  for (uint32_t i = 0; i < song->sample_count; ++i)
    if (song->samples[i]->id == id) return song->samples[i];
  return nullptr;
}

uint32_t mus_voices_apply(uint32_t channel, MUS_VOICE_OP op, void* context) {
  const uint8_t mode = mus_seq.ev.mode;
  uint32_t n = 0;
  if (!mus_voices) return 0;
  // Only the exact value 2 takes this path; 3 has bit 0 set and falls through to all voices. The
  // voice's own flags are not checked here, so mus_voice_free has to clear MUS_CH_HAS_VOICE.
  if (mode == 2) {
    const MUS_CHANNEL& ch = mus_channels[channel];
    if (!(ch.flags & MUS_CH_HAS_VOICE)) return 0;
    if (op) op(ch.current_voice, context);
    return 1;
  }
  for (uint32_t v = 0; v < mus_voice_count.current; ++v) {
    const MUS_VOICE& vo = mus_voices[v];
    // Ending voices are still addressed; free and direct ones are passed over even when their
    // channel field matches.
    if (vo.channel != channel || (vo.flags & (MUS_VF_FREE | MUS_VF_DIRECT))) continue;
    if (!(mode & 1) && vo.note != mus_seq.ev.note) continue;
    if (op) op(v, context);
    ++n;
  }
  return n;
}

uint32_t mus_voices_count(uint32_t channel) { return mus_voices_apply(channel, nullptr, nullptr); }

void mus_voice_key_off(uint32_t voice) {
  MUS_VOICE& v = mus_voices[voice];
  if (!(v.flags & (MUS_VF_ENDING | MUS_VF_DIRECT))) v.flags |= MUS_VF_ENDING;
}

void mus_voice_end(uint32_t voice) { mus_voices[voice].flags |= MUS_VF_ENDING; }

void mus_voice_free(uint32_t voice) {
  MUS_VOICE& v = mus_voices[voice];
  mus_mix_history_clear(voice);
  const bool direct = v.flags & MUS_VF_DIRECT;
  v.flags = static_cast<uint16_t>(v.flags | MUS_VF_FREE | MUS_VF_ENDING);
  if (direct) return;
  if (mus_channels && v.channel < mus_channel_count.current) {
    MUS_CHANNEL& ch = mus_channels[v.channel];
    // A later note may already have given the channel another voice, so the link is dropped only
    // while it still points here.
    if ((ch.flags & MUS_CH_HAS_VOICE) && ch.current_voice == voice) ch.flags &= ~MUS_CH_HAS_VOICE;
  }
  for (uint32_t s = 0; s < mus_vslot_pair.current; ++s) *mus_vslot(voice, s) = MUS_VSLOT{};
}

void mus_voices_free_all() {
  for (uint32_t v = 0; v < mus_voice_count.current; ++v) {
    // With the direct flag gone, mus_voice_free runs its full cleanup, channel link and effect
    // slots included.
    mus_voices[v].flags = static_cast<uint16_t>(mus_voices[v].flags & ~MUS_VF_DIRECT);
    mus_voice_free(v);
  }
}

// Takes a free voice, else an ending one, else the one with the smallest product of channel, voice
// and mix volume. Volumes 64, 64 and 48 give 196608, so a voice at 128, 16 and 48 (98304) is taken
// first; on a tie the lowest index goes. Reused voices pass through mus_voice_free so that their
// old channel and slots forget them. MUS_NO_VOICE comes back only when there are no voices at all.
uint32_t mus_voice_alloc() {
  const uint32_t n = mus_voice_count.current;
  if (!n) return MUS_NO_VOICE;
  for (uint32_t v = 0; v < n; ++v)
    if (mus_voices[v].flags & MUS_VF_FREE) return v;
  for (uint32_t v = 0; v < n; ++v)
    if (mus_voices[v].flags & MUS_VF_ENDING) {
      mus_voice_free(v);
      return v;
    }
  uint32_t best = 0;
  uint64_t least = ~uint64_t{0};
  for (uint32_t v = 0; v < n; ++v) {
    const MUS_VOICE& vo = mus_voices[v];
    const uint32_t cv = vo.channel < mus_channel_count.current ? mus_channels[vo.channel].volume : 128;
    const uint64_t loudness = uint64_t{cv} * vo.volume * vo.mix_volume;
    if (loudness < least) {
      least = loudness;
      best = v;
    }
  }
  mus_voice_free(best);
  return best;
}

namespace {

void key_off_op(uint32_t voice, void*) { mus_voice_key_off(voice); }

uint32_t frequency_of(uint32_t note, const MUS_SAMPLE* s) {
  // Note 72 with a c2_speed of 8000 gives 131072 x 8000 / 256 = 4096000, which is 16000 Hz x 256.
  const uint64_t f = (uint64_t{mus_note_table[note & 127]} * s->c2_speed) / 256;
  return f > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(f);
}

void voice_take_sample(MUS_VOICE& v, const MUS_SAMPLE* s, uint32_t offset) {
  v.sample = s;
  v.sample_id = s->id;
  const bool loops = s->flags & MUS_SAMPLE_LOOPS;
  v.loop_length = loops ? s->loop_end - s->loop_start : 0;
  v.end = s->data + (loops ? s->loop_end : s->length);
  // Multiplying by 4 moves the sample's loop bit 4 to MUS_VF_LOOP, 16; the two format bits keep
  // their place.
  v.flags = static_cast<uint16_t>((v.flags & ~(MUS_VF_FORMAT | MUS_VF_LOOP)) | (s->flags & 3) | ((s->flags & 12) * 4));
  v.position = s->data + offset;
}

struct Swap {
  const MUS_SAMPLE* sample;
  bool only_at_start;
};

void swap_op(uint32_t voice, void* context) {
  const Swap& sw = *static_cast<Swap*>(context);
  MUS_VOICE& v = mus_voices[voice];
  if (v.flags & (MUS_VF_FREE | MUS_VF_ENDING) || !v.sample) return;
  const uint64_t offset = static_cast<uint64_t>(v.position - v.sample->data);
  // Under this restriction a voice that has advanced even by a fraction of a frame keeps its old
  // sample.
  if (sw.only_at_start && (offset || v.fraction)) return;
  const MUS_SAMPLE* s = sw.sample;
  // The play position carries over, so a new sample too short to contain it ends the voice instead
  // of reading past the data.
  if (!s->data || offset >= s->length || ((s->flags & MUS_SAMPLE_LOOPS) && offset >= s->loop_end)) {
    mus_voice_end(voice);
    return;
  }
  voice_take_sample(v, s, static_cast<uint32_t>(offset));
}

void volume_reset_op(uint32_t voice, void* context) {
  const MUS_SAMPLE* s = static_cast<const MUS_SAMPLE*>(context);
  MUS_VOICE& v = mus_voices[voice];
  MUS_CHANNEL& ch = mus_channels[v.channel];
  v.note_volume = ch.note_volume = ch.default_volume = s->volume;
  mus_voice_volume_update(voice);
}

struct Frequency {
  uint32_t frequency;
};
void frequency_op(uint32_t voice, void* context) {
  MUS_VOICE& v = mus_voices[voice];
  v.frequency = static_cast<Frequency*>(context)->frequency;
  v.step = mus_voice_step(v.frequency);
}

}  // namespace

void mus_note_trigger(uint32_t channel) {
  MUS_CHANNEL& ch = mus_channels[channel];
  const MUS_EVENT& ev = mus_seq.ev;
  const MUS_SONG_HEADER* h = mus_seq.header;
  ch.note = ev.note & 127;
  const uint32_t b0 = ev.param & 255, b1 = (ev.param >> 8) & 255, b2 = (ev.param >> 16) & 255, b3 = ev.param >> 24;
  const MUS_SAMPLE* sample = nullptr;
  bool found_by_id = false;
  uint32_t id = MUS_SAMPLE_NONE;
  if (ev.count) {
    // Only a four-byte event has the high id byte, in byte 3; shorter ones can name ids 0 to 255.
    // A two-byte param of 0x4005 means sample 5 at volume 64.
    id = ev.count == 4 ? (b0 | (b3 << 8)) : b0;
    sample = mus_sample_find(id);
    found_by_id = sample != nullptr;
    if (!sample) {
      if (h->flags2 & 2) {
        if (ch.flags & MUS_CH_HAS_SAMPLE) sample = mus_sample_find(ch.sample);
        id = ch.sample;
      } else {
        // The unknown id is remembered, so later notes without a sample look it up again, and this
        // note ends after the key-off below.
        ch.sample = static_cast<uint16_t>(id);
        ch.flags |= MUS_CH_HAS_SAMPLE;
      }
    }
  } else if (ch.flags & MUS_CH_HAS_SAMPLE) {
    sample = mus_sample_find(ch.sample);
    id = ch.sample;
  }
  // A sample's own volume applies only when the event named it; a fallback sample keeps the
  // channel's note volume.
  const uint8_t note_volume = ev.count >= 2 ? static_cast<uint8_t>(b1 > 128 ? 128 : b1)
                              : (ev.count == 1 && found_by_id) ? sample->volume
                                                               : ch.note_volume;
  ch.note_volume = ch.default_volume = note_volume;
  const uint32_t pan = ev.count == 4 ? b2 : 255;
  if (mus_seq.level == 3) ch.offset_retrig &= 0x0F;
  else ch.vibrato_pos = ch.tremolo_pos = 0;
  ch.volume_offset = ch.pan_offset = 0;
  // This must precede the allocation: the old voices become ending and thus reusable, and the new
  // one is not keyed off itself.
  mus_voices_apply(channel, key_off_op, nullptr);
  if (!sample) return;
  ch.sample = static_cast<uint16_t>(id);
  ch.flags |= MUS_CH_HAS_SAMPLE;
  if (!sample->data || !sample->length) return;
  const uint32_t voice = mus_voice_alloc();
  if (voice == MUS_NO_VOICE) return;
  // Set after the allocation, because freeing the channel's previous voice there can clear this
  // flag.
  ch.flags |= MUS_CH_HAS_VOICE;
  ch.current_voice = static_cast<uint8_t>(voice);
  MUS_VOICE& v = mus_voices[voice];
  // The reset also drops the free and ending flags.
  v = MUS_VOICE{};
  v.channel = static_cast<uint8_t>(channel);
  mus_mix_voice_start(voice);
  voice_take_sample(v, sample, 0);
  v.fraction = 0;
  v.note = ch.note;
  v.frequency = ch.frequency = ch.note_frequency = frequency_of(ch.note, sample);
  v.step = mus_voice_step(v.frequency);
  v.note_volume = note_volume;
  mus_voice_volume_update(voice);
  v.mix_volume = sample->mix_volume;
  // 255, or anything else above 128, means the event has no pan.
  v.pan = static_cast<uint8_t>(pan <= 128 ? pan : ch.pan);
}

void mus_instrument_change(uint32_t channel) {
  MUS_CHANNEL& ch = mus_channels[channel];
  const uint32_t id = mus_seq.ev.param & 0xFFFF;
  const uint32_t mode = (mus_seq.header->flags3 >> 3) & 3;
  const MUS_SAMPLE* sample = mus_sample_find(id);
  if (mode == 2) {
    // The same sample again only resets the volume; the note plays on.
    if ((ch.flags & MUS_CH_HAS_SAMPLE) && ch.sample == id && sample) {
      mus_voices_apply(channel, volume_reset_op, const_cast<MUS_SAMPLE*>(sample));
      return;
    }
    MUS_EVENT saved = mus_seq.ev;
    const uint32_t volume = sample ? sample->volume : ch.note_volume;
    // Packs the layout mus_note_trigger reads with a count of 4: id 300 at volume 64 becomes
    // 0x01FF402C, where 255 leaves the pan to the channel.
    mus_seq.ev.param = (id & 255) | (volume << 8) | (255u << 16) | ((id >> 8) << 24);
    mus_seq.ev.count = 4;
    mus_seq.ev.note = ch.note;
    const uint32_t note_frequency = ch.note_frequency;
    Frequency previous{ch.frequency};
    mus_note_trigger(channel);
    // The trigger computed fresh frequencies from the note; putting the earlier ones back keeps a
    // portamento in progress. The voices are adjusted before the event is restored, since mode 0
    // finds the new voice by the temporary note.
    ch.note_frequency = note_frequency;
    mus_voices_apply(channel, frequency_op, &previous);
    ch.frequency = previous.frequency;
    mus_seq.ev = saved;
    return;
  }
  // Mode 0 swaps only voices still at their start; modes 1 and 3 swap at any position.
  Swap sw{sample, mode == 0};
  if (sample) {
    ch.sample = static_cast<uint16_t>(id);
    ch.flags |= MUS_CH_HAS_SAMPLE;
    mus_voices_apply(channel, swap_op, &sw);
    mus_voices_apply(channel, volume_reset_op, const_cast<MUS_SAMPLE*>(sample));
    return;
  }
  // Below level 3 an unknown id leaves the channel's sample selected and puts it back into the
  // addressed voices, without a volume reset.
  if (mus_seq.level < 3 && (ch.flags & MUS_CH_HAS_SAMPLE) && (sw.sample = mus_sample_find(ch.sample))) {
    mus_voices_apply(channel, swap_op, &sw);
    return;
  }
  ch.sample = static_cast<uint16_t>(id);
  ch.flags |= MUS_CH_HAS_SAMPLE;
  mus_voices_apply(channel, key_off_op, nullptr);
}
