// State shared by the parts of the sound module.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "zn_sound.h"

struct ZN_SOUND_STATE {
  int32_t initialised;
  int32_t window_active;
  int32_t module_id;
  ZN_SOUND_CONFIG* config;
  int32_t menu_enabled;  // the Sound menu is greyed until the output has started
  int32_t music_on, effects_on;
  int32_t music_volume, sound_volume;
  int32_t interpolation;
  OS_DSOUND* object;
  OS_DSBUFFER* primary;
  OS_DSBUFFER* stream;
  uint8_t* mixing;  // one second of output
  uint32_t buffer_size;
  uint32_t segment_size;
  MUS_MEM_TRACKER* song_tracker;
  ZN_SOUND_FORMAT format;
  // Effects.
  ZN_SOUND_EFFECT** effects;
  int32_t* effect_volumes;
  int32_t effect_capacity;
  int32_t effect_count;
  // Music table.
  ZN_SOUND_MUSIC_ENTRY* music;
  uint32_t music_capacity;
  uint32_t current;
  uint32_t requested;
  uint32_t write_segment;
  int32_t track_ended;
  int32_t advance_posted;
  // Play list: the next track, opened ahead so that the queue runs on into it where the current one
  // ends, and the track that ended there, left for the main thread to close.
  uint32_t next;
  uint32_t finished;
  // A list with nothing left to open keeps its ended track current, refilled with silence, until the
  // whole ring is silent: a stop there would cut the ended track's queued sound.
  int32_t draining;
  uint32_t drain_from;        // segments_written when the draining began
  uint32_t segments_written;  // every refill adds its segments

  std::thread::id main_thread;
};

extern ZN_SOUND_STATE zn_sound;
// Guards the music table, the engine and the stream buffer between the main and the timer thread.
extern std::recursive_mutex zn_sound_music_lock;

void zn_sound_raise(int32_t code, const char* detail = nullptr);
void zn_sound_name(void* block, const char* name);
uint8_t zn_sound_silence_byte();
uint8_t zn_sound_output_mode();
void zn_sound_caller_set(int32_t* variable, int32_t value);
// Frees the tables of the effects and the music and empties the play list (deinit).
void zn_sound_effects_tables_free();
void zn_sound_music_table_free();
// Segments a refill renders from the write segment on: those the play cursor has left behind.
uint32_t zn_sound_stream_segments(uint32_t play_cursor, uint32_t write_segment, uint32_t segment_size);
// Frees the effects played once that have ended (all of them: also those still playing).
void zn_sound_effect_once_reap(bool all);
// The main thread's half of a play-list advance.
void zn_sound_music_advance();
