// The chunk mixer: per voice its step, gains and pan from the voice, its channel and its effect slots,
// resampled into the bus accumulator (the first voice stores, later ones add), then converted.
#include "mus_mix.h"

#include <cstring>

#include "mus_conv.h"
#include "mus_engine.h"
#include "mus_fx.h"
#include "mus_loop.h"
#include "mus_seq.h"
#include "mus_voice.h"

// Turns voices into output samples, one chunk at a time. mus_mix_frames and mus_mix_frames_split
// cut a request into chunks; for each chunk mus_mix_chunk gets a voice's gains and step from
// voice_params, and voice_render sends it through mix_ramp, mix_block or declick into bus_buffer.
// bus_written says whether the accumulator holds this chunk yet: the first rendered voice
// overwrites it, later ones add, and when none ran the callers write silence. mus_bus_graph_build
// has to come first, since without a buffer the output is silent and the voices stand still.
MUS_VOICE_MIX mus_voice_mix[MUS_VOICE_PLACES];

namespace {

int32_t* bus_buffer = nullptr;  // one chunk of stereo frames
bool bus_written = false;
// Outlives bus_buffer: freeing the buffer leaves this value, so mix_frames still has a chunk size.
uint32_t bus_frames = 0;

struct Gains {
  int32_t left, right;
  // Source frames per output frame in 16.16: 65536 plays one source frame for each output frame.
  uint32_t step;
};

uint8_t clamp128(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 128 ? 128 : v)); }

// 128 is the middle and changes nothing. At 64 the right side is halved and the left becomes
// 192/128, one and a half times as loud.
void balance(int64_t* left, int64_t* right) {
  const int64_t b = mus_params.balance;
  if (b == 128) return;
  *right = (*right * b) >> 7;
  *left = (*left * (256 - b)) >> 7;
}

// Splits total between the sides. Pan 64, or a mono song, gives x = 0 and half to each. Pan 128
// with separation x pan_scale = 32768 gives x = 2097152, which puts the whole total on the right.
// Left is the remainder, so rounding loses nothing.
Gains pan_law(int64_t total, uint32_t pan, bool stereo) {
  const int64_t x = stereo ? (int64_t{pan} - 64) * mus_params.separation * mus_seq.pan_scale : 0;
  int64_t right = ((x + 2097152) * total) >> 22, left = total - right;
  balance(&left, &right);
  const int64_t cap = int64_t{1} << 24;
  return Gains{static_cast<int32_t>(left > cap ? cap : left), static_cast<int32_t>(right > cap ? cap : right), 0};
}

