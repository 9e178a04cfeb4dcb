// Stands in until the MP3 stream player is built: no file opens as a stream.
#include "mp3.h"

MP3_STREAM* mp3_open(const char*, uint32_t, const ZN_SOUND_FORMAT*) { return nullptr; }
int32_t mp3_render(MP3_STREAM*, void*, uint32_t) { return 0; }
void mp3_close(MP3_STREAM*) {}
void mp3_set_volume(MP3_STREAM*, int32_t) {}
void mp3_set_pan(MP3_STREAM*, int32_t) {}
