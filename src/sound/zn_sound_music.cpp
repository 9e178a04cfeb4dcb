// The music table and the looping stream buffer: one piece plays at a time, rendered a tenth of a
// second at a time into the segments the play cursor has left behind.
#include <algorithm>
#include <cstring>
#include <string>

#include "mp3.h"
#include "mp3_internal.h"
#include "mus.h"
#include "os_ascii.h"
#include "os_const_dx.h"
#include "os_window.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_sound.h"
#include "zn_sound_impl.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

bool playlist_mode() { return zn_sound_playlist_count() > 0; }

bool index_valid(uint32_t index) { return zn_sound.music && index >= 1 && index <= zn_sound.music_capacity; }

ZN_SOUND_MUSIC_ENTRY* item(uint32_t index) { return index_valid(index) ? &zn_sound.music[index - 1] : nullptr; }

MP3_STREAM* stream_of(uintptr_t handle) { return reinterpret_cast<MP3_STREAM*>(handle); }

// Written under the music lock; the timer reads it without waiting for the lock.
void current_set(uint32_t index) { __atomic_store_n(&zn_sound.current, index, __ATOMIC_RELAXED); }

bool on_main_thread() { return std::this_thread::get_id() == zn_sound.main_thread; }

void box_with_name(const char* format, const char* name) {
  // Sized from the name: names come from data files.
  std::string text(format);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name ? name : "");
  zn_dsp_message_box(text.c_str(), nullptr, 0);
}

typedef void (*FILL_FN)(uintptr_t handle, uint8_t* out, uint32_t bytes);

void fill_silence(uintptr_t, uint8_t* out, uint32_t bytes) { std::memset(out, zn_sound_silence_byte(), bytes); }

void fill_module(uintptr_t, uint8_t* out, uint32_t bytes) { mus_render(out, bytes); }

// The bytes of the stream's own sound, up to bytes; ended tells whether the stream ended on the way
// (the player pads an ended request with silence, which must not count as the track's sound).
uint32_t mp3_take(MP3_STREAM* stream, uint8_t* out, uint32_t bytes, bool* ended) {
  *ended = false;
  uint32_t done = 0;
  while (done < bytes) {
    const uint32_t buffered = stream->buffered > 0 ? static_cast<uint32_t>(stream->buffered) : 0;
    if (buffered == 0) {
      // Decodes frames until one gives sound, or the stream ends.
      if (!mp3_render(stream, out + done, 0)) {
        *ended = true;
        break;
      }
      continue;
    }
    const uint32_t n = std::min(buffered, bytes - done);
    const int32_t more = mp3_render(stream, out + done, n);
    done += n;
    if (!more) {
      *ended = true;
      break;
    }
  }
  return done;
}

// Asks the main thread, once, for its half of a play-list advance.
void advance_post() {
  if (zn_sound.advance_posted) return;
  zn_sound.advance_posted = 1;
  os_msg_post(zn_dsp.window, ZN_SOUND_WM_TRACK_END, 0, 0);
}

// Where a list track ends, the track opened ahead takes over in the same refill. Nothing here opens,
// closes or allocates: the ended track is left for the main thread.
bool track_switch() {
  const uint32_t next = zn_sound.next;
  const ZN_SOUND_MUSIC_ENTRY* e = item(next);
  if (!e || e->type != ZN_SOUND_MUSIC_MP3 || zn_sound.finished) return false;
  zn_sound.finished = zn_sound.current;
  current_set(next);
  zn_sound.next = 0;
  mp3_set_volume(stream_of(e->handle), zn_sound.music_volume);
  advance_post();
  return true;
}

void fill_mp3(uintptr_t handle, uint8_t* out, uint32_t bytes) {
  MP3_STREAM* stream = stream_of(handle);
  for (;;) {
    bool ended = false;
    const uint32_t made = mp3_take(stream, out, bytes, &ended);
    out += made;
    bytes -= made;
    if (!ended) return;
    if (!playlist_mode() || !track_switch()) break;
    stream = stream_of(zn_sound.music[zn_sound.current - 1].handle);
  }
  std::memset(out, zn_sound_silence_byte(), bytes);
  if (playlist_mode()) {
    zn_sound.track_ended = 1;
    if (!zn_sound.draining) advance_post();
  }
}

