#include "sound_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "os_const_win.h"
#include "os_sound.h"
#include "os_window.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

namespace {

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG mem_config{{0}, 4 << 20};
char settings_name[] = "game.ini";
ZN_IO_CONFIG io_config{{0}, nullptr, settings_name};

}  // namespace

std::string wave_bytes(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& data, uint32_t format_size,
                       const std::string& between, uint16_t tag, int64_t data_size_field) {
  std::string fmt;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  put16(fmt, tag);
  put16(fmt, channels);
  put32(fmt, rate);
  put32(fmt, rate * align);
  put16(fmt, align);
  put16(fmt, bits);
  fmt.resize(format_size, '\0');
  std::string body = "WAVEfmt ";
  put32(body, format_size);
  body += fmt + between + "data";
  put32(body, data_size_field < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(data_size_field));
  body += data;
  std::string file = "RIFF";
  put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

bool sox_make(const std::string& arguments, const std::string& file, const std::string& effects) {
  const std::string command = "sox " + arguments + " '" + file + "' " + effects + " 2>/dev/null";
  return std::system(command.c_str()) == 0 && std::ifstream(file).good();
}

SoundRig::SoundRig(const std::string& settings) {
  if (!settings.empty()) write("game.ini", settings);
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&mem_config);
  zn_str_init(&quiet);
  zn_io_init(&io_config);
  os_sound_backend_set(OS_SOUND_BACKEND_VIRTUAL);
  config.report = 0;
  config.active = &active;
  config.music_on = &music_on;
  config.effects_on = &effects_on;
  config.music_volume = &music_volume;
  config.sound_volume = &sound_volume;
  config.interpolation = &interpolation;
}

SoundRig::~SoundRig() {
  if (sound_up_) zn_sound_deinit();
  zn_io_deinit();
  zn_str_deinit();
  // Every block of the sound module comes back by the end of each test.
  EXPECT_EQ(zn_mem_deinit(), 1) << "tracked memory left over";
  zn_list_deinit();
  zn_error_deinit();
}

void SoundRig::write(const std::string& name, const std::string& content) const {
  std::ofstream out(folder.path() + "/" + name, std::ios::binary);
  out << content;
}

std::string SoundRig::read(const std::string& name) const { return folder.read(name).value_or(""); }

int32_t SoundRig::init(uint32_t sound_menu_pos, uint32_t quality_menu_pos) {
  config.sound_menu_pos = sound_menu_pos;
  config.quality_menu_pos = quality_menu_pos;
  sound_up_ = true;
  return zn_sound_init(&config);
}

int32_t SoundRig::deinit() {
  sound_up_ = false;
  return zn_sound_deinit();
}

void SoundRig::run(uint32_t frames) {
  os_sound_virtual_run(frames);
  os_sound_virtual_take(nullptr, SIZE_MAX);
}

void SoundRig::refill_current() { zn_sound_music_update(zn_sound_music_current_get()); }

void SoundRig::messages_pump() {
  OS_MSG message{};
  while (os_msg_peek(&message, PM_REMOVE)) zn_sound_window_proc(message.hwnd, message.message, message.wparam, message.lparam);
}

std::vector<int16_t> SoundRig::play(uint32_t frames, void (*timer)()) {
  OS_WAVEFORMAT device{};
  os_sound_device_format_get(&device);
  const uint32_t step = device.samples_per_sec / 100;
  std::vector<int16_t> out;
  std::vector<int16_t> piece(2 * static_cast<size_t>(step));
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(step, frames - done);
    os_sound_virtual_run(n);
    const size_t got = os_sound_virtual_take(piece.data(), piece.size());
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(got));
    std::thread thread(timer);
    thread.join();
    messages_pump();
    done += n;
  }
  return out;
}
