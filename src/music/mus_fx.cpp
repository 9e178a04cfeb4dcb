// The row, tick, expiry and seek handlers of every event command.
#include "mus_fx.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "mus_engine.h"
#include "mus_mix.h"
#include "mus_seq.h"
#include "mus_voice.h"

namespace {

// The 64-entry tables serve levels 1 and 2, the 256-entry ones level 3. They are filled on first
// use, guarded by tables_ready.
int16_t sine64[64], ramp64[64], square64[64];
int16_t sine256[256], ramp256[256], square256[256];
bool tables_ready = false;

void waveforms_build() {
  static const int16_t quarter[17] = {0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253, 255};
  // A quarter wave is mirrored into a half, then negated for the second half: entry 16 is 255,
  // entry 20 repeats entry 12, and entry 48 is -255.
  for (int i = 0; i < 32; ++i) sine64[i] = i <= 16 ? quarter[i] : quarter[32 - i];
  for (int i = 32; i < 64; ++i) sine64[i] = static_cast<int16_t>(-sine64[i - 32]);
  for (int i = 0; i < 64; ++i) {
    ramp64[i] = static_cast<int16_t>(i == 0 ? -255 : 8 * i - 256);
    square64[i] = static_cast<int16_t>(i >= 1 && i <= 32 ? 255 : 0);
  }
  for (int i = 0; i < 256; ++i) {
    // The wave is shifted by one entry, so entries 0 and 1 are both 0 and the peak of 256 is
    // centred on entry 65.
    sine256[i] = static_cast<int16_t>(i == 0 ? 0 : std::lround(256.0 * std::sin(2.0 * M_PI * (i - 1) / 256.0)));
    ramp256[i] = static_cast<int16_t>(255 - 2 * i);
    square256[i] = static_cast<int16_t>(i < 128 ? 256 : 0);
  }
  tables_ready = true;
}

MUS_EVENT& ev() { return mus_seq.ev; }
uint32_t p8() { return mus_seq.ev.param & 255; }
MUS_CHANNEL& chan(uint32_t c) { return mus_channels[c]; }
uint8_t clamp128(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 128 ? 128 : v)); }

void read_and_remember(uint32_t c) {
  mus_event_read(c);
  mus_fx_memory_update(c, ev().command);
}

// A global slot's channel and addressing put back into the current event for its tick.
uint32_t global_target(uint32_t g) {
  // A global slot packs its effect's parameter in bits 0 to 7, the addressing mode in bits 8 to 15
  // and the channel above them. The channel returned may be out of range, so callers test it
  // before use.
  const uint32_t param = mus_global_slots[g].param;
  const uint32_t c = param >> 16;
  mus_seq.ev.mode = static_cast<uint8_t>((param >> 8) & 255);
  if (c < mus_seq.channel_count) mus_seq.ev.note = mus_channels[c].note;
  return c;
}

void voice_set_frequency(uint32_t voice, uint64_t f) {
  MUS_VOICE& v = mus_voices[voice];
  // Voice, channel and mixer step must agree on the frequency, so changes go through here. Values
  // past 32 bits are held at the maximum.
  v.frequency = f > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(f);
  if (v.channel < mus_seq.channel_count) mus_channels[v.channel].frequency = v.frequency;
  v.step = mus_voice_step(v.frequency);
}

int64_t voice_period(uint32_t voice) {
  const uint32_t f = mus_voices[voice].frequency;
  // Period is the inverse of frequency, so a larger period means a lower pitch. A silent frequency
  // of 0 gives period 0 instead of a division by zero.
  return f ? static_cast<int64_t>(MUS_PERIOD_BASE / f) : 0;
}

void voice_set_period(uint32_t voice, int64_t period) {
  // The clamp may itself yield 0: with 16-bit wrapping, a period of 65536 becomes 0 and the voice
  // ends here. This test also protects the division below.
  const int32_t p = mus_fx_period_clamp(period);
  if (p <= 0) {
    mus_voice_end(voice);
    return;
  }
  voice_set_frequency(voice, MUS_PERIOD_BASE / static_cast<uint32_t>(p));
}

void no_tick(uint32_t, uint32_t) {}
void voice_slot_clear(uint32_t voice, uint32_t slot) { *mus_vslot(voice, slot) = MUS_VSLOT{}; }
void global_slot_clear(uint32_t, uint32_t g) { mus_global_slots[g] = MUS_GSLOT{}; }

// ---- prefixes, note commands and the default handler

void ev_default(uint32_t c) { read_and_remember(c); }
// Steps over the prefix byte and dispatches whatever follows, so prefixes can be stacked and each
// adds its mode bit before the event's own handler runs.
void ev_prefix_note(uint32_t c) {
  ++mus_seq.read[c];
  mus_event_dispatch(c);
}
void ev_prefix_all(uint32_t c) {
  mus_seq.ev.mode |= 1;
  ev_prefix_note(c);
}
void ev_prefix_current(uint32_t c) {
  mus_seq.ev.mode |= 2;
  ev_prefix_note(c);
}
void ev_prefix_reserved(uint32_t c) { ++mus_seq.read[c]; }
// Skips the run of prefixes, then reads the event behind it without calling its handler or
// updating the effect memory, so the event is consumed but has no effect. Reaching the end of the
// channel's data stops it early.
void ev_prefix_ignore(uint32_t c) {
  while (mus_seq.read[c] < mus_seq.read_end[c] && *mus_seq.read[c] == MUS_PREFIX_IGNORE) ++mus_seq.read[c];
  if (mus_seq.read[c] >= mus_seq.read_end[c]) return;
  while (mus_seq.read[c] < mus_seq.read_end[c] && *mus_seq.read[c] >= 123) ++mus_seq.read[c];
  mus_event_read(c);
}
// While seeking, a prefix is stepped over without setting a mode bit, and the low seven bits of
// the next byte choose the seek handler. A prefix at the end of the data does nothing.
void ev_prefix_seek(uint32_t c) {
  ++mus_seq.read[c];
  if (mus_seq.read[c] < mus_seq.read_end[c]) {
    const uint8_t b = *mus_seq.read[c];
    (b >= 123 ? mus_event_table.seek : mus_event_table.seek)[b & 127](c);
  }
}
void ev_selector(uint32_t c) { ++mus_seq.read[c]; }

