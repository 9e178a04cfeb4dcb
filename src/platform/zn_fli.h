// FLI and FLC animations: the whole file is held in memory and decoded one frame at a time into an
// 8-bit frame buffer and a 256-entry palette. Everything lives in the caller's record.
#pragma once

#include <cstdint>

#include "zn_bit.h"

struct ZN_PALETTE;

enum : uint16_t {
  ZN_FLI_KIND_FLI = 1,
  ZN_FLI_KIND_FLC = 2,
};

constexpr uint16_t ZN_FLI_MAGIC_FLI = 0xAF11;
constexpr uint16_t ZN_FLI_MAGIC_FLC = 0xAF12;
constexpr uint32_t ZN_FLI_HEADER_SIZE = 128;

struct ZN_FLI {
  int16_t x;  // copied into the drawn frame's position; the copy does not use it
  int16_t y;
  uint16_t width;
  uint16_t height;
  uint32_t frame_size;  // width x height bytes
  uint16_t frame_count;
  uint16_t current_frame;  // 0 before the first frame, then 1 .. frame_count
  uint16_t kind;
  uint16_t depth;  // always 8
  uint32_t delay;  // ms between frames
  uint32_t last_frame_time;
  uint32_t palette_changed;  // set by every colour chunk, cleared only by the caller
  ZN_PALETTE* palette;
  uint8_t* first_frame;
  uint8_t* next_frame;
  uint8_t* loop_frame;
  uint8_t* frame_buffer;
  uint8_t* file_data;  // the file from byte 128 on
  char* name;
  uint32_t data_size;  // bytes of file_data: every chunk is checked against it
  // The frame last drawn, kept until the next draw or the close: in 3D mode the copy only queues it
  // as a sprite of its texture, which the frame end draws later.
  ZN_BITMAP shown;
};

int32_t zn_fli_open(ZN_FLI* fli, const char* name, int32_t mode);
void zn_fli_close(ZN_FLI* fli);
int32_t zn_fli_frame_next(ZN_FLI* fli, int32_t force);
void zn_fli_rewind(ZN_FLI* fli);
void zn_fli_frame_clear(ZN_FLI* fli);
void zn_fli_draw(ZN_FLI* fli, ZN_BITMAP* destination, int32_t mode);