// Stop, one second from the start, position 0, play.
void restart(FILL_FN fill, uintptr_t handle) {
  if (!zn_sound.stream || !zn_sound.mixing) return;
  os_sound_buffer_stop(zn_sound.stream);
  fill(handle, zn_sound.mixing, zn_sound.buffer_size);
  zn_sound_stream_write(0, zn_sound.buffer_size, zn_sound.mixing);
  zn_sound.write_segment = 0;
  os_sound_buffer_position_set(zn_sound.stream, 0);
  os_sound_buffer_play(zn_sound.stream, 0, 0, DSBPLAY_LOOPING);
}

uint32_t refill(FILL_FN fill, uintptr_t handle) {
  if (!zn_sound.stream || !zn_sound.mixing || zn_sound.segment_size == 0) return 1;
  uint32_t play = 0;
  os_sound_buffer_position_get(zn_sound.stream, &play, nullptr);
  const uint32_t n = zn_sound_stream_segments(play, zn_sound.write_segment, zn_sound.segment_size);
  if (n == 0) return 1;
  const uint32_t offset = zn_sound.write_segment * zn_sound.segment_size, bytes = n * zn_sound.segment_size;
  fill(handle, zn_sound.mixing + offset, bytes);
  zn_sound_stream_write(offset, bytes, zn_sound.mixing + offset);
  zn_sound.write_segment += n;
  if (zn_sound.write_segment > 9) zn_sound.write_segment = 0;
  zn_sound.segments_written += n;
  return 1;
}

// A module item's own song goes into the engine's slot for the call, so that one item's unload never
// frees another item's song.
void module_unload(uintptr_t handle) {
  const uintptr_t installed = mus_song_get(0);
  if (installed == handle) {
    mus_song_unload(0, zn_sound.song_tracker);
    return;
  }
  mus_song_set(0, handle);
  mus_song_unload(0, zn_sound.song_tracker);
  mus_song_set(0, installed);
}

struct KIND {
  uint32_t (*update)(uintptr_t);
  int32_t (*start)(uintptr_t);
  int32_t (*stop)(uintptr_t);
  int32_t (*pause)(uintptr_t, uint8_t);
  int32_t (*unload)(uintptr_t);
};

const KIND kinds[] = {
    {zn_sound_stream_update_s3m, zn_sound_music_start_s3m, zn_sound_music_stop_s3m, zn_sound_music_pause_s3m,
     zn_sound_music_unload_s3m},
    {zn_sound_stream_update_mp3, zn_sound_music_start_mp3, zn_sound_music_stop_mp3, zn_sound_music_pause_mp3,
     zn_sound_music_unload_mp3},
};

// An empty slot has no kind.
const KIND* kind_of(const ZN_SOUND_MUSIC_ENTRY* e) {
  if (!e || (e->type != ZN_SOUND_MUSIC_S3M && e->type != ZN_SOUND_MUSIC_MP3)) return nullptr;
  return &kinds[e->type - 1];
}

// Closes an item whatever the play list's state; the caller holds the lock.
void item_close(uint32_t index) {
  ZN_SOUND_MUSIC_ENTRY* e = item(index);
  if (!e) return;
  if (const KIND* k = kind_of(e)) k->unload(e->handle);
  *e = ZN_SOUND_MUSIC_ENTRY{};
  if (zn_sound.next == index) zn_sound.next = 0;
  if (zn_sound.finished == index) zn_sound.finished = 0;
}

// The next list track that opens: names not on disk are passed over, but the last attempt is made
// whatever the disk says.
uint32_t playlist_open() {
  const int32_t attempts = zn_sound_playlist_count();
  for (int32_t i = 0; i < attempts; ++i) {
    const char* next = zn_sound_playlist_next();
    if (i + 1 < attempts && !(zn_io_file_exists(next, 2) & 2)) continue;
    if (const uint32_t index = zn_sound_music_load_mp3(next)) return index;
  }
  return 0;
}

