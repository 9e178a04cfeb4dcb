// Sound effects: a PCM WAVE file loaded whole into a static buffer of its own, played from its start
// with its own volume scaled by the module's effect volume, and a pan.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "os_const_dx.h"
#include "os_const_mm.h"
#include "os_timer.h"
#include "os_window.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"
#include "zn_io.h"
#include "zn_le.h"
#include "zn_mem.h"
#include "zn_sound.h"
#include "zn_sound_impl.h"

namespace {

// Needs a non-null effect: a free slot holds null, so a null argument would match the first free
// one. Callers check for null beforehand. The result is -1 when the table is gone or the effect
// never got a slot, and callers then skip the table work.
int32_t slot_of(const ZN_SOUND_EFFECT* effect) {
  for (int32_t i = 0; zn_sound.effects && i < zn_sound.effect_capacity; ++i)
    if (zn_sound.effects[i] == effect) return i;
  return -1;
}

// Null effect: 3; no buffer: 7.
bool usable(ZN_SOUND_EFFECT* effect) {
  if (!effect) {
    zn_sound_raise(ZN_SOUND_ERR_NULL_SOUND);
    return false;
  }
  if (!effect->buffer) {
    zn_sound_raise(ZN_SOUND_ERR_NO_BUFFER);
    return false;
  }
  return true;
}

// Returns the sound layer's own result, to be compared with DS_OK, not the 1 or 0 of the public
// calls. The volume given is the effect's own; the module volume and the on/off switch are worked
// in here, so neither changes the value kept in the table.
int32_t apply_volume(ZN_SOUND_EFFECT* effect, int32_t volume) {
  return os_sound_buffer_volume_set(effect->buffer,
                                    zn_sound_attenuation(volume, zn_sound.sound_volume, zn_sound.effects_on));
}

// Keeps the volume before scaling. An effect without a slot simply has no stored volume, which is
// no error.
void store_own_volume(ZN_SOUND_EFFECT* effect, int32_t volume) {
  const int32_t slot = slot_of(effect);
  if (slot >= 0 && zn_sound.effect_volumes) zn_sound.effect_volumes[slot] = volume;
}

// Adds ten slots to both tables, which share one index. The capacity is raised last: if only the
// first table grows, the old capacity still holds for both, and a later call can start over.
bool grow_tables() {
  const int32_t capacity = zn_sound.effect_capacity + 10;
  auto* effects =
      static_cast<ZN_SOUND_EFFECT**>(zn_mem_realloc(zn_sound.effects, capacity * sizeof(ZN_SOUND_EFFECT*)));
  if (!effects) {
    zn_dsp_message_box("Sound effect buffer reallocation error", "Sound Effects Disabled", 0);
    return false;
  }
  zn_sound.effects = effects;
  // Null marks a slot as free, so the new entries must be cleared before a search can reach them.
  std::memset(effects + zn_sound.effect_capacity, 0, 10 * sizeof(ZN_SOUND_EFFECT*));
  auto* volumes = static_cast<int32_t*>(zn_mem_realloc(zn_sound.effect_volumes, capacity * sizeof(int32_t)));
  if (!volumes) {
    zn_dsp_message_box("Sound effect volume buffer reallocation error", "Sound Effects Disabled", 0);
    return false;
  }
  zn_sound.effect_volumes = volumes;
  std::memset(volumes + zn_sound.effect_capacity, 0, 10 * sizeof(int32_t));
  zn_sound.effect_capacity = capacity;
  return true;
}

// The file's bytes at offset, or false when the file is shorter.
bool read_at(ZN_FILE* file, int32_t offset, uint8_t* out, uint32_t bytes) {
  if (zn_io_fseek(file, offset, SEEK_SET) != 0) return false;
  return zn_io_fread(out, 1, bytes, file) == bytes;
}

// Closes the file, if one is open, and returns the 0 that the reader passes on as its own failure.
// A negative code raises nothing here.
int32_t wave_fail(ZN_FILE* file, int32_t code, const char* name) {
  if (file) zn_io_fclose(file);
  if (code >= 0) zn_sound_raise(code, name);
  return 0;
}

// Effects played once: watched by a timer until they end, then freed by the main thread.
constexpr int kWatched = 10;
// Serves both as the timer period and as the resolution asked for, so the end of a sound is
// noticed up to about 200 ms late.
constexpr uint32_t kWatchMs = 200;
// A null effect marks a free entry. The timer's thread sets done; emptying the entry and freeing
// the effect is left to the reaping.
struct Watched {
  ZN_SOUND_EFFECT* effect;
  uint32_t timer;
  bool done;
};
Watched watched[kWatched];
// Guards the watched entries between the timer's thread and the main thread. The callback holds it
// while it queries the buffer, so an effect cannot be taken out of its entry in the middle of that
// query.
std::mutex watch_lock;

}  // namespace

