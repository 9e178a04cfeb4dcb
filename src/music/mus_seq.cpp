// The sequencer: player start, reset and positioning, the fine tick, row end with loops, breaks and
// jumps, the song end, effect slots and memory, and the clock drivers that interleave mixing with ticks.
#include "mus_seq.h"

#include <algorithm>
#include <cstring>

#include "mus_engine.h"
#include "mus_fx.h"
#include "mus_mix.h"
#include "mus_voice.h"

// Plays a song's patterns in time with the output. mus_player_start binds a song and allocates its
// state, mus_seq_reset sets the starting values, and mus_order_enter picks a pattern and places
// the channel readers. clock_drive then mixes the frames of a time step and runs the fine ticks
// that fall due; a tick expires slots, runs due events through mus_event_table, ticks the slots
// and counts the row down, and row_end moves on. The replay functions run the same ticks without
// output to measure time or rebuild a position. All of them share mus_seq, mus_params and
// mus_clock.
MUS_SEQ mus_seq = {};
MUS_EVENT_TABLE mus_event_table = {};

namespace {

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Output frames in one clock step, in 16.16. At 44100 Hz and 10 ms it is 441 x 65536 = 28901376.
uint32_t frames_per_step(uint32_t rate) {
  return static_cast<uint32_t>((uint64_t{rate} * mus_clock.step_ms * 65536) / 1000);
}
// Fine ticks in one clock step, in 16.16. A tempo of 4800000 with 10 ms steps gives 196608, or 3
// ticks. A larger tempo value means fewer ticks, so slower play.
uint32_t fine_ticks_per_step(uint32_t tempo) {
  return static_cast<uint32_t>((uint64_t{mus_clock.step_ms} * 65536 * 1440000) / (tempo ? tempo : 1));
}
// value x to / from in 64 bits, rounded down; from = 0 leaves the value as it is.
uint32_t rescale(uint32_t value, uint32_t from, uint32_t to) {
  if (from == 0) return value;
  return static_cast<uint32_t>((((uint64_t{value} * 65536) / from) * to) / 65536);
}

// Orders that hold a marker instead of a pattern have no bitmap, so their entry is null.
bool order_has_bitmap(uint32_t order) {
  return mus_seq.bitmaps && order < mus_seq.header->order_count && mus_seq.bitmaps[order];
}
// One bit a row, 64 rows in 8 bytes: row 13 is bit 5 of byte 1. The bits record visited rows, by
// which row_visit_check finds the end of the song.
void mark_row() {
  if (order_has_bitmap(mus_params.order) && mus_params.row < 64)
    mus_seq.bitmaps[mus_params.order][mus_params.row >> 3] |= static_cast<uint8_t>(1u << (mus_params.row & 7));
}
void bitmaps_clear() {
  if (!mus_seq.bitmaps) return;
  for (uint32_t o = 0; o < mus_seq.header->order_count; ++o)
    if (mus_seq.bitmaps[o]) std::memset(mus_seq.bitmaps[o], 0, 8);
}
// Keeps the visited rows as they were on entering the order, for bits_restore.
void snapshot_take() {
  if (mus_seq.snapshot && order_has_bitmap(mus_params.order))
    std::memcpy(mus_seq.snapshot, mus_seq.bitmaps[mus_params.order], 8);
}
// Puts the rows from..to, both included, back to their state at order entry. A pattern loop
// replays those rows on purpose; with their bits left set, row_visit_check would take the repeat
// for the end of the song.
void bits_restore(uint32_t from, uint32_t to) {
  if (!mus_seq.snapshot || !order_has_bitmap(mus_params.order)) return;
  uint8_t* b = mus_seq.bitmaps[mus_params.order];
  for (uint32_t r = from; r <= to && r < 64; ++r) {
    const uint8_t bit = static_cast<uint8_t>(1u << (r & 7));
    b[r >> 3] = static_cast<uint8_t>((b[r >> 3] & ~bit) | (mus_seq.snapshot[r >> 3] & bit));
  }
}

// Bytes of one event from its first byte (prefixes included), bounded by end.
const uint8_t* event_skip(const uint8_t* p, const uint8_t* end) {
  while (p < end && ((*p >= 16 && *p <= 31) || *p >= 123)) ++p;
  // A cut-off event gives end, on which reader_next_delta closes the channel.
  if (end - p < 3) return end;
  const uint32_t count = ((p[0] >> 7) | ((p[1] >> 7) << 1));
  const uint32_t bytes = 3 + (count == 3 ? 4 : count);
  return static_cast<uint32_t>(end - p) < bytes ? end : p + bytes;
}

// -1 keeps a closed channel from matching the delta == 0 tests for due events.
void reader_close(uint32_t c) {
  mus_seq.read[c] = nullptr;
  mus_seq.delta[c] = -1;
}

// After an event: the next byte is the channel's new delta, or the stream ends.
void reader_next_delta(uint32_t c) {
  if (mus_seq.read[c] && mus_seq.read[c] < mus_seq.read_end[c]) mus_seq.delta[c] = *mus_seq.read[c]++;
  else reader_close(c);
}

// Runs the event at the reader, its handler chosen by the low 7 bits of the first byte. The
// handler must move the reader past the event, because the byte found there next is taken as the
// new delta. A delta of 0 means another event on the same row.
void run_event(uint32_t c, const MUS_ROW_HANDLER* table) {
  mus_seq.ev = MUS_EVENT{};
  mus_seq.ev_channel = c;
  mus_seq.end_request = false;
  const uint8_t b = *mus_seq.read[c];
  table[b & 127](c);
  // The end waits until the handler has returned, so the song is not stopped in the middle of an
  // event.
  if (mus_seq.end_request) mus_song_end();
  reader_next_delta(c);
}

// Below level 3 a note volume of 64 counts as 63. It runs after each event, since any of them may
// have set 64. Direct voices are not part of the song and keep theirs.
void level_volume_fix() {
  if (mus_seq.level >= 3) return;
  for (uint32_t c = 0; c < mus_seq.channel_count; ++c)
    if (mus_channels[c].note_volume == 64) mus_channels[c].note_volume = 63;
  for (uint32_t v = 0; v < mus_voice_count.current; ++v)
    if (mus_voices[v].note_volume == 64 && !(mus_voices[v].flags & MUS_VF_DIRECT)) {
      mus_voices[v].note_volume = 63;
      mus_voice_volume_update(v);
    }
}

// Duration counts rows, delay counts ticks after them. With duration 1 and delay 2, the next row's
// first tick brings them to 0 and 1, and the tick after that brings the delay to 0 and runs the
// expiry handler.
void slot_expire_voice(uint32_t v, uint32_t s) {
  MUS_VSLOT* slot = mus_vslot(v, s);
  if (mus_first_tick() && slot->duration > 0) --slot->duration;
  if (slot->duration == 0) {
    if (slot->delay > 0) --slot->delay;
    if (slot->delay == 0) mus_event_table.expiry[slot->command & 127](v, s);
  }
}

// globals_used is a high mark and may exceed the array's present size, so the smaller one bounds
// the scans.
uint32_t globals_bound() {
  return mus_seq.globals_used < mus_global_count.current ? mus_seq.globals_used : mus_global_count.current;
}

void slot_expire_global(uint32_t g) {
  MUS_GSLOT& slot = mus_global_slots[g];
  if (mus_first_tick() && slot.duration > 0) --slot.duration;
  if (slot.duration == 0) {
    if (slot.delay > 0) --slot.delay;
    if (slot.delay == 0) mus_event_table.expiry[slot.command & 127](0, g);
  }
}

// Every used voice slot in voice and slot order, through one pass over the slot array. Tick and expiry
// handlers add no slots (only row handlers do), so the array and its shape stay as they are meanwhile.
void voice_slots_each(void (*fn)(uint32_t, uint32_t)) {
  // With 4 slots a voice, index 9 is slot 1 of voice 2. With no slots n is 0, so nothing is
  // divided by 0.
  const uint32_t per = mus_vslot_pair.current, n = mus_voice_count.current * per;
  const MUS_VSLOT* slots = mus_voice_slots;
  for (uint32_t i = 0; i < n; ++i)
    if (slots[i].command) fn(i / per, i % per);
}
void voice_tick(uint32_t v, uint32_t s) { mus_event_table.tick[mus_vslot(v, s)->command & 127](v, s); }

// Runs the events due now; one with a delay left waits for a later tick. The scan shrinks to the
// last channel that had a due event, which spares the others for the rest of the row. row_end and
// mus_seq_position widen it again.
void due_events(const MUS_ROW_HANDLER* table, bool fix) {
  uint32_t highest = 0;
  for (uint32_t c = 0; c < mus_seq.scan1 && c < mus_seq.channel_count; ++c) {
    if (mus_seq.read[c] && mus_seq.delta[c] == 0) highest = c + 1;
    while (mus_seq.read[c] && mus_seq.delta[c] == 0 && mus_seq.delay[c] == 0) {
      run_event(c, table);
      if (fix) level_volume_fix();
    }
  }
  mus_seq.scan1 = highest ? highest : 1;
}

void pending_per_tick() {
  --mus_seq.row_countdown;
  mus_seq.latched_global = mus_seq.global_volume;
  // Gives all slots in use the same new duration, once.
  if (mus_seq.slot_hold) {
    for (uint32_t v = 0; v < mus_voice_count.current; ++v)
      for (uint32_t s = 0; s < mus_vslot_pair.current; ++s)
        if (mus_vslot(v, s)->command) mus_vslot(v, s)->duration = mus_seq.slot_hold;
    for (uint32_t g = 0; g < globals_bound(); ++g)
      if (mus_global_slots[g].command) mus_global_slots[g].duration = mus_seq.slot_hold;
    mus_seq.slot_hold = 0;
  }
}

// Arriving at a row already visited means the song has come round, which is its end.
void row_visit_check() {
  if (!order_has_bitmap(mus_params.order) || mus_params.row >= 64) return;
  uint8_t& byte = mus_seq.bitmaps[mus_params.order][mus_params.row >> 3];
  const uint8_t bit = static_cast<uint8_t>(1u << (mus_params.row & 7));
  if (byte & bit) mus_song_end();
  else byte |= bit;
}

// Loops for level 2 and up, before the row counter moves on. Level 2 has one loop row for the
// song; above it the flagged channels hold their own, and the last flagged channel wins. A break
// or jump from the same row is not used up here.
bool row_loop() {
  const uint32_t old_row = mus_params.row;
  if (!mus_seq.loop_pending || mus_seq.level < 2) return false;
  if (mus_seq.level == 2) {
    mus_params.row = static_cast<uint16_t>(mus_seq.loop_row < 0 ? 0 : mus_seq.loop_row);
  } else {
    for (uint32_t c = 0; c < mus_seq.channel_count; ++c)
      if (mus_channels[c].flags & MUS_CH_LOOP) {
        mus_params.row = static_cast<uint16_t>(mus_channels[c].loop_row & 63);
        mus_channels[c].flags &= ~MUS_CH_LOOP;
      }
  }
  mus_seq.loop_pending = false;
  // Must come after the new row is known and before row_visit_check, which row_end calls last.
  bits_restore(mus_params.row, old_row);
  mus_seq_position();
  return true;
}

// The loop for levels below 2, taken after the row counter has moved on, so old_row is already the
// following row. A loop row of -1, none set, goes to row 0.
bool row_loop_late() {
  if (mus_seq.level == 2 || !mus_seq.loop_pending) return false;
  const uint32_t old_row = mus_params.row;
  mus_params.row = static_cast<uint16_t>(mus_seq.loop_row < 0 ? 0 : mus_seq.loop_row);
  mus_seq.loop_pending = false;
  bits_restore(mus_params.row, old_row);
  mus_seq_position();
  return true;
}

// Finishes the row: clears out waiting events, moves the deltas to the next row, then chooses that
// row from a loop, a break or jump, or plain counting.
void row_end() {
  const MUS_SONG_HEADER* h = mus_seq.header;
  for (uint32_t c = 0; c < mus_seq.channel_count; ++c)
    while (mus_seq.read[c] && mus_seq.delta[c] == 0) {
      // An event whose delay outlasts the row cannot stay, or the stream would fall behind. Header
      // flag 128 decides whether it still runs or is skipped.
      mus_seq.delay[c] = 0;
      if (h->flags1 & 128) {
        run_event(c, mus_event_table.row);
      } else {
        mus_track_skip_event(c);
      }
    }
  // The loop above leaves no delta at 0, so an open reader stays at 0 or more.
  for (uint32_t c = 0; c < mus_seq.channel_count; ++c)
    if (mus_seq.read[c]) --mus_seq.delta[c];
  mus_seq.row_countdown = static_cast<int32_t>(mus_seq.row_length);
  // A new row may have events on any channel, so both scans start wide.
  mus_seq.scan1 = mus_seq.scan2 = mus_seq.channel_count;
  if (!row_loop()) {
    ++mus_params.row;
    for (uint32_t c = 0; c < mus_seq.channel_count; ++c) mus_channels[c].state2 |= MUS_CH_AUDIBLE;
    // Both values are stored plus 1, with 0 for none: break_row 17 goes to row 16 and jump_order 3
    // to order 2. A break alone goes to the next order, a jump alone starts at row 0.
    if (mus_seq.break_row || mus_seq.jump_order) {
      if (mus_seq.jump_order) mus_params.order = static_cast<uint16_t>(mus_seq.jump_order - 1);
      else ++mus_params.order;
      mus_params.row = static_cast<uint16_t>(mus_seq.break_row ? mus_seq.break_row - 1 : 0);
      mus_seq.break_row = mus_seq.jump_order = 0;
      mus_seq.loop_pending = false;
      // The row has to be set first, as the readers are placed at it.
      mus_order_enter();
    } else if (!row_loop_late() && mus_params.row >= 64) {
      mus_params.row = 0;
      ++mus_params.order;
      mus_order_enter();
    }
  }
  // mus_order_enter may have found nothing to play and stopped the song.
  if (mus_params.state & MUS_STATE_PLAYING) row_visit_check();
}

// One fine tick. Slots expire before the events run, so a row can reuse the places just freed;
// slots tick after the events, so a new one acts on its first tick. A seek leaves the global slots
// alone and uses the seek handlers.
void seq_tick(bool seek) {
  mus_seq.seeking = seek;
  voice_slots_each(slot_expire_voice);
  if (!seek) {
    // Most of the global slots stay free: the scans stop after the last one in use.
    uint32_t used = 0;
    for (uint32_t g = 0; g < globals_bound(); ++g)
      if (mus_global_slots[g].command) {
        slot_expire_global(g);
        // The expiry handler may have freed the slot, so the command is read again before it
        // counts as used.
        if (mus_global_slots[g].command) used = g + 1;
      }
    mus_seq.globals_used = used;
  }
  due_events(seek ? mus_event_table.seek : mus_event_table.row, !seek);
  voice_slots_each(voice_tick);
  if (!seek)
    for (uint32_t g = 0; g < globals_bound(); ++g)
      if (mus_global_slots[g].command) mus_event_table.tick[mus_global_slots[g].command & 127](0, g);
  pending_per_tick();
  if (mus_seq.row_countdown < 1) {
    // A pattern delay repeats the row's length without moving on: with 2 the row lasts three row
    // lengths.
    if (mus_seq.pattern_delay == 0) {
      row_end();
      return;
    }
    mus_seq.row_countdown = static_cast<int32_t>(mus_seq.row_length);
    --mus_seq.pattern_delay;
  }
  uint32_t highest = 0;
  for (uint32_t c = 0; c < mus_seq.scan2 && c < mus_seq.channel_count; ++c)
    if (mus_seq.read[c] && mus_seq.delta[c] == 0) {
      // Counted after this tick's events, so a delay of 1 set now is over on the next tick.
      if (mus_seq.delay[c] > 0) --mus_seq.delay[c];
      highest = c + 1;
    }
  mus_seq.scan2 = highest;
}

// Set while output is rendered. Rendering runs on the output thread, where the heap is not to be
// touched: the slots are sized for the song when its player is built, and a slot that would need
// more is not played.
bool rendering = false;

// Holds the flag for a scope, so each way out of clock_drive clears it. It does not nest: the
// inner end would clear it for the outer one.
struct RENDERING {
  RENDERING() { rendering = true; }
  ~RENDERING() { rendering = false; }
};

// True when there is no more room. A growth can move the state arrays, so pointers into them must
// be fetched again afterwards. On failure the requested count goes back, or a later allocation
// would try the larger size again.
bool slots_grow(MUS_COUNT_PAIR* pair) {
  if (rendering) return true;
  pair->requested = pair->current + 4;
  if (mus_state_alloc()) {
    pair->requested = pair->current;
    return true;
  }
  return false;
}

// 65536 is 1.0 in 16.16, a factor that changes nothing; the additive modifiers start at 0 for the
// same reason.
uint32_t modifier_start(uint32_t command) {
  return (command == 39 || command == 42 || command == 44) ? 65536 : 0;  // G, J and L scale the frequency
}

typedef void (*MIX_FN)(uint8_t*, uint8_t*, uint32_t);
void mix_interleaved(uint8_t* out, uint8_t*, uint32_t frames) { mus_mix_frames(out, frames); }
void mix_split(uint8_t* left, uint8_t* right, uint32_t frames) { mus_mix_frames_split(left, right, frames); }
// Moves the voices as mixing would, but writes nothing, so the buffers may be null.
void mix_skip(uint8_t*, uint8_t*, uint32_t frames) { mus_voices_advance(frames); }

// step_counter holds the frames left in the current step and accumulator the tick time owed, both
// in 16.16. Both live on between calls, so ticks fall on the same frames however the output is cut
// into buffers.
void clock_drive(uint8_t* a, uint8_t* b, uint32_t frames, uint32_t frame_bytes, MIX_FN mix) {
  const RENDERING in_render;
  // A stopped song has no ticks, but direct voices may still sound.
  if (!(mus_params.state & MUS_STATE_PLAYING)) {
    mix(a, b, frames);
    return;
  }
  for (;;) {
    if (mus_clock.step_counter > 65535) {
      const uint32_t n = mus_clock.step_counter >> 16;
      // The buffer ends inside the step; the frames not yet used wait for the next call.
      if (frames < n) {
        mix(a, b, frames);
        mus_clock.step_counter -= frames << 16;
        return;
      }
      mix(a, b, n);
      frames -= n;
      // The fraction of a frame stays, or the song would slowly drift against the output.
      mus_clock.step_counter &= 65535;
      if (a) a += n * frame_bytes;
      if (b) b += n * frame_bytes;
    } else {
      // Starts the next step. With 196608 fine ticks a step and an accumulator of 0, it falls to
      // -196608 and three ticks bring it back to 0. A tick may change the tempo, which rescales
      // the accumulator while this loop runs.
      mus_clock.step_counter += mus_clock.frames_per_step;
      mus_clock.accumulator -= static_cast<int32_t>(mus_clock.fine_ticks_per_step);
      while (mus_clock.accumulator < 0 && (mus_params.state & MUS_STATE_PLAYING)) {
        mus_seq_tick();
        mus_clock.accumulator += 65536;
      }
      if (!(mus_params.state & MUS_STATE_PLAYING)) {
        // Drops the owed time, so that a later start does not begin with stale ticks.
        mus_clock.accumulator = 0;
        mix(a, b, frames);
        return;
      }
    }
  }
}

}  // namespace

