// The sound module: sound output and its settings, keys and menu commands, the music table and the
// looping stream buffer fed from the timer thread, WAVE sound effects, and the MP3 play list.
#pragma once

#include <cstdint>

#include "os_sound.h"
#include "os_types.h"
#include "mus_mem.h"
#include "zn_error.h"
#include "zn_sound_format.h"

struct ZN_SOUND_CONFIG : ZN_MODULE_CONFIG {
  int32_t* active;         // the module writes the window-activation state here
  int32_t* music_on;
  int32_t* effects_on;
  int32_t* music_volume;   // 0..100; -1 not available; -2 switched off
  int32_t* sound_volume;   // as music_volume, for the effects
  int32_t* interpolation;  // 0, 4 or 8
  uint32_t sound_menu_pos;    // 0: the module touches no menu
  uint32_t quality_menu_pos;  // 0: no interpolation submenu
};

enum : uint32_t { ZN_SOUND_MUSIC_EMPTY = 0, ZN_SOUND_MUSIC_S3M = 1, ZN_SOUND_MUSIC_MP3 = 2 };

struct ZN_SOUND_MUSIC_ENTRY {
  uint32_t type;
  uintptr_t handle;  // the engine's song handle or the MP3 stream
};

struct ZN_SOUND_EFFECT {
  char* name;
  OS_DSBUFFERDESC buffer_desc;
  OS_DSBUFFER* buffer;
  OS_WAVEFORMAT* format;
  OS_WAVEFORMAT wave_format;
  uint8_t* samples;
  uint32_t sample_bytes;
  uint32_t timer_id;
};

struct ZN_SOUND_PLAYLIST_ENTRY {
  int32_t times_played;
  char* name;
};

enum : int32_t {
  ZN_SOUND_ERR_CREATE = 0,
  ZN_SOUND_ERR_COOPERATE = 1,
  ZN_SOUND_ERR_RELEASE_OBJECT = 2,
  ZN_SOUND_ERR_NULL_SOUND = 3,
  ZN_SOUND_ERR_POSITION = 4,
  ZN_SOUND_ERR_PLAY = 5,
  ZN_SOUND_ERR_STOP = 6,
  ZN_SOUND_ERR_NO_BUFFER = 7,
  ZN_SOUND_ERR_RELEASE_BUFFER = 8,
  ZN_SOUND_ERR_VOLUME = 9,
  ZN_SOUND_ERR_ALLOC = 10,
  ZN_SOUND_ERR_LOAD_WAVE = 11,
  ZN_SOUND_ERR_UNLOCK = 12,
  ZN_SOUND_ERR_LOCK = 13,
  ZN_SOUND_ERR_SECONDARY = 14,
  ZN_SOUND_ERR_STREAM_BUFFER = 15,
  ZN_SOUND_ERR_NO_OBJECT = 16,
  ZN_SOUND_ERR_STACK_OVERFLOW = 17,
  ZN_SOUND_ERR_STACK_UNDERFLOW = 18,
  ZN_SOUND_ERR_OPEN_WAVE = 19,
  ZN_SOUND_ERR_NOT_RIFF = 20,
  ZN_SOUND_ERR_NOT_WAVE = 21,
  ZN_SOUND_ERR_NOT_PCM = 22,
  ZN_SOUND_ERR_DATA_CHUNK = 23,
  ZN_SOUND_ERR_STATUS = 24,
  ZN_SOUND_ERR_M3U_MISSING = 25,
  ZN_SOUND_ERR_M3U_EMPTY = 26,
  ZN_SOUND_ERR_PAN = 27,
};

// Menu commands of the Sound menu.
constexpr uint32_t ZN_SOUND_CMD_MUSIC = 51001, ZN_SOUND_CMD_EFFECTS = 51002, ZN_SOUND_CMD_QUALITY_LOW = 51003,
                   ZN_SOUND_CMD_QUALITY_MEDIUM = 51004, ZN_SOUND_CMD_QUALITY_HIGH = 51005;
// Posted to the main window when a refill has run from one play-list track into the next (or a track
// ended with none ready): the main thread closes the ended track and opens the one after, since the
// timer thread does no file or heap work.
constexpr uint32_t ZN_SOUND_WM_TRACK_END = 0x8051;
// Posted when an effect played once has ended: the main thread frees it.
constexpr uint32_t ZN_SOUND_WM_EFFECT_DONE = 0x8052;

// Frame of the module.
int32_t zn_sound_init(ZN_SOUND_CONFIG* config);
int32_t zn_sound_deinit();
int32_t zn_sound_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam);
int32_t zn_sound_music_toggle();
int32_t zn_sound_effects_toggle();
void zn_sound_music_volume_set(int32_t volume);
void zn_sound_effects_volume_set(int32_t volume);
void zn_sound_interpolation_set(int32_t interpolation);
void zn_sound_settings_load();
void zn_sound_settings_save();
void zn_sound_menu_update();
int32_t create_buffer(OS_DSBUFFER** place);
void zn_sound_music_channel_mute(uint32_t channel, uint32_t mute);
const ZN_SOUND_FORMAT* zn_sound_format_get();

