// Builds S3M module images from readable cell tables, for the music engine's tests, its fuzzer seeds
// and reference renders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct S3mSample {
  std::vector<int> data;  // signed values: -128..127, or -32768..32767 when wide
  bool wide = false;
  bool loop = false;
  uint32_t loop_start = 0, loop_end = 0;
  uint8_t volume = 64;
  uint32_t c2_speed = 8363;
  uint8_t type = 1;  // 0: an empty instrument slot
  int32_t length = -1;  // written length; -1: data.size()
};

struct S3mCell {
  int row = 0, channel = 0;
  uint8_t note = 255;  // s3m_note(), 254 cut, 255 none
  uint8_t instrument = 0;
  int volume = -1;      // -1: none
  char command = 0;     // 'A'..'Z', 0 none
  uint8_t info = 0;
  uint8_t raw_command = 0;  // written as is when not 0 (damaged files)
};

struct S3mModule {
  std::string title = "fixture";
  uint16_t version = 0x1320;
  uint16_t flags = 0;
  uint16_t format = 2;  // 2 unsigned samples, 1 signed
  uint8_t global_volume = 64, speed = 6, tempo = 125, master = 0xB0;
  uint8_t settings[32];
  std::vector<int> pans;  // 32 entries 0..15 or -1; empty: no pan table
  std::vector<uint8_t> orders = {0};
  std::vector<S3mSample> samples;
  std::vector<std::vector<S3mCell>> patterns = {{}};
  std::vector<bool> empty_pointer;  // per pattern: write a pointer of 0
  S3mModule();
};

inline uint8_t s3m_note(int octave, int semitone) { return static_cast<uint8_t>(octave * 16 + semitone); }

std::vector<uint8_t> s3m_build(const S3mModule& m);
bool s3m_write_file(const std::string& path, const S3mModule& m);