// Builds the player for a loaded song: 0 for success, 1 for no such song, 2 for no memory. It sets
// no position or starting values; mus_seq_reset and mus_order_enter do that. The blocks are
// transient until all of them exist.
int32_t mus_player_start(uint32_t slot) {
  mus_player_unload();
  if (slot >= MUS_SONG_SLOTS || !mus_song_slots[slot]) return 1;
  // An empty middle entry means the table has not been built yet.
  if (!mus_note_table[60]) mus_note_table_build();
  mus_fx_tables_build();
  MUS_SONG* song = mus_song_slots[slot];
  const MUS_SONG_HEADER* h = song->header;
  mus_seq.song = song;
  mus_seq.header = h;
  mus_seq.level = mus_song_level(h);
  if (const uint8_t* g = h->groups) {
    // The song may list more groups than there is room for. The loops still walk all g[0] of them,
    // since the second list is found just by reading past the first.
    const uint32_t count = g[0] < MUS_MAX_GROUPS ? g[0] : MUS_MAX_GROUPS;
    mus_seq.group_count = count;
    const uint8_t* p = g + 1;
    for (int list = 0; list < 2; ++list)
      for (uint32_t group = 0; group < g[0]; ++group) {
        // Each group is a 16-bit count followed by that many 16-bit command codes. The first list
        // names the group a command reads its memory from, one for a command; the second names the
        // groups it stores to, possibly several.
        const uint32_t n = rd16(p);
        p += 2;
        for (uint32_t i = 0; i < n; ++i, p += 2) {
          const uint32_t code = rd16(p);
          if (code >= 64 || group >= count) continue;
          if (list == 0) mus_seq.read_map[code] = static_cast<uint8_t>(group);
          else mus_seq.store_groups[code][mus_seq.store_count[code]++] = static_cast<uint8_t>(group);
        }
      }
  }
  uint32_t channels = 1;
  for (uint32_t t = 0; t < song->track_count; ++t)
    if (song->tracks[t]->channel + 1u > channels) channels = song->tracks[t]->channel + 1u;
  // One more than the highest channel a track uses, at least 1, so gaps between channels count
  // too.
  mus_seq.channel_count = channels > MUS_MAX_CHANNELS ? MUS_MAX_CHANNELS : channels;
  // Needs mus_seq.song, from which it takes the bus count.
  if (mus_bus_graph_build()) {
    mus_mem_rollback(mus_engine_tracker);
    mus_player_unload();
    return 2;
  }
  const uint32_t orders = h->order_count;
  uint32_t maps = 0;
  for (uint32_t o = 0; o < orders; ++o) maps += h->orders[o] < MUS_ORDER_GROUP;
  // One block holds the pointer per order, 8 bytes per playable order and 8 for the snapshot. With
  // 8-byte pointers, 10 orders and 8 of them playable, that is 88 + 72 = 160 bytes.
  const size_t bytes = sizeof(uint8_t*) * (orders + 1) + 8 * (maps + 1);
  auto* block = static_cast<uint8_t*>(mus_mem_alloc(mus_engine_tracker, bytes, 8, true));
  if (!block) {
    mus_mem_rollback(mus_engine_tracker);
    mus_player_unload();
    return 2;
  }
  std::memset(block, 0, bytes);
  mus_seq.bitmap_block = block;
  mus_seq.bitmaps = reinterpret_cast<uint8_t**>(block);
  uint8_t* bits = block + sizeof(uint8_t*) * (orders + 1);
  for (uint32_t o = 0; o < orders; ++o)
    if (h->orders[o] < MUS_ORDER_GROUP) {
      mus_seq.bitmaps[o] = bits;
      bits += 8;
    }
  // The last 8 bytes of the block, after the bitmaps.
  mus_seq.snapshot = bits;
  mus_channel_count.requested = mus_seq.channel_count;
  mus_group_pair.requested = mus_seq.group_count;
  mus_send_pair.requested = mus_clock.sends;
  // A row gives each voice at most one slot and each channel at most one global slot, which expire at
  // the next row: with room for twice that, rendering never has to grow them.
  mus_vslot_pair.requested = std::max<uint32_t>(mus_vslot_pair.current, 4);
  mus_global_count.requested = std::max<uint32_t>(mus_global_count.current, 2 * mus_seq.channel_count);
  if (mus_state_alloc()) {
    mus_mem_rollback(mus_engine_tracker);
    mus_player_unload();
    return 2;
  }
  // From here a rollback by a later operation no longer touches these blocks.
  mus_mem_commit(mus_engine_tracker);
  return 0;
}

