// Sound buffers: looping and one-shot PCM buffers with play and write cursors, the two-part lock,
// volume, pan and frequency, mixed in software into one output device. Any thread may call these;
// one lock guards the buffers, and Lock hands out a shadow copy so the mixer never reads half-written
// data. The virtual backend has no device: tests advance the output by an exact number of frames.
#pragma once

#include <cstddef>
#include <cstdint>

struct OS_DSOUND;
struct OS_DSBUFFER;
struct OS_HWND__;

struct OS_WAVEFORMAT {
  uint16_t format_tag;  // WAVE_FORMAT_PCM
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;
  uint16_t bits_per_sample;
  uint16_t extra_size;
};

struct OS_DSCAPS {
  uint32_t size;  // 96
  uint32_t flags;
  uint32_t min_secondary_rate;
  uint32_t max_secondary_rate;
};

struct OS_DSBUFFERDESC {
  uint32_t size;  // 20
  uint32_t flags;
  uint32_t buffer_bytes;
  uint32_t reserved;
  const OS_WAVEFORMAT* format;
};

enum : int { OS_SOUND_BACKEND_SDL = 0, OS_SOUND_BACKEND_VIRTUAL = 1 };

struct OS_SOUND_VIRTUAL {
  uint32_t rates[4];       // primary rates accepted by SetFormat; 0 ends the list
  uint32_t caps_flags;     // DSCAPS_* reported by caps_get
  uint32_t period_frames;  // distance of the write cursor ahead of the play cursor, in device frames
  bool no_driver;          // create fails with DSERR_NODRIVER
};

int32_t os_sound_create(OS_DSOUND** out);
int32_t os_sound_coop_set(OS_DSOUND*, OS_HWND__* window, uint32_t dsscl);
int32_t os_sound_caps_get(OS_DSOUND*, OS_DSCAPS*);
int32_t os_sound_buffer_create(OS_DSOUND*, const OS_DSBUFFERDESC*, OS_DSBUFFER** out);
uint32_t os_sound_release(OS_DSOUND*);  // the references left

int32_t os_sound_buffer_format_set(OS_DSBUFFER*, const OS_WAVEFORMAT*);  // primary only
int32_t os_sound_buffer_format_get(OS_DSBUFFER*, OS_WAVEFORMAT*);
int32_t os_sound_buffer_play(OS_DSBUFFER*, uint32_t reserved, uint32_t priority, uint32_t flags);
int32_t os_sound_buffer_stop(OS_DSBUFFER*);
int32_t os_sound_buffer_lock(OS_DSBUFFER*, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                             uint32_t* n2, uint32_t flags);
int32_t os_sound_buffer_unlock(OS_DSBUFFER*, void* p1, uint32_t n1, void* p2, uint32_t n2);
int32_t os_sound_buffer_position_get(OS_DSBUFFER*, uint32_t* play, uint32_t* write);
int32_t os_sound_buffer_position_set(OS_DSBUFFER*, uint32_t offset);
int32_t os_sound_buffer_status_get(OS_DSBUFFER*, uint32_t* status);
int32_t os_sound_buffer_volume_set(OS_DSBUFFER*, int32_t hundredths_db);
int32_t os_sound_buffer_volume_get(OS_DSBUFFER*, int32_t* hundredths_db);
int32_t os_sound_buffer_pan_set(OS_DSBUFFER*, int32_t pan);
int32_t os_sound_buffer_pan_get(OS_DSBUFFER*, int32_t* pan);
int32_t os_sound_buffer_frequency_set(OS_DSBUFFER*, uint32_t hz);
int32_t os_sound_buffer_frequency_get(OS_DSBUFFER*, uint32_t* hz);
int32_t os_sound_buffer_restore(OS_DSBUFFER*);
uint32_t os_sound_buffer_release(OS_DSBUFFER*);  // the references left

// Chosen before os_sound_create; the virtual backend starts with every rate, stereo 16-bit caps and a
// period of 512 frames.
void os_sound_backend_set(int backend);
void os_sound_virtual_config(const OS_SOUND_VIRTUAL*);
// Mixes device_frames frames on the calling thread and advances every playing buffer exactly.
void os_sound_virtual_run(uint32_t device_frames);
// Moves up to max_samples mixed samples (signed 16-bit, one per device channel and frame) into out and
// returns how many were moved; out may be null to drop them.
size_t os_sound_virtual_take(int16_t* out, size_t max_samples);
// The device format: the last format the primary buffer accepted.
bool os_sound_device_format_get(OS_WAVEFORMAT* out);
