// The sequencer: song position, the track readers of the current pattern, the output-driven clock of
// fine ticks, effect slots and effect memory, and the dispatch of events to their handlers.
#pragma once

#include <cstdint>

#include "mus_song.h"

constexpr uint32_t MUS_MAX_CHANNELS = 256;
constexpr uint32_t MUS_MAX_GROUPS = 16;

// The event being run: decoded in place from its stream.
struct MUS_EVENT {
  uint32_t param;  // little-endian parameter bytes, missing ones 0
  uint16_t delay;
  uint8_t command;
  uint8_t note;
  uint8_t duration;
  uint8_t count;  // 0, 1, 2 or 4 parameter bytes
  uint8_t given;  // parameter bytes the stream itself carried
  uint8_t mode;   // addressing: 0 voices playing the note, bit 0 all the channel's, bit 1 its current voice
};

struct MUS_SEQ {
  MUS_SONG* song;
  const MUS_SONG_HEADER* header;
  uint32_t channel_count;
  uint32_t group_count;
  uint32_t level;
  uint8_t read_map[64];  // command -> group it reads; 255 none
  uint8_t store_count[64];
  uint8_t store_groups[64][MUS_MAX_GROUPS];
  uint8_t** bitmaps;  // per order entry, or null
  uint8_t* snapshot;
  void* bitmap_block;

  uint16_t pattern;
  uint32_t row_length;
  int32_t row_countdown;
  uint32_t break_row, jump_order;  // + 1; 0 none
  uint32_t pattern_delay, slot_hold;
  uint32_t globals_used;  // no global slot at or above this index is in use
  int32_t loop_row;
  uint32_t loop_counter;
  bool loop_pending, loop_started;
  uint32_t scan1, scan2;
  uint8_t master_volume, mix_level, global_volume, latched_global, pan_scale;
  bool end_request;
  bool seeking;

  const MUS_TRACK* track[MUS_MAX_CHANNELS];
  const uint8_t* read[MUS_MAX_CHANNELS];
  const uint8_t* read_end[MUS_MAX_CHANNELS];
  int32_t delta[MUS_MAX_CHANNELS];
  int32_t delay[MUS_MAX_CHANNELS];

  MUS_EVENT ev;
  uint32_t ev_channel;
};
extern MUS_SEQ mus_seq;

typedef void (*MUS_ROW_HANDLER)(uint32_t channel);
typedef void (*MUS_SLOT_HANDLER)(uint32_t voice, uint32_t slot);  // voice 0 for a global slot

struct MUS_EVENT_TABLE {
  MUS_ROW_HANDLER row[128];
  MUS_SLOT_HANDLER tick[128];
  MUS_SLOT_HANDLER expiry[128];
  MUS_ROW_HANDLER seek[128];
};
extern MUS_EVENT_TABLE mus_event_table;

inline bool mus_first_tick() { return mus_seq.row_countdown == static_cast<int32_t>(mus_seq.row_length); }
inline uint32_t mus_tick_in_row() { return mus_seq.row_length - static_cast<uint32_t>(mus_seq.row_countdown); }
inline bool mus_tracker_tick() { return mus_tick_in_row() % 6 == 0; }

int32_t mus_player_start(uint32_t slot);  // 0, 1 empty slot, 2 out of memory
void mus_player_unload();
void mus_seq_reset();
void mus_seq_position();
void mus_order_enter();
void mus_seq_tick();
void mus_seq_tick_seek();
void mus_clock_render(void* buffer, uint32_t bytes);
void mus_clock_render_split(void* left, void* right, uint32_t bytes);
void mus_clock_skip(uint32_t bytes);
void mus_clock_tempo_set(uint32_t tempo);  // keeps the running clock's fraction
void mus_song_end();
void mus_seq_visits_restart();  // after the caller moved the position: only its row counts as played
void mus_channel_flags_mute(uint32_t channel, bool muted);
uint32_t mus_song_order_count();
uint16_t mus_song_order_entry(uint32_t order);
void mus_replay_length(uint32_t* out);
int32_t mus_replay_to_position(uint32_t mode, uint32_t* out);
void mus_voice_direct_start(const int8_t* data, uint32_t frequency, uint8_t volume, uint8_t pan, uint8_t flags,
                            uint32_t loop_start, uint32_t length, uint8_t* voice_out);

void mus_event_read(uint32_t channel);
void mus_event_dispatch(uint32_t channel);  // the byte at the read pointer through the row table
void mus_track_skip_event(uint32_t channel);
void mus_fx_memory_update(uint32_t channel, uint32_t command);
// The bits of `value` under `mask` into every memory group the command stores to, for the channel.
void mus_fx_memory_store(uint32_t channel, uint32_t command, uint32_t value, uint32_t mask);
bool mus_slot_add_voice(uint32_t voice, uint32_t command);  // true on failure
void mus_slot_add_voices(uint32_t channel, uint32_t command);
bool mus_slot_add_global(uint32_t command);
