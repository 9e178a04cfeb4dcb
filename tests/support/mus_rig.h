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

 private:
  bool ok_ = false;
  void* tracker_ = nullptr;
};

// Frames (of an interleaved s16 stereo buffer) where a silent stretch of at least gap frames ends.
std::vector<uint32_t> mus_onsets(const std::vector<int16_t>& stereo, uint32_t gap = 64);
