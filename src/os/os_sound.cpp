// The sound-buffer service: buffer records, cursors and the two-part lock, the SDL output device and
// the virtual device of the tests.
#include "os_sound.h"
#include "os_sys.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "os_const_dx.h"
#include "os_sound_impl.h"

namespace {

// The frames asked of SDL per callback, and also the most that one mixing pass can hold.
constexpr uint32_t kPeriodFrames = 512;

// Everything the service shares between the program's threads and the audio callback. Where both
// locks are needed, device_lock comes first and lock second, as in device_open. Closing the device
// waits for a running callback, and the callback takes lock, so device_close must not be called
// with lock held.
struct SoundState {
  std::mutex lock;         // buffers, their rings and the virtual output
  std::mutex device_lock;  // opening and closing the SDL device; never taken by the callback
  std::vector<OS_DSBUFFER*> buffers;
  int backend = OS_SOUND_BACKEND_SDL;
  OS_SOUND_VIRTUAL virt{{44100, 22050, 11025, 0}, DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, kPeriodFrames, false};
  OS_WAVEFORMAT device{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  bool object_alive = false;
  SDL_AudioDeviceID sdl_device = 0;
  bool sdl_audio_up = false;
  std::vector<int16_t> fifo;
  // Scratch of the SDL callback, sized once so the callback never allocates.
  int32_t mix[2 * kPeriodFrames];
  int16_t s16[2 * kPeriodFrames];
};

SoundState& state() {
  static SoundState* s = new SoundState;  // never destroyed: the audio thread may outlive exit handlers
  return *s;
}

// The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs block_align 2 *
// 16 / 8 = 4 and 44100 * 4 = 176400 bytes per second. Later code divides by block_align, and this
// check keeps it from being zero.
bool format_valid(const OS_WAVEFORMAT& f, uint32_t min_rate, uint32_t max_rate) {
  if (f.format_tag != WAVE_FORMAT_PCM) return false;
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
  if (f.samples_per_sec < min_rate || f.samples_per_sec > max_rate) return false;
  if (f.block_align != f.channels * f.bits_per_sample / 8) return false;
  return f.avg_bytes_per_sec == f.samples_per_sec * f.block_align;
}

bool primary_rate_accepted(uint32_t rate) {
  SoundState& s = state();
  if (s.backend == OS_SOUND_BACKEND_SDL) return rate == 44100 || rate == 22050 || rate == 11025;
  // The list of rates ends at the first zero, or at the end of the array when it is full.
  for (uint32_t r : s.virt.rates) {
    if (r == 0) break;
    if (r == rate) return true;
  }
  return false;
}

// Runs on SDL's audio thread and holds lock for the whole request, so any work done elsewhere
// under lock delays the sound. The mix is made in 16 bits and narrowed afterwards for an 8-bit
// device.
void sdl_callback(void*, Uint8* stream, int len) {
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  const uint32_t channels = s.device.channels, bytes = s.device.bits_per_sample / 8;
  const uint32_t frame_bytes = channels * bytes;
  uint32_t frames = static_cast<uint32_t>(len) / frame_bytes;
  while (frames > 0) {
    // A request may be longer than one period; it is cut into pieces that fit mix and s16, which
    // hold 512 frames of two channels.
    const uint32_t n = std::min(frames, kPeriodFrames);
    os_sound_mix(s.buffers, s.device.samples_per_sec, s.mix, n);
    os_sound_mix_to_s16(s.mix, n, static_cast<uint16_t>(channels), s.s16);
    if (bytes == 2) {
      std::memcpy(stream, s.s16, n * frame_bytes);
    } else {
      // Signed 16 bits become unsigned 8 bits around 128: -32768 gives 0, 0 gives 128 and 32767
      // gives 255.
      for (uint32_t i = 0; i < n * channels; ++i) stream[i] = static_cast<Uint8>((s.s16[i] >> 8) + 128);
    }
    stream += n * frame_bytes;
    frames -= n;
  }
}

void device_close() {
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.device_lock);
  if (s.sdl_device) SDL_CloseAudioDevice(s.sdl_device);
  s.sdl_device = 0;
}

// Opens the output on first need and does nothing when it is already open. The virtual backend has
// no device and reports success at once. A failure leaves sdl_device at 0, so a later play tries
// again.
bool device_open() {
  SoundState& s = state();
  if (s.backend != OS_SOUND_BACKEND_SDL) return true;
  std::lock_guard<std::mutex> guard(s.device_lock);
  if (s.sdl_device) return true;
  // Copied under lock and used after it is released, so the slow opening of the device does not
  // hold lock.
  OS_WAVEFORMAT format;
  {
    std::lock_guard<std::mutex> state_guard(s.lock);
    if (!s.object_alive || !s.sdl_audio_up) return false;
    format = s.device;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(format.samples_per_sec);
  want.format = format.bits_per_sample == 16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = kPeriodFrames;
  want.callback = sdl_callback;
  // Zero for the allowed changes makes SDL convert to whatever the hardware wants, so the callback
  // can rely on getting exactly the format in device.
  s.sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!s.sdl_device) return false;
  // SDL opens a device paused; without this the callback would not run.
  SDL_PauseAudioDevice(s.sdl_device, 0);
  return true;
}

uint32_t frames_of(const OS_DSBUFFER* b) { return static_cast<uint32_t>(b->ring.size() / b->format.block_align); }

// The upper 32 bits of position are the frame number, the lower ones the fraction. A position at
// or past the end gives 0: with 1000 frames of 4 bytes, frame 1000 is byte 4000, and 4000 % 4000
// is 0. The ring must not be empty, or the modulo divides by zero.
uint32_t play_cursor(const OS_DSBUFFER* b) {
  const uint64_t frame = b->position >> 32;
  return static_cast<uint32_t>(std::min<uint64_t>(frame, frames_of(b)) * b->format.block_align % b->ring.size());
}

// The first byte that may be written without touching what the next period plays. The period is in
// device frames, so it is scaled to the buffer's rate and rounded up: 512 frames at 44100 are 93
// frames of an 8000 Hz buffer (92.9 before rounding). The caller holds lock and makes sure that
// the ring is not empty.
uint32_t write_cursor(const OS_DSBUFFER* b) {
  const SoundState& s = state();
  const uint32_t period = s.backend == OS_SOUND_BACKEND_VIRTUAL ? s.virt.period_frames : kPeriodFrames;
  const uint64_t rate = b->frequency ? b->frequency : b->format.samples_per_sec;
  const uint64_t ahead = (period * rate + s.device.samples_per_sec - 1) / s.device.samples_per_sec;
  return static_cast<uint32_t>((play_cursor(b) + ahead * b->format.block_align) % b->ring.size());
}

}  // namespace