void ev_note_on(uint32_t c) {
  // The event has to be read first, because the trigger works from the current event's fields.
  read_and_remember(c);
  mus_note_trigger(c);
}
void key_off_op(uint32_t v, void*) { mus_voice_key_off(v); }
void ev_key_off(uint32_t c) {
  read_and_remember(c);
  mus_voices_apply(c, key_off_op, nullptr);
}
void note_volume_op(uint32_t v, void* ctx) {
  mus_voices[v].note_volume = *static_cast<uint8_t*>(ctx);
  mus_voice_volume_update(v);
}
void ev_volume(uint32_t c) {
  read_and_remember(c);
  // A volume event that carried no parameter leaves channel and voices as they were.
  if (!ev().count) return;
  uint8_t v = clamp128(static_cast<int32_t>(p8()));
  chan(c).note_volume = v;
  mus_voices_apply(c, note_volume_op, &v);
}
void ev_instrument(uint32_t c) {
  read_and_remember(c);
  mus_instrument_change(c);
}

// ---- A B C: speed, jump, break

void fx_a_speed(uint32_t c) {
  read_and_remember(c);
  const uint32_t p = p8();
  if (!p) return;
  // Row times count fine ticks, six to a tracker tick, so speed 3 makes a row of 18. Speed 0 is
  // ignored above.
  const int32_t length = static_cast<int32_t>(p * 6);
  // Keeps the time already spent in the row: 6 ticks into a 36-tick row, with 30 left, a change to
  // 18 leaves 30 + 18 - 36 = 12. If more than the new length has passed, 1 tick is left so that
  // the row still ends.
  int32_t countdown = mus_seq.row_countdown + length - static_cast<int32_t>(mus_seq.row_length);
  mus_seq.row_countdown = countdown < 1 ? 1 : countdown;
  mus_seq.row_length = static_cast<uint32_t>(length);
}
void fx_b_jump(uint32_t c) {
  read_and_remember(c);
  // Stored one higher than the order, so a jump to order 0 differs from the value 0. The break row
  // below is kept the same way.
  mus_seq.jump_order = p8() + 1;
}
void fx_c_break(uint32_t c) {
  read_and_remember(c);
  // The parameter is read as two decimal digits: 0x25 is row 25. Digits above 9 still count, so
  // 0x1F is 10 + 15 = 25.
  uint32_t row = (p8() >> 4) * 10 + (p8() & 15);
  if (row >= 64) {
    if (mus_seq.level < 3) return;  // no row to break to: the pattern plays on
    row = 0;
  }
  mus_seq.break_row = row + 1;
}

// ---- slides of D, N, P, W

// One slide step by the fine-form and first-tick rules; returns the signed amount (up positive).
int32_t slide_amount(uint32_t p, bool is_d, bool volume_style) {
  const uint32_t x = p >> 4, y = p & 15;
  if (mus_first_tick()) {
    // Fine forms act once per row, on the first tick: 0x3F gives +3 and 0xF3 gives -3.
    if (y == 15 && x != 0) return static_cast<int32_t>(x);
    if (x == 15 && y != 0) return -static_cast<int32_t>(y);
    // With bit 8 of flags2 set, ordinary slides skip the first tick, except D with 0x0F or 0xF0,
    // which slide there by 15 too. With the bit clear, ordinary slides also move on the first
    // tick.
    const bool exempt = is_d && (p == 0x0F || p == 0xF0);
    if ((mus_seq.header->flags2 & 8) && !exempt) return 0;
  } else if (!mus_tracker_tick()) {
    return 0;
  }
  // A fine form has done its work on the first tick and must not slide again on the later ones.
  if ((y == 15 && x != 0) || (x == 15 && y != 0)) return 0;
  if (is_d) {
    // When both nibbles are set, D at level 3 does nothing, while at lower levels the down nibble
    // wins: 0x42 gives -2. The other slides return 0 for it.
    if (mus_seq.level == 3 ? (x && y) : p == 0) return 0;
    return y ? -static_cast<int32_t>(y) : static_cast<int32_t>(x);
  }
  (void)volume_style;
  if (y == 0) return static_cast<int32_t>(x);
  if (x == 0) return -static_cast<int32_t>(y);
  return 0;
}

void volume_add_op(uint32_t v, void* ctx) {
  MUS_VOICE& vo = mus_voices[v];
  vo.note_volume = clamp128(vo.note_volume + *static_cast<int32_t*>(ctx));
  mus_voice_volume_update(v);
}
void pan_add_op(uint32_t v, void* ctx) {
  MUS_VOICE& vo = mus_voices[v];
  vo.pan = clamp128(vo.pan + *static_cast<int32_t*>(ctx));
}

void global_effect(uint32_t c, uint32_t command) {
  // The slot call takes no channel argument, so the channel is handed over in mus_seq. Global
  // slots run once per channel effect; voice slots run for each voice.
  mus_seq.ev_channel = c;
  mus_slot_add_global(command);
}

// A slide of a channel's own value that the voices playing on the channel take as well.
void slide_with_voices(uint32_t g, int32_t amount, uint8_t MUS_CHANNEL::*value, MUS_VOICE_OP voice_op) {
  const uint32_t c = global_target(g);
  if (c >= mus_seq.channel_count || !amount) return;
  // The channel and each voice add the same amount to their own values, so a voice that differs
  // from its channel keeps its distance until one of them meets 0 or 128.
  chan(c).*value = clamp128(chan(c).*value + amount);
  mus_voices_apply(c, voice_op, &amount);
}

void fx_d_volume_slide(uint32_t c) {
  read_and_remember(c);
  global_effect(c, 36);
}
void fx_d_volume_slide_tick(uint32_t, uint32_t g) {
  // Doubled because the parameter counts in 64ths while volumes run from 0 to 128: 0x3F raises the
  // volume by 6.
  const int32_t amount = 2 * slide_amount(mus_global_slots[g].param & 255, true, true);
  slide_with_voices(g, amount, &MUS_CHANNEL::note_volume, volume_add_op);
}
void fx_n_channel_volume_slide(uint32_t c) {
  read_and_remember(c);
  if (mus_seq.level == 3) global_effect(c, 46);
}
void fx_n_channel_volume_slide_tick(uint32_t, uint32_t g) {
  const uint32_t c = global_target(g);
  if (c < mus_seq.channel_count)
    chan(c).volume = clamp128(chan(c).volume + 2 * slide_amount(mus_global_slots[g].param & 255, false, true));
}
void fx_p_pan_slide(uint32_t c) {
  read_and_remember(c);
  global_effect(c, 48);
}
void fx_p_pan_slide_tick(uint32_t, uint32_t g) {
  const int32_t amount = -2 * slide_amount(mus_global_slots[g].param & 255, false, false);  // up is left
  slide_with_voices(g, amount, &MUS_CHANNEL::pan, pan_add_op);
}
void fx_w_global_volume_slide(uint32_t c) {
  read_and_remember(c);
  if (mus_seq.level == 3) global_effect(c, 55);
}
void fx_w_global_volume_slide_tick(uint32_t, uint32_t g) {
  // The mix level moves by the plain nibble, not doubled as in D and N, and is held to 0 to 128.
  mus_seq.mix_level = clamp128(mus_seq.mix_level + slide_amount(mus_global_slots[g].param & 255, false, true));
}