// True while a draining list track still has sound of its own in the ring (the segment that held
// the play cursor counts once more).
bool drain_pending() { return zn_sound.draining && zn_sound.segments_written - zn_sound.drain_from <= 10; }

// Opens the track after the one that plays, so that the timer thread can go on into it.
void playlist_preload() {
  if (!playlist_mode() || !zn_sound.current || zn_sound.next || zn_sound.draining) return;
  zn_sound.next = playlist_open();
}

}  // namespace

uint32_t zn_sound_stream_update_s3m(uintptr_t) { return refill(fill_module, 0); }

uint32_t zn_sound_stream_update_mp3(uintptr_t handle) { return refill(fill_mp3, handle); }

int32_t zn_sound_music_start_s3m(uintptr_t handle) {
  mus_song_set(0, handle);
  if (mus_song_start(0) != 0) return 0;
  mus_reset();
  mus_set_params(static_cast<uint32_t>(zn_sound.music_volume * 131072 / 100),
                 static_cast<uint16_t>(zn_sound.format.highest_rate), zn_sound_output_mode(), 3, 0, 0, 256, 128);
  restart(fill_module, 0);
  if (zn_sound.config) zn_sound_caller_set(zn_sound.config->active, zn_sound.window_active);
  return 1;
}

int32_t zn_sound_music_start_mp3(uintptr_t handle) {
  mp3_set_volume(stream_of(handle), zn_sound.music_volume);
  restart(fill_mp3, handle);
  if (zn_sound.config) zn_sound_caller_set(zn_sound.config->active, zn_sound.window_active);
  return 1;
}

int32_t zn_sound_music_stop_s3m(uintptr_t) {
  mus_song_stop();
  return 1;
}

int32_t zn_sound_music_stop_mp3(uintptr_t) { return 1; }

int32_t zn_sound_music_pause_s3m(uintptr_t, uint8_t pause) {
  mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, pause ? 2 : 3, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
  restart(pause ? fill_silence : fill_module, 0);
  return 1;
}

int32_t zn_sound_music_pause_mp3(uintptr_t handle, uint8_t pause) {
  restart(pause ? fill_silence : fill_mp3, handle);
  return 1;
}

int32_t zn_sound_music_unload_s3m(uintptr_t handle) {
  module_unload(handle);
  return 1;
}

int32_t zn_sound_music_unload_mp3(uintptr_t handle) {
  mp3_close(stream_of(handle));
  return 1;
}

uint32_t zn_sound_stream_segments(uint32_t play_cursor, uint32_t write_segment, uint32_t segment_size) {
  if (segment_size == 0) return 0;
  const uint32_t p = play_cursor / segment_size;
  if (p == write_segment) return 0;
  // Past the wrap the refill stops at the end of the buffer; the rest follows next time.
  return p > write_segment ? p - write_segment : 10 - write_segment;
}

uint32_t zn_sound_music_current_get() { return __atomic_load_n(&zn_sound.current, __ATOMIC_RELAXED); }
uint32_t zn_sound_music_requested_get() { return zn_sound.requested; }

uint32_t zn_sound_stream_write(uint32_t offset, uint32_t bytes, const uint8_t* source) {
  if (!zn_sound.stream || !source) return offset;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  int32_t r = os_sound_buffer_lock(zn_sound.stream, offset, bytes, &p1, &n1, &p2, &n2, 0);
  if (r == DSERR_BUFFERLOST) {
    os_sound_buffer_restore(zn_sound.stream);
    r = os_sound_buffer_lock(zn_sound.stream, offset, bytes, &p1, &n1, &p2, &n2, 0);
  }
  if (r != DS_OK) return offset;
  std::memcpy(p1, source, n1);
  if (p2 && n2) std::memcpy(p2, source + n1, n2);
  os_sound_buffer_unlock(zn_sound.stream, p1, n1, p2, n2);
  return offset + n1 + n2;
}

