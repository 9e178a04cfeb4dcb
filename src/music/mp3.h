// MP3 stream player: PCM in the sound module's output format, decoded on demand.
#pragma once

#include <cstdint>

struct MP3_STREAM;
struct ZN_SOUND_FORMAT;

enum : uint32_t { MP3_OPEN_MEMORY = 1, MP3_OPEN_LOOP = 2 };

MP3_STREAM* mp3_open(const char* name, uint32_t flags, const ZN_SOUND_FORMAT* format);
int32_t mp3_render(MP3_STREAM* stream, void* destination, uint32_t bytes);  // 1, or 0 once the stream has ended
void mp3_close(MP3_STREAM* stream);
void mp3_set_volume(MP3_STREAM* stream, int32_t volume);
void mp3_set_pan(MP3_STREAM* stream, int32_t pan);