// True when the voice has a sounding send; its gains and step for this chunk.
bool voice_params(uint32_t voice, Gains* g) {
  MUS_VOICE& v = mus_voices[voice];
  // A step of 0 would make mix_block divide by zero.
  g->step = v.step ? v.step : 1;
  // Direct voices have no channel, sends or slots. Volume 128 at pan 64 gives a total of 32768, so
  // 16384 a side before the balance.
  if (v.flags & MUS_VF_DIRECT) {
    const int64_t total = int64_t{v.volume} * 256;
    int64_t right = (v.pan * total) >> 7, left = total - right;
    balance(&left, &right);
    g->left = static_cast<int32_t>(left);
    g->right = static_cast<int32_t>(right);
    return true;
  }
  const MUS_CHANNEL& ch = mus_channels[v.channel];
  uint32_t level = 0;
  // The level comes from the first send that is not zero; later sends add nothing to it.
  for (uint32_t s = 0; s < mus_send_pair.current && !level; ++s) level = mus_send_level[v.channel * mus_send_pair.current + s];
  if ((ch.flags & MUS_CH_MUTED) || !level) return false;
  const int64_t base =
      ((((((int64_t{v.mix_volume} * mus_seq.mix_level * mus_seq.master_volume) * ch.volume) >> 13) * level) >> 7) *
       mus_params.volume) >> 16;
  // A channel that is not audible still returns true, with zero gains: the voice is then rendered
  // as silence and its position moves on.
  g->left = g->right = 0;
  if (!(ch.state2 & MUS_CH_AUDIBLE)) return true;
  int32_t volume = v.volume, pan = v.pan;
  if (ch.volume_offset || ch.pan_offset) {
    volume = clamp128(volume + ch.volume_offset);
    pan = clamp128(pan + ch.pan_offset);
  }
  // Slots change a copy. v.frequency stays the base, so their modifiers do not pile up from chunk
  // to chunk.
  uint64_t f = v.frequency;
  for (uint32_t s = 0; s < mus_vslot_pair.current; ++s) {
    const MUS_VSLOT* slot = mus_vslot(voice, s);
    if (!slot->command) continue;
    switch (mus_fx_modifier_kind(slot->command)) {
      case 1:
        f += uint64_t{slot->modifier} * 256;
        break;
      case 2: {
        // The period is the base divided by the frequency, so a frequency of 0 has none.
        if (!f) break;
        const int32_t period = mus_fx_period_clamp(static_cast<int64_t>(MUS_PERIOD_BASE / f) + static_cast<int32_t>(slot->modifier));
        f = period > 0 ? MUS_PERIOD_BASE / static_cast<uint32_t>(period) : 0;
        break;
      }
      case 3:
        // The modifier is a 16.16 factor: 65536 leaves the frequency alone, 32768 halves it.
        f = (f * slot->modifier) >> 16;
        break;
      case 4:
        volume = clamp128(volume + static_cast<int32_t>(slot->modifier));
        break;
      default:
        break;
    }
  }
  const MUS_SONG_HEADER* h = mus_seq.header;
  if (f < h->lowest_frequency) f = h->lowest_frequency;
  if (f > h->highest_frequency) f = h->highest_frequency;
  // Frequencies are Hz x 256, so this is below 1 Hz. The voice ends, with the zero gains set
  // above.
  if (f < 256) {
    mus_voice_end(voice);
    return true;
  }
  // v.step already matches the unmodified frequency; a new step is worked out just when slots or
  // the song's limits changed it.
  if (f != v.frequency) g->step = mus_voice_step(static_cast<uint32_t>(f > 0xFFFFFFFFu ? 0xFFFFFFFFu : f));
  const Gains pg = pan_law((base * volume) >> 7, static_cast<uint32_t>(pan), h->flags3 & 1);
  g->left = pg.left;
  g->right = pg.right;
  return true;
}

void clear(int32_t* out, uint32_t frames) { std::memset(out, 0, sizeof(int32_t) * 2 * frames); }

// Moves the position by frames at step; a loop wraps back by whole loop lengths, keeping how far the
// position ran past its end. False when a sample without a loop ran out.
bool move(MUS_VOICE& v, uint64_t frames, uint32_t step) {
  // Positions are 16.16: the low half stays in fraction and the high half counts whole source
  // frames.
  const uint64_t total = v.fraction + frames * step;
  v.fraction = static_cast<uint16_t>(total & 0xFFFF);
  const int64_t past = (v.position - v.end) + static_cast<int64_t>(total >> 16);  // frames at or past the end
  if (past < 0) {
    v.position += total >> 16;
    return true;
  }
  if (!(v.flags & MUS_VF_LOOP) || !v.loop_length) {
    v.position = v.end;
    return false;
  }
  // With a loop of 100 frames and a position 250 past the end, 250 % 100 = 50, so play goes on 50
  // frames after the loop start.
  v.position = v.end - v.loop_length + static_cast<uint64_t>(past) % v.loop_length;
  return true;
}

// Picks the entry of the mix loop tables. From a step of 65536 up, bits 2 and 3 are both set
// whatever the mode asks for.
uint8_t loop_index(const MUS_VOICE& v, uint32_t step) {
  return static_cast<uint8_t>((v.flags & MUS_VF_FORMAT) | (step >= 65536 ? 12 : (mus_params.mode & 12)));
}

