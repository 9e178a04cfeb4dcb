#include "mus_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mus.h"
#include "mus_engine.h"
#include "mus_seq.h"

namespace {
int live_blocks(const MUS_MEM_TRACKER* t) {
  int n = 0;
  for (; t; t = t->next)
    for (void* raw : t->raw) n += raw != nullptr;
  return n;
}
}  // namespace

MusRig::MusRig(const S3mModule& module, uint32_t rate, uint32_t step_ms, uint8_t mode, uint8_t state, uint32_t voices,
               uint32_t chunk) {
  auto* tracker = mus_mem_tracker_create();
  tracker_ = tracker;
  if (!tracker || mus_startup_default() || mus_init(voices, 1, 1, 0, 0, step_ms, chunk)) return;
  const std::vector<uint8_t> image = s3m_build(module);
  MUS_SONG* song = mus_s3m_convert(image.data(), image.size(), 2, tracker);
  if (!song) return;
  mus_song_set(0, reinterpret_cast<uintptr_t>(song));
  if (mus_song_start(0) != 0) return;
  mus_reset();
  mus_set_params(65536, static_cast<uint16_t>(rate), mode, state, 0, 0, 256, 128);
  ok_ = true;
}

MusRig::~MusRig() {
  auto* tracker = static_cast<MUS_MEM_TRACKER*>(tracker_);
  mus_song_stop();
  mus_song_unload(0, tracker);
  mus_deinit();
  EXPECT_EQ(mus_shutdown(), 1) << "the engine tracker comes back empty";
  EXPECT_EQ(live_blocks(tracker), 0) << "the song's blocks all come back";
  mus_mem_free_all(tracker);
  mus_mem_tracker_destroy(tracker);
}

std::vector<uint8_t> MusRig::render_bytes(uint32_t bytes, const std::vector<uint32_t>& pieces) {
  std::vector<uint8_t> out(bytes + 16, 0xAB);
  uint32_t done = 0;
  for (size_t i = 0; done < bytes; ++i) {
    uint32_t n = pieces[i % pieces.size()];
    if (n > bytes - done) n = bytes - done;
    mus_render(out.data() + done, n);
    done += n;
  }
  out.resize(bytes);
  return out;
}

std::vector<int16_t> MusRig::render(uint32_t frames, const std::vector<uint32_t>& pieces) {
  std::vector<uint32_t> bytes;
  for (uint32_t p : pieces) bytes.push_back(p * 4);
  const std::vector<uint8_t> raw = render_bytes(frames * 4, bytes);
  std::vector<int16_t> out(frames * 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return out;
}

void MusRig::ticks(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) mus_seq_tick();
}

std::vector<uint32_t> mus_onsets(const std::vector<int16_t>& stereo, uint32_t gap) {
  std::vector<uint32_t> at;
  uint32_t quiet = gap;
  for (uint32_t f = 0; f < stereo.size() / 2; ++f) {
    const bool loud = std::abs(stereo[2 * f]) + std::abs(stereo[2 * f + 1]) > 0;
    if (loud && quiet >= gap) at.push_back(f);
    quiet = loud ? 0 : quiet + 1;
  }
  return at;
}