// ---- E F: portamento

void fx_porta(uint32_t c, uint32_t command) {
  read_and_remember(c);
  mus_slot_add_voices(c, command);
}
void fx_e_porta_down(uint32_t c) { fx_porta(c, 37); }
void fx_f_porta_up(uint32_t c) { fx_porta(c, 38); }
void porta_tick(uint32_t v, uint32_t s, int32_t sign) {
  // On the first tick 0xF3 moves the period by 12 and 0xE3 by 3, once per row. On later tracker
  // ticks parameters below 0xE0 move it by four times their value, so 0x10 moves it by 64. The
  // sign works on the period, so +1 lowers the pitch.
  const uint32_t p = mus_vslot(v, s)->param & 255;
  int64_t by = 0;
  if (mus_first_tick()) {
    if ((p >> 4) == 0xF) by = (p & 15) * 4;
    else if ((p >> 4) == 0xE) by = p & 15;
  } else if (mus_tracker_tick() && p < 0xE0) {
    by = p * 4;
  }
  if (by && !(mus_voices[v].flags & MUS_VF_FREE)) voice_set_period(v, voice_period(v) + sign * by);
}
void fx_e_porta_down_tick(uint32_t v, uint32_t s) { porta_tick(v, s, 1); }
void fx_f_porta_up_tick(uint32_t v, uint32_t s) { porta_tick(v, s, -1); }

// ---- G L: tone portamento

void tone_start(uint32_t c, uint32_t given) {
  // G can carry more than its speed. The second byte is the note plus one and the upper 16 bits
  // the sample number plus one: with four bytes given, 0x00023D08 is speed 8, note 60 and sample
  // 1. Zero in either means none, and the channel's own sample is then used.
  const uint32_t param = ev().param;
  const uint32_t note = given >= 2 && ((param >> 8) & 255) ? ((param >> 8) & 255) - 1 : 255;
  const uint32_t instrument = given == 4 ? ((param >> 16) & 0xFFFF) : 0;
  const MUS_SAMPLE* sample = instrument ? mus_sample_find(instrument - 1)
                             : (chan(c).flags & MUS_CH_HAS_SAMPLE) ? mus_sample_find(chan(c).sample)
                                                                   : nullptr;
  if (note < 128 && sample) {
    // The target is kept on the channel as a frequency; the tick handler turns it into a period.
    // The product is formed in 64 bits before the division.
    chan(c).note_frequency =
        static_cast<uint32_t>((uint64_t{mus_note_table[note]} * sample->c2_speed) / 256);
    chan(c).note = static_cast<uint8_t>(note);
  }
  // Without a sample no target pitch can be worked out, so the voices are keyed off and no slide
  // starts.
  if (!sample) {
    mus_voices_apply(c, key_off_op, nullptr);
    return;
  }
  const uint32_t addressed = mus_voices_count(c);
  // The instrument change and the note trigger both read the current event, so it is rewritten for
  // them and put back afterwards.
  const MUS_EVENT saved = ev();
  if (addressed && instrument) {
    mus_seq.ev.param = instrument - 1;
    mus_seq.ev.count = mus_seq.ev.given = 1;
    mus_instrument_change(c);
    mus_seq.ev = saved;
  } else if (!addressed && note < 128) {
    const uint32_t id = sample->id;
    // Builds the parameter of a note event: sample number low byte, volume, 255, sample number
    // high byte. Sample 0x0102 at volume 128 packs to 0x01FF8002.
    mus_seq.ev.param = (id & 255) | (uint32_t{sample->volume} << 8) | (255u << 16) | ((id >> 8) << 24);
    mus_seq.ev.count = 4;
    mus_seq.ev.note = static_cast<uint8_t>(note);
    mus_seq.ev.mode = 1;
    mus_note_trigger(c);
    mus_seq.ev = saved;
    return;  // no voice played to slide
  }
  // A target of 0 means there is nothing to slide to, for instance after level 3 has reached its
  // last target.
  if (chan(c).note_frequency) mus_slot_add_voices(c, 39);
}

// Memory for G: a given speed of 0 is "the last speed", whatever else the event carries.
void tone_memory(uint32_t c, uint32_t command) {
  MUS_EVENT& e = ev();
  const uint32_t saved = e.param;
  const uint8_t given = e.given;
  if (given && (saved & 255) == 0) {
    // Hiding the given count makes the memory step treat the speed as missing. Just the low byte
    // of its result is kept; note and sample bits come back from the saved parameter.
    e.given = 0;
    mus_fx_memory_update(c, command);
    e.param = (e.param & 255) | (saved & ~255u);
    e.given = given;
  } else {
    mus_fx_memory_update(c, command);
  }
}

void fx_g_tone_porta(uint32_t c) {
  mus_event_read(c);
  // Taken before the memory step, because tone_start uses the count to tell which bytes the event
  // really carried.
  const uint32_t given = ev().given;
  tone_memory(c, 39);
  tone_start(c, given);
}

uint32_t glissando_modifier(const MUS_VOICE& v) {
  if (!v.sample || !v.sample->c2_speed) return 65536;
  // Measures the voice's pitch on the scale of the note table, finds the nearest entry, and
  // returns the 16.16 factor that moves the pitch onto it. If r is 260 and the nearest entry 256,
  // the factor is 256 * 65536 / 260 = 64527. A tie goes to the higher note, and r of 0 returns
  // 65536, which changes nothing.
  const uint64_t r = (uint64_t{v.frequency} * 256) / v.sample->c2_speed;
  if (r > mus_note_table[107]) return 0;
  uint32_t n = 0;
  while (n < 107 && mus_note_table[n + 1] <= r) ++n;
  uint64_t entry = mus_note_table[n];
  if (n < 107 && (mus_note_table[n + 1] - r) <= (r - mus_note_table[n])) entry = mus_note_table[n + 1];
  return r ? static_cast<uint32_t>((entry * 65536) / r) : 65536;
}

