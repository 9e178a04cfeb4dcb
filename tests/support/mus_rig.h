// Brings the music engine up with a song built by the S3M writer, renders it, and checks on the way
// down that the engine's and the song's trackers come back empty.
#pragma once

#include <cstdint>
#include <vector>

#include "s3m_writer.h"

class MusRig {
 public:
  // voices, 1 send, step ms, chunk frames; then the song started at order 0 with volume 1.0 (65536),
  // the rate, s16 stereo nearest (mode 19 | interp), state, full separation, balance centre.
  explicit MusRig(const S3mModule& module, uint32_t rate = 44100, uint32_t step_ms = 8, uint8_t mode = 19,
                  uint8_t state = 1, uint32_t voices = 16, uint32_t chunk = 360);
  ~MusRig();
  MusRig(const MusRig&) = delete;
  MusRig& operator=(const MusRig&) = delete;

  bool ok() const { return ok_; }
  // Renders frames of s16 stereo (or bytes of the mode) in pieces of the given sizes, repeated.
  std::vector<int16_t> render(uint32_t frames, const std::vector<uint32_t>& pieces = {4096});
  std::vector<uint8_t> render_bytes(uint32_t bytes, const std::vector<uint32_t>& pieces = {4096});
  void ticks(uint32_t n);  // fine ticks without mixing
  // Renders until the song stops (state bit 0 clears) in pieces of the given frames, at most limit
  // frames; *length, when given, is the frame count of the pieces up to the one in which it stopped.
  std::vector<int16_t> render_song(uint32_t limit, uint32_t piece = 64, uint32_t* length = nullptr);

 private:
  bool ok_ = false;
  void* tracker_ = nullptr;
};

// Frames (of an interleaved s16 stereo buffer) where a silent stretch of at least gap frames ends.
std::vector<uint32_t> mus_onsets(const std::vector<int16_t>& stereo, uint32_t gap = 64);

// Mean frequency in Hz of one side (0 left, 1 right) of an interleaved s16 stereo buffer over frames
// [from, to), from its rising zero crossings (interpolated between frames); 0 with fewer than two.
double mus_pitch(const std::vector<int16_t>& stereo, uint32_t from, uint32_t to, uint32_t rate, int side = 0);

// A looping single-cycle sine of the given length and amplitude, with no sample exactly 0, so that
// every cycle crosses zero upward once.
S3mSample mus_sine_sample(uint32_t length = 32, int amplitude = 100, uint32_t c2_speed = 8363);

// Independent players of the S3M format used as references: 44.1 kHz, s16 stereo, nearest sample, no
// volume ramping, full stereo separation.
enum class MusReference { openmpt, xmp };
const char* mus_reference_name(MusReference who);
bool mus_reference_available(MusReference who);
// The reference's whole rendering of the module (openmpt123 adds a short tail), empty on failure.
std::vector<int16_t> mus_reference_render(const S3mModule& m, MusReference who);
// The song length in milliseconds by openmpt123's own measure; -1 on failure.
double mus_reference_duration_ms(const S3mModule& m);
