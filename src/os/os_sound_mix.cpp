// The software mixer behind the sound buffers.
#include <algorithm>
#include <cmath>

#include "os_const_dx.h"
#include "os_sound_impl.h"

// Turns hundredths of a decibel into linear factors: -600 gives 10^(-0.3), about 0.501. Pan only
// attenuates the far side, so a pan of 600 leaves the right at the volume's gain and halves the
// left.
void os_sound_mix_gains(int32_t volume, int32_t pan, float* left, float* right) {
  auto gain = [](int32_t hundredths) {
    return hundredths <= DSBVOLUME_MIN ? 0.0f : static_cast<float>(std::pow(10.0, hundredths / 2000.0));
  };
  const float g = gain(volume);
  *left = g * (pan > 0 ? gain(-pan) : 1.0f);
  *right = g * (pan < 0 ? gain(pan) : 1.0f);
}

namespace {

// Both widths come out on the signed 16-bit scale; unsigned 8-bit data is centred on 128, so 0
// becomes -32768 and 255 becomes 32512.
int32_t sample_at(const OS_DSBUFFER& b, uint64_t frame, int channel) {
  const uint8_t* p = b.ring.data() + frame * b.format.block_align;
  if (b.format.bits_per_sample == 8) return (static_cast<int32_t>(p[channel]) - 128) << 8;
  return static_cast<int16_t>(p[channel * 2] | (p[channel * 2 + 1] << 8));
}

void mix_one(OS_DSBUFFER& b, uint32_t device_rate, int32_t* out, uint32_t frames) {
  const uint64_t count = b.ring.size() / b.format.block_align;
  if (count == 0) {
    b.playing = false;
    return;
  }
  const uint64_t rate = b.frequency ? b.frequency : b.format.samples_per_sec;
  // Source frames per device frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives 0x80000000,
  // half a frame. device_rate must not be zero.
  const uint64_t step = (rate << 32) / device_rate;
  const uint64_t end = count << 32;
  const bool stereo = b.format.channels == 2;
  for (uint32_t i = 0; i < frames; ++i) {
    if (b.position >= end) {
      if (!b.looping) {
        b.playing = false;
        b.position = 0;
        return;
      }
      // Modulo, because one step can span more than a whole short buffer.
      b.position %= end;
    }
    const uint64_t f0 = b.position >> 32;
    uint64_t f1 = f0 + 1;
    // The last frame blends into the first when looping, so the seam doesn't click; a one-shot
    // holds its last frame.
    if (f1 >= count) f1 = b.looping ? 0 : f0;
    const int64_t frac = static_cast<int64_t>(b.position & 0xFFFFFFFFu);
    auto lerp = [&](int channel) {
      const int64_t s0 = sample_at(b, f0, channel), s1 = sample_at(b, f1, channel);
      return static_cast<float>(s0 + (((s1 - s0) * frac) >> 32));
    };
    const float l = lerp(0);
    const float r = stereo ? lerp(1) : l;
    out[2 * i] += static_cast<int32_t>(std::lrintf(l * b.gain_left));
    out[2 * i + 1] += static_cast<int32_t>(std::lrintf(r * b.gain_right));
    b.position += step;
  }
  // Stops a one-shot that ends exactly with this block now, not at the next mix. A looping
  // position may stay past the end until then.
  if (b.position >= end && !b.looping) {
    b.playing = false;
    b.position = 0;
  }
}

}  // namespace

void os_sound_mix(const std::vector<OS_DSBUFFER*>& buffers, uint32_t device_rate, int32_t* out, uint32_t frames) {
  std::fill(out, out + 2 * static_cast<size_t>(frames), 0);
  for (OS_DSBUFFER* b : buffers)
    if (b->playing && !b->primary) mix_one(*b, device_rate, out, frames);
}

void os_sound_mix_to_s16(const int32_t* mix, uint32_t frames, uint16_t channels, int16_t* out) {
  auto clip = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  for (uint32_t i = 0; i < frames; ++i) {
    const int32_t l = clip(mix[2 * i]), r = clip(mix[2 * i + 1]);
    if (channels == 2) {
      out[2 * i] = static_cast<int16_t>(l);
      out[2 * i + 1] = static_cast<int16_t>(r);
    } else {
      // Both sides are already clipped, so their average fits 16 bits.
      out[i] = static_cast<int16_t>((l + r) / 2);
    }
  }
}