uint32_t zn_sound_music_add(uintptr_t handle, uint32_t type) {
  Guard guard(zn_sound_music_lock);
  if (!zn_sound.music) return 0;
  for (uint32_t slot = 0; slot < zn_sound.music_capacity; ++slot) {
    if (zn_sound.music[slot].type != ZN_SOUND_MUSIC_EMPTY) continue;
    if (slot + 1 == zn_sound.music_capacity) {
      // The last slot stays free: a failed growth keeps the table and refuses the item.
      auto* grown = static_cast<ZN_SOUND_MUSIC_ENTRY*>(
          zn_mem_realloc(zn_sound.music, (zn_sound.music_capacity + 10) * sizeof(ZN_SOUND_MUSIC_ENTRY)));
      if (!grown) {
        zn_dsp_message_box("Modules buffer reallocation error", "Music Disabled", 0);
        return 0;
      }
      std::memset(grown + zn_sound.music_capacity, 0, 10 * sizeof(ZN_SOUND_MUSIC_ENTRY));
      zn_sound.music = grown;
      zn_sound.music_capacity += 10;
    }
    zn_sound.music[slot] = ZN_SOUND_MUSIC_ENTRY{type, handle};
    return slot + 1;
  }
  return 0;
}

uint32_t zn_sound_music_load_s3m(const char* name) {
  Guard guard(zn_sound_music_lock);
  const uintptr_t song = mus_song_load_s3m(name, 2, zn_sound.song_tracker);
  if (!song) {
    box_with_name("Could not load %s", name);
    return 0;
  }
  mus_song_set(0, song);
  const uint32_t index = zn_sound_music_add(song, ZN_SOUND_MUSIC_S3M);
  if (!index) module_unload(song);
  return index;
}

uint32_t zn_sound_music_load_mp3(const char* name) {
  MP3_STREAM* stream =
      mp3_open(name, playlist_mode() ? MP3_OPEN_MEMORY : (MP3_OPEN_MEMORY | MP3_OPEN_LOOP), &zn_sound.format);
  if (!stream) {
    box_with_name("Could not load %s", name);
    return 0;
  }
  const uint32_t index = zn_sound_music_add(reinterpret_cast<uintptr_t>(stream), ZN_SOUND_MUSIC_MP3);
  if (!index) mp3_close(stream);
  return index;
}

uint32_t zn_sound_music_load(const char* name) {
  if (!zn_sound.initialised) return 0;
  if (playlist_mode()) {
    Guard guard(zn_sound_music_lock);
    if (!zn_sound.track_ended) return 1;
    return playlist_open();
  }
  if (!name || !zn_io_file_exists(name, 3)) {
    box_with_name("File not found %s", name);
    return 0;
  }
  std::string upper(name, strnlen(name, 255));
  for (char& ch : upper) ch = os_ascii_upper(ch);
  if (upper.find(".S3M") != std::string::npos) return zn_sound_music_load_s3m(name);
  if (upper.find(".MP3") != std::string::npos) return zn_sound_music_load_mp3(name);
  return 0;
}

int32_t zn_sound_music_unload(uint32_t index) {
  Guard guard(zn_sound_music_lock);
  if (!item(index)) return 0;
  if (playlist_mode() && !zn_sound.track_ended) return 1;
  if (zn_sound.current == index) {
    zn_sound_music_stop(index);
    current_set(0);
  }
  item_close(index);
  return 1;
}

int32_t zn_sound_music_play(uint32_t index) {
  if (!zn_sound.initialised) return 0;
  Guard guard(zn_sound_music_lock);
  zn_sound.requested = index;
  if (!zn_sound.music_on || index == 0 || zn_sound.current) return 0;
  if (playlist_mode() && !zn_sound.track_ended) return 1;
  // An empty slot starts nothing, so it never becomes current.
  const ZN_SOUND_MUSIC_ENTRY* e = item(index);
  const KIND* k = kind_of(e);
  if (!k) return 0;
  // Current before the start: the first second may already run on into the next list track.
  current_set(index);
  if (playlist_mode()) zn_sound.track_ended = 0;
  if (!k->start(e->handle)) {
    current_set(0);
    if (playlist_mode()) zn_sound.track_ended = 1;
    return 0;
  }
  playlist_preload();
  return 1;
}