// On the timer's thread: it only notes the end, since freeing touches the heap of the main thread.
void zn_sound_effect_once_callback(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  bool ended = false;
  {
    std::lock_guard<std::mutex> guard(watch_lock);
    for (Watched& w : watched) {
      if (!w.effect || w.timer != id || w.done) continue;
      // Starts at 0, so a query that fails without writing a status counts as ended and the effect
      // is still reaped.
      uint32_t status = 0;
      os_sound_buffer_status_get(w.effect->buffer, &status);
      if (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) break;
      os_timer_stop(id);
      w.done = true;
      ended = true;
      break;
    }
  }
  // Posted after the lock is released, and once per effect, since an entry marked done is passed
  // over on later calls.
  if (ended) os_msg_post(zn_dsp.window, ZN_SOUND_WM_EFFECT_DONE, 0, 0);
}

// Each entry is emptied under the lock before its effect is freed. A callback that arrives late
// then finds no matching entry and cannot touch the freed buffer.
void zn_sound_effect_once_reap(bool all) {
  for (Watched& w : watched) {
    ZN_SOUND_EFFECT* effect;
    uint32_t timer;
    {
      std::lock_guard<std::mutex> guard(watch_lock);
      if (!w.effect || !(w.done || all)) continue;
      effect = w.effect;
      timer = w.timer;
      w = Watched{};
    }
    os_timer_stop(timer);
    // Pairs with the one period begin made for each watched effect.
    os_timer_period_end(kWatchMs);
    zn_sound_effect_stop(effect);
    zn_sound_effect_free(effect);
  }
}

// Returns 0 on success and 1 on failure, the reverse of the other calls here. Ended effects are
// reaped first, which frees their entries for this one.
int32_t zn_sound_effect_play_once(const char* name) {
  zn_sound_effect_once_reap(false);
  ZN_SOUND_EFFECT* effect = zn_sound_effect_load(name);
  if (!effect) return 1;
  zn_sound_effect_volume_set(effect, 100);
  // The result is not checked: an effect that did not start shows as not playing at the first
  // timer call and is reaped like one that ended.
  zn_sound_effect_play(effect, 0, 0);
  // Held until the timer's id is stored below. A callback that fires at once waits here, and so
  // compares its id with the real one, not with the 0 the entry is filled with.
  std::lock_guard<std::mutex> guard(watch_lock);
  Watched* slot = nullptr;
  for (Watched& w : watched)
    if (!w.effect) {
      slot = &w;
      break;
    }
  if (!slot) return 1;
  if (os_timer_period_begin(kWatchMs) != TIMERR_NOERROR) {
    zn_sound_effect_free(effect);
    return 1;
  }
  // The slot is filled before the timer runs, so the first call finds it.
  *slot = Watched{effect, 0, false};
  const uint32_t id = os_timer_start(kWatchMs, 10, zn_sound_effect_once_callback, 0, TIME_PERIODIC);
  if (!id) {
    *slot = Watched{};
    os_timer_period_end(kWatchMs);
    zn_sound_effect_free(effect);
    return 1;
  }
  slot->timer = id;
  effect->timer_id = id;
  return 0;
}

// Turns two percentages into the hundredths of a decibel that DirectSound takes. With 80 and 50, v
// is 40 and 2000 * log10(0.4) gives -795; v of 1 gives -4000. Zero is caught earlier because its
// logarithm has no finite value.
int32_t zn_sound_attenuation(int32_t effect_volume, int32_t sound_volume, int32_t effects_on) {
  if (!effects_on) return DSBVOLUME_MIN;
  const int32_t v = sound_volume * effect_volume / 100;
  if (v >= 100) return 0;
  if (v <= 0) return DSBVOLUME_MIN;
  const int32_t db = static_cast<int32_t>(2000.0 * std::log10(v * 0.01));
  return db < DSBVOLUME_MIN ? DSBVOLUME_MIN : (db > 0 ? 0 : db);
}

