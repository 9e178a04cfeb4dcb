// Resize lists: positions given for the nominal screen size, rescaled whenever the virtual screen
// changes size. Callers register their own variables; the display writes the scaled values there.
#pragma once

#include <cstdint>

#include "zn_bit.h"

struct ZN_DSP_RESIZE_RECT {
  int16_t* target;  // x, y, then the second corner or the size
  int16_t reference[4];
};

struct ZN_DSP_RESIZE_POINT_FLOAT {
  float* target;
  float reference[2];
};

enum : uint32_t { ZN_DSP_MODIFY_REFERENCE = 1 };  // the caller wrote new reference values

void zn_dsp_resize_lists_create();
void zn_dsp_resize_lists_destroy();

int32_t zn_dsp_rect_add(int16_t* rect);
int32_t zn_dsp_rect_add_traced(const char* file, int32_t line, int16_t* rect);
int32_t zn_dsp_rect_remove(int16_t* rect);
int32_t zn_dsp_rect_remove_traced(const char* file, int32_t line, int16_t* rect);
int32_t zn_dsp_rect_modify(int16_t* rect, uint32_t options);
int32_t zn_dsp_rect_modify_traced(const char* file, int32_t line, int16_t* rect, uint32_t options);
void zn_dsp_rect_resize_all();
void zn_dsp_rect_list_free();

int32_t zn_dsp_point_float_add(float* point);
int32_t zn_dsp_point_float_add_traced(const char* file, int32_t line, float* point);
int32_t zn_dsp_point_float_remove(float* point);
int32_t zn_dsp_point_float_remove_traced(const char* file, int32_t line, float* point);
int32_t zn_dsp_point_float_modify(float* point, uint32_t options);
int32_t zn_dsp_point_float_modify_traced(const char* file, int32_t line, float* point, uint32_t options);
void zn_dsp_point_float_resize_all();
void zn_dsp_point_float_list_free();

// A ZN_RECT is four i16 in the order the list expects.
inline int32_t zn_dsp_rect_add(ZN_RECT* rect) { return zn_dsp_rect_add(reinterpret_cast<int16_t*>(rect)); }
inline int32_t zn_dsp_rect_remove(ZN_RECT* rect) { return zn_dsp_rect_remove(reinterpret_cast<int16_t*>(rect)); }
inline int32_t zn_dsp_rect_modify(ZN_RECT* rect, uint32_t options) {
  return zn_dsp_rect_modify(reinterpret_cast<int16_t*>(rect), options);
}