void fx_g_tone_porta_tick(uint32_t v, uint32_t s) {
  MUS_VSLOT* slot = mus_vslot(v, s);
  MUS_VOICE& vo = mus_voices[v];
  if (vo.flags & MUS_VF_FREE) return;
  MUS_CHANNEL& ch = chan(vo.channel);
  // The slot's work value holds the target period. It is set on the first tick, and retried later
  // while it is still 0.
  if (mus_first_tick() || slot->work == 0) {
    slot->work = ch.note_frequency ? static_cast<uint32_t>(MUS_PERIOD_BASE / ch.note_frequency) : 0;
  } else if (mus_tracker_tick() && slot->work) {
    const int64_t speed = int64_t{slot->param & 255} * 4, target = slot->work, period = voice_period(v);
    int64_t next = period;
    // The last step lands exactly on the target instead of passing it: from 1000 towards 1010 at
    // speed 4 the step would be 16, so the period becomes 1010.
    if (period < target) next = target - period <= speed ? target : period + speed;
    else if (period > target) next = period - target <= speed ? target : period - speed;
    // At level 3 arriving clears the channel's target, so a later G without a note finds nothing
    // to slide to.
    if (next == target && mus_seq.level == 3) ch.note_frequency = 0;
    if (next != period) voice_set_period(v, next);
  }
  slot->modifier = (ch.waveforms & 64) ? glissando_modifier(vo) : 65536;
}

// ---- H U K R Y: waveform effects

int32_t wave_value(uint32_t waveform, uint32_t position, bool fine_table) {
  // Waveform 3 is random, with a fresh value from -255 to 256 at each call.
  if ((waveform & 3) == 3) return static_cast<int32_t>(mus_fx_random_value() & 511) - 255;
  if (fine_table) return mus_fx_waveform(waveform, position & 63);
  return mus_fx_waveform(waveform, position & 63);
}

uint32_t remembered_param(uint32_t c, uint32_t command) {
  // Several commands may share one memory group. The memory is laid out as one run of groups per
  // channel, and a command outside the known groups counts as having nothing remembered.
  const uint8_t group = mus_seq.read_map[command];
  return group < mus_group_pair.current ? mus_fx_memory[c * mus_group_pair.current + group] & 255 : 0;
}

// Missing nibbles from what was remembered before this event, the result remembered, a slot on the
// addressed voices.
void vibrato_start(uint32_t c, uint32_t command, uint32_t p, uint32_t remembered, bool from_memory_flag) {
  uint32_t x = p >> 4, y = p & 15;
  // A missing speed comes from memory at every level, a missing depth at level 3 alone. There,
  // 0x40 after a remembered 0x35 becomes 0x45; at lower levels depth 0 stays 0. K sets the flag to
  // take both from memory.
  if (!x || from_memory_flag) x = remembered >> 4;
  if ((mus_seq.level == 3 && !y) || from_memory_flag) y = remembered & 15;
  MUS_EVENT& e = ev();
  e.param = (e.param & ~255u) | (x << 4) | y;
  // The completed parameter is stored, so the next event inherits the merged nibbles and not the
  // raw ones.
  mus_fx_memory_store(c, mus_seq.level == 3 ? command : 33, e.param, 255);
  mus_slot_add_voices(c, command);
}

// The memory runs first, as for every event: H00 and U00 take the remembered parameter whole.
void vibrato_event(uint32_t c, uint32_t command) {
  mus_event_read(c);
  // Read before the update, which may overwrite it with this event's parameter.
  const uint32_t remembered = remembered_param(c, command);
  mus_fx_memory_update(c, command);
  vibrato_start(c, command, p8(), remembered, false);
}

void fx_h_vibrato(uint32_t c) {
  // Bit 64 records which vibrato ran last on the channel: H clears it, U sets it, and K consults
  // it at level 3 to choose which one to continue.
  chan(c).vibrato_flags &= static_cast<uint8_t>(~64);
  vibrato_event(c, 40);
}
void fx_u_fine_vibrato(uint32_t c) {
  chan(c).vibrato_flags |= 64;
  vibrato_event(c, 53);
}

// Where a wave effect stands this tick: on the first tick back at the wave's start when the sample
// has just started (level 3), on the tracker's ticks moved on by `speed`; false on the ticks between.
bool wave_advance(const MUS_VOICE& vo, uint8_t* position, uint32_t speed) {
  if (mus_first_tick()) {
    if (mus_seq.level == 3 && vo.sample && vo.position == vo.sample->data && vo.fraction == 0) *position = 0;
    return true;
  }
  if (!mus_tracker_tick()) return false;
  *position = static_cast<uint8_t>((*position + speed) & 63);
  return true;
}

void vibrato_tick(uint32_t v, uint32_t s, uint32_t extra_shift, uint32_t command) {
  MUS_VSLOT* slot = mus_vslot(v, s);
  MUS_VOICE& vo = mus_voices[v];
  if (vo.flags & MUS_VF_FREE) return;
  MUS_CHANNEL& ch = chan(vo.channel);
  const uint32_t x = (slot->param >> 4) & 15, y = slot->param & 15;
  // Below level 3 a running vibrato writes its parameter back to memory on the tracker ticks after
  // the first.
  if (mus_seq.level < 3 && !mus_first_tick() && mus_tracker_tick())
    mus_fx_memory_store(vo.channel, command, slot->param, 255);
  if (!wave_advance(vo, &ch.vibrato_pos, x)) return;
  // The low bits of flags1 choose the depth scale. A wave value of 255 at depth 4 is 1020, which a
  // shift of 5 turns into 31; fine vibrato shifts by 2 more and gets 7. Negative values round
  // downwards, so -1020 gives -32.
  static const uint32_t shifts[4] = {4, 5, 7, 8};
  const int32_t value = wave_value(ch.waveforms & 3, ch.vibrato_pos, mus_seq.level == 3);
  slot->modifier = static_cast<uint32_t>((value * static_cast<int32_t>(y)) >> (shifts[mus_seq.header->flags1 & 3] + extra_shift));
}
void fx_h_vibrato_tick(uint32_t v, uint32_t s) { vibrato_tick(v, s, 0, 40); }
void fx_u_fine_vibrato_tick(uint32_t v, uint32_t s) { vibrato_tick(v, s, 2, 53); }

void fx_r_tremolo(uint32_t c) {
  read_and_remember(c);
  mus_slot_add_voices(c, 50);
}
void fx_r_tremolo_tick(uint32_t v, uint32_t s) {
  MUS_VSLOT* slot = mus_vslot(v, s);
  MUS_VOICE& vo = mus_voices[v];
  if (vo.flags & MUS_VF_FREE) return;
  MUS_CHANNEL& ch = chan(vo.channel);
  const uint32_t x = (slot->param >> 4) & 15, y = slot->param & 15;
  if (!wave_advance(vo, &ch.tremolo_pos, x)) return;
  const int32_t amount = (wave_value((ch.waveforms >> 2) & 3, ch.tremolo_pos, mus_seq.level == 3) * static_cast<int32_t>(y)) >> 6;
  // Level 3 leaves the amount in the voice's slot, so each voice has its own; lower levels write
  // it to the channel, limited to a signed byte.
  if (mus_seq.level == 3) slot->modifier = static_cast<uint32_t>(amount);
  else ch.volume_offset = static_cast<int8_t>(amount < -128 ? -128 : (amount > 127 ? 127 : amount));
}

