// Stands in until the S3M loader and the song records are built: no image converts into a song.
#include "mus_engine.h"

MUS_SONG* mus_s3m_convert(const uint8_t*, size_t, uint32_t, MUS_MEM_TRACKER*) { return nullptr; }
void mus_song_blocks_free(MUS_SONG*, MUS_MEM_TRACKER*) {}
bool mus_slot_create_default(uint32_t) { return true; }
void mus_slot_free_default(uint32_t slot) {
  if (slot < MUS_SONG_SLOTS) mus_song_slots[slot] = nullptr;
}
