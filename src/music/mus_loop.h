// Resampling loops of the mixer, by sample format (bits 0-1) and interpolation (0 nearest, 4 linear,
// 8 three-point quadratic, 12 stepping). Only format 0, signed 8-bit mono, has working loops.
#pragma once

#include <cstdint>

#include "mus_mix.h"

struct MUS_MIX_ARGS {
  const int8_t* position;
  uint16_t fraction;
  uint32_t step;    // 16.16
  int32_t* out;     // stereo 32-bit frames
  uint32_t frames;  // block loops only
  int32_t gain_left, gain_right;
  MUS_VOICE_MIX* history;
  uint8_t index;  // the loop's own table index
};

typedef void (*MUS_MIX_LOOP)(MUS_MIX_ARGS* args);  // n frames; moves position and fraction
typedef void (*MUS_MIX_FRAME)(MUS_MIX_ARGS* args);  // one frame at the position
typedef void (*MUS_MIX_HIST)(MUS_VOICE_MIX* history);  // after the integer position moved

extern const MUS_MIX_LOOP mus_mixloop_add[16];
extern const MUS_MIX_LOOP mus_mixloop_set[16];
extern const MUS_MIX_FRAME mus_mixframe_add[16];
extern const MUS_MIX_FRAME mus_mixframe_set[16];
extern const MUS_MIX_HIST mus_mixhist[16];

inline int32_t mus_sat32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}