void os_sound_backend_set(int backend) {
  SoundState& s = state();
  // Closed before lock is taken, since the callback may be waiting for lock while SDL waits for
  // the callback.
  device_close();
  std::lock_guard<std::mutex> guard(s.lock);
  s.backend = backend;
  s.virt = OS_SOUND_VIRTUAL{{44100, 22050, 11025, 0}, DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, kPeriodFrames,
                            false};
  // Samples left from the earlier backend must not reach the next reader.
  s.fifo.clear();
}

void os_sound_virtual_config(const OS_SOUND_VIRTUAL* config) {
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (config) s.virt = *config;
  // A zero period would put the write cursor on top of the play cursor.
  if (s.virt.period_frames == 0) s.virt.period_frames = kPeriodFrames;
}

// Stands in for the audio thread: mixes the given number of frames at once and queues them for
// os_sound_virtual_take. Without a live sound object the zeroed mix goes through, so silence is
// queued and time still passes.
void os_sound_virtual_run(uint32_t device_frames) {
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.backend != OS_SOUND_BACKEND_VIRTUAL) return;
  std::vector<int32_t> mix(2 * static_cast<size_t>(device_frames));
  std::vector<int16_t> out(2 * static_cast<size_t>(device_frames));
  if (s.object_alive) {
    os_sound_mix(s.buffers, s.device.samples_per_sec, mix.data(), device_frames);
  }
  os_sound_mix_to_s16(mix.data(), device_frames, s.device.channels, out.data());
  // out has room for two channels, but only frames times channels samples are filled: 100 mono
  // frames add 100 samples, stereo ones 200.
  s.fifo.insert(s.fifo.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(device_frames) * s.device.channels);
}