// Also prepares the empty state that mus_player_start fills in, so the maps must be reset here: a
// song without a group table would otherwise keep the previous one's.
void mus_player_unload() {
  if (mus_voices) mus_voices_free_all();
  if (mus_seq.bitmap_block) mus_mem_free(mus_engine_tracker, mus_seq.bitmap_block);
  mus_bus_graph_free();
  const MUS_SEQ empty{};
  mus_seq.song = empty.song;
  mus_seq.header = nullptr;
  mus_seq.bitmap_block = nullptr;
  mus_seq.bitmaps = nullptr;
  mus_seq.snapshot = nullptr;
  mus_seq.group_count = mus_seq.channel_count = 0;
  // 255 stands for no group: mus_fx_memory_update drops a group number that is not below the group
  // count.
  std::memset(mus_seq.read_map, 255, sizeof mus_seq.read_map);
  std::memset(mus_seq.store_count, 0, sizeof mus_seq.store_count);
  for (uint32_t c = 0; c < MUS_MAX_CHANNELS; ++c) reader_close(c);
}

// Rescales the tick time already owed, so the new tempo counts from now on. Going from 4800000 to
// 9600000 with 10 ms steps halves 196608 to 98304, and an accumulator of -65536 becomes -32767
// after rounding. A tempo of 0 is ignored.
void mus_clock_tempo_set(uint32_t tempo) {
  if (!tempo) return;
  const uint32_t ftps = fine_ticks_per_step(tempo);
  const int32_t a = mus_clock.accumulator;
  const uint32_t magnitude = static_cast<uint32_t>(a < 0 ? -int64_t{a} : a);
  const int32_t scaled = static_cast<int32_t>(rescale(magnitude, mus_clock.fine_ticks_per_step, ftps));
  mus_clock.accumulator = a < 0 ? -scaled : scaled;
  mus_clock.tempo = tempo;
  mus_clock.fine_ticks_per_step = ftps;
}

