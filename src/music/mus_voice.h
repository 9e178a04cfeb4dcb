// Channel and voice state of the music engine: a channel is one track of the song, a voice one playing
// sample. Notes allocate voices (stealing the quietest), and events reach voices through their channel.
#pragma once

#include <cstdint>

#include "mus_mem.h"
#include "mus_song.h"

enum : uint8_t { MUS_CH_MUTED = 1, MUS_CH_HAS_VOICE = 2, MUS_CH_HAS_SAMPLE = 4, MUS_CH_LOOP = 8 };
enum : uint8_t { MUS_CH_AUDIBLE = 32 };  // in state2, with the tremor counter (bits 0-3) and phase (bit 4)

struct MUS_CHANNEL {
  uint32_t frequency;       // Hz x 256, as portamento left it
  uint32_t note_frequency;  // of the last triggered note; the tone-portamento target
  uint32_t loop_row;
  uint16_t sample;
  uint8_t volume;  // 0..128
  uint8_t flags;
  uint8_t current_voice;
  uint8_t pan;  // 0..128
  uint8_t note;
  uint8_t note_volume;
  uint8_t default_volume;
  uint8_t loop_counter;
  uint8_t vibrato_pos, tremolo_pos, panbrello_pos;
  uint8_t state2;
  uint8_t offset_retrig;  // bits 0-3 high sample offset, 4-7 retrigger countdown
  uint8_t waveforms;      // bits 0-1 vibrato, 2-3 tremolo, 4-5 panbrello, bit 6 glissando
  uint8_t vibrato_flags;  // bit 6 fine vibrato; bits 4-7 the random panbrello's hold count
  int8_t volume_offset, pan_offset;
};

enum : uint16_t { MUS_VF_FORMAT = 3, MUS_VF_LOOP = 16, MUS_VF_FREE = 64, MUS_VF_ENDING = 128, MUS_VF_DIRECT = 512 };

struct MUS_VOICE {
  const int8_t* position;
  const int8_t* end;  // just after the loop, or the sample's end
  const MUS_SAMPLE* sample;
  uint32_t loop_length;
  uint32_t frequency;  // Hz x 256
  uint32_t step;       // 16.16 sample frames per output frame
  uint16_t fraction;
  uint16_t flags;
  uint16_t sample_id;
  uint8_t channel;
  uint8_t note;
  uint8_t note_volume;
  uint8_t volume;  // latched global volume x note volume / 128
  uint8_t mix_volume;
  uint8_t pan;
};

// Effect slots: per voice (the modifier is read by the mixer) and song-wide.
struct MUS_VSLOT {
  uint32_t param, modifier, work, duration;
  uint16_t delay;
  uint8_t command;  // 0: free
};
struct MUS_GSLOT {
  uint32_t param;  // byte 0 the effect's parameter, byte 1 the addressing mode, bytes 2-3 the channel
  uint32_t duration;
  uint16_t delay;
  uint8_t command;
};

extern MUS_CHANNEL* mus_channels;
extern uint32_t* mus_fx_memory;  // [channel][group]
extern uint8_t* mus_send_bus;    // [channel][send]
extern uint8_t* mus_send_level;  // [channel][send]
extern MUS_VOICE* mus_voices;
extern MUS_VSLOT* mus_voice_slots;  // [voice][slot]
extern MUS_GSLOT* mus_global_slots;
extern MUS_COUNT_PAIR mus_group_pair, mus_send_pair, mus_vslot_pair;

inline MUS_VSLOT* mus_vslot(uint32_t voice, uint32_t slot) {
  return &mus_voice_slots[voice * mus_vslot_pair.current + slot];
}

typedef void (*MUS_VOICE_OP)(uint32_t voice, void* context);

const MUS_SAMPLE* mus_sample_find(uint32_t id);
// The voices the current event addresses: mode 0 those playing its note, bit 0 all of the channel's,
// bit 1 the channel's current voice. Returns how many.
uint32_t mus_voices_apply(uint32_t channel, MUS_VOICE_OP op, void* context);
uint32_t mus_voices_count(uint32_t channel);
void mus_voice_key_off(uint32_t voice);
void mus_voice_end(uint32_t voice);
void mus_voice_free(uint32_t voice);
uint32_t mus_voice_alloc();
void mus_voices_free_all();
void mus_note_trigger(uint32_t channel);
void mus_instrument_change(uint32_t channel);
uint32_t mus_voice_step(uint32_t frequency);  // 16.16, at least 1
void mus_voice_volume_update(uint32_t voice);
extern uint32_t mus_note_table[128];  // round(2048 x 2^(n/12)); note 60 gives 65536
void mus_note_table_build();
constexpr uint32_t MUS_NO_VOICE = 0xFFFFFFFFu;