// Counts in samples, not frames. A null out discards the samples instead of copying them.
size_t os_sound_virtual_take(int16_t* out, size_t max_samples) {
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  const size_t n = std::min(max_samples, s.fifo.size());
  if (out) std::copy(s.fifo.begin(), s.fifo.begin() + static_cast<ptrdiff_t>(n), out);
  s.fifo.erase(s.fifo.begin(), s.fifo.begin() + static_cast<ptrdiff_t>(n));
  return n;
}

// The format is filled in even when the result is false; the result only says whether a sound
// object is alive.
bool os_sound_device_format_get(OS_WAVEFORMAT* out) {
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (out) *out = s.device;
  return s.object_alive;
}

int32_t os_sound_create(OS_DSOUND** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  SoundState& s = state();
  if (s.backend == OS_SOUND_BACKEND_VIRTUAL) {
    if (s.virt.no_driver) return DSERR_NODRIVER;
  } else if (!s.sdl_audio_up) {
    // The audio subsystem is started once and stays up after the object is released, so later
    // creations skip this step. The device itself opens only with the first play.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return DSERR_NODRIVER;
    s.sdl_audio_up = true;
  }
  OS_DSOUND* object = new (std::nothrow) OS_DSOUND;
  if (!object) return DSERR_OUTOFMEMORY;
  std::lock_guard<std::mutex> guard(s.lock);
  // Each creation puts the output back to 16-bit stereo at 44100, whatever format was set before.
  s.device = OS_WAVEFORMAT{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  s.object_alive = true;
  *out = object;
  return DS_OK;
}

int32_t os_sound_coop_set(OS_DSOUND* object, OS_HWND__*, uint32_t) {
  if (!object) return DSERR_INVALIDPARAM;
  return os_fault_hit(OS_FAULT_SOUND_COOP) ? DSERR_INVALIDPARAM : DS_OK;
}

int32_t os_sound_caps_get(OS_DSOUND* object, OS_DSCAPS* caps) {
  // The caller must fill in size before the call; it identifies the layout of the structure.
  if (!object || !caps || caps->size != 96) return DSERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_SOUND_CAPS)) return DSERR_NODRIVER;
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  caps->flags = s.backend == OS_SOUND_BACKEND_VIRTUAL ? s.virt.caps_flags : (DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT);
  caps->min_secondary_rate = DSBFREQUENCY_MIN;
  caps->max_secondary_rate = DSBFREQUENCY_MAX;
  return DS_OK;
}

uint32_t os_sound_release(OS_DSOUND* object) {
  if (!object) return 0;
  SoundState& s = state();
  uint32_t refs;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    refs = --object->refs;
    // From here device_open refuses, so a play that comes later cannot bring the device back.
    if (refs == 0) s.object_alive = false;
  }
  if (refs == 0) {
    // Outside the block above, because the callback needs lock to finish before the device can
    // close.
    device_close();
    delete object;
  }
  return refs;
}

// A primary buffer stands for the output itself: it has no ring, takes neither size nor format,
// and starts with a copy of the device format. Any other buffer needs both and gets its own ring.
// The out pointer is null after every failure that follows its own check.
int32_t os_sound_buffer_create(OS_DSOUND* object, const OS_DSBUFFERDESC* desc, OS_DSBUFFER** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (!object || !desc || desc->size != 20) return DSERR_INVALIDPARAM;
  if (os_fault_hit(OS_FAULT_SOUND_BUFFER)) return DSERR_OUTOFMEMORY;
  try {
    auto* b = new OS_DSBUFFER;
    b->flags = desc->flags;
    if (desc->flags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->buffer_bytes != 0 || desc->format) {
        delete b;
        return DSERR_INVALIDPARAM;
      }
      b->primary = true;
      std::lock_guard<std::mutex> guard(state().lock);
      b->format = state().device;
    } else {
      if (!desc->format) {
        delete b;
        return DSERR_INVALIDPARAM;
      }
      if (!format_valid(*desc->format, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX)) {
        delete b;
        return DSERR_BADFORMAT;
      }
      if (desc->buffer_bytes < 4 || desc->buffer_bytes > 0x0FFFFFFF ||
          desc->buffer_bytes < desc->format->block_align) {
        delete b;
        return DSERR_INVALIDPARAM;
      }
      b->format = *desc->format;
      b->format.extra_size = 0;
      // Whole frames only, and silence from the start: the stream buffer plays before it is written.
      const uint32_t bytes = desc->buffer_bytes - desc->buffer_bytes % b->format.block_align;
      // 8-bit samples are unsigned, so their silence is 0x80 and not 0.
      b->ring.assign(bytes, b->format.bits_per_sample == 8 ? 0x80 : 0);
      // The shadow is the memory handed out by a lock, as large as the ring so that the same
      // offsets work in both.
      b->shadow.resize(bytes);
    }
    SoundState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.buffers.push_back(b);
    *out = b;
    return DS_OK;
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
}

