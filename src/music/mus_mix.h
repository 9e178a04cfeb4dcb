// The mixer: voices resampled chunk by chunk into a 32-bit stereo accumulator, with ramped gains and a
// declick for ending voices, then converted into the caller's format.
#pragma once

#include <cstdint>

// Per voice place: interpolation history, ramp and the last output (for the declick).
struct MUS_VOICE_MIX {
  int32_t s, p, q;  // the sample at the position and the two before it
  int32_t last_left, last_right;
  int32_t current_left, current_right;
  int32_t step_left, step_right;
  int32_t target_left, target_right;
  uint8_t loop_index;  // the loop that ran last; MUS_LOOP_NONE after a reset
  bool ramp_unset;     // a new note starts at its gains
};
constexpr uint8_t MUS_LOOP_NONE = 255;
constexpr uint32_t MUS_VOICE_PLACES = 256;
extern MUS_VOICE_MIX mus_voice_mix[MUS_VOICE_PLACES];

void mus_mix_history_clear(uint32_t voice);
void mus_mix_voice_start(uint32_t voice);
void mus_mix_histories_clear();
bool mus_bus_graph_build();  // true on failure
void mus_bus_graph_free();
void mus_mix_frames(void* output, uint32_t frames);
void mus_mix_frames_split(void* left, void* right, uint32_t frames);
void mus_mix_chunk(uint32_t frames);
void mus_voices_advance(uint32_t frames);
void mus_voice_advance(uint32_t voice, uint32_t frames);
int32_t mus_ramp_step(int32_t difference);
// Gains and chunk step of a voice as the mixer would use them now.
void mus_voice_update_params(uint32_t voice, int32_t* left, int32_t* right, uint32_t* step);
int32_t* mus_mix_accumulator();  // the bus buffer of the last chunk
