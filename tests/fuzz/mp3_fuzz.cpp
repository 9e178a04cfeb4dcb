// The MP3 stream player on arbitrary file contents: open, render a bounded amount in every output
// format, close; nothing may be left allocated.
#include "fuzz_platform.h"
#include "mp3.h"
#include "zn_sound_format.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !fuzz_file_write("fuzz.mp3", data + 1, size - 1)) return 0;
  // The first byte picks the output format and the source.
  const uint8_t pick = data[0];
  ZN_SOUND_FORMAT format{static_cast<uint8_t>(pick & 1 ? 8 : 16), static_cast<uint8_t>(pick & 2 ? 1 : 2), 0,
                         (pick & 4) ? 22050u : 44100u};
  uint32_t flags = (pick & 8 ? MP3_OPEN_MEMORY : 0) | (pick & 16 ? MP3_OPEN_LOOP : 0);
  const int32_t blocks = zn_mem_count_get();
  MP3_STREAM* stream = mp3_open("fuzz.mp3", flags, &format);
  if (stream) {
    // A frame's worth of output in uneven pieces, which decodes the first frames and takes the
    // reservoir and the carried phase across them; more only repeats the same steps.
    static uint8_t out[4608];
    const uint32_t total = format.bits / 8u * format.channels * 1152u;
    for (uint32_t piece : {1u, total / 3, total - total / 3 - 1}) {
      if (!mp3_render(stream, out, piece)) break;
    }
    mp3_close(stream);
  }
  if (zn_mem_count_get() != blocks) std::abort();
  return 0;
}
