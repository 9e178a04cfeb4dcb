// The streaming WAVE player: one WAVE file played through a buffer of six fifth-of-a-second segments,
// refilled behind the play cursor by a 50 ms timer. The samples are read whole at open, so the timer
// thread only copies memory: file and heap work stay on the main thread.
#include <atomic>
#include <cstring>
#include <mutex>

#include "os_const_dx.h"
#include "os_const_mm.h"
#include "os_timer.h"
#include "zn_io.h"
#include "zn_le.h"
#include "zn_mem.h"
#include "zn_sound.h"
#include "zn_sound_impl.h"

namespace {

// Loads a PCM WAVE file into memory and feeds it to a looping sound buffer, one segment at a time.
// Playing opens the stream, fills the whole buffer, starts it and then starts the timer; each tick
// refills the segments the play cursor has left. The main thread and the timer callback share one
// stream, guarded by stream_lock, and stopping takes the timer down before it releases the buffer
// and the samples. The file functions also work without a stream.
constexpr uint32_t kSegments = 6;
constexpr uint32_t kTimerMs = 50;

struct WaveStream {
  OS_WAVEFORMAT format;
  uint8_t* data;
  uint32_t data_bytes;
  uint32_t read_position;  // next byte of data to copy
  OS_DSBUFFER* buffer;
  uint32_t segment_bytes;
  uint32_t write_segment;
  bool looping;
  uint32_t countdown;  // segments still to play once the data has run out; 0 while data remains
  bool ended;
  uint32_t timer;
};

WaveStream stream = {};
std::mutex stream_lock;
std::atomic<bool> in_callback{false};

// 8-bit PCM is unsigned with its middle at 0x80; wider samples are signed and rest at 0.
uint8_t silence_of(const OS_WAVEFORMAT& f) { return f.bits_per_sample == 8 ? 0x80 : 0x00; }

// Fills one segment from the data: wrapping while looping, else silence after the end.
void segment_fill(uint8_t* out, uint32_t bytes) {
  uint32_t done = 0;
  // A looping stream without data would never leave this loop; zn_sound_mmio_wave_load refuses an
  // empty data chunk, so data_bytes is above 0 here.
  while (done < bytes) {
    if (stream.read_position >= stream.data_bytes) {
      if (!stream.looping) {
        std::memset(out + done, silence_of(stream.format), bytes - done);
        // Set only once, by the first segment that runs short. Later silent segments find it
        // nonzero and leave the count running.
        if (stream.countdown == 0) stream.countdown = kSegments;
        return;
      }
      stream.read_position = 0;
    }
    const uint32_t n = std::min(bytes - done, stream.data_bytes - stream.read_position);
    std::memcpy(out + done, stream.data + stream.read_position, n);
    stream.read_position += n;
    done += n;
  }
}

// The buffer is exactly kSegments segments long, so a locked segment does not cross its end and p1
// covers all of it. A failed lock leaves read_position where it was.
bool segment_write(uint32_t segment) {
  void *p1, *p2;
  uint32_t n1, n2;
  if (os_sound_buffer_lock(stream.buffer, segment * stream.segment_bytes, stream.segment_bytes, &p1, &n1, &p2, &n2,
                           0) != DS_OK)
    return false;
  segment_fill(static_cast<uint8_t*>(p1), n1);
  os_sound_buffer_unlock(stream.buffer, p1, n1, p2, n2);
  return true;
}

// The caller holds stream_lock. With write_segment at 0, the callback has nothing to refill until
// the cursor leaves segment 0.
void buffer_fill() {
  for (uint32_t s = 0; s < kSegments; ++s) segment_write(s);
  stream.write_segment = 0;
}

// A chunk's id and size at offset; false past the end of the file.
bool chunk_at(ZN_FILE* file, int32_t offset, char id[4], uint32_t* size) {
  uint8_t head[8];
  // Success leaves the file just behind the 8-byte header, at the chunk's contents. The format
  // read and the sample read both start from there without another seek.
  if (zn_io_fseek(file, offset, SEEK_SET) != 0 || zn_io_fread(head, 1, 8, file) != 8) return false;
  std::memcpy(id, head, 4);
  *size = zn_le_u32_get(head + 4);
  return true;
}

}  // namespace