void fx_y_panbrello(uint32_t c) {
  read_and_remember(c);
  if (mus_seq.level == 3) mus_slot_add_voices(c, 57);
}
void fx_y_panbrello_tick(uint32_t v, uint32_t s) {
  if (!mus_tracker_tick()) return;
  MUS_VSLOT* slot = mus_vslot(v, s);
  MUS_CHANNEL& ch = chan(mus_voices[v].channel);
  const uint32_t x = (slot->param >> 4) & 15, y = slot->param & 15;
  // The position is a byte and wraps by itself after 256 entries, matching the length of the
  // tables read below.
  ch.panbrello_pos = static_cast<uint8_t>(ch.panbrello_pos + x);
  const uint32_t waveform = (ch.waveforms >> 4) & 3;
  int32_t value;
  if (waveform == 3) {
    if (ch.vibrato_flags & 0xF0) {
      ch.vibrato_flags = static_cast<uint8_t>(ch.vibrato_flags - 16);
      return;
    }
    ch.vibrato_flags = static_cast<uint8_t>((ch.vibrato_flags & 15) | ((x ? x - 1 : 0) << 4));
    value = static_cast<int32_t>(mus_fx_random_value() & 511) - 255;
  } else {
    value = waveform == 0 ? sine256[ch.panbrello_pos] : waveform == 1 ? ramp256[ch.panbrello_pos] : square256[ch.panbrello_pos];
  }
  const int32_t off = (value * static_cast<int32_t>(y)) >> 6;
  ch.pan_offset = static_cast<int8_t>(off < -128 ? -128 : (off > 127 ? 127 : off));
}

// K and L: the remembered vibrato or tone portamento, then a volume slide with their own parameter.
void then_volume_slide(uint32_t c, uint32_t p) {
  // Rewrites the event as a D command with this parameter, so the slide runs in D's tick handler
  // and follows its rules.
  MUS_EVENT& e = ev();
  e.param = p;
  e.command = 36;
  mus_seq.ev_channel = c;
  mus_slot_add_global(36);
}

void fx_k_vibrato_slide(uint32_t c) {
  mus_event_read(c);
  mus_fx_memory_update(c, 43);
  // The slide parameter and the event are saved first, since starting the vibrato replaces the
  // event's parameter with the remembered one.
  uint32_t p = p8();
  const bool fine = mus_seq.level == 3 && (chan(c).vibrato_flags & 64);
  const MUS_EVENT saved = ev();
  const uint32_t vibrato = fine ? 53 : 40;
  vibrato_start(c, vibrato, 0, remembered_param(c, vibrato), true);
  mus_seq.ev = saved;
  // Below level 3 the fine forms, such as 0x3F or 0xF3, are dropped and the slide gets 0.
  if (mus_seq.level < 3 && (p >> 4) && (p & 15) && ((p >> 4) == 15 || (p & 15) == 15)) p = 0;
  then_volume_slide(c, p);
}

void fx_l_tone_slide(uint32_t c) {
  mus_event_read(c);
  const uint32_t given = ev().given;
  const MUS_EVENT saved = ev();
  mus_seq.ev.param &= ~255u;  // speed 0: the remembered one
  tone_memory(c, 39);
  tone_start(c, given);
  // The original event comes back before the memory step for L itself, which must see the slide
  // parameter and not the cleared speed.
  mus_seq.ev = saved;
  mus_fx_memory_update(c, 44);
  uint32_t p = p8();
  // Stricter than K: below level 3 a 15 in either nibble cancels the slide, even in 0x0F and 0xF0,
  // while 0xFF passes through.
  if (mus_seq.level < 3 && p != 0xFF && ((p >> 4) == 15 || (p & 15) == 15)) p = 0;
  then_volume_slide(c, p);
}

// ---- I J: tremor, arpeggio

void fx_i_tremor(uint32_t c) {
  read_and_remember(c);
  global_effect(c, 41);
}
struct Tremor {
  bool on;
  uint8_t volume;
};
void tremor_op(uint32_t v, void* ctx) {
  const Tremor& t = *static_cast<Tremor*>(ctx);
  MUS_VOICE& vo = mus_voices[v];
  vo.note_volume = t.on ? t.volume : 0;
  mus_voice_volume_update(v);
}
void fx_i_tremor_tick(uint32_t, uint32_t g) {
  if (!mus_tracker_tick()) return;
  const uint32_t c = global_target(g);
  if (c >= mus_seq.channel_count) return;
  MUS_CHANNEL& ch = chan(c);
  const uint32_t p = mus_global_slots[g].param & 255, x = p >> 4, y = p & 15;
  // The low four bits of state2 count down the current phase, and bit 16 tells whether it is the
  // sounding one.
  uint32_t counter = ch.state2 & 15;
  if (counter) {
    ch.state2 = static_cast<uint8_t>((ch.state2 & ~15) | (counter - 1));
    return;
  }
  const bool on = !(ch.state2 & 16);
  // Sounding phases load x and silent ones y. The tick that switches counts too, so x of 2 sounds
  // for three tracker ticks.
  counter = on ? x : y;
  ch.state2 = static_cast<uint8_t>((ch.state2 & ~31) | (on ? 16 : 0) | (counter & 15));
  // Level 3 mutes through the channel's audible flag and leaves volumes alone. Lower levels set
  // the voices' volume to 0 or back to the channel's default volume.
  if (mus_seq.level == 3) {
    if (on) ch.state2 |= MUS_CH_AUDIBLE;
    else ch.state2 &= static_cast<uint8_t>(~MUS_CH_AUDIBLE);
  } else {
    Tremor t{on, ch.default_volume};
    mus_voices_apply(c, tremor_op, &t);
  }
}

void fx_j_arpeggio(uint32_t c) {
  read_and_remember(c);
  mus_slot_add_voices(c, 42);
}
void fx_j_arpeggio_tick(uint32_t v, uint32_t s) {
  if (!mus_tracker_tick()) return;
  MUS_VSLOT* slot = mus_vslot(v, s);
  // Ticks are fine ticks, so dividing by 6 gives the tracker tick, which cycles through the base
  // note, x notes up and y notes up, starting again at each row.
  const uint32_t k = (mus_tick_in_row() / 6) % 3, p = slot->param & 255;
  slot->modifier = k == 0 ? 65536 : mus_note_table[60 + (k == 1 ? p >> 4 : p & 15)];
}

// ---- M O Q T V X

