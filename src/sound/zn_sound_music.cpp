// The music table and the looping stream buffer: one piece plays at a time, rendered a tenth of a
// second at a time into the segments the play cursor has left behind.
#include <cstring>
#include <string>

#include "mp3.h"
#include "mus.h"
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

MP3_STREAM* stream_of(const ZN_SOUND_MUSIC_ENTRY* e) { return reinterpret_cast<MP3_STREAM*>(e->handle); }

void box_with_name(const char* format, const char* name) {
  // Sized from the name: names come from data files.
  std::string text(format);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name ? name : "");
  zn_dsp_message_box(text.c_str(), nullptr, 0);
}

enum class Fill { silence, module, mp3 };

// Returns 0 when an MP3 fill reached the end of its stream.
int32_t fill(uint8_t* out, uint32_t bytes, Fill how, const ZN_SOUND_MUSIC_ENTRY* e) {
  switch (how) {
    case Fill::module:
      mus_render(out, bytes);
      return 1;
    case Fill::mp3:
      return mp3_render(stream_of(e), out, bytes);
    case Fill::silence:
      break;
  }
  std::memset(out, zn_sound_silence_byte(), bytes);
  return 1;
}

// Stop, one second from the start, position 0, play.
void restart(Fill how, const ZN_SOUND_MUSIC_ENTRY* e) {
  if (!zn_sound.stream || !zn_sound.mixing) return;
  os_sound_buffer_stop(zn_sound.stream);
  fill(zn_sound.mixing, zn_sound.buffer_size, how, e);
  zn_sound_stream_write(0, zn_sound.buffer_size, zn_sound.mixing);
  zn_sound.write_segment = 0;
  os_sound_buffer_position_set(zn_sound.stream, 0);
  os_sound_buffer_play(zn_sound.stream, 0, 0, DSBPLAY_LOOPING);
}

uint32_t refill(Fill how, const ZN_SOUND_MUSIC_ENTRY* e) {
  if (!zn_sound.stream || !zn_sound.mixing || zn_sound.segment_size == 0) return 1;
  uint32_t play = 0;
  os_sound_buffer_position_get(zn_sound.stream, &play, nullptr);
  const uint32_t n = zn_sound_stream_segments(play, zn_sound.write_segment, zn_sound.segment_size);
  if (n == 0) return 1;
  const uint32_t offset = zn_sound.write_segment * zn_sound.segment_size, bytes = n * zn_sound.segment_size;
  if (fill(zn_sound.mixing + offset, bytes, how, e) == 0 && how == Fill::mp3 && playlist_mode())
    zn_sound.track_ended = 1;
  zn_sound_stream_write(offset, bytes, zn_sound.mixing + offset);
  zn_sound.write_segment += n;
  if (zn_sound.write_segment > 9) zn_sound.write_segment = 0;
  return 1;
}

void start(ZN_SOUND_MUSIC_ENTRY* e) {
  if (e->type == ZN_SOUND_MUSIC_S3M) {
    mus_set_params(static_cast<uint32_t>(zn_sound.music_volume * 131072 / 100),
                   static_cast<uint16_t>(zn_sound.format.highest_rate), zn_sound_output_mode(), 3, 0, 0, 256, 128);
    restart(Fill::module, e);
  } else {
    mp3_set_volume(stream_of(e), zn_sound.music_volume);
    restart(Fill::mp3, e);
  }
  if (zn_sound.config) zn_sound_caller_set(zn_sound.config->active, zn_sound.window_active);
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

bool on_main_thread() { return std::this_thread::get_id() == zn_sound.main_thread; }

}  // namespace

uint32_t zn_sound_stream_segments(uint32_t play_cursor, uint32_t write_segment, uint32_t segment_size) {
  if (segment_size == 0) return 0;
  const uint32_t p = play_cursor / segment_size;
  if (p == write_segment) return 0;
  // Past the wrap the refill stops at the end of the buffer; the rest follows next time.
  return p > write_segment ? p - write_segment : 10 - write_segment;
}

uint32_t zn_sound_music_current_get() { return zn_sound.current; }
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
    if (!zn_sound.track_ended) return 1;
    const int32_t attempts = zn_sound_playlist_count();
    for (int32_t i = 0; i < attempts; ++i) {
      const char* next = zn_sound_playlist_next();
      if (i + 1 < attempts && !(zn_io_file_exists(next, 2) & 2)) continue;
      if (const uint32_t index = zn_sound_music_load_mp3(next)) return index;
    }
    return 0;
  }
  if (!name || !zn_io_file_exists(name, 3)) {
    box_with_name("File not found %s", name);
    return 0;
  }
  std::string upper(name, strnlen(name, 255));
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper.find(".S3M") != std::string::npos) return zn_sound_music_load_s3m(name);
  if (upper.find(".MP3") != std::string::npos) return zn_sound_music_load_mp3(name);
  return 0;
}

