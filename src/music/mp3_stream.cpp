// MP3 stream player: opens a file as a stream and renders it into the sound module's output format.
#include <cstring>
#include <new>

#include "mp3_internal.h"
#include "mp3_vec.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_sound_format.h"

// On MP3_END the bytes that were left have still been copied, so the end result does not mean an
// untouched destination. A request for exactly the remaining bytes also ends this way: with 100
// left, asking for 100 copies all of them and returns MP3_END.
int32_t mp3_mem_read(MP3_STREAM* stream, void* destination, uint32_t bytes) {
  auto* src = static_cast<MP3_MEM_SOURCE*>(stream->source);
  size_t left = size_t(src->end - src->position);
  if (bytes < left) {
    std::memcpy(destination, src->position, bytes);
    src->position += bytes;
    return MP3_OK;
  }
  std::memcpy(destination, src->position, left);
  src->position = src->end;
  return MP3_END;
}

void mp3_mem_rewind(MP3_STREAM* stream) {
  auto* src = static_cast<MP3_MEM_SOURCE*>(stream->source);
  src->position = src->image;
}

// The stream owns both the image and the source record. Clearing the pointer makes a second call
// return at once.
void mp3_mem_close(MP3_STREAM* stream) {
  auto* src = static_cast<MP3_MEM_SOURCE*>(stream->source);
  if (!src) return;
  zn_mem_free(src->image);
  zn_mem_free(src);
  stream->source = nullptr;
}

// A short read counts as the end only if the file reports end of file; otherwise it is a read
// error.
int32_t mp3_file_read(MP3_STREAM* stream, void* destination, uint32_t bytes) {
  auto* file = static_cast<ZN_FILE*>(stream->source);
  if (zn_io_fread(destination, 1, bytes, file) == bytes) return MP3_OK;
  return zn_io_feof(file) ? MP3_END : MP3_READ_ERROR;
}

void mp3_file_rewind(MP3_STREAM* stream) { zn_io_fseek(static_cast<ZN_FILE*>(stream->source), 0, SEEK_SET); }

void mp3_file_close(MP3_STREAM* stream) {
  if (stream->source) zn_io_fclose(static_cast<ZN_FILE*>(stream->source));
  stream->source = nullptr;
}

// Pan lowers one side and leaves the other at full volume: 50 gives left 0.5 and right 1.0 times
// the volume, -100 silences the right. The synthesis reads these stored products for two-channel
// output, so every change of volume or pan has to come through here.
void mp3_update_gains(MP3_STREAM* stream) {
  int32_t p = stream->pan;
  if (p >= 0) {
    stream->left_gain = float(100 - p) * 0.01f * stream->volume;
    stream->right_gain = stream->volume;
  } else {
    stream->left_gain = stream->volume;
    stream->right_gain = float(100 + p) * 0.01f * stream->volume;
  }
}

void mp3_set_volume(MP3_STREAM* stream, int32_t volume) {
  if (!stream) return;
  // The argument is a percentage, 100 being unity gain. Mono output takes this field directly and
  // ignores pan.
  stream->volume = 0.01f * float(volume);
  mp3_update_gains(stream);
}

void mp3_set_pan(MP3_STREAM* stream, int32_t pan) {
  if (!stream) return;
  stream->pan = static_cast<int8_t>(pan);
  mp3_update_gains(stream);
}

// The four getters point into the stream's own copy of the tag, so the result dies with mp3_close.
// ID3v1 fields have fixed widths and need not end in a zero byte; a file without a tag gives
// zeros.
const uint8_t* mp3_tag_title(MP3_STREAM* stream) { return stream->tag + 3; }
const uint8_t* mp3_tag_artist(MP3_STREAM* stream) { return stream->tag + 33; }
const uint8_t* mp3_tag_album(MP3_STREAM* stream) { return stream->tag + 63; }
const uint8_t* mp3_tag_year(MP3_STREAM* stream) { return stream->tag + 93; }

// Leaves the source alone, so the file or memory image must be closed first.
static void release(MP3_STREAM* stream) {
  zn_mem_free(stream->pcm);
  zn_mem_free(stream);
}