void fx_m_channel_volume(uint32_t c) {
  read_and_remember(c);
  // Parameters run to 64 and the stored volume to 128, hence the doubling; values above 64 are
  // ignored.
  if (mus_seq.level == 3 && p8() <= 64) chan(c).volume = static_cast<uint8_t>(p8() * 2);
}

void offset_op(uint32_t v, void* ctx) {
  MUS_VOICE& vo = mus_voices[v];
  // Applies just to a voice that still stands on its first sample, so O without a new note leaves
  // a playing voice where it is.
  if (!vo.sample || vo.position != vo.sample->data || vo.fraction) return;
  const uint64_t offset = *static_cast<uint64_t*>(ctx);
  const uint64_t end = static_cast<uint64_t>(vo.end - vo.sample->data);
  if (offset >= end) {
    // The low bits of flags4 say what happens past the end: 0 ignores the offset, 1 wraps it into
    // the loop, and other values, or 1 on a voice without a loop, end the voice.
    const uint32_t mode = mus_seq.header->flags4 & 3;
    if (mode == 0) return;
    if (mode == 1 && (vo.flags & MUS_VF_LOOP) && vo.loop_length) {
      // With the end at 1000 and a loop of 400, offset 1300 lands at 600 + 700 % 400 = 900.
      const uint64_t start = end - vo.loop_length;
      vo.position = vo.sample->data + start + (offset - start) % vo.loop_length;
    } else {
      mus_voice_end(v);
      return;
    }
  } else {
    vo.position = vo.sample->data + offset;
  }
  // The mixer state is restarted for the new position first; the gains are set to zero afterwards
  // so that these values are the ones left in place.
  mus_mix_voice_start(v);
  mus_voice_mix[v].ramp_unset = false;
  mus_voice_mix[v].current_left = mus_voice_mix[v].current_right = 0;
}
void fx_o_sample_offset(uint32_t c) {
  read_and_remember(c);
  // The parameter counts blocks of 256, and the low nibble set by S sub-command 10 adds blocks of
  // 65536: 0x10 with a nibble of 1 gives 4096 + 65536 = 69632.
  uint64_t offset = uint64_t{p8()} * 256 + uint64_t{chan(c).offset_retrig & 15u} * 65536;
  mus_voices_apply(c, offset_op, &offset);
}

void fx_q_retrigger(uint32_t c) {
  read_and_remember(c);
  global_effect(c, 49);
}
struct Freq {
  uint32_t f;
};
void freq_op(uint32_t v, void* ctx) { voice_set_frequency(v, static_cast<Freq*>(ctx)->f); }
void fx_q_retrigger_tick(uint32_t, uint32_t g) {
  if (!mus_tracker_tick()) return;
  const uint32_t c = global_target(g);
  if (c >= mus_seq.channel_count) return;
  const uint32_t p = mus_global_slots[g].param & 255, x = p >> 4;
  uint32_t y = p & 15;
  // An interval of 0 switches the effect off below level 3 and counts as 1 at level 3.
  if (!y) {
    if (mus_seq.level < 3) return;
    y = 1;
  }
  MUS_CHANNEL& ch = chan(c);
  const uint32_t countdown = ch.offset_retrig >> 4;
  if (countdown) {
    ch.offset_retrig = static_cast<uint8_t>((ch.offset_retrig & 15) | ((countdown - 1) << 4));
    return;
  }
  // Reloaded with y - 1 because the retriggering tick counts as well: y of 3 loads 2, waits two
  // ticks and fires on the third. The low nibble belongs to the sample offset and must survive.
  ch.offset_retrig = static_cast<uint8_t>((ch.offset_retrig & 15) | ((y - 1) << 4));
  if (mus_seq.level == 3 && !mus_voices_count(c)) return;
  int32_t v = ch.note_volume;
  static const int32_t add[16] = {0, -2, -4, -8, -16, -32, 0, 0, 0, 2, 4, 8, 16, 32, 0, 0};
  // The x nibble changes the volume at each retrigger: 6 takes two thirds (96 becomes 64), 7 half,
  // 14 one and a half times and 15 double. The rest add from the table, and the result is held to
  // 0 to 128.
  if (x == 6) v = v * 2 / 3;
  else if (x == 7) v /= 2;
  else if (x == 14) v = v * 3 / 2;
  else if (x == 15) v *= 2;
  else v += add[x];
  const uint8_t volume = clamp128(v);
  ch.note_volume = volume;
  if (!(ch.flags & MUS_CH_HAS_SAMPLE)) return;
  const MUS_EVENT saved = ev();
  // Kept from before the trigger, so the retriggered voice goes on at the pitch that earlier
  // slides had reached.
  Freq f{ch.frequency};
  const uint32_t id = ch.sample;
  mus_seq.ev.param = (id & 255) | (uint32_t{volume} << 8) | (255u << 16) | ((id >> 8) << 24);
  mus_seq.ev.count = 4;
  mus_seq.ev.note = ch.note;
  const uint8_t mode = mus_seq.ev.mode;
  mus_note_trigger(c);
  // The trigger clears the countdown at level 3; the next retrigger is still y ticks away.
  chan(c).offset_retrig = static_cast<uint8_t>((chan(c).offset_retrig & 15) | ((y - 1) << 4));
  // The addressing mode is put back before the voices are looked up again, in case the trigger
  // changed it.
  mus_seq.ev.mode = mode;
  mus_voices_apply(c, freq_op, &f);
  mus_seq.ev = saved;
}

void fx_t_tempo(uint32_t c) {
  read_and_remember(c);
  const uint32_t p = p8();
  // The clock takes a time, not a rate: 125 gives 4800000. Smaller parameters are tempo slides at
  // level 3, and no slot is added for them while seeking.
  if (p >= (mus_seq.level == 3 ? 32u : 33u)) mus_clock_tempo_set(600000000u / p);
  else if (mus_seq.level == 3 && !mus_seq.seeking) global_effect(c, 52);
}
void fx_t_tempo_tick(uint32_t, uint32_t g) {
  if (mus_first_tick() || !mus_tracker_tick() || !mus_clock.tempo) return;
  const uint32_t p = mus_global_slots[g].param & 255, y = p & 15;
  // The stored time is turned back into quarter units of the T parameter: 4800000 gives 500, which
  // is 125. 0x12 then makes it 508, or 127, on each tracker tick after the first. The limits 128
  // and 1020 correspond to 32 and 255.
  int64_t q = 2400000000ll / mus_clock.tempo;
  if ((p >> 4) == 1) q += 4 * y;
  else if ((p >> 4) == 0) q -= 4 * y;
  q = q < 128 ? 128 : (q > 1020 ? 1020 : q);
  mus_clock_tempo_set(static_cast<uint32_t>(2400000000ll / q));
}