int32_t zn_sound_music_stop(uint32_t index) {
  if (!zn_sound.initialised || index == 0) return 0;
  Guard guard(zn_sound_music_lock);
  if (!zn_sound.current) return 0;
  if (playlist_mode() && !zn_sound.track_ended && zn_sound.music_on) return 1;
  // The kind stop follows what plays, whichever index was named.
  const ZN_SOUND_MUSIC_ENTRY* playing = item(zn_sound.current);
  current_set(0);
  restart(fill_silence, 0);
  zn_sound.draining = 0;
  if (!item(index)) return 0;
  if (const KIND* k = kind_of(playing)) k->stop(playing->handle);
  return 1;
}

int32_t zn_sound_music_pause(uint32_t index, uint8_t pause) {
  if (!zn_sound.initialised || index == 0) return 0;
  Guard guard(zn_sound_music_lock);
  const ZN_SOUND_MUSIC_ENTRY* e = item(index);
  if (!zn_sound.current || !e) return 0;
  if (const KIND* k = kind_of(e)) k->pause(e->handle, pause);
  return 1;
}

int32_t zn_sound_music_pan_set(uint32_t index, int32_t pan) {
  if (!zn_sound.initialised || index == 0) return 0;
  Guard guard(zn_sound_music_lock);
  ZN_SOUND_MUSIC_ENTRY* e = item(index);
  if (!zn_sound.current || !e) return 0;
  pan = pan < -100 ? -100 : (pan > 100 ? 100 : pan);
  if (e->type == ZN_SOUND_MUSIC_S3M)
    mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16,
                   static_cast<uint16_t>((pan + 100) * 256 / 200));
  else if (e->type == ZN_SOUND_MUSIC_MP3)
    mp3_set_pan(stream_of(e->handle), pan);
  return 1;
}

uint32_t zn_sound_music_update(uint32_t index) {
  // Music off: a paused stream is not rendered on.
  if (!zn_sound.initialised || index == 0 || !__atomic_load_n(&zn_sound.music_on, __ATOMIC_RELAXED)) return 0;
  std::unique_lock<std::recursive_mutex> guard(zn_sound_music_lock, std::defer_lock);
  // The timer thread never waits on the main thread: a refill skipped now is made up 10 ms later.
  if (on_main_thread()) guard.lock();
  else if (!guard.try_lock()) return 0;
  if (!zn_sound.current || !index_valid(index)) return 0;
  // What plays is refilled, whichever item is named: a list track may have taken over from the one
  // the caller knows.
  const ZN_SOUND_MUSIC_ENTRY* e = item(zn_sound.current);
  const KIND* k = kind_of(e);
  const uint32_t result = k ? k->update(e->handle) : index;
  if (playlist_mode() && ((zn_sound.track_ended && !drain_pending()) || zn_sound.finished)) {
    if (on_main_thread()) {
      guard.unlock();
      zn_sound_music_advance();
    } else {
      advance_post();
    }
  }
  return result;
}

void zn_sound_music_advance() {
  Guard guard(zn_sound_music_lock);
  zn_sound.advance_posted = 0;
  if (!zn_sound.initialised || !playlist_mode()) return;
  if (zn_sound.finished) item_close(zn_sound.finished);
  if (zn_sound.draining && zn_sound.current && !drain_pending()) {
    // The ring holds nothing but silence now: the list stops.
    item_close(zn_sound.current);
    current_set(0);
    zn_sound.draining = 0;
  } else if (zn_sound.track_ended && zn_sound.current && !zn_sound.draining) {
    // No track was ready where this one ended: the next goes on from the segments still to fill,
    // after the silence already queued, so that none of the ended track's queued sound is cut.
    uint32_t next = zn_sound.next;
    zn_sound.next = 0;
    if (!next) next = playlist_open();
    if (const ZN_SOUND_MUSIC_ENTRY* e = item(next)) {
      item_close(zn_sound.current);
      current_set(next);
      zn_sound.track_ended = 0;
      mp3_set_volume(stream_of(e->handle), zn_sound.music_volume);
    } else {
      zn_sound.draining = 1;
      zn_sound.drain_from = zn_sound.segments_written;
    }
  }
  playlist_preload();
}

void zn_sound_music_table_free() {
  zn_mem_free(zn_sound.music);
  zn_sound.music = nullptr;
  zn_sound.music_capacity = 0;
}
