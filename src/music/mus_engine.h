// Engine-wide state of the music engine: the tracker, the song slots, the parameter set, the output
// clock and the state-array sets.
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