void fx_v_global_volume(uint32_t c) {
  read_and_remember(c);
  const uint32_t p = p8();
  // Level 3 sets the mix level directly on a scale to 128; lower levels set the global volume from
  // a scale to 64. Values beyond the scale are ignored.
  if (mus_seq.level == 3) {
    if (p <= 128) mus_seq.mix_level = static_cast<uint8_t>(p);
  } else if (p <= 64) {
    mus_seq.global_volume = static_cast<uint8_t>(p * 2);
  }
}

void pan_set_op(uint32_t v, void* ctx) { mus_voices[v].pan = *static_cast<uint8_t*>(ctx); }
void fx_x_set_pan(uint32_t c) {
  read_and_remember(c);
  // Works at level 3 alone, and a parameter above 128 is ignored, not clamped.
  if (mus_seq.level != 3 || p8() > 128) return;
  uint8_t pan = static_cast<uint8_t>(p8());
  chan(c).pan = pan;
  mus_voices_apply(c, pan_set_op, &pan);
}

// ---- S and the note delay

void fx_s_special(uint32_t c) {
  read_and_remember(c);
  const uint32_t p = p8(), x = p >> 4, y = p & 15, level = mus_seq.level;
  MUS_CHANNEL& ch = chan(c);
  switch (x) {
    case 1:
      // Bit 64 of the waveform byte turns glissando on; the tone portamento tick reads it to snap
      // the pitch to whole notes.
      if (level == 2) ch.waveforms = static_cast<uint8_t>(y ? ch.waveforms | 64 : ch.waveforms & ~64);
      break;
    case 3:
    case 4: {
      if (level == 3 && y > 3) break;
      // The waveform byte packs three choices of two bits each: vibrato in bits 0 and 1, tremolo
      // in 2 and 3, panbrello in 4 and 5. Below level 3 a y without its 4 bit also restarts the
      // wave.
      const uint32_t shift = x == 3 ? 0 : 2;
      ch.waveforms = static_cast<uint8_t>((ch.waveforms & ~(3u << shift)) | ((y & 3) << shift));
      if (level < 3 && !(y & 4)) (x == 3 ? ch.vibrato_pos : ch.tremolo_pos) = 0;
      break;
    }
    case 5:
      ch.waveforms = static_cast<uint8_t>((ch.waveforms & ~(3u << 4)) | ((y & 3) << 4));
      break;
    case 6:
      // Lengthens the row by y tracker ticks of six fine ticks each; several channels add up.
      if (level == 3) mus_seq.row_countdown += static_cast<int32_t>(y * 6);
      break;
    case 8:
      ch.pan = static_cast<uint8_t>(y * 8);
      break;
    case 10:
      if (level == 3) ch.offset_retrig = static_cast<uint8_t>((ch.offset_retrig & 0xF0) | y);
      break;
    case 11:
      // Below level 3 all channels share one pattern loop held in mus_seq; at level 3 each channel
      // has its own.
      if (level < 3) {
        if (level == 1 && mus_seq.loop_row < 0) mus_seq.loop_row = mus_params.row;
        if (y == 0) {
          mus_seq.loop_row = mus_params.row;
          mus_seq.loop_started = false;
          break;
        }
        // At level 1, meeting a loop end again with no loop start passed in between asks for the
        // song to end, since it would otherwise repeat forever.
        if (level == 1 && mus_seq.loop_started) {
          mus_seq.end_request = true;
          break;
        }
        mus_seq.loop_started = true;
        // With y of 2, the first pass stores 2 and loops, the second lowers it to 1 and loops, and
        // the third finds 1, clears it and plays on. The rows are heard three times.
        if (mus_seq.loop_counter == 1) {
          if (level == 2 && mus_params.row >= 63) mus_seq.loop_row = 0;
          mus_seq.loop_counter = 0;
        } else if (mus_seq.loop_counter == 0) {
          mus_seq.loop_counter = y;
          mus_seq.loop_pending = true;
        } else {
          --mus_seq.loop_counter;
          mus_seq.loop_pending = true;
        }
      } else {
        if (y == 0) {
          ch.loop_row = mus_params.row;
          break;
        }
        if (ch.loop_counter == 1) {
          ch.loop_counter = 0;
          // A finished loop moves the start to the next row, so a later loop end without its own
          // start does not go back into this one.
          ch.loop_row = mus_params.row >= 63 ? 0 : mus_params.row + 1u;
          break;
        }
        // One is added because the next line counts down at once: y of 2 goes 3, 2, 1 and loops
        // twice, the same number of repeats as at the lower levels.
        if (ch.loop_counter == 0) ch.loop_counter = static_cast<uint8_t>(y + 1);
        if (--ch.loop_counter > 0) {
          ch.flags |= MUS_CH_LOOP;
          mus_seq.loop_pending = true;
        }
      }
      break;
    case 14:
      // At level 3 the first delay on a row wins; a second one does not replace it.
      if (level == 3 && mus_seq.pattern_delay) break;
      mus_seq.pattern_delay = y;
      // The row and its repeats: every running effect lasts through all of them.
      mus_seq.slot_hold = y ? y + 1 : 0;
      break;
    default:
      break;
  }
  // The slot lets the tick handler carry out sub-commands 8 and 12 on the voices. Seeking plays no
  // voices, so it adds none.
  if (!mus_seq.seeking) mus_slot_add_voices(c, 51);
}

void fx_s_special_tick(uint32_t v, uint32_t s) {
  MUS_VSLOT* slot = mus_vslot(v, s);
  const uint32_t p = slot->param & 255, x = p >> 4;
  uint32_t y = p & 15;
  if (x == 8 && mus_first_tick()) {
    mus_voices[v].pan = static_cast<uint8_t>(y * 8);
  } else if (x == 12 && mus_tracker_tick()) {
    if (y == 0) {
      if (mus_seq.level < 3) return;
      y = 1;
    }
    // The voice is keyed off once tracker tick y begins. If the row has no such tick, the cut does
    // not happen.
    if (mus_tick_in_row() / 6 == y) mus_voice_key_off(v);
  }
}

void ev_note_delay(uint32_t c) {
  read_and_remember(c);
  const uint32_t p = p8();
  if ((p >> 4) != 0xD) return;
  uint32_t y = p & 15;
  if (y == 0) {
    if (mus_seq.level < 3) {
      // A delay of 0 is marked with -1 below level 3, while level 3 treats it as one tick.
      mus_seq.delay[c] = -1;
      return;
    }
    y = 1;
  }
  mus_seq.delay[c] = static_cast<int32_t>(y * 6);
  // Both scan limits are raised to take in this channel and are not lowered here, so other delayed
  // channels stay in range.
  if (mus_seq.scan1 < c + 1) mus_seq.scan1 = c + 1;
  if (mus_seq.scan2 < c + 1) mus_seq.scan2 = c + 1;
}

}  // namespace