// Frames left after a loop wrap or the end; the voice is ended at its end.
uint32_t mix_block(uint32_t voice, int32_t* out, uint32_t n, bool store, const Gains& g) {
  MUS_VOICE& v = mus_voices[voice];
  MUS_VOICE_MIX& h = mus_voice_mix[voice];
  // Silence needs no mixing loop, so the position moves by the whole block at once. The last
  // output becomes 0, which leaves declick nothing to fade. A storing voice must still clear the
  // block, or the previous chunk would be heard.
  if (!g.left && !g.right) {
    h.loop_index = MUS_LOOP_NONE;
    h.last_left = h.last_right = 0;
    if (store) clear(out, n);
    if (!move(v, n, g.step)) mus_voice_end(voice);
    return 0;
  }
  // Nothing is rendered here: the voice wraps or ends, and all n frames go back to voice_render
  // for another turn.
  if (v.position >= v.end) {
    if (!move(v, 0, g.step)) mus_voice_end(voice);
    return n;
  }
  // Output frames until the end, rounded up. With 2 source frames left, fraction 32768 and step
  // 65536, the distance is 98304 and to_end is 2: the reads fall at 0.5 and 1.5, and the next
  // would lie past the end.
  const uint64_t distance = static_cast<uint64_t>(v.end - v.position) * 65536 - v.fraction;
  const uint64_t to_end = (distance + g.step - 1) / g.step;
  const uint32_t m = to_end < n ? static_cast<uint32_t>(to_end) : n;
  MUS_MIX_ARGS a{v.position, v.fraction, g.step, out, m, g.left, g.right, &h, loop_index(v, g.step)};
  (store ? mus_mixloop_set : mus_mixloop_add)[a.index](&a);
  v.position = a.position;
  v.fraction = a.fraction;
  // Wraps at once, so that the overshoot of the last step carries into the loop.
  if (v.position >= v.end && !move(v, 0, g.step)) mus_voice_end(voice);
  return n - m;
}

// Renders single frames while the gains move. Returns the frames still to do once both sides have
// arrived or the voice ran out, so mix_block can take the rest in one go.
uint32_t mix_ramp(uint32_t voice, int32_t* out, uint32_t n, bool store, const Gains& g) {
  MUS_VOICE& v = mus_voices[voice];
  MUS_VOICE_MIX& h = mus_voice_mix[voice];
  for (uint32_t i = 0; i < n; ++i, out += 2) {
    if (v.position >= v.end && !move(v, 0, g.step)) {
      mus_voice_end(voice);
      return n - i;
    }
    MUS_MIX_ARGS a{v.position, v.fraction, g.step, out, 1, h.current_left, h.current_right, &h, loop_index(v, g.step)};
    (store ? mus_mixframe_set : mus_mixframe_add)[a.index](&a);
    const int8_t* before = v.position;
    if (!move(v, 1, g.step)) {
      v.position = v.end;
    }
    // The history follows source frames, not output frames: at a small step several outputs share
    // one position and must not shift it.
    if (v.position != before) mus_mixhist[a.index](&h);
    for (int side = 0; side < 2; ++side) {
      int32_t& cur = side ? h.current_right : h.current_left;
      int32_t& step = side ? h.step_right : h.step_left;
      const int32_t target = side ? h.target_right : h.target_left;
      if (!step) continue;
      cur += step;
      // A step is rounded, so it may jump past the target; the gain then snaps to it exactly.
      if ((step > 0 && cur >= target) || (step < 0 && cur <= target)) {
        cur = target;
        step = 0;
      }
    }
    // Frame i is already rendered, hence the extra 1.
    if (!h.step_left && !h.step_right) return n - i - 1;
  }
  return 0;
}

// Fades the last output of an ended voice to zero, 100000 a frame: 250000 gives 150000, 50000,
// then 0. The voice is freed when both sides are at 0; if the chunk ends sooner, the values are
// kept and the fade goes on in the next one.
void declick(uint32_t voice, int32_t* out, uint32_t n, bool store) {
  MUS_VOICE_MIX& h = mus_voice_mix[voice];
  h.loop_index = MUS_LOOP_NONE;
  int32_t l = h.last_left, r = h.last_right;
  auto fall = [](int32_t x) { return x > 100000 ? x - 100000 : (x < -100000 ? x + 100000 : 0); };
  for (uint32_t i = 0; i < n; ++i, out += 2) {
    l = fall(l);
    r = fall(r);
    if (!l && !r) {
      // The rest of a stored chunk still holds old samples and must be cleared.
      if (store) clear(out, n - i);
      h.last_left = h.last_right = 0;
      mus_voice_free(voice);
      return;
    }
    if (store) {
      out[0] = l;
      out[1] = r;
    } else {
      out[0] = mus_sat32(int64_t{out[0]} + l);
      out[1] = mus_sat32(int64_t{out[1]} + r);
    }
  }
  h.last_left = l;
  h.last_right = r;
}

