// The sound module's frame: output start and probe, settings of section Sound, the switches and
// setters, the Sound menu's marks, the window hook and the shut-down.
#include "zn_sound.h"

#include <algorithm>
#include <cstring>

#include "mus.h"
#include "mp3.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_menu.h"
#include "zn_demo.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"
#include "zn_io_ini.h"
#include "zn_mem.h"
#include "zn_sound_impl.h"

// The module's whole state, used by the main thread and, for the music, by the timer thread too.
ZN_SOUND_STATE zn_sound = {};
// Held while the current song or its engine settings are changed, so that a music refill on the
// timer thread does not meet a half-made change. A thread that already holds it may take it again.
std::recursive_mutex zn_sound_music_lock;

namespace {

// Indexed by the ZN_SOUND_ERR codes, so the order must match that enum: entry 11, "Unable to load
// wave", belongs to ZN_SOUND_ERR_LOAD_WAVE.
const char* const kMessages[28] = {
    "Could not create DirectSound Object",
    "Could not set cooperate level",
    "Could not release DirectSound Object",
    "Null sound",
    "Unable to set current position",
    "Play error",
    "Stop error",
    "No sound buffer",
    "Could not release sound buffer",
    "Could not set volume",
    "Unable to allocate sound",
    "Unable to load wave",
    "Could not unlock sound buffer",
    "Sound not lock sound buffer",
    "Could not create secondary buffer",
    "Could not create stream buffer",
    "Null pointer to DirectSoundObj",
    "Sound stack overflow",
    "Sound stack underflow",
    "Could not open wave file",
    "This file is not in RIFF format",
    "This file is not on WAVE format",
    "This file is not in MicroSoft PCM format",
    "This file contains an invalid data chunk",
    "Could not get channel status",
    "MP3 List file doesn't exists",
    "No MP3 files in the MP3 list file",
    "Could not set pan",
};

const char kSection[] = "Sound";

// Needs channels and bits to be settled in zn_sound.format. For 16-bit stereo a frame is 16 / 8 *
// 2 = 4 bytes, which at 44100 Hz makes 176400 bytes per second.
OS_WAVEFORMAT output_format(uint32_t rate) {
  const uint16_t align = static_cast<uint16_t>(zn_sound.format.bits / 8 * zn_sound.format.channels);
  return OS_WAVEFORMAT{WAVE_FORMAT_PCM, zn_sound.format.channels, rate, align * rate, align, zn_sound.format.bits, 0};
}

// DirectSound failures at start-up: one box, both volumes unavailable.
int32_t start_failed(const char* text) {
  zn_dsp_message_box(text, "Terminating", 0);
  zn_sound_caller_set(zn_sound.config ? zn_sound.config->music_volume : nullptr, -1);
  zn_sound_caller_set(zn_sound.config ? zn_sound.config->sound_volume : nullptr, -1);
  return 0;
}

// The settings key, or fallback when the key is missing or empty.
int32_t setting(const char* key, int32_t fallback) {
  const char* path = zn_io_config_path_get();
  int32_t value = 0;
  if (path && zn_io_ini_get_int(kSection, key, &value, path) > 0) return value;
  return fallback;
}

int32_t caller_value(int32_t* variable, int32_t fallback) { return variable ? *variable : fallback; }

// The menu bar is looked up each time: the display rebuilds it (menu reload, language change), and
// a handle kept from an earlier bar would name a destroyed menu.
OS_HMENU sound_menu(OS_HMENU* bar_out) {
  // This return leaves bar_out unwritten, so the caller must set its variable to null beforehand.
  if (!zn_sound.config || zn_sound.config->sound_menu_pos == 0) return nullptr;
  OS_HMENU bar = os_menu_bar_get(zn_dsp.window);
  if (bar_out) *bar_out = bar;
  if (!bar) return nullptr;
  return os_menu_sub_get(bar, static_cast<int>(zn_sound.config->sound_menu_pos));
}

// Hands each loaded effect its own stored volume again, so that a changed master volume or effects
// switch takes hold. Empty slots are skipped, and without a table nothing happens.
void effects_reapply() {
  for (int32_t i = 0; zn_sound.effects && i < zn_sound.effect_capacity; ++i)
    if (zn_sound.effects[i]) zn_sound_effect_volume_set(zn_sound.effects[i], zn_sound.effect_volumes[i]);
}

// The demo player reaches the music table through these.
const ZN_DEMO_MUSIC_TABLE demo_music = {zn_sound_music_load, zn_sound_music_unload, zn_sound_music_play,
                                        zn_sound_music_stop};

}  // namespace