// Pans by turning down the opposite side: 50 gives 602 and -50 gives -602, in hundredths of a
// decibel. The curve reaches only 4000 at 99, so 100 jumps to the full DSBPAN_RIGHT, which also
// keeps log10 away from zero.
int32_t zn_sound_pan_value(int32_t p) {
  if (p <= -100) return DSBPAN_LEFT;
  if (p >= 100) return DSBPAN_RIGHT;
  if (p == 0) return 0;
  if (p > 0) {
    const int32_t v = static_cast<int32_t>(-2000.0 * std::log10((100 - p) * 0.01));
    return v > DSBPAN_RIGHT ? DSBPAN_RIGHT : v;
  }
  const int32_t v = static_cast<int32_t>(2000.0 * std::log10((100 + p) * 0.01));
  return v < DSBPAN_LEFT ? DSBPAN_LEFT : v;
}

// Returns 1 with the format and samples filled in and owned by the effect, or 0 with no samples
// left allocated. The file is closed on either path.
int32_t zn_sound_effect_wave_read(ZN_SOUND_EFFECT* effect) {
  if (!effect || !effect->name) return 0;
  const char* name = effect->name;
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) return wave_fail(nullptr, ZN_SOUND_ERR_OPEN_WAVE, name);
  // Covers the RIFF header and the head of the first chunk: "WAVE" at 8, "fmt " at 12 and the
  // format size at 16. A file with another chunk ahead of "fmt " is refused.
  uint8_t head[20];
  if (!read_at(file, 0, head, 20) || std::memcmp(head, "RIFF", 4) != 0)
    return wave_fail(file, ZN_SOUND_ERR_NOT_RIFF, name);
  if (std::memcmp(head + 8, "WAVE", 4) != 0 || std::memcmp(head + 12, "fmt ", 4) != 0)
    return wave_fail(file, ZN_SOUND_ERR_NOT_WAVE, name);
  const uint32_t format_size = zn_le_u32_get(head + 16);
  uint8_t fmt[16];
  if (!read_at(file, 20, fmt, 16)) return wave_fail(file, ZN_SOUND_ERR_NOT_WAVE, name);
  if (zn_le_u16_get(fmt) != WAVE_FORMAT_PCM) return wave_fail(file, ZN_SOUND_ERR_NOT_PCM, name);
  uint8_t data[8];
  // The data chunk must follow the format directly: a format size of 16 puts its header at 36 and
  // the samples at 44. The bound is tested first, so that 28 + format_size still fits a signed
  // 32-bit offset.
  if (format_size > 0x7FFFFFF0u - 28 || !read_at(file, static_cast<int32_t>(20 + format_size), data, 8) ||
      std::memcmp(data, "data", 4) != 0)
    return wave_fail(file, ZN_SOUND_ERR_DATA_CHUNK, name);
  const int32_t data_start = static_cast<int32_t>(28 + format_size);
  zn_io_fseek(file, 0, SEEK_END);
  const int32_t file_end = zn_io_ftell(file);
  // A data size beyond the end of the file is cut to what the file holds: nothing unread is played.
  uint32_t bytes = zn_le_u32_get(data + 4);
  // With samples from 44 in a file of 1000 bytes, 956 are available, and a header that claims 4000
  // is cut to that. A failed end position gives 0, which is refused below as a bad data chunk.
  const uint32_t available = file_end > data_start ? static_cast<uint32_t>(file_end - data_start) : 0;
  if (bytes > available) bytes = available;
  if (bytes == 0) return wave_fail(file, ZN_SOUND_ERR_DATA_CHUNK, name);

  OS_WAVEFORMAT& f = effect->wave_format;
  f.format_tag = zn_le_u16_get(fmt);
  f.channels = zn_le_u16_get(fmt + 2);
  f.samples_per_sec = zn_le_u32_get(fmt + 4);
  f.avg_bytes_per_sec = zn_le_u32_get(fmt + 8);
  f.block_align = zn_le_u16_get(fmt + 12);
  f.bits_per_sample = zn_le_u16_get(fmt + 14);
  f.extra_size = 0;
  // Points into the effect itself, so it holds only as long as the effect stays at this address.
  effect->format = &effect->wave_format;
  effect->samples = static_cast<uint8_t*>(zn_mem_malloc(bytes));
  // The -1 closes the file without raising a code of its own; the caller still raises its load
  // error.
  if (!effect->samples) return wave_fail(file, -1, name);
  if (!read_at(file, data_start, effect->samples, bytes)) {
    zn_mem_free(effect->samples);
    effect->samples = nullptr;
    return wave_fail(file, ZN_SOUND_ERR_DATA_CHUNK, name);
  }
  effect->sample_bytes = bytes;
  zn_io_fclose(file);
  return 1;
}

