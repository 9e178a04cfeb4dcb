// The music engine's interface: start-up, song slots, the parameter set and rendering.
#include "mus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mus_engine.h"
#include "mus_fx.h"
#include "mus_mix.h"
#include "mus_seq.h"
#include "mus_voice.h"
#include "zn_io.h"
#include "zn_mem.h"

// Forms the outer layer of the music engine: it checks arguments, keeps the shared parameters and
// clock consistent, and passes work to the sequencer, mixer and voices. Start-up creates the
// tracker that mus_init requires, and mus_init sizes and allocates the engine state. A song is
// then loaded, put in a slot and started before rendering produces sound. The player_built flag
// gates the calls that need a running song, and stopping clears it.
MUS_MEM_TRACKER* mus_engine_tracker = nullptr;
MUS_SONG* mus_song_slots[MUS_SONG_SLOTS] = {};
MUS_PARAMS mus_params = {0, 44100, 0, 0, 0, 0, 0, 0};
MUS_CLOCK mus_clock = {0, 0, 0, 0, 0, 0, 0, 0, 2890137, 19660, 0};

namespace {

struct Callbacks {
  MUS_ALLOC_CB alloc;
  MUS_RESERVED_CB reserved1;
  MUS_FREE_CB free;
  MUS_RESERVED_CB reserved2, reserved3, reserved4;
  MUS_RANDOM_CB random;
};
Callbacks callbacks = {};

// A song's voices and readers exist only between a successful start and the next stop; rendering
// without them gives silence instead of reading a song that is not there.
bool player_built = false;
MUS_SONG* player_song = nullptr;  // the song the player was built from

// Gives the shift for the bytes in a frame: mode bits 0 and 1 each double it, so with both set the
// shift is 2 and a frame has 4 bytes.
uint32_t frame_shift(uint8_t mode) { return (mode & 1u) + ((mode >> 1) & 1u); }

// The result is 16.16 fixed point: 44100 Hz and a step of 1 ms give 44.1 frames, stored as
// 2890137. The product needs 64 bits.
uint32_t frames_per_step(uint32_t rate) {
  return static_cast<uint32_t>((uint64_t{rate} * mus_clock.step_ms * 65536) / 1000);
}

// Inversely proportional to tempo; a tempo of 0 keeps the current value instead of dividing by it.
uint32_t fine_ticks_per_step(uint32_t tempo) {
  return tempo ? static_cast<uint32_t>((uint64_t{mus_clock.step_ms} * 65536 * 1440000) / tempo)
               : mus_clock.fine_ticks_per_step;
}

// Keeps value's share of from when the full amount becomes to: 500 of 1000 is 32768/65536, which
// gives 1500 of 3000. Dividing before the second multiplication keeps the product within 64 bits
// as long as value is not above from.
uint32_t rescale(uint32_t value, uint32_t from, uint32_t to) {
  if (from == 0) return value;
  return static_cast<uint32_t>((((uint64_t{value} * 65536) / from) * to) / 65536);
}

}  // namespace

// Both optional outputs receive the same address, so either one can later go to mus_cb_free.
void* mus_cb_alloc(size_t size, void** raw, void** aligned) {
  void* block = zn_mem_malloc(size);
  if (raw) *raw = block;
  if (aligned) *aligned = block;
  return block;
}

void mus_cb_free(void* block) { zn_mem_free(block); }

// The standard only promises 15 random bits per rand call, so three are combined: r1 is moved up
// 17 bits, r2 up 15, and r3 fills the bottom.
uint32_t* mus_cb_random(uint32_t* out) {
  const uint32_t r1 = static_cast<uint32_t>(std::rand()), r2 = static_cast<uint32_t>(std::rand());
  const uint32_t r3 = static_cast<uint32_t>(std::rand());
  *out = ((r1 * 4 + r2) * 32768) + r3;  // unsigned: the product wraps instead of overflowing
  return out;
}