int32_t zn_sound_music_unload(uint32_t index) {
  Guard guard(zn_sound_music_lock);
  ZN_SOUND_MUSIC_ENTRY* e = item(index);
  if (!e) return 0;
  if (playlist_mode() && !zn_sound.track_ended) return 1;
  if (zn_sound.current == index) {
    zn_sound_music_stop(index);
    zn_sound.current = 0;
  }
  if (e->type == ZN_SOUND_MUSIC_S3M) module_unload(e->handle);
  else if (e->type == ZN_SOUND_MUSIC_MP3) mp3_close(stream_of(e));
  *e = ZN_SOUND_MUSIC_ENTRY{};
  return 1;
}

int32_t zn_sound_music_play(uint32_t index) {
  if (!zn_sound.initialised) return 0;
  Guard guard(zn_sound_music_lock);
  zn_sound.requested = index;
  if (!zn_sound.music_on || index == 0 || zn_sound.current) return 0;
  if (playlist_mode() && !zn_sound.track_ended) return 1;
  ZN_SOUND_MUSIC_ENTRY* e = item(index);
  // An empty slot starts nothing, so it never becomes current.
  if (!e || e->type == ZN_SOUND_MUSIC_EMPTY) return 0;
  if (e->type == ZN_SOUND_MUSIC_S3M) {
    mus_song_set(0, e->handle);
    if (mus_song_start(0) != 0) return 0;
    mus_reset();
  }
  start(e);
  zn_sound.current = index;
  if (playlist_mode()) zn_sound.track_ended = 0;
  return 1;
}

int32_t zn_sound_music_stop(uint32_t index) {
  if (!zn_sound.initialised || index == 0) return 0;
  Guard guard(zn_sound_music_lock);
  if (!zn_sound.current) return 0;
  if (playlist_mode() && !zn_sound.track_ended && zn_sound.music_on) return 1;
  // The kind stop follows what plays, whichever index was named.
  const ZN_SOUND_MUSIC_ENTRY* playing = item(zn_sound.current);
  zn_sound.current = 0;
  restart(Fill::silence, nullptr);
  if (!item(index)) return 0;
  if (playing && playing->type == ZN_SOUND_MUSIC_S3M) mus_song_stop();
  return 1;
}

int32_t zn_sound_music_pause(uint32_t index, uint8_t pause) {
  if (!zn_sound.initialised || index == 0) return 0;
  Guard guard(zn_sound_music_lock);
  ZN_SOUND_MUSIC_ENTRY* e = item(index);
  if (!zn_sound.current || !e) return 0;
  if (e->type == ZN_SOUND_MUSIC_S3M) {
    mus_set_params(MUS_KEEP32, MUS_KEEP16, MUS_KEEP8, pause ? 2 : 3, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
    restart(pause ? Fill::silence : Fill::module, e);
  } else if (e->type == ZN_SOUND_MUSIC_MP3) {
    restart(pause ? Fill::silence : Fill::mp3, e);
  }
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
    mp3_set_pan(stream_of(e), pan);
  return 1;
}

uint32_t zn_sound_music_update(uint32_t index) {
  if (!zn_sound.initialised || index == 0) return 0;
  std::unique_lock<std::recursive_mutex> guard(zn_sound_music_lock, std::defer_lock);
  // The timer thread never waits on the main thread: a refill skipped now is made up 10 ms later.
  if (on_main_thread()) guard.lock();
  else if (!guard.try_lock()) return 0;
  ZN_SOUND_MUSIC_ENTRY* e = item(index);
  if (!zn_sound.current || !e) return 0;
  uint32_t result = index;
  if (e->type == ZN_SOUND_MUSIC_S3M) result = refill(Fill::module, e);
  else if (e->type == ZN_SOUND_MUSIC_MP3) result = refill(Fill::mp3, e);
  if (playlist_mode() && zn_sound.track_ended) {
    if (on_main_thread()) {
      guard.unlock();
      zn_sound_music_advance();
    } else if (!zn_sound.advance_posted) {
      // Loading the next track reads a file and allocates: that is the main thread's work.
      zn_sound.advance_posted = 1;
      os_msg_post(zn_dsp.window, ZN_SOUND_WM_TRACK_END, 0, 0);
    }
  }
  return result;
}

void zn_sound_music_advance() {
  Guard guard(zn_sound_music_lock);
  zn_sound.advance_posted = 0;
  if (!zn_sound.initialised || !playlist_mode() || !zn_sound.track_ended) return;
  const uint32_t index = zn_sound.current;
  if (index) {
    zn_sound_music_stop(index);
    zn_sound_music_unload(index);
  }
  if (const uint32_t next = zn_sound_music_load("NoName.mp3")) zn_sound_music_play(next);
}

void zn_sound_music_table_free() {
  zn_mem_free(zn_sound.music);
  zn_sound.music = nullptr;
  zn_sound.music_capacity = 0;
}
