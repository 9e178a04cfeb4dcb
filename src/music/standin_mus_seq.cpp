// Stands in until the sequencer and the mixer are built: no player starts, the clock renders silence.
#include "mus_engine.h"

// Supplies the sequencer's entry points with fixed answers and no state changes: the counts start
// at 0 and the array sets list no storage, while rendering passes its buffers to mus_silence.
MUS_COUNT_PAIR mus_channel_count = {0, 0}, mus_voice_count = {0, 0}, mus_global_count = {0, 0};
namespace {
// The end row alone makes a valid empty table, shared by all three sets.
const MUS_ARRAY_ENTRY no_arrays[] = {{MUS_ARRAY_END, 0, nullptr, nullptr, nullptr}};
}
const MUS_ARRAY_SET mus_set_channels = {&mus_channel_count, no_arrays};
const MUS_ARRAY_SET mus_set_voices = {&mus_voice_count, no_arrays};
const MUS_ARRAY_SET mus_set_globals = {&mus_global_count, no_arrays};

int32_t mus_player_start(uint32_t) { return 2; }
void mus_player_unload() {}
void mus_seq_reset() {}
void mus_seq_position() {}
void mus_clock_render(void* buffer, uint32_t bytes) { mus_silence(buffer, bytes); }
void mus_clock_render_split(void* left, void* right, uint32_t bytes) {
  mus_silence(left, bytes);
  mus_silence(right, bytes);
}
void mus_clock_skip(uint32_t) {}
void mus_channel_flags_mute(uint32_t, bool) {}
uint32_t mus_song_order_count() { return 0; }
// 0xFFFF equals MUS_ORDER_END, so any index reads as the end of the order list.
uint16_t mus_song_order_entry(uint32_t) { return 0xFFFF; }
void mus_replay_length(uint32_t* out) {
  out[0] = 0;
  out[1] = 0xFFFFFFFFu;
}
int32_t mus_replay_to_position(uint32_t, uint32_t* out) {
  // Written even though nothing is replayed, so the caller never reads an unset value.
  out[0] = 0xFFFFFFFFu;
  return 2;
}
void mus_voice_direct_start(const int8_t*, uint32_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t, uint8_t*) {}