uint32_t os_sound_buffer_release(OS_DSBUFFER* b) {
  if (!b) return 0;
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  const uint32_t refs = --b->refs;
  if (refs == 0) {
    // Removed from the list and deleted under the same lock, so the callback never meets a freed
    // buffer.
    s.buffers.erase(std::remove(s.buffers.begin(), s.buffers.end(), b), s.buffers.end());
    delete b;
  }
  return refs;
}

// Only a primary buffer accepts a format, and it becomes the format of the whole output. The rate
// must be one that the backend offers; the other buffers keep their own formats.
int32_t os_sound_buffer_format_set(OS_DSBUFFER* b, const OS_WAVEFORMAT* f) {
  if (!b || !f) return DSERR_INVALIDPARAM;
  if (!b->primary) return DSERR_INVALIDPARAM;
  if (!format_valid(*f, 1, 0xFFFFFFFFu) || !primary_rate_accepted(f->samples_per_sec)) return DSERR_BADFORMAT;
  SoundState& s = state();
  bool reopen;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    const bool same = std::memcmp(&s.device, f, sizeof *f) == 0;
    s.device = *f;
    s.device.extra_size = 0;
    b->format = s.device;
    // With no device open there is nothing to restart: the next play opens it with the new format.
    reopen = !same && s.sdl_device != 0;
  }
  if (reopen) {
    // An open SDL device cannot change its format, so it is closed and opened again, with lock
    // released. If opening fails, sdl_device stays 0 and the next play tries again.
    device_close();
    device_open();
  }
  return DS_OK;
}

int32_t os_sound_buffer_format_get(OS_DSBUFFER* b, OS_WAVEFORMAT* f) {
  if (!b || !f) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  *f = b->format;
  return DS_OK;
}

// Starts from the current position, so a stopped buffer resumes where it was; set the position to
// 0 first to play from the start. Playing a buffer that already plays only updates the looping
// flag.
int32_t os_sound_buffer_play(OS_DSBUFFER* b, uint32_t, uint32_t, uint32_t flags) {
  if (!b) return DSERR_INVALIDPARAM;
  // Before lock is taken, because device_open takes device_lock and then lock itself.
  if (!device_open()) return DSERR_NODRIVER;
  std::lock_guard<std::mutex> guard(state().lock);
  b->looping = (flags & DSBPLAY_LOOPING) != 0;
  b->playing = true;
  return DS_OK;
}

int32_t os_sound_buffer_stop(OS_DSBUFFER* b) {
  if (!b) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  b->playing = false;
  return DS_OK;
}

// Hands out the shadow, not the ring, so the caller can write at leisure while the mixer goes on
// reading the old sound. Nothing is heard until os_sound_buffer_unlock copies it back. One lock at
// a time per buffer; a second one is refused.
int32_t os_sound_buffer_lock(OS_DSBUFFER* b, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                             uint32_t* n2, uint32_t flags) {
  if (!b || !p1 || !n1) return DSERR_INVALIDPARAM;
  if (b->primary) return DSERR_PRIOLEVELNEEDED;
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  const uint32_t size = static_cast<uint32_t>(b->ring.size());
  // The flags override the arguments: the given offset is ignored with the first and the given
  // length with the second.
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = write_cursor(b);
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes > size || bytes == 0 || b->locked) return DSERR_INVALIDPARAM;
  // A range that passes the end wraps to the start: 300 bytes from 900 in a ring of 1000 give 100
  // at 900 and 200 at 0.
  const uint32_t first = std::min(bytes, size - offset), second = bytes - first;
  // Checked before any state changes, so a caller without room for the second part can try again.
  if (second && (!p2 || !n2)) return DSERR_INVALIDPARAM;
  // The current sound is copied in first, so bytes that the caller leaves alone return to the ring
  // unchanged.
  std::memcpy(b->shadow.data() + offset, b->ring.data() + offset, first);
  std::memcpy(b->shadow.data(), b->ring.data(), second);
  *p1 = b->shadow.data() + offset;
  *n1 = first;
  if (p2) *p2 = second ? b->shadow.data() : nullptr;
  if (n2) *n2 = second;
  b->locked = true;
  b->lock_offset = offset;
  b->lock_n1 = first;
  b->lock_n2 = second;
  return DS_OK;
}