// Sets the song's starting values but does not move the readers; mus_order_enter or
// mus_seq_position must do that.
void mus_seq_reset() {
  if (!mus_seq.header) return;
  const MUS_SONG_HEADER* h = mus_seq.header;
  mus_state_clear();
  mus_mix_histories_clear();
  for (uint32_t c = 0; c < mus_seq.channel_count; ++c) {
    MUS_CHANNEL& ch = mus_channels[c];
    // Channels beyond the header's last one get full volume and centre pan.
    const bool from_header = c <= h->last_channel;
    ch.volume = from_header ? h->channel_volumes[c] : 128;
    ch.pan = from_header ? h->channel_pans[c] : 64;
    ch.note_frequency = 0xFFFFFFFFu;
    ch.state2 = MUS_CH_AUDIBLE;
    ch.flags = (from_header && (h->channel_flags[c] & 32)) ? MUS_CH_MUTED : 0;
    for (uint32_t s = 0; s < mus_send_pair.current; ++s) {
      mus_send_bus[c * mus_send_pair.current + s] = 0;
      // A channel starts with its first send at full level and the others silent.
      mus_send_level[c * mus_send_pair.current + s] = s == 0 ? 128 : 0;
    }
  }
  mus_voices_free_all();
  mus_seq.row_length = h->row_length ? h->row_length : 36;
  mus_seq.row_countdown = static_cast<int32_t>(mus_seq.row_length);
  mus_clock.tempo = h->tempo ? h->tempo : 4800000;
  // With both at 0, the next clock_drive begins a step at once and runs its first ticks before
  // mixing.
  mus_clock.step_counter = 0;
  mus_clock.accumulator = 0;
  mus_seq.break_row = mus_seq.jump_order = mus_seq.pattern_delay = mus_seq.slot_hold = 0;
  mus_seq.loop_row = -1;
  mus_seq.loop_counter = 0;
  mus_seq.loop_pending = mus_seq.loop_started = false;
  mus_clock.frames_per_step = frames_per_step(mus_params.rate);
  mus_clock.fine_ticks_per_step = fine_ticks_per_step(mus_clock.tempo);
  mus_seq.master_volume = h->master_volume;
  mus_seq.mix_level = h->mix_level;
  mus_seq.global_volume = mus_seq.latched_global = h->global_volume;
  mus_seq.pan_scale = h->pan_scale;
  mus_seq.level = mus_song_level(h);
  if (mus_seq.level >= 2) mus_seq.loop_row = 0;
  bitmaps_clear();
  // The snapshot comes before the mark: a loop back to this row then clears its bit, and the row
  // does not count as visited twice.
  snapshot_take();
  mark_row();
  mus_seq.scan1 = mus_seq.scan2 = mus_seq.channel_count;
}