MUS_RANDOM_CB mus_fx_random = mus_cb_random;

uint32_t mus_fx_random_value() {
  uint32_t r = 0;
  // A missing callback, or one that returns null, yields 0, so the random waveforms then stay at a
  // constant -255.
  const uint32_t* got = mus_fx_random ? mus_fx_random(&r) : nullptr;
  return got ? *got : 0;
}

// Groups commands by the form of the modifier in their voice slots. Tone portamento and arpeggio
// rest at 65536, the two vibratos and tremolo leave signed amounts that rest at 0, and 0 here
// means the command has no modifier.
uint32_t mus_fx_modifier_kind(uint32_t command) {
  switch (command) {
    case 39:
    case 42:
      return 3;
    case 40:
    case 53:
      return 2;
    case 50:
      return 4;
    default:
      return 0;
  }
}

int32_t mus_fx_period_clamp(int64_t period) {
  // Bits 5 and 6 of flags1 choose the rule, and 2 applies when no header is set. Rule 0 wraps to
  // 16 bits, so 65537 becomes 1; rule 1 holds the period between 0 and the largest signed value;
  // the others hold it between 1 and 65535.
  switch ((mus_seq.header ? mus_seq.header->flags1 >> 5 : 2) & 3) {
    case 0:
      return static_cast<int32_t>(period & 0xFFFF);
    case 1:
      return period < 0 ? 0 : static_cast<int32_t>(period > 0x7FFFFFFF ? 0x7FFFFFFF : period);
    default:
      return static_cast<int32_t>(period < 1 ? 1 : (period > 65535 ? 65535 : period));
  }
}

int32_t mus_fx_waveform(uint32_t waveform, uint32_t position) {
  if (!tables_ready) waveforms_build();
  position &= 63;
  if (mus_seq.level == 3) {
    // Level 3 samples its 256-entry wave at every fourth entry, so both table sizes answer to the
    // same 64 positions. Waveform numbers above 1 give the square; the random one is handled by
    // the callers.
    const uint32_t i = position * 4;
    return waveform == 0 ? sine256[i] : waveform == 1 ? ramp256[i] : square256[i];
  }
  return waveform == 0 ? sine64[position] : waveform == 1 ? ramp64[position] : square64[position];
}

void mus_fx_tables_build() {
  if (!tables_ready) waveforms_build();
  MUS_EVENT_TABLE& t = mus_event_table;
  // Every entry gets a default first, so no command can reach an empty pointer; the assignments
  // below then replace them. The default still reads the event, which keeps the read position in
  // step with the data.
  for (int i = 0; i < 128; ++i) {
    t.row[i] = ev_default;
    t.seek[i] = ev_default;
    t.tick[i] = no_tick;
    // Must agree with the commands that are added as global slots, because the second argument of
    // an expiry handler is a global slot for these and a voice's own slot for the rest.
    const bool global = i == 34 || i == 35 || i == 36 || i == 41 || i == 46 || i == 48 || i == 49 || i == 52 ||
                        i == 55 || i == 59 || (i >= 63 && (i - 63) % 4 == 0);
    t.expiry[i] = global ? global_slot_clear : voice_slot_clear;
  }
  t.row[MUS_CMD_NOTE_ON] = ev_note_on;
  t.row[MUS_CMD_KEY_OFF] = ev_key_off;
  t.row[MUS_CMD_VOLUME] = ev_volume;
  t.row[MUS_CMD_INSTRUMENT] = ev_instrument;
  for (int i = 16; i < 32; ++i) t.row[i] = t.seek[i] = ev_selector;
  // The position in this list decides the command number: entry 0 is command 33 and D, at entry 3,
  // is 36. Inserting or moving an entry shifts those after it away from their tick handlers.
  const MUS_ROW_HANDLER effects[25] = {
      fx_a_speed,         fx_b_jump,          fx_c_break,          fx_d_volume_slide,        fx_e_porta_down,
      fx_f_porta_up,      fx_g_tone_porta,    fx_h_vibrato,        fx_i_tremor,              fx_j_arpeggio,
      fx_k_vibrato_slide, fx_l_tone_slide,    fx_m_channel_volume, fx_n_channel_volume_slide, fx_o_sample_offset,
      fx_p_pan_slide,     fx_q_retrigger,     fx_r_tremolo,        fx_s_special,             fx_t_tempo,
      fx_u_fine_vibrato,  fx_v_global_volume, fx_w_global_volume_slide, fx_x_set_pan,       fx_y_panbrello};
  for (int i = 0; i < 25; ++i) t.row[33 + i] = effects[i];
  t.row[MUS_CMD_NOTE_DELAY] = ev_note_delay;
  t.tick[36] = fx_d_volume_slide_tick;
  t.tick[37] = fx_e_porta_down_tick;
  t.tick[38] = fx_f_porta_up_tick;
  t.tick[39] = fx_g_tone_porta_tick;
  t.tick[40] = fx_h_vibrato_tick;
  t.tick[41] = fx_i_tremor_tick;
  t.tick[42] = fx_j_arpeggio_tick;
  t.tick[46] = fx_n_channel_volume_slide_tick;
  t.tick[48] = fx_p_pan_slide_tick;
  t.tick[49] = fx_q_retrigger_tick;
  t.tick[50] = fx_r_tremolo_tick;
  t.tick[51] = fx_s_special_tick;
  t.tick[52] = fx_t_tempo_tick;
  t.tick[53] = fx_u_fine_vibrato_tick;
  t.tick[55] = fx_w_global_volume_slide_tick;
  t.tick[57] = fx_y_panbrello_tick;
  // Seeking runs the full handler just for commands that affect timing, position or lasting
  // settings; the others are read and remembered. This copies the row entries, so it has to follow
  // their assignment.
  for (int i : {33, 34, 35, 51, 52, 59}) t.seek[i] = t.row[i];
  t.row[MUS_PREFIX_NOTE] = ev_prefix_note;
  t.row[MUS_PREFIX_ALL] = ev_prefix_all;
  t.row[MUS_PREFIX_CURRENT] = ev_prefix_current;
  t.row[MUS_PREFIX_RESERVED] = ev_prefix_reserved;
  t.row[MUS_PREFIX_IGNORE] = ev_prefix_ignore;
  for (int i = MUS_PREFIX_NOTE; i <= MUS_PREFIX_IGNORE; ++i) t.seek[i] = ev_prefix_seek;
}