void zn_sound_raise(int32_t code, const char* detail) {
  zn_error_raise(zn_sound.module_id, code, zn_sound.config, detail);
}

// Blocks are named only when the configuration asks for a report; a null block is ignored.
void zn_sound_name(void* block, const char* name) {
  if (block && zn_sound.config && zn_sound.config->report) zn_mem_name(block, name);
}

// 8-bit PCM is unsigned, so silence lies at the middle value 0x80; 16-bit samples are signed and
// rest at 0.
uint8_t zn_sound_silence_byte() { return zn_sound.format.bits == 8 ? 0x80 : 0x00; }

// Adds up the engine's mode number: 16-bit stereo with interpolation 4 gives 2 + 17 + 4 = 23, and
// 8-bit mono without interpolation gives 0.
uint8_t zn_sound_output_mode() {
  uint8_t mode = zn_sound.format.channels == 2 ? 2 : 0;
  if (zn_sound.format.bits == 16) mode = static_cast<uint8_t>(mode + 17);
  return static_cast<uint8_t>(mode + zn_sound.interpolation);
}

// The configuration's variables are optional; a null pointer means the caller does not want that
// value.
void zn_sound_caller_set(int32_t* variable, int32_t value) {
  if (variable) *variable = value;
}

const ZN_SOUND_FORMAT* zn_sound_format_get() { return &zn_sound.format; }

// Makes a buffer in the output format at the highest accepted rate. The DirectSound object, the
// format and buffer_size must be set first, so zn_sound_init calls it only after probing.
int32_t create_buffer(OS_DSBUFFER** place) {
  if (!zn_sound.object) {
    zn_dsp_message_box("m_pDirectSoundObj is NULL in create_buffer()", "Terminating", 0);
    return 0;
  }
  const OS_WAVEFORMAT format = output_format(zn_sound.format.highest_rate);
  const OS_DSBUFFERDESC desc{20, DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, zn_sound.buffer_size, 0, &format};
  if (!place || os_sound_buffer_create(zn_sound.object, &desc, place) != DS_OK) {
    zn_dsp_message_box("CreateSoundBuffer failed", "Terminating", 0);
    return 0;
  }
  return 1;
}