// Finds, for the channels of the current pattern, the first event at or after the current row.
// Each event follows a byte with its distance in rows: distances 0, 4 and 8 are rows 0, 4 and 12,
// so from row 5 the reader stands at the third event with delta 7. A later track for the same
// channel replaces an earlier one.
void mus_seq_position() {
  if (!mus_seq.song) return;
  for (uint32_t c = 0; c < MUS_MAX_CHANNELS; ++c) {
    reader_close(c);
    mus_seq.track[c] = nullptr;
  }
  const MUS_SONG* song = mus_seq.song;
  for (uint32_t t = 0; t < song->track_count; ++t) {
    const MUS_TRACK* tr = song->tracks[t];
    if (tr->pattern != mus_seq.pattern || tr->channel >= mus_seq.channel_count || !tr->data || !tr->length) continue;
    const uint32_t c = tr->channel;
    mus_seq.track[c] = tr;
    const uint8_t* p = tr->data;
    const uint8_t* end = tr->data + tr->length;
    mus_seq.read_end[c] = end;
    uint32_t sum = 0;
    while (p < end) {
      sum += *p++;
      if (sum >= mus_params.row) {
        mus_seq.read[c] = p;
        mus_seq.delta[c] = static_cast<int32_t>(sum - mus_params.row);
        mus_seq.delay[c] = 0;
        break;
      }
      p = event_skip(p, end);
    }
    // No event is left from this row on.
    if (p >= end) reader_close(c);
  }
  mus_seq.scan1 = mus_seq.scan2 = mus_seq.channel_count;
}