// Returns true on failure. A repeated call replaces the callbacks but keeps the existing tracker.
bool mus_startup(MUS_ALLOC_CB alloc, MUS_RESERVED_CB reserved1, MUS_FREE_CB free, MUS_RESERVED_CB reserved2,
                 MUS_RESERVED_CB reserved3, MUS_RESERVED_CB reserved4, MUS_RANDOM_CB random) {
  callbacks = Callbacks{alloc, reserved1, free, reserved2, reserved3, reserved4, random};
  mus_fx_random = random;
  if (!mus_engine_tracker) mus_engine_tracker = mus_mem_tracker_create();
  return mus_engine_tracker == nullptr;
}

bool mus_startup_default() {
  return mus_startup(mus_cb_alloc, nullptr, mus_cb_free, nullptr, nullptr, nullptr, mus_cb_random);
}

// Returns true on failure. A zero step is refused because a nonzero step_ms is also what tells
// mus_set_params that there is timing to rescale.
bool mus_init(uint32_t voices, uint32_t sends, uint32_t, uint32_t, uint32_t, uint32_t step_ms, uint32_t chunk_frames) {
  if (!mus_engine_tracker || step_ms == 0) return true;
  mus_clock.voices = voices > 256 ? 256 : voices;
  mus_clock.sends = sends;
  mus_clock.voice_slots = 1;
  mus_clock.global_slots = 16;
  mus_clock.step_ms = step_ms;
  mus_clock.chunk_frames = chunk_frames;
  // Reads the step_ms stored just above, so the order matters. Later rate changes recompute it in
  // mus_set_params.
  mus_clock.frames_per_step = frames_per_step(mus_params.rate);
  mus_voice_count.requested = mus_clock.voices;
  mus_global_count.requested = mus_clock.global_slots;
  mus_vslot_pair.requested = mus_clock.voice_slots;
  // A zero entry for note 60 means the table has not been built yet, so repeated calls build it
  // once.
  if (!mus_note_table[60]) mus_note_table_build();
  if (mus_state_alloc()) return true;
  mus_voices_free_all();  // zero-filled voices would otherwise count as playing
  return false;
}

// The song stops first, while the state its player uses still exists.
void mus_deinit() {
  mus_song_stop();
  mus_state_free();
}

// Unlike start-up, 1 means success here, also when there was no tracker. If the tracker cannot be
// destroyed the result is 0 and the pointer is kept, so the call can be repeated.
int32_t mus_shutdown() {
  callbacks = Callbacks{};
  if (!mus_engine_tracker) return 1;
  if (!mus_mem_tracker_destroy(mus_engine_tracker)) return 0;
  mus_engine_tracker = nullptr;
  return 1;
}

// Returns the song's address as an integer, or 0 if opening, reading or converting fails. The song
// is not put in a slot; mus_song_set does that.
uintptr_t mus_song_load_s3m(const char* name, uint32_t load_flag, MUS_MEM_TRACKER* tracker) {
  if (!name || !tracker) return 0;
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) return 0;
  uintptr_t handle = 0;
  if (zn_io_fseek(file, 0, SEEK_END) == 0) {
    const int32_t length = zn_io_ftell(file);
    zn_io_fseek(file, 0, SEEK_SET);
    if (length > 0) {
      auto* image = static_cast<uint8_t*>(mus_mem_alloc(tracker, static_cast<size_t>(length), 4, false));
      if (image) {
        const uint32_t got = zn_io_fread(image, 1, static_cast<uint32_t>(length), file);
        if (got == static_cast<uint32_t>(length))
          handle = reinterpret_cast<uintptr_t>(mus_s3m_convert(image, got, load_flag, tracker));
        // The file image is released whether or not conversion worked, so a returned song must not
        // point into it.
        mus_mem_free(tracker, image);
      }
    }
  }
  zn_io_fclose(file);
  return handle;
}

// Stores the handle without freeing or stopping the song that was there, so the caller must still
// hold that one elsewhere. A handle of 0 empties the slot.
void mus_song_set(uint32_t slot, uintptr_t handle) {
  if (slot < MUS_SONG_SLOTS) mus_song_slots[slot] = reinterpret_cast<MUS_SONG*>(handle);
}