// Returns 0 only when DirectSound itself cannot be set up. A missing effect or music table is
// reported in a box and still gives 1, with the matching volume set to -1 for the caller.
int32_t zn_sound_init(ZN_SOUND_CONFIG* config) {
  // Pointers from an earlier run are overwritten here, not released, so zn_sound_deinit has to
  // come between two calls.
  zn_sound = ZN_SOUND_STATE{};
  zn_sound.music_on = 1;
  zn_sound.effects_on = 1;
  zn_sound.track_ended = 1;
  zn_sound.main_thread = std::this_thread::get_id();
  zn_sound.module_id = zn_error_module_register("Sound", kMessages);
  zn_demo_music_table_set(&demo_music);
  zn_sound.config = config;
  if (config && config->active && *config->active) *config->active = zn_sound.window_active;

  // The setters used while loading refuse to work before initialisation, so the flag is raised
  // just for this call. It drops again so that keys and menu commands stay without effect until
  // the output is ready. No song is current yet, so the setters make no engine calls.
  zn_sound.initialised = 1;
  zn_sound_settings_load();
  zn_sound.initialised = 0;
  zn_sound_menu_update();

  if (os_sound_create(&zn_sound.object) != DS_OK) return start_failed("DirectSoundCreate failed");
  if (os_sound_coop_set(zn_sound.object, zn_dsp.window, DSSCL_PRIORITY) != DS_OK)
    return start_failed("SetCooperativeLevel failed");
  OS_DSCAPS caps{};
  caps.size = 96;
  if (os_sound_caps_get(zn_sound.object, &caps) != DS_OK) return start_failed("Get Sound Device description failed");
  // Channels and bits have to be known before the probe, because output_format builds each tried
  // format from them.
  zn_sound.format.channels = (caps.flags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
  zn_sound.format.bits = (caps.flags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
  const OS_DSBUFFERDESC primary{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  if (os_sound_buffer_create(zn_sound.object, &primary, &zn_sound.primary) != DS_OK)
    return start_failed("CreatePrimarySoundBuffer failed");

  // Both start values lie outside the probed range, so the first accepted rate replaces both. If
  // none is accepted, highest stays below lowest, which is how failure is recognised. The loop
  // tries 44100, 22050 and 11025.
  zn_sound.format.lowest_rate = 100000;
  zn_sound.format.highest_rate = 100;
  for (uint32_t rate = 44100; rate >= 11025; rate /= 2) {
    const OS_WAVEFORMAT f = output_format(rate);
    if (os_sound_buffer_format_set(zn_sound.primary, &f) == DS_OK) {
      zn_sound.format.lowest_rate = std::min(zn_sound.format.lowest_rate, rate);
      zn_sound.format.highest_rate = std::max(zn_sound.format.highest_rate, rate);
    }
  }
  const bool rate_found = zn_sound.format.highest_rate >= zn_sound.format.lowest_rate;
  if (!rate_found) {
    // No probed rate was taken: run at the device's own rate rather than at 100 Hz.
    OS_WAVEFORMAT device{};
    os_sound_device_format_get(&device);
    zn_sound.format.lowest_rate = zn_sound.format.highest_rate = device.samples_per_sec;
  }
  // The probe leaves the primary buffer at the last accepted rate, which is the lowest, so the
  // highest is set again here.
  const OS_WAVEFORMAT chosen = output_format(zn_sound.format.highest_rate);
  os_sound_buffer_format_set(zn_sound.primary, &chosen);
  // The primary buffer plays without pause, so the mixer keeps running while no other buffer
  // sounds.
  os_sound_buffer_play(zn_sound.primary, 0, 0, DSBPLAY_LOOPING);

  // The stream buffer holds one second, so its size is needed before it is made.
  zn_sound.buffer_size = chosen.avg_bytes_per_sec;
  // Segments hold whole frames, so a refill never starts inside a frame.
  zn_sound.segment_size = zn_sound.buffer_size / 10 / chosen.block_align * chosen.block_align;
  // At 11025 Hz in 16-bit stereo the buffer has 44100 bytes; a tenth is 4410, rounded down to 4408
  // to fit 4-byte frames. If the buffer cannot be made, start-up goes on with a null stream, which
  // the window hook and the shut-down test for.
  if (!create_buffer(&zn_sound.stream)) zn_sound.stream = nullptr;

  // The tracker exists before the engine starts and is destroyed only after the engine has been
  // shut down.
  zn_sound.song_tracker = mus_mem_tracker_create();
  mus_startup_default();
  mus_init(16, 1, 1, 0, 0, 8, 360);

  zn_sound.mixing = static_cast<uint8_t*>(zn_mem_malloc(zn_sound.buffer_size));
  if (zn_sound.mixing) {
    zn_sound_name(zn_sound.mixing, "QOR output buffer");
    // Not simply cleared: in 8-bit output a zero byte would be the lowest level, not silence.
    std::memset(zn_sound.mixing, zn_sound_silence_byte(), zn_sound.buffer_size);
  }

  // From here on setters, keys and menu commands work, even if one of the tables below cannot be
  // allocated.
  zn_sound.initialised = 1;
  zn_sound.menu_enabled = 1;
  zn_sound_menu_update();

  zn_sound.effects = static_cast<ZN_SOUND_EFFECT**>(zn_mem_malloc(10 * sizeof(ZN_SOUND_EFFECT*)));
  if (!zn_sound.effects) {
    zn_dsp_message_box("Sound effect buffer allocation error", "Sound Effects Disabled", 0);
    zn_sound_caller_set(config ? config->sound_volume : nullptr, -1);
    return 1;
  }
  zn_sound_name(zn_sound.effects, "Sound Effect Array");
  std::memset(zn_sound.effects, 0, 10 * sizeof(ZN_SOUND_EFFECT*));
  zn_sound.effect_volumes = static_cast<int32_t*>(zn_mem_malloc(10 * sizeof(int32_t)));
  // The two arrays are used in parallel by index, so one is not kept without the other. The
  // capacity stays 0 until both exist.
  if (!zn_sound.effect_volumes) {
    zn_mem_free(zn_sound.effects);
    zn_sound.effects = nullptr;
    zn_dsp_message_box("Sound effect volume buffer allocation error", "Sound Effects Disabled", 0);
    zn_sound_caller_set(config ? config->sound_volume : nullptr, -1);
    return 1;
  }
  zn_sound_name(zn_sound.effect_volumes, "Sound Effect Volume Array");
  std::memset(zn_sound.effect_volumes, 0, 10 * sizeof(int32_t));
  zn_sound.effect_capacity = 10;

  zn_sound.music = static_cast<ZN_SOUND_MUSIC_ENTRY*>(zn_mem_malloc(10 * sizeof(ZN_SOUND_MUSIC_ENTRY)));
  if (!zn_sound.music) {
    zn_dsp_message_box("Module list array allocation error", "Music Disabled", 0);
    zn_sound_caller_set(config ? config->music_volume : nullptr, -1);
    return 1;
  }
  zn_sound_name(zn_sound.music, "Module Type Array");
  // Zeroing marks every slot ZN_SOUND_MUSIC_EMPTY.
  std::memset(zn_sound.music, 0, 10 * sizeof(ZN_SOUND_MUSIC_ENTRY));
  zn_sound.music_capacity = 10;
  return 1;
}

// Takes the module down in reverse dependence: engine first, then loaded items, then buffers, and
// the DirectSound object last. Returns 1 if that object existed, else 0.
int32_t zn_sound_deinit() {
  // Unhooked first, so the demo player cannot reach a music table that is being emptied.
  zn_demo_music_table_set(nullptr);
  {
    // Taking the lock waits for any holder to finish, and the store is atomic because the timer
    // thread reads the current index too.
    std::lock_guard<std::recursive_mutex> guard(zn_sound_music_lock);
    __atomic_store_n(&zn_sound.current, 0u, __ATOMIC_RELAXED);
  }
  zn_sound_settings_save();
  mus_deinit();
  mus_shutdown();
  zn_mem_free(zn_sound.mixing);
  zn_sound.mixing = nullptr;
  // A module still loaded here is the caller's fault, reported before the items are unloaded; the
  // tracker that refused to go is destroyed once they are.
  if (zn_sound.song_tracker && mus_mem_tracker_destroy(zn_sound.song_tracker)) zn_sound.song_tracker = nullptr;
  else if (zn_sound.song_tracker) zn_dsp_message_box("Not all memory was freed.", "ERROR", 0);

  if (zn_sound_playlist_count() > 0 && zn_sound.music) {
    zn_sound.track_ended = 1;
    zn_sound_music_unload(1);
  }
  zn_sound_effect_once_reap(true);
  zn_sound_stream_wave_stop();
  zn_sound_effects_tables_free();
  zn_sound.track_ended = 1;
  // Music indices count from 1, with item i in slot i - 1. A capacity of 0 skips the loop.
  for (uint32_t i = 1; i <= zn_sound.music_capacity; ++i) zn_sound_music_unload(i);
  zn_sound_music_table_free();
  // A second attempt, now that the items are gone. If the tracker still refuses, its remaining
  // blocks are freed by force so that the destruction can succeed.
  if (zn_sound.song_tracker) {
    if (!mus_mem_tracker_destroy(zn_sound.song_tracker)) {
      mus_mem_free_all(zn_sound.song_tracker);
      mus_mem_tracker_destroy(zn_sound.song_tracker);
    }
    zn_sound.song_tracker = nullptr;
  }
  zn_sound_playlist_free();

  if (zn_sound.stream) {
    os_sound_buffer_stop(zn_sound.stream);
    os_sound_buffer_release(zn_sound.stream);
    zn_sound.stream = nullptr;
  }
  if (zn_sound.primary) os_sound_buffer_release(zn_sound.primary);
  zn_sound.primary = nullptr;
  // Read before the pointer is cleared, since it is the return value.
  const int32_t existed = zn_sound.object != nullptr;
  if (zn_sound.object) os_sound_release(zn_sound.object);
  zn_sound.object = nullptr;
  zn_sound.initialised = 0;
  // Cleared late because raising errors and naming blocks use the configuration during the steps
  // above.
  zn_sound.config = nullptr;
  return existed;
}

// Each value comes from the settings file, else from the caller's variable, else from the default:
// with no MusicVolume key and no variable the volume is 70. The result is then written to the
// caller's variable.
void zn_sound_settings_load() {
  ZN_SOUND_CONFIG* c = zn_sound.config;
  if (!c) return;
  zn_sound.music_on = setting("DigitalMusic", caller_value(c->music_on, 1));
  zn_sound_caller_set(c->music_on, zn_sound.music_on);
  zn_sound.effects_on = setting("SoundEffects", caller_value(c->effects_on, 1));
  zn_sound_caller_set(c->effects_on, zn_sound.effects_on);
  const int32_t music_volume = setting("MusicVolume", caller_value(c->music_volume, 70));
  // With music off the setter must not be used, because setting a volume switches music on. The
  // volume is stored directly and the caller sees -2.
  if (zn_sound.music_on) {
    zn_sound_music_volume_set(music_volume);
  } else {
    zn_sound.music_volume = music_volume;  // written back as read
    zn_sound_caller_set(c->music_volume, -2);
  }
  const int32_t sound_volume = setting("SoundVolume", caller_value(c->sound_volume, 80));
  if (zn_sound.effects_on) {
    zn_sound_effects_volume_set(sound_volume);
  } else {
    zn_sound.sound_volume = sound_volume;
    zn_sound_caller_set(c->sound_volume, -2);
  }
  zn_sound_interpolation_set(setting("Interpolation", caller_value(c->interpolation, 4)));
}

// Writes the module's own values and not the caller's variables, since those may hold -1 or -2 in
// place of a volume. Without a settings path nothing is saved.
void zn_sound_settings_save() {
  const char* path = zn_io_config_path_get();
  if (!path) return;
  zn_io_ini_set_int(kSection, "DigitalMusic", zn_sound.music_on ? 1 : 0, path);
  zn_io_ini_set_int(kSection, "SoundEffects", zn_sound.effects_on ? 1 : 0, path);
  zn_io_ini_set_int(kSection, "MusicVolume", zn_sound.music_volume, path);
  zn_io_ini_set_int(kSection, "SoundVolume", zn_sound.sound_volume, path);
  zn_io_ini_set_int(kSection, "Interpolation", zn_sound.interpolation, path);
}

void zn_sound_music_volume_set(int32_t volume) {
  ZN_SOUND_CONFIG* c = zn_sound.config;
  if (!zn_sound.initialised) {
    zn_sound_caller_set(c ? c->music_volume : nullptr, -1);
    return;
  }
  // Setting a volume switches music on. The toggle calls back into this function with the old
  // volume, but has set music_on by then, so it does not toggle again; the new volume follows
  // below.
  if (!zn_sound.music_on) zn_sound_music_toggle();
  zn_sound.music_volume = std::clamp(volume, 0, 100);
  zn_sound_caller_set(c ? c->music_volume : nullptr, zn_sound.music_volume);
  std::lock_guard<std::recursive_mutex> guard(zn_sound_music_lock);
  // Index 0 means that no song is current, so the volume is only stored.
  if (!zn_sound.music_on || !zn_sound.current || !zn_sound.music) return;
  const ZN_SOUND_MUSIC_ENTRY& item = zn_sound.music[zn_sound.current - 1];
  // The engine's scale puts 100 at 131072, so 70 becomes 70 * 131072 / 100 = 91750; the KEEP
  // values leave its other settings alone. MP3 streams take 0 to 100 directly.
  if (item.type == ZN_SOUND_MUSIC_S3M) {
    mus_set_params(static_cast<uint32_t>(zn_sound.music_volume * 131072 / 100), MUS_KEEP16, MUS_KEEP8, MUS_KEEP8,
                   MUS_KEEP16, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16);
  } else if (item.type == ZN_SOUND_MUSIC_MP3) {
    mp3_set_volume(reinterpret_cast<MP3_STREAM*>(item.handle), zn_sound.music_volume);
  }
}

void zn_sound_effects_volume_set(int32_t volume) {
  ZN_SOUND_CONFIG* c = zn_sound.config;
  if (!zn_sound.initialised) {
    zn_sound_caller_set(c ? c->sound_volume : nullptr, -1);
    return;
  }
  if (!zn_sound.effects_on) zn_sound_effects_toggle();
  // Stored before the effects are reapplied, so that they pick up the new value. Out-of-range
  // input is clamped: 150 becomes 100.
  zn_sound.sound_volume = std::clamp(volume, 0, 100);
  effects_reapply();
  zn_sound_caller_set(c ? c->sound_volume : nullptr, zn_sound.sound_volume);
}

void zn_sound_interpolation_set(int32_t interpolation) {
  if (!zn_sound.initialised) return;
  // Any other value falls back to 0, so a damaged setting of 6 means no interpolation.
  if (interpolation != 0 && interpolation != 4 && interpolation != 8) interpolation = 0;
  zn_sound.interpolation = interpolation;
  zn_sound_caller_set(zn_sound.config ? zn_sound.config->interpolation : nullptr, interpolation);
  {
    std::lock_guard<std::recursive_mutex> guard(zn_sound_music_lock);
    // Also while music is off: the paused song resumes in the new quality.
    if (zn_sound.current && zn_sound.music && zn_sound.music[zn_sound.current - 1].type == ZN_SOUND_MUSIC_S3M)
      mus_set_params(MUS_KEEP32, MUS_KEEP16, zn_sound_output_mode(), MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16,
                     MUS_KEEP16);
  }
  zn_sound_menu_update();
}

// Returns the new state, or 0 without changing anything before initialisation.
int32_t zn_sound_music_toggle() {
  if (!zn_sound.initialised) return 0;
  ZN_SOUND_CONFIG* c = zn_sound.config;
  __atomic_store_n(&zn_sound.music_on, !zn_sound.music_on, __ATOMIC_RELAXED);  // the timer reads it
  zn_sound_caller_set(c ? c->music_on : nullptr, zn_sound.music_on);
  if (zn_sound.music_on) {
    // A song that was paused by switching off goes on first; failing that the play list's next
    // track starts, and failing that the item last requested.
    if (const uint32_t current = zn_sound_music_current_get()) {
      zn_sound_music_pause(current, 0);
    } else if (zn_sound_playlist_count() > 0) {
      // Load the next list track and play it: playing an index with nothing loaded starts nothing.
      zn_sound.track_ended = 1;
      const uint32_t index = zn_sound_music_load("NoName.mp3");
      if (index) zn_sound_music_play(index);
    } else if (zn_sound.requested) {
      zn_sound_music_play(zn_sound.requested);
    }
    // Applies the stored volume to the song and replaces the caller's -2. Since music_on is
    // already set, this does not toggle back.
    zn_sound_music_volume_set(zn_sound.music_volume);
  } else {
    zn_sound_music_pause(zn_sound_music_current_get(), 1);
    // Only the caller's variable becomes -2; zn_sound.music_volume keeps its value for the next
    // switching on.
    zn_sound_caller_set(c ? c->music_volume : nullptr, -2);
  }
  zn_sound_menu_update();
  return zn_sound.music_on;
}

int32_t zn_sound_effects_toggle() {
  if (!zn_sound.initialised) return 0;
  ZN_SOUND_CONFIG* c = zn_sound.config;
  zn_sound.effects_on = !zn_sound.effects_on;
  zn_sound_caller_set(c ? c->effects_on : nullptr, zn_sound.effects_on);
  if (zn_sound.effects_on) zn_sound_effects_volume_set(zn_sound.sound_volume);
  else zn_sound_caller_set(c ? c->sound_volume : nullptr, -2);
  // Needed when switching off, as no volume is set on that path: this is what carries the off
  // state to the loaded effects.
  effects_reapply();
  zn_sound_menu_update();
  return zn_sound.effects_on;
}

void zn_sound_menu_update() {
  OS_HMENU bar = nullptr;
  OS_HMENU menu = sound_menu(&bar);
  // Covers a missing configuration too: sound_menu then leaves bar null, so the configuration can
  // be used below without another test.
  if (!bar) return;
  const uint32_t pos = zn_sound.config->sound_menu_pos;
  // The whole menu stays grey until zn_sound_init has the output running.
  os_menu_enable(bar, pos, zn_sound.menu_enabled ? MF_BYPOSITION : (MF_BYPOSITION | MF_GRAYED | MF_DISABLED));
  if (!menu) return;
  auto mark = [](bool on) { return MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED); };
  os_menu_check(menu, ZN_SOUND_CMD_MUSIC, mark(zn_sound.music_on));
  os_menu_check(menu, ZN_SOUND_CMD_EFFECTS, mark(zn_sound.effects_on));
  if (zn_sound.config->quality_menu_pos == 0) return;
  // Only checks that the submenu exists. The marks below go through the parent menu, because a
  // search by command also finds items in submenus.
  if (!os_menu_sub_get(menu, static_cast<int>(zn_sound.config->quality_menu_pos))) return;
  os_menu_check(menu, ZN_SOUND_CMD_QUALITY_LOW, mark(zn_sound.interpolation == 0));
  os_menu_check(menu, ZN_SOUND_CMD_QUALITY_MEDIUM, mark(zn_sound.interpolation == 4));
  os_menu_check(menu, ZN_SOUND_CMD_QUALITY_HIGH, mark(zn_sound.interpolation == 8));
}

// Returns 1 for every message, handled or not.
int32_t zn_sound_window_proc(OS_HWND, uint32_t message, OS_WPARAM wparam, OS_LPARAM) {
  switch (message) {
    case WM_ACTIVATE: {
      // The low word: a minimised window's deactivation carries its minimised flag in the high word.
      const int32_t active = LOWORD(static_cast<uint32_t>(wparam)) != WA_INACTIVE;
      zn_sound.window_active = active;
      if (zn_sound.config) zn_sound_caller_set(zn_sound.config->active, active);
      // The stream falls silent while the window is inactive and loops again on activation. The
      // state above is recorded even when there is no stream.
      if (zn_sound.stream) {
        if (active) os_sound_buffer_play(zn_sound.stream, 0, 0, DSBPLAY_LOOPING);
        else os_sound_buffer_stop(zn_sound.stream);
      }
      break;
    }
    case WM_KEYDOWN:
      if (!zn_sound.initialised) break;
      if (wparam == VK_F2) zn_sound_music_toggle();
      else if (wparam == VK_F3) zn_sound_effects_toggle();
      break;
    case WM_COMMAND:
      // The whole wparam is compared, so only menu choices match: they have a zero high word,
      // while accelerators and control notifications can carry other values there.
      switch (wparam) {
        case ZN_SOUND_CMD_MUSIC:
          zn_sound_music_toggle();
          break;
        case ZN_SOUND_CMD_EFFECTS:
          zn_sound_effects_toggle();
          break;
        case ZN_SOUND_CMD_QUALITY_LOW:
          zn_sound_interpolation_set(0);
          break;
        case ZN_SOUND_CMD_QUALITY_MEDIUM:
          zn_sound_interpolation_set(4);
          break;
        case ZN_SOUND_CMD_QUALITY_HIGH:
          zn_sound_interpolation_set(8);
          break;
      }
      break;
    // Marks are refreshed just before a menu opens, so a rebuilt menu bar shows the right state as
    // well.
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
      zn_sound_menu_update();
      break;
    case ZN_SOUND_WM_TRACK_END:
      zn_sound_music_advance();
      break;
    case ZN_SOUND_WM_EFFECT_DONE:
      zn_sound_effect_once_reap(false);
      break;
  }
  return 1;
}

void zn_sound_music_channel_mute(uint32_t channel, uint32_t mute) {
  std::lock_guard<std::recursive_mutex> guard(zn_sound_music_lock);
  // The engine's flag is the other way round: a mute of 1 passes 0, and a mute of 0 passes 1.
  mus_channel_mute(channel, mute ? 0 : 1);
}