// Enters the first playable order from the current one, passing over markers. At the end of the
// list it tries once more from the restart order, and stops playing when nothing can be played
// there. Wrapping round does not itself report the end; the visited rows do that in row_end. The
// row is left as the caller set it.
void mus_order_enter() {
  const MUS_SONG_HEADER* h = mus_seq.header;
  if (!h) return;
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t o = mus_params.order;
    while (o < h->order_count && (h->orders[o] == MUS_ORDER_SKIP || h->orders[o] == MUS_ORDER_GROUP)) ++o;
    if (o < h->order_count && h->orders[o] < MUS_ORDER_GROUP) {
      mus_params.order = static_cast<uint16_t>(o);
      mus_seq.pattern = h->orders[o];
      // Needs the final order, and has to run before its first row is marked.
      snapshot_take();
      mus_seq.loop_row = mus_seq.level >= 2 ? 0 : -1;
      mus_seq.loop_counter = 0;
      mus_seq.loop_pending = mus_seq.loop_started = false;
      mus_seq_position();
      return;
    }
    bool playable = false;
    for (uint32_t r = h->restart_order; r < h->order_count && h->orders[r] != MUS_ORDER_END; ++r)
      if (h->orders[r] < MUS_ORDER_GROUP) playable = true;
    if (!playable) break;
    mus_params.order = h->restart_order;
  }
  mus_params.state &= static_cast<uint8_t>(~MUS_STATE_PLAYING);
  for (uint32_t c = 0; c < MUS_MAX_CHANNELS; ++c) reader_close(c);
}

// Forgets all visits but the current row, for instance after a move to another place.
void mus_seq_visits_restart() {
  bitmaps_clear();
  snapshot_take();
  mark_row();
}

// Play goes on when looping is set. The visits start afresh, so that the next time round is
// noticed as well.
void mus_song_end() {
  mus_params.state |= MUS_STATE_END;
  if (!(mus_params.state & MUS_STATE_LOOP)) mus_params.state &= static_cast<uint8_t>(~MUS_STATE_PLAYING);
  bitmaps_clear();
  mark_row();
}

void mus_seq_tick() { seq_tick(false); }
void mus_seq_tick_seek() { seq_tick(true); }

// Decodes the event at the reader into mus_seq.ev and moves past it. Data that breaks off puts the
// reader at the end, which closes the channel after the handler.
void mus_event_read(uint32_t c) {
  const uint8_t* p = mus_seq.read[c];
  const uint8_t* end = mus_seq.read_end[c];
  MUS_EVENT& ev = mus_seq.ev;
  if (!p || end - p < 3) {
    mus_seq.read[c] = end;
    return;
  }
  // The top bits of the first two bytes give the parameter size: 0, 1, 2, or 3 for four bytes.
  // Bytes 0x8A 0xBC mean command 10, note 60 and four parameter bytes.
  const uint32_t count = ((p[0] >> 7) | ((p[1] >> 7) << 1));
  const uint32_t bytes = count == 3 ? 4 : count;
  ev.command = p[0] & 127;
  ev.note = p[1] & 127;
  ev.duration = p[2];
  p += 3;
  if (static_cast<uint32_t>(end - p) < bytes) {
    mus_seq.read[c] = end;
    return;
  }
  ev.param = 0;
  // Lowest byte first: 0x34 0x12 gives 0x1234.
  for (uint32_t i = 0; i < bytes; ++i) ev.param |= uint32_t{p[i]} << (8 * i);
  ev.count = ev.given = static_cast<uint8_t>(bytes);
  ev.delay = 0;
  mus_seq.read[c] = p + bytes;
}

// Runs the handler for the byte now at the reader. Unlike run_event it does not clear mus_seq.ev,
// so what an earlier handler has put there reaches this one.
void mus_event_dispatch(uint32_t c) {
  if (mus_seq.read[c] < mus_seq.read_end[c]) mus_event_table.row[*mus_seq.read[c] & 127](c);
}

