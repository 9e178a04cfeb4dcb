// The platform brought up for the sound module's tests: error module, lists, memory, strings and file
// I/O in a fresh working folder with a settings file, boxes captured, and the virtual audio device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "box_capture.h"
#include "zn_sound.h"

// The bytes of a PCM WAVE file: "RIFF", "WAVE", a format chunk of format_size bytes (16 or more),
// optional chunks before "data", and the data chunk (its size field can be forced).
std::string wave_bytes(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& data,
                       uint32_t format_size = 16, const std::string& between = "", uint16_t tag = 1,
                       int64_t data_size_field = -1);
// Runs sox: input arguments, the output file, then the effects; true when it made the file.
bool sox_make(const std::string& arguments, const std::string& file, const std::string& effects = "");

class SoundRig {
 public:
  // settings: the settings file's content ("" writes none).
  explicit SoundRig(const std::string& settings = "");
  ~SoundRig();
  SoundRig(const SoundRig&) = delete;
  SoundRig& operator=(const SoundRig&) = delete;

  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  // Runs zn_sound_init with the game's defaults (menu positions 0 unless given).
  int32_t init(uint32_t sound_menu_pos = 0, uint32_t quality_menu_pos = 0);
  int32_t deinit();
  // Advances the virtual device and drops its output.
  void run(uint32_t frames);

  // Plays frames of output as the program does, 10 ms at a time: the virtual device consumes, `timer`
  // runs on a thread of its own (as the multimedia timer runs the game's callback), and the main
  // thread dispatches what was posted to the window. Returns the device's samples (stereo s16).
  std::vector<int16_t> play(uint32_t frames, void (*timer)() = refill_current);
  // A timer that refills whatever the module plays.
  static void refill_current();
  // The messages posted to the window, handed to the module's hook.
  void messages_pump();

  TempFolder folder;
  BoxCapture boxes;
  int32_t active = 0, music_on = 1, effects_on = 1, music_volume = 70, sound_volume = 80, interpolation = 4;
  ZN_SOUND_CONFIG config{};

 private:
  bool sound_up_ = false;
};