// On failure neither buffer nor samples remain, so the caller has only the name and the effect to
// free. On success the samples stay with the effect, beside the copy in the buffer, until it is
// freed.
int32_t zn_sound_effect_buffer_create(ZN_SOUND_EFFECT* effect) {
  if (!zn_sound_effect_wave_read(effect)) {
    zn_sound_raise(ZN_SOUND_ERR_LOAD_WAVE, effect ? effect->name : nullptr);
    return 0;
  }
  effect->buffer_desc = OS_DSBUFFERDESC{20, DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME,
                                        effect->sample_bytes, 0, effect->format};
  auto fail = [effect](int32_t code) {
    zn_sound_raise(code, effect->name);
    if (effect->buffer) os_sound_buffer_release(effect->buffer);
    effect->buffer = nullptr;
    zn_mem_free(effect->samples);
    effect->samples = nullptr;
    return 0;
  };
  if (!zn_sound.object) return fail(ZN_SOUND_ERR_NO_OBJECT);
  if (os_sound_buffer_create(zn_sound.object, &effect->buffer_desc, &effect->buffer) != DS_OK)
    return fail(ZN_SOUND_ERR_SECONDARY);
  void *p1, *p2;
  uint32_t n1, n2;
  if (os_sound_buffer_lock(effect->buffer, 0, effect->sample_bytes, &p1, &n1, &p2, &n2, 0) != DS_OK)
    return fail(ZN_SOUND_ERR_LOCK);
  // The lock starts at 0 and spans the whole buffer, so it does not wrap and the first part holds
  // everything.
  std::memcpy(p1, effect->samples, n1);
  if (os_sound_buffer_unlock(effect->buffer, p1, n1, p2, n2) != DS_OK) return fail(ZN_SOUND_ERR_UNLOCK);
  // Sets the buffer only: the effect has no slot yet, and loading stores the matching 100 once it
  // has one.
  apply_volume(effect, 100);
  return 1;
}

// The effect belongs to the caller, who frees it with zn_sound_effect_free. The table only refers
// to it, so an effect that finds no slot is still returned and playable.
ZN_SOUND_EFFECT* zn_sound_effect_load(const char* name) {
  if (!zn_sound.initialised) return nullptr;
  auto* effect = static_cast<ZN_SOUND_EFFECT*>(zn_mem_malloc(sizeof(ZN_SOUND_EFFECT)));
  if (!effect) {
    zn_sound_raise(ZN_SOUND_ERR_ALLOC);
    return nullptr;
  }
  // The cleared pointers matter: a failed creation tests the buffer to decide whether there is one
  // to release.
  std::memset(effect, 0, sizeof *effect);
  if (name) {
    const size_t length = std::strlen(name);
    // If this allocation fails the name stays null, and the wave reader refuses the effect.
    effect->name = static_cast<char*>(zn_mem_malloc(length + 1));
    if (effect->name) std::memcpy(effect->name, name, length + 1);
  }
  if (!zn_sound_effect_buffer_create(effect)) {
    zn_mem_free(effect->name);
    zn_mem_free(effect);
    return nullptr;
  }
  if (!zn_sound.effects) return effect;
  for (int32_t i = 0; i < zn_sound.effect_capacity; ++i) {
    if (zn_sound.effects[i]) continue;
    zn_sound.effects[i] = effect;
    zn_sound.effect_volumes[i] = 100;
    ++zn_sound.effect_count;
    break;
  }
  // Grows as soon as the last slot is taken, so that the next load finds a free one. If growing
  // fails, this effect keeps its slot and the next load tries again.
  if (zn_sound.effect_count >= zn_sound.effect_capacity) grow_tables();
  return effect;
}

// Each effect has one buffer, so playing it again while it sounds starts it over instead of
// layering a second copy. The middle argument is ignored.
int32_t zn_sound_effect_play(ZN_SOUND_EFFECT* effect, int32_t, int32_t loop) {
  if (!zn_sound.initialised || !usable(effect)) return 0;
  if (os_sound_buffer_position_set(effect->buffer, 0) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_POSITION, effect->name);
    return 0;
  }
  if (os_sound_buffer_play(effect->buffer, 0, 0, loop ? DSBPLAY_LOOPING : 0) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_PLAY, effect->name);
    return 0;
  }
  return 1;
}

