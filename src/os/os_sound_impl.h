// Internals shared by the sound-buffer service and its mixer.
#pragma once

#include <cstdint>
#include <vector>

#include "os_sound.h"

struct OS_DSOUND {
  uint32_t refs = 1;
};

struct OS_DSBUFFER {
  uint32_t refs = 1;
  bool primary = false;
  uint32_t flags = 0;
  OS_WAVEFORMAT format{};
  std::vector<uint8_t> ring;
  std::vector<uint8_t> shadow;  // what Lock hands out; Unlock copies it into the ring
  bool locked = false;
  uint32_t lock_offset = 0, lock_n1 = 0, lock_n2 = 0;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;  // frames in 32.32 fixed point
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;  // 0: the format's rate
  float gain_left = 1.0f, gain_right = 1.0f;
};

// Mixes frames device frames of every playing buffer into out (left, right interleaved), advancing
// their positions. The caller holds the service lock.
void os_sound_mix(const std::vector<OS_DSBUFFER*>& buffers, uint32_t device_rate, int32_t* out, uint32_t frames);
// Clips a stereo int32 mix into signed 16-bit samples for a device of channels channels.
void os_sound_mix_to_s16(const int32_t* mix, uint32_t frames, uint16_t channels, int16_t* out);
// The gains of a volume (hundredths of dB) and a pan.
void os_sound_mix_gains(int32_t volume, int32_t pan, float* left, float* right);