MP3_STREAM* mp3_open(const char* name, uint32_t flags, const ZN_SOUND_FORMAT* format) {
  if (!format || (format->bits != 8 && format->bits != 16) || (format->channels != 1 && format->channels != 2))
    return nullptr;
  if (!name) return nullptr;
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) return nullptr;
  auto* stream = static_cast<MP3_STREAM*>(zn_mem_malloc(sizeof(MP3_STREAM)));
  if (!stream) {
    zn_io_fclose(file);
    return nullptr;
  }
  std::memset(stream, 0, sizeof *stream);
  stream->start_flag = 1;
  stream->volume = 1.0f;
  stream->loop_flag = (flags & MP3_OPEN_LOOP) ? 1 : 0;
  stream->output_bits = format->bits;
  stream->output_channels = format->channels;
  stream->output_rate = format->highest_rate;
  // Room for a frame of 1152 samples stretched from 16000 Hz, the lowest MPEG-1 or MPEG-2 rate, to
  // the output rate. At 44100 Hz, 16 bits and two channels that is 4608 * 2.75625 = 12700.8, hence
  // 12701 bytes.
  float frame_bytes = float(format->bits / 8 * format->channels * 1152u) * float(format->highest_rate) * (1.0f / 16000.0f);
  stream->pcm_capacity = uint32_t(frame_bytes) + 1;
  stream->pcm = static_cast<uint8_t*>(zn_mem_malloc(stream->pcm_capacity));
  if (!stream->pcm || format->highest_rate == 0) {
    zn_io_fclose(file);
    release(stream);
    return nullptr;
  }
  mp3_update_gains(stream);
  mp3_l3_reset(stream);
  // ID3v1 tag in the last 128 bytes.
  if (zn_io_fseek(file, -128, SEEK_END) == 0) {
    if (zn_io_fread(stream->tag, 1, sizeof stream->tag, file) != sizeof stream->tag ||
        std::memcmp(stream->tag, "TAG", 3) != 0)
      std::memset(stream->tag, 0, sizeof stream->tag);
  }
  zn_io_fseek(file, 0, SEEK_SET);
  if (flags & MP3_OPEN_MEMORY) {
    zn_io_fseek(file, 0, SEEK_END);
    int32_t size = zn_io_ftell(file);
    zn_io_fseek(file, 0, SEEK_SET);
    auto* src = size >= 0 ? static_cast<MP3_MEM_SOURCE*>(zn_mem_malloc(sizeof(MP3_MEM_SOURCE))) : nullptr;
    // The extra byte keeps the request above zero for an empty file.
    uint8_t* image = src ? static_cast<uint8_t*>(zn_mem_malloc(size_t(size) + 1)) : nullptr;
    if (!image || zn_io_fread(image, 1, uint32_t(size), file) != uint32_t(size)) {
      zn_mem_free(image);
      zn_mem_free(src);
      zn_io_fclose(file);
      release(stream);
      return nullptr;
    }
    zn_io_fclose(file);
    src->image = image;
    src->end = image + size;
    src->position = image;
    stream->source = src;
    stream->read = mp3_mem_read;
    stream->rewind = mp3_mem_rewind;
    stream->close = mp3_mem_close;
  } else {
    stream->source = file;
    stream->read = mp3_file_read;
    stream->rewind = mp3_file_rewind;
    stream->close = mp3_file_close;
  }
  // From here the stream owns its source, so failure goes through its close callback.
  if (mp3_find_header(stream) != MP3_OK || stream->header.layer != 1) {
    stream->close(stream);
    release(stream);
    return nullptr;
  }
  // The probe consumed input; rendering has to start from the first byte again.
  stream->rewind(stream);
  return stream;
}

void mp3_close(MP3_STREAM* stream) {
  if (!stream) return;
  if (stream->close) stream->close(stream);
  release(stream);
}

static inline uint8_t to_u8(int16_t s) { return static_cast<uint8_t>((int32_t(s) + 32768) >> 8); }