void mus_track_skip_event(uint32_t c) {
  mus_seq.read[c] = event_skip(mus_seq.read[c], mus_seq.read_end[c]);
  reader_next_delta(c);
}

// Fills the parameter bytes an event left out from the command's memory, and stores the ones it
// gave. One byte 0x05 with 0x1234 remembered makes 0x1205, and just the low byte is written back.
void mus_fx_memory_update(uint32_t c, uint32_t command) {
  if (command >= 64 || !mus_fx_memory) return;
  MUS_EVENT& ev = mus_seq.ev;
  const uint32_t m = ev.given == 0 ? 0 : ev.given == 1 ? 0xFFu : ev.given == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  const uint32_t* memory = mus_fx_memory + c * mus_group_pair.current;
  const uint8_t read = mus_seq.read_map[command];
  if (read < mus_group_pair.current) ev.param = (ev.param & m) | (memory[read] & ~m);
  mus_fx_memory_store(c, command, ev.param, m);
}

// Changes the bytes under the mask in the groups the command stores to. command must be below 64,
// as mus_fx_memory_update makes sure.
void mus_fx_memory_store(uint32_t c, uint32_t command, uint32_t value, uint32_t mask) {
  for (uint32_t i = 0; i < mus_seq.store_count[command]; ++i) {
    const uint8_t g = mus_seq.store_groups[command][i];
    if (g < mus_group_pair.current) {
      uint32_t& m = mus_fx_memory[c * mus_group_pair.current + g];
      m = (m & ~mask) | (value & mask);
    }
  }
}

// Puts the current event into the voice's first free slot; true when there was no room. Command 0
// marks a free slot, so it cannot be added. After a growth the search starts again, as the slots
// may have moved.
bool mus_slot_add_voice(uint32_t voice, uint32_t command) {
  for (;;) {
    for (uint32_t s = 0; s < mus_vslot_pair.current; ++s) {
      MUS_VSLOT* slot = mus_vslot(voice, s);
      if (slot->command) continue;
      *slot = MUS_VSLOT{mus_seq.ev.param, modifier_start(command), 0, mus_seq.ev.duration, mus_seq.ev.delay,
                        static_cast<uint8_t>(command)};
      return false;
    }
    if (slots_grow(&mus_vslot_pair)) return true;
  }
}

namespace {
// A voice that gets no slot simply goes without the effect.
void add_voice_op(uint32_t voice, void* context) { mus_slot_add_voice(voice, *static_cast<uint32_t*>(context)); }
}  // namespace

void mus_slot_add_voices(uint32_t channel, uint32_t command) {
  // Growing the slots moves every state array, so the voices are collected first.
  uint8_t voices[256];
  uint32_t n = 0;
  struct Collect {
    uint8_t* list;
    uint32_t* n;
  } collect{voices, &n};
  mus_voices_apply(
      channel, [](uint32_t v, void* ctx) { auto* c = static_cast<Collect*>(ctx); c->list[(*c->n)++] = static_cast<uint8_t>(v); },
      &collect);
  for (uint32_t i = 0; i < n; ++i) add_voice_op(voices[i], &command);
}

// Like mus_slot_add_voice, for an effect that belongs to no voice.
bool mus_slot_add_global(uint32_t command) {
  for (;;) {
    for (uint32_t g = 0; g < mus_global_count.current; ++g) {
      MUS_GSLOT& slot = mus_global_slots[g];
      if (slot.command) continue;
      slot.command = static_cast<uint8_t>(command);
      // Raises the high mark, or the scans in seq_tick would miss the slot.
      if (mus_seq.globals_used < g + 1) mus_seq.globals_used = g + 1;
      // Packs three values: parameter 0x20, mode 1 and channel 3 give 0x00030120.
      slot.param = (mus_seq.ev.param & 255) | (uint32_t{mus_seq.ev.mode} << 8) | (mus_seq.ev_channel << 16);
      slot.duration = mus_seq.ev.duration;
      slot.delay = mus_seq.ev.delay;
      return false;
    }
    if (slots_grow(&mus_global_count)) return true;
  }
}

// Bytes that do not make up a whole frame at the end of the buffer are not written. With shift 2,
// 4096 bytes are 1024 frames.
void mus_clock_render(void* buffer, uint32_t bytes) {
  const uint32_t shift = (mus_params.mode & 1u) + ((mus_params.mode >> 1) & 1u);
  clock_drive(static_cast<uint8_t*>(buffer), nullptr, bytes >> shift, 1u << shift, mix_interleaved);
}

// bytes is the size of one side, so the stereo bit does not count in the shift.
void mus_clock_render_split(void* left, void* right, uint32_t bytes) {
  const uint32_t shift = mus_params.mode & 1u;
  clock_drive(static_cast<uint8_t*>(left), static_cast<uint8_t*>(right), bytes >> shift, 1u << shift, mix_split);
}

// Passes over the time that mus_clock_render would take for as many bytes: ticks run and voices
// move, but nothing is mixed.
void mus_clock_skip(uint32_t bytes) {
  const uint32_t shift = (mus_params.mode & 1u) + ((mus_params.mode >> 1) & 1u);
  clock_drive(nullptr, nullptr, bytes >> shift, 0, mix_skip);
}

// Takes effect at the next chunk, where voice_params reads the flag. mus_seq_reset sets it again
// from the song's header.
void mus_channel_flags_mute(uint32_t channel, bool muted) {
  if (!mus_channels || channel >= mus_channel_count.current) return;
  if (muted) mus_channels[channel].flags |= MUS_CH_MUTED;
  else mus_channels[channel].flags &= ~MUS_CH_MUTED;
}

