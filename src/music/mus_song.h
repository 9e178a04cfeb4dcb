// Song records of the music engine: the header with the song's settings, samples as signed 8-bit data,
// and one event stream per pattern and track, made from an S3M module image by the loader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mus_mem.h"

struct MUS_SONG_INFO {
  char title[29];  // NUL-terminated
};

struct MUS_SONG_HEADER {
  uint8_t master_volume;
  uint8_t mix_level;
  uint8_t global_volume;  // 0..128
  uint16_t row_length;    // fine ticks per row
  uint32_t tempo;         // a fine tick in 1/1440000000 s
  uint8_t pan_scale;
  uint16_t restart_order;
  uint8_t flags1;  // bits 0-1 vibrato depth index, 5-6 pitch clamp mode, 7 run leftover events at row end
  uint8_t flags2;  // bit 1 unknown sample falls back to the channel's, bit 3 no volume slide on the first tick
  uint8_t flags3;  // bit 0 stereo, 3-4 instrument-change mode, 5-7 compatibility level
  uint8_t flags4;  // bits 0-1 sample-offset mode
  uint16_t order_count;
  uint8_t last_channel;
  uint32_t lowest_frequency;   // Hz x 256
  uint32_t highest_frequency;  // Hz x 256
  uint8_t* channel_volumes;
  uint8_t* channel_pans;
  uint8_t* channel_flags;  // bit 5: starts muted
  uint16_t* orders;        // MUS_ORDER_SKIP, MUS_ORDER_END, MUS_ORDER_GROUP or a pattern
  uint8_t* groups;         // effect-memory group table, or null
};

constexpr uint16_t MUS_ORDER_GROUP = 65533;
constexpr uint16_t MUS_ORDER_SKIP = 65534;
constexpr uint16_t MUS_ORDER_END = 65535;
constexpr uint16_t MUS_SAMPLE_NONE = 65535;
constexpr uint16_t MUS_SAMPLE_LOOPS = 4;
// Bytes after every sample's data repeating what follows it in playback (the loop start, or the last
// sample held), so interpolation and the read after the last frame stay inside the block.
constexpr uint32_t MUS_SAMPLE_PAD = 8;

struct MUS_SAMPLE {
  uint16_t id;  // instrument index, or MUS_SAMPLE_NONE
  int8_t* data;
  uint16_t flags;  // bits 0-1 format, bit 2 loops
  uint8_t volume;  // 0..128
  uint32_t length;
  uint32_t loop_start;
  uint32_t loop_end;
  uint32_t c2_speed;
  uint8_t mix_volume;
};

struct MUS_TRACK {
  uint16_t pattern;
  uint8_t channel;
  uint8_t* data;  // the event stream, or null
  uint32_t length;
};

struct MUS_BUS_UNIT {
  uint16_t kind;  // 1 output
  uint8_t input_count;
  uint8_t flags;
  uint16_t field16;
  uint32_t field32;
};

struct MUS_BUS {
  uint16_t number;
  uint16_t unit_count;
  MUS_BUS_UNIT* units;  // in the same block as the bus
};

struct MUS_SONG {
  MUS_SONG_INFO* info;  // null for the default song
  MUS_SONG_HEADER* header;
  uint32_t record_count;  // always 0
  uint32_t sample_count;
  uint32_t track_count;
  uint32_t bus_count;
  MUS_SAMPLE** samples;
  MUS_TRACK** tracks;
  MUS_BUS** buses;
  uint32_t routing;  // 0: every channel sends to bus 0
};

// Event-stream prefixes and command codes.
enum : uint8_t {
  MUS_PREFIX_NOTE = 123,
  MUS_PREFIX_ALL = 124,
  MUS_PREFIX_CURRENT = 125,
  MUS_PREFIX_RESERVED = 126,
  MUS_PREFIX_IGNORE = 127,
  MUS_CMD_NOTE_ON = 0,
  MUS_CMD_KEY_OFF = 2,
  MUS_CMD_VOLUME = 4,
  MUS_CMD_INSTRUMENT = 6,
  MUS_CMD_EFFECT_BASE = 32,  // + S3M letter number (A = 1)
  MUS_CMD_NOTE_DELAY = 59,
};

// Compatibility level from header flags 3.
inline uint32_t mus_song_level(const MUS_SONG_HEADER* h) { return (h->flags3 >> 5) & 7; }

MUS_SONG* mus_s3m_convert(const uint8_t* image, size_t size, uint32_t load_flag, MUS_MEM_TRACKER* tracker);
void mus_song_blocks_free(MUS_SONG* song, MUS_MEM_TRACKER* tracker);
bool mus_slot_create_default(uint32_t slot);  // true on failure
void mus_slot_free_default(uint32_t slot);