int32_t zn_sound_effect_play_volume(ZN_SOUND_EFFECT* effect, int32_t unused, int32_t loop, int32_t volume) {
  if (!zn_sound.initialised || !usable(effect)) return 0;
  // Rewinding comes before any volume change, so a failure here leaves both the stored and the
  // audible volume as they were.
  if (os_sound_buffer_position_set(effect->buffer, 0) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_POSITION, effect->name);
    return 0;
  }
  volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  store_own_volume(effect, volume);
  // The result is ignored: an effect whose volume cannot be set is still played.
  apply_volume(effect, volume);
  return zn_sound_effect_play(effect, unused, loop);
}

// Does not ask whether the module is initialised, unlike playing, so an effect can still be
// stopped after shut-down.
int32_t zn_sound_effect_stop(ZN_SOUND_EFFECT* effect) {
  if (!usable(effect)) return 0;
  if (os_sound_buffer_stop(effect->buffer) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_STOP, effect->name);
    return 0;
  }
  return 1;
}

int32_t zn_sound_effect_volume_set(ZN_SOUND_EFFECT* effect, int32_t volume) {
  if (!zn_sound.initialised || !usable(effect)) return 0;
  // Clamped before it is stored, so the table holds only 0 to 100.
  volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  store_own_volume(effect, volume);
  if (apply_volume(effect, volume) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_VOLUME, effect->name);
    return 0;
  }
  return 1;
}

int32_t zn_sound_effect_pan_set(ZN_SOUND_EFFECT* effect, int32_t pan) {
  if (!zn_sound.initialised || !usable(effect)) return 0;
  if (os_sound_buffer_pan_set(effect->buffer, zn_sound_pan_value(pan)) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_PAN, effect->name);
    return 0;
  }
  return 1;
}

int32_t zn_sound_effect_is_playing(ZN_SOUND_EFFECT* effect) {
  if (!zn_sound.initialised || !usable(effect)) return 0;
  uint32_t status = 0;
  if (os_sound_buffer_status_get(effect->buffer, &status) != DS_OK) {
    zn_sound_raise(ZN_SOUND_ERR_STATUS, effect->name);
    return 0;
  }
  return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) ? 1 : 0;
}

// Effects may outlive the module's shut-down: their owner frees them, so the tables may be gone.
int32_t zn_sound_effect_free(ZN_SOUND_EFFECT* effect) {
  if (!effect) {
    zn_sound_raise(ZN_SOUND_ERR_NULL_SOUND);
    return 0;
  }
  if (effect->buffer) {
    uint32_t status = 0;
    // Any status bit leads to a stop; a failed query skips it, and the buffer is released below
    // either way.
    if (os_sound_buffer_status_get(effect->buffer, &status) == DS_OK && status) os_sound_buffer_stop(effect->buffer);
  }
  zn_mem_free(effect->samples);
  effect->samples = nullptr;
  zn_mem_free(effect->name);
  effect->name = nullptr;
  if (!effect->buffer) {
    zn_sound_raise(ZN_SOUND_ERR_NO_BUFFER);
    return 0;
  }
  // A buffer still referenced elsewhere was not released; the effect is gone all the same.
  const uint32_t references_left = os_sound_buffer_release(effect->buffer);
  effect->buffer = nullptr;
  // Looked up while the effect still exists, and the slot is cleared before the memory goes, so
  // the table keeps no pointer to a freed effect. Without a slot the count stays as it is, since
  // loading did not raise it.
  const int32_t slot = slot_of(effect);
  if (slot >= 0) {
    zn_sound.effects[slot] = nullptr;
    zn_sound.effect_volumes[slot] = 0;
    --zn_sound.effect_count;
  }
  zn_mem_free(effect);
  if (references_left != 0) {
    zn_sound_raise(ZN_SOUND_ERR_RELEASE_BUFFER);
    return 0;
  }
  return 1;
}

// Frees the tables but not the effects they list. The null pointers and zero capacity make later
// slot searches return -1, so effects still held by their owners can be freed afterwards.
void zn_sound_effects_tables_free() {
  zn_mem_free(zn_sound.effects);
  zn_mem_free(zn_sound.effect_volumes);
  zn_sound.effects = nullptr;
  zn_sound.effect_volumes = nullptr;
  zn_sound.effect_capacity = 0;
  zn_sound.effect_count = 0;
}