uint32_t mus_song_order_count() { return mus_seq.header ? mus_seq.header->order_count : 0; }
uint16_t mus_song_order_entry(uint32_t order) {
  return mus_seq.header && order < mus_seq.header->order_count ? mus_seq.header->orders[order] : MUS_ORDER_END;
}

namespace {

// Fine ticks one at a time from the current position, each adding the frames it lasts (at the tempo in
// force after it, so a tempo set on a row counts for that row) in 32.32. Stops when done() says so or
// playing stops; false when playing stopped.
template <typename Done>
bool replay(uint32_t mode, uint64_t* frames, Done done) {
  *frames = 0;
  // frames_per_step / fine_ticks_per_step is the length of a tick in frames: 441 / 3 = 147 at
  // 44100 Hz with 10 ms steps and tempo 4800000. The fraction is carried along, so rounding does
  // not add up over the song.
  uint64_t carry = 0;
  // The limit ends the replay of a song that never stops by itself.
  for (uint64_t ticks = 0; ticks < (uint64_t{1} << 26); ++ticks) {
    if (!(mus_params.state & MUS_STATE_PLAYING)) return false;
    if (done()) return true;
    if (mode == 1) mus_seq_tick();
    else mus_seq_tick_seek();
    const uint64_t before = carry >> 32;
    carry += (uint64_t{mus_clock.frames_per_step} << 32) / (mus_clock.fine_ticks_per_step ? mus_clock.fine_ticks_per_step : 1);
    // The voices move by the whole frames this tick added, so their sum matches the total.
    if (mode == 1) mus_voices_advance(static_cast<uint32_t>((carry >> 32) - before));
    *frames = carry >> 32;
  }
  return false;
}

// Removes what the replay left sounding, so it is not heard when output starts.
void replay_cleanup() {
  mus_voices_free_all();
  for (uint32_t g = 0; g < mus_global_count.current; ++g) mus_global_slots[g] = MUS_GSLOT{};
}

}  // namespace

// out[0] is the length in frames from the current position to the end, out[1] the frame the song
// loops back to, or 0xFFFFFFFF for none. The loop bit is off, so the first end stops the replay.
void mus_replay_length(uint32_t* out) {
  mus_params.state = MUS_STATE_PLAYING;
  uint64_t frames = 0;
  replay(0, &frames, [] { return false; });
  out[0] = static_cast<uint32_t>(frames);
  replay_cleanup();
  uint32_t loop[1] = {0xFFFFFFFFu};
  // The song ended on arriving at a row it had played before, and still stands there. Replaying
  // from the start to that row gives the time of its first visit, the loop point.
  if (mus_params.state & MUS_STATE_END) mus_replay_to_position(0, loop);
  out[1] = loop[0];
}

// Plays from the start to the present order and row, so that channels, tempo and memory are as if
// the song had got there by itself. Returns 0 with the frames it took, or 2 if the song ends
// before it gets there. The state is left as playing, plus the end bit it had before.
int32_t mus_replay_to_position(uint32_t mode, uint32_t* out) {
  const uint16_t order = mus_params.order, row = mus_params.row;
  const uint8_t end_bit = mus_params.state & MUS_STATE_END;
  if (!mus_seq.header || mus_seq.header->order_count == 0) {
    out[0] = 0xFFFFFFFFu;
    return 2;
  }
  mus_params.order = 0;
  mus_params.row = 0;
  mus_params.state = MUS_STATE_PLAYING;
  mus_seq_reset();
  mus_order_enter();
  // Entering may have passed over marker orders. The second reset marks the first row of the order
  // really entered.
  mus_seq_reset();
  uint64_t frames = 0;
  const bool reached = replay(mode, &frames, [&] {
    // Tested before a tick runs, so the events of the target row are still to come.
    return mus_first_tick() && mus_params.order == order && mus_params.row == row;
  });
  replay_cleanup();
  if (!reached) {
    // The position was not reached: go there directly, with the song's starting values.
    mus_params.order = order;
    mus_params.row = row;
    mus_params.state = MUS_STATE_PLAYING;
    mus_seq_reset();
    mus_order_enter();
    mus_params.row = row;
    mus_seq_position();
    out[0] = 0xFFFFFFFFu;
    mus_params.state |= end_bit;
    return 2;
  }
  out[0] = static_cast<uint32_t>(frames);
  mus_params.state |= end_bit;
  return 0;
}

// Starts a sample outside the song. When no voice is free, voice_out is left untouched.
void mus_voice_direct_start(const int8_t* data, uint32_t frequency, uint8_t volume, uint8_t pan, uint8_t flags,
                            uint32_t loop_start, uint32_t length, uint8_t* voice_out) {
  const uint32_t voice = mus_voice_alloc();
  if (voice == MUS_NO_VOICE) return;
  MUS_VOICE& v = mus_voices[voice];
  v = MUS_VOICE{};
  // The place may still hold the ramp and history of its previous voice.
  mus_mix_voice_start(voice);
  v.position = data;
  v.end = data + length;
  // The loop runs from loop_start to the end: length 1000 and start 600 loop the last 400 frames.
  // A start at or past the end gives 0, and the loop flag is then dropped.
  v.loop_length = loop_start < length ? length - loop_start : 0;
  v.flags = static_cast<uint16_t>((flags & (MUS_VF_FORMAT | MUS_VF_LOOP)) | MUS_VF_DIRECT);
  if (!v.loop_length) v.flags &= ~MUS_VF_LOOP;
  v.frequency = frequency * 256;
  v.step = mus_voice_step(v.frequency);  // one unit for both: Hz x 256
  v.volume = v.note_volume = volume > 128 ? 128 : volume;
  v.mix_volume = 128;
  v.pan = pan > 128 ? 128 : pan;
  *voice_out = static_cast<uint8_t>(voice);
}