// Music table and stream buffer.
uint32_t zn_sound_music_load(const char* name);
uint32_t zn_sound_music_load_s3m(const char* name);
uint32_t zn_sound_music_load_mp3(const char* name);
uint32_t zn_sound_music_add(uintptr_t handle, uint32_t type);
int32_t zn_sound_music_unload(uint32_t index);
int32_t zn_sound_music_play(uint32_t index);
int32_t zn_sound_music_stop(uint32_t index);
int32_t zn_sound_music_pause(uint32_t index, uint8_t pause);
uint32_t zn_sound_music_update(uint32_t index);
int32_t zn_sound_music_pan_set(uint32_t index, int32_t pan);
uint32_t zn_sound_stream_write(uint32_t offset, uint32_t bytes, const uint8_t* source);
uint32_t zn_sound_music_current_get();  // also from the timer thread
uint32_t zn_sound_music_requested_get();
// The operations of each kind of item, which the index operations above dispatch to by the item's
// type; modules ignore the handle (the engine holds the song that plays).
uint32_t zn_sound_stream_update_s3m(uintptr_t handle);
uint32_t zn_sound_stream_update_mp3(uintptr_t handle);
int32_t zn_sound_music_start_s3m(uintptr_t handle);  // 0 when the engine cannot start the song
int32_t zn_sound_music_start_mp3(uintptr_t handle);
int32_t zn_sound_music_stop_s3m(uintptr_t handle);
int32_t zn_sound_music_stop_mp3(uintptr_t handle);
int32_t zn_sound_music_pause_s3m(uintptr_t handle, uint8_t pause);
int32_t zn_sound_music_pause_mp3(uintptr_t handle, uint8_t pause);
int32_t zn_sound_music_unload_s3m(uintptr_t handle);
int32_t zn_sound_music_unload_mp3(uintptr_t handle);

// Sound effects.
ZN_SOUND_EFFECT* zn_sound_effect_load(const char* name);
int32_t zn_sound_effect_buffer_create(ZN_SOUND_EFFECT* effect);
int32_t zn_sound_effect_wave_read(ZN_SOUND_EFFECT* effect);
int32_t zn_sound_effect_play(ZN_SOUND_EFFECT* effect, int32_t unused, int32_t loop);
int32_t zn_sound_effect_play_volume(ZN_SOUND_EFFECT* effect, int32_t unused, int32_t loop, int32_t volume);
int32_t zn_sound_effect_stop(ZN_SOUND_EFFECT* effect);
int32_t zn_sound_effect_free(ZN_SOUND_EFFECT* effect);
int32_t zn_sound_effect_volume_set(ZN_SOUND_EFFECT* effect, int32_t volume);
int32_t zn_sound_effect_pan_set(ZN_SOUND_EFFECT* effect, int32_t pan);
int32_t zn_sound_effect_is_playing(ZN_SOUND_EFFECT* effect);
// Loads, plays once and frees the effect when it has ended; 0 when it plays and is watched, else 1.
int32_t zn_sound_effect_play_once(const char* name);
void zn_sound_effect_once_callback(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t reserved1,
                                   uintptr_t reserved2);
// SetVolume and SetPan values of the effect laws.
int32_t zn_sound_attenuation(int32_t effect_volume, int32_t sound_volume, int32_t effects_on);
int32_t zn_sound_pan_value(int32_t pan);

// Streaming WAVE player: one file at a time; play gives 0, or 15 when the file or its buffer failed.
struct ZN_FILE;
int32_t zn_sound_stream_wave_play(const char* name, int32_t loop);
int32_t zn_sound_stream_wave_open(const char* name);
int32_t zn_sound_stream_wave_rewind();
int32_t zn_sound_stream_wave_stop();
int32_t zn_sound_stream_wave_ended();
void zn_sound_stream_wave_callback(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t reserved1,
                                   uintptr_t reserved2);
// RIFF access of the streamer: the format chunk wherever it stands, then the data chunk.
ZN_FILE* zn_sound_mmio_wave_open(const char* name, OS_WAVEFORMAT* format);
int32_t zn_sound_mmio_data_find(ZN_FILE* file, uint32_t* data_bytes);
uint32_t zn_sound_mmio_wave_read(ZN_FILE* file, uint8_t* out, uint32_t bytes);
void zn_sound_mmio_wave_close(ZN_FILE* file);
int32_t zn_sound_mmio_wave_load(const char* name, OS_WAVEFORMAT* format, uint8_t** data, uint32_t* bytes);

// MP3 play list.
int32_t zn_sound_playlist_load(const char* name);
const char* zn_sound_playlist_next();
int32_t zn_sound_playlist_start_set(int32_t start, int32_t shuffle);
int32_t zn_sound_playlist_count();
const ZN_SOUND_PLAYLIST_ENTRY* zn_sound_playlist_entry(int32_t index);
void zn_sound_playlist_free();