void voice_render(uint32_t voice, int32_t* out, uint32_t n, bool store, Gains g) {
  MUS_VOICE_MIX& h = mus_voice_mix[voice];
  if (mus_voices[voice].flags & MUS_VF_FORMAT) {  // no loops for these formats: silent, and it stays put
    if (store) clear(out, n);
    return;
  }
  // A ramp that finishes, a loop wrap or an end can split the chunk, so each turn decides afresh
  // how to render what is left.
  while (n) {
    if (mus_voices[voice].flags & MUS_VF_ENDING) {
      declick(voice, out, n, store);
      return;
    }
    // A new target drops the ramp under way; the next one starts from the gains reached so far,
    // without a jump.
    if (g.left != h.target_left || g.right != h.target_right) {
      h.target_left = g.left;
      h.target_right = g.right;
      h.step_left = h.step_right = 0;
    }
    if (h.ramp_unset) {
      h.current_left = h.target_left;
      h.current_right = h.target_right;
      h.ramp_unset = false;
    }
    if (h.current_left == h.target_left && h.current_right == h.target_right) {
      h.step_left = h.step_right = 0;
    } else if (!h.step_left && !h.step_right) {
      if (h.current_left != h.target_left) h.step_left = mus_ramp_step(h.target_left - h.current_left);
      if (h.current_right != h.target_right) h.step_right = mus_ramp_step(h.target_right - h.current_right);
    }
    Gains now = g;
    uint32_t left;
    if (h.step_left || h.step_right) {
      left = mix_ramp(voice, out, n, store, g);
    } else {
      // At this point the current gains equal the targets.
      now.left = h.current_left;
      now.right = h.current_right;
      left = mix_block(voice, out, n, store, now);
    }
    out += 2 * (n - left);
    n = left;
  }
}

}  // namespace

void mus_mix_history_clear(uint32_t voice) {
  if (voice >= MUS_VOICE_PLACES) return;
  MUS_VOICE_MIX& h = mus_voice_mix[voice];
  h.s = h.p = h.q = 0;
  h.last_left = h.last_right = 0;
  h.loop_index = MUS_LOOP_NONE;
}

// Call it when a voice place gets a new note: otherwise the note would ramp from the gains of the
// one before it.
void mus_mix_voice_start(uint32_t voice) {
  if (voice >= MUS_VOICE_PLACES) return;
  mus_mix_history_clear(voice);
  mus_voice_mix[voice].ramp_unset = true;
  mus_voice_mix[voice].step_left = mus_voice_mix[voice].step_right = 0;
}

void mus_mix_histories_clear() {
  for (uint32_t v = 0; v < MUS_VOICE_PLACES; ++v) mus_mix_history_clear(v);
}

// Spreads a change over about 1/735 second: at 44100 Hz k is 60, so a difference of 6000 gives 100
// a frame. Small differences still give 1 or -1, so the ramp arrives. The difference must not be
// 0, which would give -1.
int32_t mus_ramp_step(int32_t difference) {
  int32_t k = mus_params.rate / 735;
  if (k < 1) k = 1;
  const int32_t step = difference / k;
  return step ? step : (difference > 0 ? 1 : -1);
}

bool mus_bus_graph_build() {
  mus_bus_graph_free();
  // A song without buses is no failure; it just gets no buffer.
  if (!mus_seq.song || !mus_seq.song->bus_count) return false;
  bus_frames = mus_clock.chunk_frames ? mus_clock.chunk_frames : 360;
  // Transient: mus_player_start commits the block once the rest of the player is built, or rolls
  // it back.
  bus_buffer = static_cast<int32_t*>(mus_mem_alloc(mus_engine_tracker, sizeof(int32_t) * 2 * bus_frames, 8, true));
  if (!bus_buffer) return true;
  return false;
}

void mus_bus_graph_free() {
  if (bus_buffer) mus_mem_free(mus_engine_tracker, bus_buffer);
  bus_buffer = nullptr;
  bus_written = false;
}

int32_t* mus_mix_accumulator() { return bus_buffer; }

// More than a query: voice_params can end a voice whose frequency is too low. A muted voice
// reports gains of 0.
void mus_voice_update_params(uint32_t voice, int32_t* left, int32_t* right, uint32_t* step) {
  Gains g{0, 0, mus_voices[voice].step};
  voice_params(voice, &g);
  *left = g.left;
  *right = g.right;
  *step = g.step;
}