// Copies the written parts into the ring. The pointers must be those from the lock, and the counts
// may be smaller, in which case only that much is taken over. A refused call leaves the buffer
// locked.
int32_t os_sound_buffer_unlock(OS_DSBUFFER* b, void* p1, uint32_t n1, void* p2, uint32_t n2) {
  if (!b) return DSERR_INVALIDPARAM;
  SoundState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!b->locked || p1 != b->shadow.data() + b->lock_offset || n1 > b->lock_n1 || n2 > b->lock_n2 ||
      (n2 && p2 != b->shadow.data()))
    return DSERR_INVALIDPARAM;
  std::memcpy(b->ring.data() + b->lock_offset, p1, n1);
  if (n2) std::memcpy(b->ring.data(), p2, n2);
  b->locked = false;
  return DS_OK;
}

int32_t os_sound_buffer_position_get(OS_DSBUFFER* b, uint32_t* play, uint32_t* write) {
  if (!b) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  // A primary buffer has no ring, and the cursors would divide by its size.
  const bool empty = b->ring.empty();
  if (play) *play = empty ? 0 : play_cursor(b);
  if (write) *write = empty ? 0 : write_cursor(b);
  return DS_OK;
}

int32_t os_sound_buffer_position_set(OS_DSBUFFER* b, uint32_t offset) {
  if (!b || b->primary) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  if (offset >= b->ring.size()) return DSERR_INVALIDPARAM;
  // Rounds down to a whole frame and clears the fraction: offset 1003 with 4-byte frames is frame
  // 250, byte 1000.
  b->position = static_cast<uint64_t>(offset / b->format.block_align) << 32;
  return DS_OK;
}

int32_t os_sound_buffer_status_get(OS_DSBUFFER* b, uint32_t* status) {
  if (!b || !status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  *status = b->playing ? (DSBSTATUS_PLAYING | (b->looping ? DSBSTATUS_LOOPING : 0)) : 0;
  return DS_OK;
}

int32_t os_sound_buffer_volume_set(OS_DSBUFFER* b, int32_t v) {
  if (!b) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  b->volume = v;
  // Both gains depend on volume and pan together, so each setter recomputes the pair under lock
  // and the mixer never sees half a change.
  os_sound_mix_gains(b->volume, b->pan, &b->gain_left, &b->gain_right);
  return DS_OK;
}

int32_t os_sound_buffer_volume_get(OS_DSBUFFER* b, int32_t* v) {
  if (!b || !v) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(state().lock);
  *v = b->volume;
  return DS_OK;
}

int32_t os_sound_buffer_pan_set(OS_DSBUFFER* b, int32_t pan) {
  if (!b) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  b->pan = pan;
  os_sound_mix_gains(b->volume, b->pan, &b->gain_left, &b->gain_right);
  return DS_OK;
}

int32_t os_sound_buffer_pan_get(OS_DSBUFFER* b, int32_t* pan) {
  if (!b || !pan) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(state().lock);
  *pan = b->pan;
  return DS_OK;
}

int32_t os_sound_buffer_frequency_set(OS_DSBUFFER* b, uint32_t hz) {
  if (!b) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (hz != DSBFREQUENCY_ORIGINAL && (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(state().lock);
  // A stored zero means the buffer's own rate; write_cursor and os_sound_buffer_frequency_get both
  // read it that way.
  b->frequency = hz;
  return DS_OK;
}

int32_t os_sound_buffer_frequency_get(OS_DSBUFFER* b, uint32_t* hz) {
  if (!b || !hz) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(state().lock);
  *hz = b->frequency ? b->frequency : b->format.samples_per_sec;
  return DS_OK;
}

// Buffers live in ordinary memory and are not lost, so there is nothing to bring back.
int32_t os_sound_buffer_restore(OS_DSBUFFER* b) { return b ? DS_OK : DSERR_INVALIDPARAM; }