// Appends one granule, 576 samples per channel, behind the PCM already buffered. The write
// position counts from the start of the buffer, which holds only because mp3_render zeroes
// read_offset before it decodes.
void mp3_pcm_sink(MP3_STREAM* stream) {
  const uint32_t channels = stream->output_channels;
  const uint32_t sample_bytes = stream->output_bits / 8;
  const uint32_t frame_bytes = sample_bytes * channels;
  uint8_t* out = stream->pcm + stream->buffered;
  uint8_t* end = stream->pcm + stream->pcm_capacity;
  if (stream->input_rate == stream->output_rate && sample_bytes == 2 && out + 576 * frame_bytes <= end) {
    auto* pcm = reinterpret_cast<int16_t*>(out);
    if (channels == 1) {
      std::memcpy(pcm, mp3_granule_out[0], sizeof mp3_granule_out[0]);
    } else {
      for (uint32_t i = 0; i < 576; i += 8) mp3v::interleave8(pcm + 2 * i, mp3_granule_out[0] + i, mp3_granule_out[1] + i);
    }
    stream->resample_pos = 0;
    stream->buffered += int32_t(576 * frame_bytes);
    stream->pass_output += 576 * frame_bytes;
    return;
  }
  // Writes a whole output frame or nothing, so the buffer never ends between two channels; frames
  // that do not fit are dropped.
  auto emit = [&](uint32_t index) {
    if (out + frame_bytes > end) return;
    for (uint32_t c = 0; c < channels; ++c) {
      int16_t s = mp3_granule_out[c][index];
      if (sample_bytes == 2) {
        std::memcpy(out, &s, 2);
        out += 2;
      } else {
        *out++ = to_u8(s);
      }
    }
  };
  if (stream->input_rate == stream->output_rate) {
    for (uint32_t i = 0; i < 576; ++i) emit(i);
    stream->resample_pos = 0;
  } else {
    // Input samples per output sample in 16.16 fixed point; the sample at the integer part is
    // taken without interpolation. From 22050 to 44100 Hz the step is 32768, so each sample goes
    // out twice.
    uint32_t step = uint32_t((uint64_t(stream->input_rate) * 65536u) / stream->output_rate);
    uint32_t p = stream->resample_pos;
    const uint32_t limit = 576u * 65536u;
    while (p < limit) {
      emit(p >> 16);
      p += step;
    }
    // The overshoot carries the phase into the next granule. From 48000 to 44100 Hz the step is
    // 71331: 530 samples bring p to 37805430, and 56694 remains.
    stream->resample_pos = p - limit;
  }
  uint32_t written = uint32_t(out - (stream->pcm + stream->buffered));
  stream->buffered += int32_t(written);
  stream->pass_output += written;
}

// Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0.
static void fill_silence(MP3_STREAM* stream, uint8_t* dest, uint32_t bytes) {
  std::memset(dest, stream->output_bits == 8 ? 0x80 : 0, bytes);
}

// Drops the bit reservoir and the overlap and synthesis history, so the end of one pass does not
// leak into the next.
static void restart(MP3_STREAM* stream) {
  stream->rewind(stream);
  stream->reservoir_write = 0;
  stream->reservoir_bit = 0;
  stream->start_bytes = 0;
  stream->start_flag = 1;
  stream->pass_output = 0;
  mp3_l3_reset(stream);
}

// Returns 1 when decoded audio filled the request, 0 when the rest became silence. With 4608 bytes
// per frame, a request for 10000 takes two frames and 784 bytes of a third, leaving 3824 buffered
// at read_offset 784.
int32_t mp3_render(MP3_STREAM* stream, void* destination, uint32_t bytes) {
  if (!stream) return 0;
  auto* dest = static_cast<uint8_t*>(destination);
  // Equality also drains the buffer and decodes ahead, so after the loop more is buffered than is
  // still wanted. A frame that yields no PCM simply leads to another round.
  while (uint32_t(stream->buffered) <= bytes) {
    if (stream->buffered) {
      std::memcpy(dest, stream->pcm + stream->read_offset, uint32_t(stream->buffered));
      dest += stream->buffered;
      bytes -= uint32_t(stream->buffered);
    }
    stream->buffered = 0;
    stream->read_offset = 0;
    int32_t r = mp3_find_header(stream);
    // A read error ends the pass just as the end of the data does.
    if (r != MP3_OK) {
      // A pass that made no sound would loop for ever.
      if (!stream->loop_flag || stream->pass_output == 0) {
        fill_silence(stream, dest, bytes);
        return 0;
      }
      restart(stream);
      if (mp3_find_header(stream) != MP3_OK) {
        fill_silence(stream, dest, bytes);
        return 0;
      }
    }
    // The CRC word precedes the side information and must be taken off first; its value is not
    // used here.
    if (stream->header.protection_bit == 0) mp3_read_crc(stream);
    mp3_l3_decode_frame(stream);
  }
  std::memcpy(dest, stream->pcm + stream->read_offset, bytes);
  stream->buffered -= int32_t(bytes);
  stream->read_offset += bytes;
  return 1;
}