// Moves a voice that is not heard. It is freed at its end without a declick, as there is no output
// to fade.
void mus_voice_advance(uint32_t voice, uint32_t frames) {
  MUS_VOICE& v = mus_voices[voice];
  if (v.flags & MUS_VF_FREE) return;
  if (v.flags & MUS_VF_ENDING) {
    mus_voice_free(voice);
    return;
  }
  Gains g{0, 0, v.step};
  voice_params(voice, &g);
  if (v.flags & MUS_VF_ENDING || !move(v, frames, g.step)) mus_voice_free(voice);
}

void mus_voices_advance(uint32_t frames) {
  if (!(mus_params.state & MUS_STATE_PLAYING)) return;
  for (uint32_t v = 0; v < mus_voice_count.current; ++v)
    if (!(mus_voices[v].flags & (MUS_VF_FREE | MUS_VF_ENDING))) mus_voice_advance(v, frames);
}

// frames must not exceed bus_frames, the size of the accumulator.
void mus_mix_chunk(uint32_t frames) {
  bus_written = false;
  if (!bus_buffer || !mus_voices) return;
  const bool playing = mus_params.state & MUS_STATE_PLAYING;
  for (uint32_t voice = 0; voice < mus_voice_count.current; ++voice) {
    MUS_VOICE& v = mus_voices[voice];
    if (v.flags & MUS_VF_FREE) continue;
    // Direct voices sound even while the song is stopped.
    if (!(v.flags & MUS_VF_DIRECT) && !playing) continue;
    Gains g{0, 0, v.step};
    bool sounding = true;
    // An ending voice needs no gains, since declick works from its last output.
    if (!(v.flags & MUS_VF_ENDING)) sounding = voice_params(voice, &g);
    // Muted voices keep moving, so an unmuted channel comes back in at the right place.
    if (!sounding) {
      mus_voice_advance(voice, frames);
      continue;
    }
    voice_render(voice, bus_buffer, frames, !bus_written, g);
    bus_written = true;
  }
}

namespace {
template <typename Out>
void mix_frames(uint32_t frames, Out out) {
  // Never 0, or the loop below would not end. Gains are worked out once a chunk, so its length
  // also sets how often they change.
  const uint32_t chunk = bus_frames ? bus_frames : (mus_clock.chunk_frames ? mus_clock.chunk_frames : 360);
  uint32_t done = 0;
  while (done < frames) {
    const uint32_t n = frames - done < chunk ? frames - done : chunk;
    mus_mix_chunk(n);
    out(done, n, bus_written && bus_buffer);
    done += n;
  }
}
}  // namespace

void mus_mix_frames(void* output, uint32_t frames) {
  if (!output) return;
  // Bytes per frame as a shift: with both mode bits set it is 2, so 100 frames take 400 bytes.
  const uint32_t shift = (mus_params.mode & 1u) + ((mus_params.mode >> 1) & 1u);
  auto* out = static_cast<uint8_t*>(output);
  mix_frames(frames, [&](uint32_t at, uint32_t n, bool written) {
    if (written) mus_conv[mus_conv_index(mus_params.mode)](bus_buffer, out + (at << shift), n);
    else mus_silence(out + (at << shift), n << shift);
  });
}

void mus_mix_frames_split(void* left, void* right, uint32_t frames) {
  if (!left || !right) return;
  const uint32_t shift = mus_params.mode & 1u;
  auto* l = static_cast<uint8_t*>(left);
  auto* r = static_cast<uint8_t*>(right);
  mix_frames(frames, [&](uint32_t at, uint32_t n, bool written) {
    if (written) {
      mus_conv_split[mus_conv_index(mus_params.mode)](bus_buffer, l + (at << shift), r + (at << shift), n);
    } else {
      // Each side is a one-channel buffer, so the stereo bit is off while silence is written. It
      // must be back before the next chunk picks its converter.
      const uint8_t mode = mus_params.mode;
      mus_params.mode = static_cast<uint8_t>(mode & ~MUS_MODE_STEREO);
      mus_silence(l + (at << shift), n << shift);
      mus_silence(r + (at << shift), n << shift);
      mus_params.mode = mode;
    }
  });
}
