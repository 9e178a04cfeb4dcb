// The music engine's public interface: one engine instance, sixteen song slots, one parameter set.
// Calling order: mus_startup (or mus_startup_default), mus_init, load and set a song, mus_song_start,
// mus_reset, mus_set_params, then mus_render; mus_song_stop, mus_song_unload, mus_deinit, mus_shutdown.
// Not reentrant; the caller serialises rendering against loading, starting and stopping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mus_mem.h"

struct MUS_SONG;

struct MUS_PARAMS {
  uint32_t volume;      // master volume, 16.16: 65536 is unity
  uint16_t rate;        // output rate in Hz
  uint8_t mode;         // MUS_MODE_* flags and the interpolation
  uint8_t state;        // MUS_STATE_* flags
  uint16_t order;
  uint16_t row;
  uint16_t separation;  // 256 full stereo, 0 mono
  uint16_t balance;     // 128 centre, 0 left, 256 right
};

enum : uint8_t {
  MUS_MODE_16BIT = 1,
  MUS_MODE_STEREO = 2,
  MUS_MODE_INTERP_MASK = 12,
  MUS_MODE_SIGNED = 16,
  MUS_MODE_SWAP_BYTES = 32,
  MUS_MODE_SWAP_SIDES = 64,
};
enum : uint8_t { MUS_STATE_PLAYING = 1, MUS_STATE_LOOP = 2, MUS_STATE_END = 4 };
constexpr int MUS_SONG_SLOTS = 16;
constexpr uint32_t MUS_KEEP32 = 0xFFFFFFFFu;
constexpr uint16_t MUS_KEEP16 = 0xFFFF;
constexpr uint8_t MUS_KEEP8 = 0xFF;

typedef void* (*MUS_ALLOC_CB)(size_t size, void** raw, void** aligned);
typedef void (*MUS_FREE_CB)(void* block);
typedef uint32_t* (*MUS_RANDOM_CB)(uint32_t* out);
typedef void (*MUS_RESERVED_CB)();

// True on failure.
bool mus_startup(MUS_ALLOC_CB alloc, MUS_RESERVED_CB reserved1, MUS_FREE_CB free, MUS_RESERVED_CB reserved2,
                 MUS_RESERVED_CB reserved3, MUS_RESERVED_CB reserved4, MUS_RANDOM_CB random);
bool mus_startup_default();
void* mus_cb_alloc(size_t size, void** raw, void** aligned);
void mus_cb_free(void* block);
uint32_t* mus_cb_random(uint32_t* out);
bool mus_init(uint32_t voices, uint32_t sends, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
              uint32_t step_ms, uint32_t chunk_frames);
void mus_deinit();
int32_t mus_shutdown();  // 1, or 0 when the engine tracker still held blocks

uintptr_t mus_song_load_s3m(const char* name, uint32_t load_flag, MUS_MEM_TRACKER* tracker);  // handle or 0
void mus_song_set(uint32_t slot, uintptr_t handle);
uintptr_t mus_song_get(uint32_t slot);
void mus_song_unload(uint32_t slot, MUS_MEM_TRACKER* tracker);
bool mus_song_create(uint32_t slot);
void mus_song_destroy(uint32_t slot);

int32_t mus_song_start(uint32_t slot);  // 0 started, 1 empty slot, 2 out of memory
void mus_reset();
void mus_set_params(uint32_t volume, uint16_t rate, uint8_t mode, uint8_t state, uint16_t order, uint16_t row,
                    uint16_t separation, uint16_t balance);
MUS_PARAMS* mus_get_params(MUS_PARAMS* out);
int32_t mus_render(void* buffer, uint32_t bytes);
int32_t mus_render_split(void* left, void* right, uint32_t bytes);
void mus_silence(void* buffer, uint32_t bytes);
void mus_skip(uint32_t bytes);
void mus_channel_mute(uint32_t channel, uint32_t audible);
void mus_song_stop();
void mus_song_length(uint32_t* out);
int32_t mus_position_time(uint32_t mode, uint32_t* out);
void mus_voice_play_direct(const int8_t* data, uint32_t frequency, uint8_t volume, uint8_t pan, uint8_t flags,
                           uint32_t loop_start, uint32_t length, uint8_t* voice_out);
