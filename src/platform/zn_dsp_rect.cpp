// Resize lists of rectangles (four i16) and points (two floats) kept at the nominal screen size.
#include "zn_dsp_rect.h"

#include <cmath>
#include <cstdio>

#include "zn_dsp_box.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_list.h"
#include "zn_mem.h"

namespace {

// Rescales coordinates that callers own whenever the screen differs in size from the window
// description. An add stores the caller's pointer with a copy of its values as the reference, and
// scaling writes reference times factor back through that pointer, so rounding doesn't build up
// over repeated resizes. The two lists and both sizes live in the shared zn_dsp state. Since the
// entries keep raw pointers, a caller must remove its rectangle or point before freeing it. The
// traced variants add duplicate or missing-entry warnings around the plain functions.
struct Scale {
  double sx;
  float sy;
};

// False while the screen or the nominal size is missing, or a side is 0.
bool scale_get(Scale* s) {
  // On false the caller's Scale stays unset, so each caller has to test the result before using
  // it. The tests also keep zero out of the divisions here and in the modify functions, which
  // divide by these factors.
  const ZN_DSP_WINDOW_DESC* wd = zn_dsp.window_desc;
  if (wd == nullptr || wd->width <= 0 || wd->height <= 0 || zn_dsp.screen.width <= 0 || zn_dsp.screen.height <= 0)
    return false;
  // The cast forces a floating-point division: a screen 800 wide over a nominal 640 gives 1.25,
  // not 1.
  s->sx = static_cast<double>(zn_dsp.screen.width) / wd->width;
  s->sy = static_cast<float>(static_cast<double>(zn_dsp.screen.height) / wd->height);
  return true;
}

// Truncated toward zero and held inside the i16 range.
int16_t to_i16(double v) {
  // The negated comparison also catches NaN, which compares false with everything, and turns it
  // into -32768. Both limits are tested before the cast because converting an out-of-range double
  // to int16_t is undefined.
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

bool report_on() { return zn_dsp.display_desc != nullptr && zn_dsp.display_desc->report != 0; }
bool names_on() { return report_on(); }

// Makes the list on first use. The result can still be null if creation fails, so the add
// functions check it.
ZN_LIST* list_of(ZN_LIST** list) {
  if (*list == nullptr) zn_list_create(list);
  return *list;
}

// Matches by address, not by coordinates, and returns the first hit. It uses the list's own
// iterator, so calling it inside another walk of the same list would disturb that walk.
template <class Entry, class Target>
Entry* find(ZN_LIST* list, Target* target) {
  if (list == nullptr) return nullptr;
  zn_list_iter_reset(list);
  while (zn_list_iter_has_next(list)) {
    auto* e = static_cast<Entry*>(zn_list_iter_next(list));
    if (e->target == target) return e;
  }
  return nullptr;
}

// Indices 0 and 2 scale horizontally, 1 and 3 vertically. With sx 1.25 a reference of 10 becomes
// 12.5 and is stored as 12; the reference stays 10 for the next resize.
void rect_scale(ZN_DSP_RESIZE_RECT* e, const Scale& s) {
  e->target[0] = to_i16(e->reference[0] * s.sx);
  e->target[2] = to_i16(e->reference[2] * s.sx);
  e->target[1] = to_i16(static_cast<float>(e->reference[1]) * s.sy);
  e->target[3] = to_i16(static_cast<float>(e->reference[3]) * s.sy);
}

// Unlike rectangles, points keep their fraction and aren't clamped: 10 at a factor of 1.25 becomes
// 12.5.
void point_scale(ZN_DSP_RESIZE_POINT_FLOAT* e, const Scale& s) {
  e->target[0] = static_cast<float>(s.sx * e->reference[0]);
  e->target[1] = s.sy * e->reference[1];
}

template <class Entry>
void entry_free(Entry* e) {
  zn_mem_free(e);
}

// Every entry of the target goes: a rectangle added twice and removed once must not leave an entry
// that writes into the caller's freed memory.
template <class Entry, class Target>
int32_t remove_all(ZN_LIST* list, Target* target) {
  int32_t removed = 0;
  // The search restarts from the head after each removal, so no iterator is held across a change
  // to the list.
  while (Entry* e = find<Entry>(list, target)) {
    zn_list_remove(list, e);
    entry_free(e);
    removed = 1;
  }
  return removed;
}

// Empties the list but keeps the list object, which can take new entries afterwards.
template <class Entry>
void free_all(ZN_LIST* list) {
  if (list == nullptr) return;
  while (void* e = zn_list_pop_first(list)) entry_free(static_cast<Entry*>(e));
}

int32_t rect_add(int16_t* rect, const char* file, int32_t line) {
  if (rect == nullptr) return 0;
  ZN_LIST* list = list_of(&zn_dsp.rect_list);
  if (list == nullptr) return 0;
  auto* e = static_cast<ZN_DSP_RESIZE_RECT*>(zn_mem_malloc(sizeof(ZN_DSP_RESIZE_RECT)));
  if (e == nullptr) return 0;
  if (names_on()) {
    if (file != nullptr)
      zn_mem_name_file_line(e, "zn_dsp_rect_add", file, line);
    else
      zn_mem_name(e, "zn_dsp_rect_add");
  }
  e->target = rect;
  // The reference is copied before any scaling, so the rectangle must hold nominal-size values at
  // the time of the add.
  for (int i = 0; i < 4; i++) e->reference[i] = rect[i];
  // The entry belongs to the list only once the append succeeds; until then it has to be freed
  // here.
  if (!zn_list_append(list, e)) {
    zn_mem_free(e);
    return 0;
  }
  Scale s;
  // Without a valid scale the add still succeeds, and the rectangle keeps its nominal values until
  // a later resize.
  if (scale_get(&s)) rect_scale(e, s);
  return 1;
}

int32_t point_add(float* point, const char* file, int32_t line) {
  if (point == nullptr) return 0;
  ZN_LIST* list = list_of(&zn_dsp.point_list);
  if (list == nullptr) return 0;
  auto* e = static_cast<ZN_DSP_RESIZE_POINT_FLOAT*>(zn_mem_malloc(sizeof(ZN_DSP_RESIZE_POINT_FLOAT)));
  if (e == nullptr) return 0;
  if (names_on()) {
    if (file != nullptr)
      zn_mem_name_file_line(e, "zn_dsp_point_float_add", file, line);
    else
      zn_mem_name(e, "zn_dsp_point_float_add");
  }
  e->target = point;
  e->reference[0] = point[0];
  e->reference[1] = point[1];
  if (!zn_list_append(list, e)) {
    zn_mem_free(e);
    return 0;
  }
  Scale s;
  if (scale_get(&s)) point_scale(e, s);
  return 1;
}

// The format must take a string and then an int. Text beyond the buffer is cut off, and a null
// file prints as empty.
void warn(const char* format, const char* file, int32_t line, const char* caption) {
  char text[600];
  std::snprintf(text, sizeof(text), format, file ? file : "", static_cast<int>(line));
  zn_dsp_message_box(text, caption, 0);
}

}  // namespace

// Each list is also made on its first add, so a failure here costs nothing but that retry.
void zn_dsp_resize_lists_create() {
  list_of(&zn_dsp.rect_list);
  list_of(&zn_dsp.point_list);
}

// Entries are freed before the lists that hold them. Clearing the pointers lets a later add build
// new lists; the callers' rectangles and points keep their last scaled values.
void zn_dsp_resize_lists_destroy() {
  zn_dsp_rect_list_free();
  zn_dsp_point_float_list_free();
  if (zn_dsp.rect_list) zn_list_destroy(zn_dsp.rect_list);
  if (zn_dsp.point_list) zn_list_destroy(zn_dsp.point_list);
  zn_dsp.rect_list = nullptr;
  zn_dsp.point_list = nullptr;
}

int32_t zn_dsp_rect_add(int16_t* rect) { return rect_add(rect, nullptr, 0); }

int32_t zn_dsp_rect_add_traced(const char* file, int32_t line, int16_t* rect) {
  // Duplicates are looked for only while reporting is on; otherwise a second add creates a second
  // entry.
  if (report_on() && find<ZN_DSP_RESIZE_RECT>(zn_dsp.rect_list, rect) != nullptr) {
    warn("Warning: Rectangle already added to the resize list. file %s, line %d", file, line, "in zn_dsp_rect_add ()");
    return 0;
  }
  return rect_add(rect, file, line);
}

int32_t zn_dsp_rect_remove(int16_t* rect) { return remove_all<ZN_DSP_RESIZE_RECT>(zn_dsp.rect_list, rect); }

int32_t zn_dsp_rect_remove_traced(const char*, int32_t, int16_t* rect) { return zn_dsp_rect_remove(rect); }

// The option decides how the caller's current values are read. At a factor of 1.25 and rect[0] of
// 125, ZN_DSP_MODIFY_REFERENCE stores 125 as the reference and writes 156 to the rectangle.
// Without it, 125 counts as a screen value: the reference becomes 100 and the rectangle is left
// alone. A null or unlisted rectangle returns 0 before it is read.
int32_t zn_dsp_rect_modify(int16_t* rect, uint32_t options) {
  auto* e = find<ZN_DSP_RESIZE_RECT>(zn_dsp.rect_list, rect);
  if (e == nullptr) return 0;
  for (int i = 0; i < 4; i++) e->reference[i] = rect[i];
  Scale s;
  // With no scale available, the values just copied stand as the reference under either option.
  if (!scale_get(&s)) return 1;
  if (options & ZN_DSP_MODIFY_REFERENCE) {
    rect_scale(e, s);
  } else {
    e->reference[0] = to_i16(rect[0] / s.sx);
    e->reference[2] = to_i16(rect[2] / s.sx);
    e->reference[1] = to_i16(static_cast<float>(rect[1]) / s.sy);
    e->reference[3] = to_i16(static_cast<float>(rect[3]) / s.sy);
  }
  return 1;
}

int32_t zn_dsp_rect_modify_traced(const char* file, int32_t line, int16_t* rect, uint32_t options) {
  // This warning appears whether or not reporting is on, unlike the one for a duplicate add.
  if (find<ZN_DSP_RESIZE_RECT>(zn_dsp.rect_list, rect) == nullptr) {
    warn("Warning: Rectangle not in the resize list. file %s, line %d", file, line, "in zn_dsp_rect_modify ()");
    return 0;
  }
  return zn_dsp_rect_modify(rect, options);
}

// Writes through every stored pointer, so each listed rectangle must still be alive. If either
// size is unusable, nothing is changed.
void zn_dsp_rect_resize_all() {
  Scale s;
  if (zn_dsp.rect_list == nullptr || !scale_get(&s)) return;
  zn_list_iter_reset(zn_dsp.rect_list);
  while (zn_list_iter_has_next(zn_dsp.rect_list))
    rect_scale(static_cast<ZN_DSP_RESIZE_RECT*>(zn_list_iter_next(zn_dsp.rect_list)), s);
}

void zn_dsp_rect_list_free() { free_all<ZN_DSP_RESIZE_RECT>(zn_dsp.rect_list); }

int32_t zn_dsp_point_float_add(float* point) { return point_add(point, nullptr, 0); }

int32_t zn_dsp_point_float_add_traced(const char* file, int32_t line, float* point) {
  if (report_on() && find<ZN_DSP_RESIZE_POINT_FLOAT>(zn_dsp.point_list, point) != nullptr) {
    warn("Warning: Point_float already added to the resize list. file %s, line %d", file, line,
         "in zn_dsp_point_float_add ()");
    return 0;
  }
  return point_add(point, file, line);
}

int32_t zn_dsp_point_float_remove(float* point) {
  return remove_all<ZN_DSP_RESIZE_POINT_FLOAT>(zn_dsp.point_list, point);
}

int32_t zn_dsp_point_float_remove_traced(const char*, int32_t, float* point) { return zn_dsp_point_float_remove(point); }

// Follows the same two readings as the rectangle version, but the division back to nominal size
// keeps the fraction.
int32_t zn_dsp_point_float_modify(float* point, uint32_t options) {
  auto* e = find<ZN_DSP_RESIZE_POINT_FLOAT>(zn_dsp.point_list, point);
  if (e == nullptr) return 0;
  e->reference[0] = point[0];
  e->reference[1] = point[1];
  Scale s;
  if (!scale_get(&s)) return 1;
  if (options & ZN_DSP_MODIFY_REFERENCE) {
    point_scale(e, s);
  } else {
    e->reference[0] = static_cast<float>(point[0] / s.sx);
    e->reference[1] = point[1] / s.sy;
  }
  return 1;
}

int32_t zn_dsp_point_float_modify_traced(const char* file, int32_t line, float* point, uint32_t options) {
  if (find<ZN_DSP_RESIZE_POINT_FLOAT>(zn_dsp.point_list, point) == nullptr) {
    warn("Warning: Point_float not in the resize list. file %s, line %d", file, line, "in zn_dsp_point_float_modify ()");
    return 0;
  }
  return zn_dsp_point_float_modify(point, options);
}

void zn_dsp_point_float_resize_all() {
  Scale s;
  if (zn_dsp.point_list == nullptr || !scale_get(&s)) return;
  zn_list_iter_reset(zn_dsp.point_list);
  while (zn_list_iter_has_next(zn_dsp.point_list))
    point_scale(static_cast<ZN_DSP_RESIZE_POINT_FLOAT*>(zn_list_iter_next(zn_dsp.point_list)), s);
}

void zn_dsp_point_float_list_free() { free_all<ZN_DSP_RESIZE_POINT_FLOAT>(zn_dsp.point_list); }