ZN_FILE* zn_sound_mmio_wave_open(const char* name, OS_WAVEFORMAT* format) {
  if (!name || !format || std::strlen(name) > 255) return nullptr;
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) return nullptr;
  uint8_t riff[12];
  uint8_t fmt[16];
  char id[4];
  uint32_t size = 0;
  if (zn_io_fread(riff, 1, 12, file) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    goto refused;
  // The format chunk may come after others; chunks are padded to even sizes.
  for (int64_t offset = 12;; offset += 8 + size + (size & 1)) {
    // The walk starts behind the 12-byte RIFF header. A 5-byte chunk at 12 puts the next at 12 + 8
    // + 5 + 1 = 26. The limit keeps the offset within the int32_t that chunk_at takes.
    if (offset > 0x7FFFFFF0 || !chunk_at(file, static_cast<int32_t>(offset), id, &size)) goto refused;
    if (std::memcmp(id, "fmt ", 4) != 0) continue;
    if (size < 16 || zn_io_fread(fmt, 1, 16, file) != 16) goto refused;
    break;
  }
  format->format_tag = zn_le_u16_get(fmt);
  format->channels = zn_le_u16_get(fmt + 2);
  format->samples_per_sec = zn_le_u32_get(fmt + 4);
  format->avg_bytes_per_sec = zn_le_u32_get(fmt + 8);
  format->block_align = zn_le_u16_get(fmt + 12);
  format->bits_per_sample = zn_le_u16_get(fmt + 14);
  format->extra_size = 0;
  // By now format is already filled in, so a caller must not take its contents as a sign of
  // success; the returned file is that sign.
  if (format->format_tag != WAVE_FORMAT_PCM) goto refused;
  return file;
refused:
  zn_io_fclose(file);
  return nullptr;
}

// On success the file stands at the first sample, ready for zn_sound_mmio_wave_read. If the data
// header is at 36 in a file of 1044 bytes, 1000 bytes are available, and a stated size of 4000
// becomes 1000.
int32_t zn_sound_mmio_data_find(ZN_FILE* file, uint32_t* data_bytes) {
  char id[4];
  uint32_t size = 0;
  zn_io_fseek(file, 0, SEEK_END);
  const int64_t end = zn_io_ftell(file);
  for (int64_t offset = 12;; offset += 8 + size + (size & 1)) {
    if (offset > 0x7FFFFFF0 || !chunk_at(file, static_cast<int32_t>(offset), id, &size)) return 0;
    if (std::memcmp(id, "data", 4) != 0) continue;
    // A size past the end of the file is cut to what the file holds.
    const int64_t available = end - (offset + 8);
    *data_bytes = static_cast<uint32_t>(std::min<int64_t>(size, available > 0 ? available : 0));
    return 1;
  }
}

uint32_t zn_sound_mmio_wave_read(ZN_FILE* file, uint8_t* out, uint32_t bytes) {
  return zn_io_fread(out, 1, bytes, file);
}

void zn_sound_mmio_wave_close(ZN_FILE* file) {
  if (file) zn_io_fclose(file);
}

int32_t zn_sound_mmio_wave_load(const char* name, OS_WAVEFORMAT* format, uint8_t** data, uint32_t* bytes) {
  ZN_FILE* file = zn_sound_mmio_wave_open(name, format);
  if (!file) return 0;
  uint32_t size = 0;
  int32_t ok = zn_sound_mmio_data_find(file, &size) && size > 0;
  uint8_t* block = ok ? static_cast<uint8_t*>(zn_mem_malloc(size)) : nullptr;
  // A short read counts as failure. The caller gets the block, and the duty to free it, only when
  // every byte has arrived.
  ok = block && zn_sound_mmio_wave_read(file, block, size) == size;
  zn_sound_mmio_wave_close(file);
  if (!ok) {
    zn_mem_free(block);
    return 0;
  }
  *data = block;
  *bytes = size;
  return 1;
}

int32_t zn_sound_stream_wave_stop() {
  uint32_t timer;
  {
    std::lock_guard<std::mutex> guard(stream_lock);
    // The id is taken under the lock but the timer is stopped outside it, so a callback waiting
    // for stream_lock can still finish. Clearing the id keeps a second stop from ending the timer
    // period twice.
    timer = stream.timer;
    stream.timer = 0;
  }
  if (timer) {
    os_timer_stop(timer);
    os_timer_period_end(kTimerMs);
  }
  std::lock_guard<std::mutex> guard(stream_lock);
  if (stream.buffer) {
    os_sound_buffer_stop(stream.buffer);
    os_sound_buffer_release(stream.buffer);
  }
  if (stream.data) zn_mem_free(stream.data);  // stopping without a stream frees nothing
  stream = WaveStream{};
  return 1;
}

