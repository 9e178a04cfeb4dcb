// Event handlers: note commands, the S3M effects A to Y by compatibility level, their per-tick steps,
// and the waveform and factor tables they use.
#pragma once

#include <cstdint>

#include "mus.h"

constexpr uint64_t MUS_PERIOD_BASE = 3665166336u;  // period x frequency (C-4 at 8363 Hz has period 1712)

// Modifier kinds the mixer reads from a voice slot's command: 2 period add, 3 frequency factor, 4 volume add.
uint32_t mus_fx_modifier_kind(uint32_t command);
int32_t mus_fx_period_clamp(int64_t period);  // by header flags 1 bits 5-6
int32_t mus_fx_waveform(uint32_t waveform, uint32_t position);  // position 0..63 (level 3 reads x 4)
extern MUS_RANDOM_CB mus_fx_random;  // the engine's random callback, set at start-up
uint32_t mus_fx_random_value();
void mus_fx_tables_build();
