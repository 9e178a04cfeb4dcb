// Demo list reader and player: any bytes as a demo list load without fault, and the sequence they
// describe plays, stops, starts and frees without fault, without hanging and without leaking a block.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_platform.h"
#include "zn_bit.h"
#include "zn_demo.h"
#include "zn_io.h"

namespace {

uint32_t fake_now = 1;
uint32_t fake_clock() { return fake_now; }
void hook() {}
void name_hook(const char* name) {
  if (!name) std::abort();
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 2 x 2 FLC of one black frame, so that lists naming "a.flc" play a real animation.
void animation_write() {
  std::vector<uint8_t> b(128 + 16 + 6, 0);
  put32(b, 0, static_cast<uint32_t>(b.size()));
  put16(b, 4, 0xAF12);
  put16(b, 6, 1);
  put16(b, 8, 2);
  put16(b, 10, 2);
  put16(b, 12, 8);
  put32(b, 16, 1);
  put32(b, 80, 128);
  put32(b, 84, 128 + 22);
  put32(b, 128, 22);
  put16(b, 132, 0xF1FA);
  put16(b, 134, 1);
  put32(b, 144, 6);
  put16(b, 148, 13);
  fuzz_file_write("a.flc", b.data(), b.size());
}

ZN_BITMAP screen{};
int32_t music = 0, music_flag = 1;
ZN_DEMO_DESC desc{};

bool bring_up() {
  fuzz_platform_up();
  fuzz_reports_quiet();
  animation_write();
  ZN_RECT size = {0, 0, 8, 6};
  if (!zn_bit_alloc(&screen, &size, ZN_BIT_BPP8)) std::abort();
  desc.screen = &screen;
  desc.music = &music;
  desc.music_flag = &music_flag;
  desc.scene_start = desc.scene_draw = desc.scene_end = name_hook;
  desc.item_starting = desc.item_started = desc.demo_started = desc.demo_stopped = hook;
  zn_demo_init(&desc);
  zn_demo_clock_set(fake_clock);
  // What the library keeps for good once used (the string files' cache, the copies' line buffer)
  // comes before the leak check counts.
  const char warm[] = "[Demos]\nNumDemos=2\nDemo_01=a.flc\nType_01=3\nDemo_02=d.txt\nType_02=2\n";
  fuzz_file_write("d.txt", reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
  ZN_DEMO_LIST* list = zn_demo_load("d.txt", "Demos");
  for (int i = 0; i < 8; ++i) zn_demo_update(list, 0);
  zn_demo_free(list);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool up = bring_up();
  (void)up;
  if (!fuzz_file_write("d.txt", data, size)) return 0;
  const int32_t blocks = zn_mem_count_get();
  ZN_DEMO_LIST* list = zn_demo_load("d.txt", "Demos");
  if (list) {
    // The last byte picks the options and the clock's pace.
    const uint8_t pick = size ? data[size - 1] : 0;
    for (int i = 0; i < 40; ++i) {
      fake_now += 1u + (pick & 0x70) * static_cast<uint32_t>(i);
      zn_demo_update(list, pick & 6);
      if (i == 20) zn_demo_active_set(list, 0);
      if (i == 25) zn_demo_active_set(list, 1 | (pick & 6));
      if (list->count > 0 && (list->current < 0 || list->current >= list->count)) std::abort();
    }
    zn_demo_free(list);
  }
  if (zn_mem_count_get() != blocks) std::abort();
  fuzz_input_done();
  return 0;
}