int32_t zn_sound_stream_wave_open(const char* name) {
  zn_sound_stream_wave_stop();
  if (!zn_sound.initialised || !zn_sound.object) return 0;
  WaveStream s{};
  if (!zn_sound_mmio_wave_load(name, &s.format, &s.data, &s.data_bytes)) return 0;
  s.segment_bytes = s.format.avg_bytes_per_sec / 5;
  // A segment must hold whole sample frames: 22048 bytes a second give 4409, cut to 4408 for a
  // block_align of 2.
  if (s.format.block_align) s.segment_bytes -= s.segment_bytes % s.format.block_align;
  const OS_DSBUFFERDESC desc{20, DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME,
                             s.segment_bytes * kSegments, 0, &s.format};
  // A zero segment size is refused before a buffer is made; the callback divides by it.
  if (s.segment_bytes == 0 || os_sound_buffer_create(zn_sound.object, &desc, &s.buffer) != DS_OK) {
    zn_mem_free(s.data);
    return 0;
  }
  std::lock_guard<std::mutex> guard(stream_lock);
  // The stream is built in a local and published in one step, so the callback cannot see it half
  // made. From here zn_sound_stream_wave_stop owns the release of data and buffer.
  stream = s;
  return 1;
}

int32_t zn_sound_stream_wave_rewind() {
  std::lock_guard<std::mutex> guard(stream_lock);
  if (!stream.buffer) return 0;
  stream.read_position = 0;
  stream.countdown = 0;
  stream.ended = false;
  buffer_fill();
  return 1;
}

void zn_sound_stream_wave_callback(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  // A tick that arrives while another is still at work returns at once; the loop below catches up
  // on what it left.
  if (in_callback.exchange(true)) return;
  {
    std::lock_guard<std::mutex> guard(stream_lock);
    if (stream.buffer && !stream.ended) {
      uint32_t play = 0;
      os_sound_buffer_position_get(stream.buffer, &play, nullptr);
      const uint32_t playing_segment = play / stream.segment_bytes;
      // Every segment the cursor has left behind gets the next part of the data.
      while (stream.write_segment != playing_segment) {
        // If segment 3 takes the last data, countdown becomes 6. Refilling 4, 5, 0, 1 and 2 with
        // silence brings it to 1, and when the cursor leaves 3 it reaches 0: the tail has been
        // heard and the buffer can stop.
        if (stream.countdown > 0 && --stream.countdown == 0) {
          stream.ended = true;
          os_sound_buffer_stop(stream.buffer);
          break;
        }
        segment_write(stream.write_segment);
        stream.write_segment = (stream.write_segment + 1) % kSegments;
      }
    }
  }
  in_callback = false;
}

int32_t zn_sound_stream_wave_play(const char* name, int32_t loop) {
  if (!zn_sound_stream_wave_open(name)) return ZN_SOUND_ERR_STREAM_BUFFER;
  {
    std::lock_guard<std::mutex> guard(stream_lock);
    // This must come before the rewind, whose fill can already reach the end of a short file and
    // has to know whether to wrap or write silence.
    stream.looping = loop != 0;
  }
  zn_sound_stream_wave_rewind();
  os_sound_buffer_position_set(stream.buffer, 0);
  // The buffer itself loops whatever the loop argument says, because its segments are reused in a
  // ring; the countdown is what ends a stream that does not loop.
  os_sound_buffer_play(stream.buffer, 0, 0, DSBPLAY_LOOPING);
  if (os_timer_period_begin(kTimerMs) == TIMERR_NOERROR) {
    const uint32_t id = os_timer_start(kTimerMs, 10, zn_sound_stream_wave_callback, 0, TIME_PERIODIC);
    std::lock_guard<std::mutex> guard(stream_lock);
    stream.timer = id;
    // Without an id zn_sound_stream_wave_stop skips the timer part, so the period is given back
    // here.
    if (!id) os_timer_period_end(kTimerMs);
  }
  return 0;
}

int32_t zn_sound_stream_wave_ended() {
  std::lock_guard<std::mutex> guard(stream_lock);
  return stream.ended ? 1 : 0;
}