uintptr_t mus_song_get(uint32_t slot) {
  return slot < MUS_SONG_SLOTS ? reinterpret_cast<uintptr_t>(mus_song_slots[slot]) : 0;
}

// The check compares songs, not slot numbers, so it still holds if the slot was given another song
// after the start.
void mus_song_unload(uint32_t slot, MUS_MEM_TRACKER* tracker) {
  if (slot >= MUS_SONG_SLOTS || !mus_song_slots[slot]) return;
  if (player_built && player_song == mus_song_slots[slot]) mus_song_stop();  // no voice may point into a freed song
  mus_song_blocks_free(mus_song_slots[slot], tracker);
  mus_song_slots[slot] = nullptr;
}

bool mus_song_create(uint32_t slot) { return slot >= MUS_SONG_SLOTS || mus_slot_create_default(slot); }

void mus_song_destroy(uint32_t slot) {
  if (slot < MUS_SONG_SLOTS && mus_song_slots[slot]) mus_slot_free_default(slot);
}

// The old song stops before the slot is checked, so a failed start leaves silence. Returns 0 on
// success, 1 for a bad or empty slot, otherwise the player's own code.
int32_t mus_song_start(uint32_t slot) {
  mus_song_stop();
  if (slot >= MUS_SONG_SLOTS || !mus_song_slots[slot]) return 1;
  const int32_t result = mus_player_start(slot);
  player_built = result == 0;
  player_song = player_built ? mus_song_slots[slot] : nullptr;
  return result;
}

void mus_reset() {
  if (player_built) mus_seq_reset();
}

// The MUS_KEEP values leave a parameter unchanged. Order is handled before row because entering an
// order resets the row to 0, and a row given in the same call must win.
void mus_set_params(uint32_t volume, uint16_t rate, uint8_t mode, uint8_t state, uint16_t order, uint16_t row,
                    uint16_t separation, uint16_t balance) {
  if (volume != MUS_KEEP32) mus_params.volume = volume;
  if (rate != MUS_KEEP16 && rate != 0) {
    mus_params.rate = rate;
    if (mus_clock.step_ms) {
      // The running step keeps its fraction, so the tempo stays the same in real time.
      const uint32_t fps = frames_per_step(rate), ftps = fine_ticks_per_step(mus_clock.tempo);
      // Rescaling has to use the old step sizes, so they are overwritten only afterwards. From
      // 22050 to 44100 Hz a counter halfway through its step roughly doubles and is still halfway.
      mus_clock.step_counter = rescale(mus_clock.step_counter, mus_clock.frames_per_step, fps);
      // The helper is unsigned, so the sign is taken off here and put back below. Negating in 64
      // bits also covers the lowest 32-bit value.
      const uint32_t magnitude = static_cast<uint32_t>(mus_clock.accumulator < 0 ? -int64_t{mus_clock.accumulator}
                                                                                 : mus_clock.accumulator);
      const int32_t scaled = static_cast<int32_t>(rescale(magnitude, mus_clock.fine_ticks_per_step, ftps));
      mus_clock.accumulator = mus_clock.accumulator < 0 ? -scaled : scaled;
      mus_clock.frames_per_step = fps;
      mus_clock.fine_ticks_per_step = ftps;
    }
  }
  if (state != MUS_KEEP8) mus_params.state = state;
  if (mode != MUS_KEEP8) {
    // The histories hold samples of the old mode's interpolation.
    mus_params.mode = mode;
    mus_mix_histories_clear();
  }
  if (order != MUS_KEEP16 && player_built && order < mus_song_order_count()) {
    mus_params.order = order;
    mus_params.row = 0;
    mus_order_enter();  // skips 254 entries; a list with nothing to play stops
    mus_seq_visits_restart();
  }
  if (row != MUS_KEEP16 && row < 64) {
    mus_params.row = row;
    if (player_built) {
      mus_seq_position();
      mus_seq_visits_restart();
    }
  }
  if (separation != MUS_KEEP16) mus_params.separation = separation;
  if (balance != MUS_KEEP16) mus_params.balance = balance;
}

MUS_PARAMS* mus_get_params(MUS_PARAMS* out) {
  if (out) *out = mus_params;
  return out;
}

