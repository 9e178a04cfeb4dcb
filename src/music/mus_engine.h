// Engine-wide state and the internal calls between the parts of the music engine.
#pragma once

#include <cstdint>

#include "mus.h"
#include "mus_song.h"

extern MUS_MEM_TRACKER* mus_engine_tracker;
extern MUS_SONG* mus_song_slots[MUS_SONG_SLOTS];
extern MUS_PARAMS mus_params;

// The output clock: step counter (16.16 frames left in the running step), the signed 16.16 fine-tick
// accumulator, and the two rates derived from the output rate, the step and the tempo.
struct MUS_CLOCK {
  uint32_t step_ms;
  uint32_t chunk_frames;
  uint32_t voices;
  uint32_t sends;
  uint32_t voice_slots;
  uint32_t global_slots;
  uint32_t step_counter;
  int32_t accumulator;
  uint32_t frames_per_step;
  uint32_t fine_ticks_per_step;
  uint32_t tempo;  // 0 until a song sets one
};
extern MUS_CLOCK mus_clock;

// The state-array sets of channels, voices and global effect slots.
extern MUS_COUNT_PAIR mus_channel_count, mus_voice_count, mus_global_count;
extern const MUS_ARRAY_SET mus_set_channels, mus_set_voices, mus_set_globals;

// Player and sequencer.
int32_t mus_player_start(uint32_t slot);  // 0, 1 empty slot, 2 out of memory
void mus_player_unload();
void mus_seq_reset();
void mus_seq_position();
void mus_clock_render(void* buffer, uint32_t bytes);
void mus_clock_render_split(void* left, void* right, uint32_t bytes);
void mus_clock_skip(uint32_t bytes);
void mus_channel_flags_mute(uint32_t channel, bool muted);
uint32_t mus_song_order_count();
uint16_t mus_song_order_entry(uint32_t order);
void mus_replay_length(uint32_t* out);
int32_t mus_replay_to_position(uint32_t mode, uint32_t* out);
void mus_voice_direct_start(const int8_t* data, uint32_t frequency, uint8_t volume, uint8_t pan, uint8_t flags,
                            uint32_t loop_start, uint32_t length, uint8_t* voice_out);