// The size is rounded down to whole frames, so 103 bytes of 4-byte frames become 100. The
// remaining bytes are not written.
int32_t mus_render(void* buffer, uint32_t bytes) {
  bytes = bytes >> frame_shift(mus_params.mode) << frame_shift(mus_params.mode);
  if (!buffer || bytes == 0) return 0;
  if (player_built) mus_clock_render(buffer, bytes);
  else mus_silence(buffer, bytes);
  return 0;
}

// The size is per channel, so only the sample width counts in the rounding.
int32_t mus_render_split(void* left, void* right, uint32_t bytes) {
  const uint32_t shift = mus_params.mode & 1u;
  bytes = bytes >> shift << shift;
  if (!left || !right || bytes == 0) return 0;
  if (player_built) {
    mus_clock_render_split(left, right, bytes);
  } else {
    const uint8_t mode = mus_params.mode;
    mus_params.mode = static_cast<uint8_t>(mode & ~MUS_MODE_STEREO);
    mus_silence(left, bytes);
    mus_silence(right, bytes);
    mus_params.mode = mode;
  }
  return 0;
}

// Silence is the middle of the sample range: 0 for signed, 0x80 for unsigned 8-bit and 0x8000 for
// unsigned 16-bit, written in the byte order the mode asks for.
void mus_silence(void* buffer, uint32_t bytes) {
  if (!buffer) return;
  const uint8_t mode = mus_params.mode;
  auto* out = static_cast<uint8_t*>(buffer);
  if (mode & MUS_MODE_SIGNED) {
    std::memset(out, 0, bytes);
  } else if (!(mode & MUS_MODE_16BIT)) {
    std::memset(out, 0x80, bytes);
  } else {
    const bool swapped = mode & MUS_MODE_SWAP_BYTES;
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
      out[i] = swapped ? 0x80 : 0x00;
      out[i + 1] = swapped ? 0x00 : 0x80;
    }
  }
}

// Rounds as mus_render does, so skipping and rendering the same size cover the same number of
// frames.
void mus_skip(uint32_t bytes) {
  if (player_built) mus_clock_skip(bytes >> frame_shift(mus_params.mode) << frame_shift(mus_params.mode));
}

// Channel 256 addresses all current channels. The argument says audible while the flag says muted,
// hence the inversion.
void mus_channel_mute(uint32_t channel, uint32_t audible) {
  if (!player_built) return;
  if (channel == 256) {
    for (uint32_t c = 0; c < mus_channel_count.current; ++c) mus_channel_flags_mute(c, audible == 0);
  } else if (channel < mus_channel_count.current) {
    mus_channel_flags_mute(channel, audible == 0);
  }
}

void mus_song_stop() {
  if (player_built) mus_player_unload();
  player_built = false;
  player_song = nullptr;
}

// Without a player it reports 0 and 0xFFFFFFFF. Otherwise the playback state is saved around the
// replay, so asking for the length leaves it as it was.
void mus_song_length(uint32_t* out) {
  if (!out) return;
  if (!player_built) {
    out[0] = 0;
    out[1] = 0xFFFFFFFFu;
    return;
  }
  const uint8_t state = mus_params.state;
  mus_replay_length(out);
  mus_params.state = state;
}

int32_t mus_position_time(uint32_t mode, uint32_t* out) {
  if (!out) return 2;
  if (!player_built) {
    out[0] = 0xFFFFFFFFu;
    return 2;
  }
  const uint8_t state = mus_params.state;
  const int32_t result = mus_replay_to_position(mode, out);
  mus_params.state = state;
  return result;
}

// Needs no started song. If an argument is refused, voice_out is left untouched, so the caller
// should preset it.
void mus_voice_play_direct(const int8_t* data, uint32_t frequency, uint8_t volume, uint8_t pan, uint8_t flags,
                           uint32_t loop_start, uint32_t length, uint8_t* voice_out) {
  if (!data || length == 0 || frequency == 0 || !voice_out) return;
  mus_voice_direct_start(data, frequency, volume, pan, flags, loop_start, length, voice_out);
}
