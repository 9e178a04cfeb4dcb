/*
 * Shows a modal message box and puts the display and input back afterwards as they were.
 * zn_dsp_message_box leaves fullscreen, pauses the program and turns input off around the box,
 * then undoes these steps in reverse; zn_dsp_message_box_traced puts the source position before
 * the text and hands over to it.
 */
#include "zn_dsp_box.h"

#include <cstdio>
#include <cstring>

#include "os_box.h"
#include "os_const_win.h"
#include "os_path.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_input.h"
#include "zn_mem.h"

namespace {

void box_log(const char* text, const char* caption) {
  FILE* f = os_file_open("Warning.txt", "a+");
  if (!f) return;
  fprintf(f, "%s: %s\r\n", caption ? caption : "Error", text ? text : "");
  fflush(f);
  fclose(f);
}

void app_active_set(int on) {
  if (zn_dsp.window_desc && zn_dsp.window_desc->active) *zn_dsp.window_desc->active = on;
}

}  // namespace

int32_t zn_dsp_message_box(const char* text, const char* caption, uint32_t type) {
  if (zn_dsp.hardware_3d || (zn_dsp.display_desc && zn_dsp.display_desc->report)) box_log(text, caption);
  if (zn_dsp.hardware_3d) return 1;

  bool left_fullscreen = false;
  if (zn_dsp.fullscreen && zn_dsp.output_set) {
    zn_dsp_fullscreen_toggle();
    left_fullscreen = true;
  }
  bool paused = false;
  // Only a running program is paused, so one that was already paused is not set running when the
  // box closes.
  if (zn_dsp.running) {
    zn_dsp.running = 0;
    app_active_set(0);
    paused = true;
  }
  zn_input_enable(0);
  int32_t result = os_box_show(zn_dsp.box_owner, text, caption, type | MB_SYSTEMMODAL);
  zn_input_enable(1);
  if (paused) {
    zn_dsp.running = 1;
    app_active_set(1);
  }
  if (left_fullscreen) zn_dsp_fullscreen_toggle();
  return result;
}

int32_t zn_dsp_message_box_traced(const char* file, int32_t line, const char* text, const char* caption,
                                  uint32_t type) {
  // Before the memory module is up the buffer could not come from its heap.
  if (!zn_mem_up()) return zn_dsp_message_box(text, caption, type);
  if (!file) file = "";
  if (!text) text = "";
  // The fixed words take 13 characters, a line number up to 11 and the terminator 1, so 32 covers
  // these 25.
  size_t needed = strlen(file) + strlen(text) + 32;
  if (needed > zn_dsp.box_text_size) {
    size_t size = needed < 256 ? 256 : needed;
    auto* grown = static_cast<char*>(zn_mem_realloc(zn_dsp.box_text, size));
    // The old buffer and its size stay in place, and the text is shown without its position.
    if (!grown) return zn_dsp_message_box(text, caption, type);
    zn_dsp.box_text = grown;
    zn_dsp.box_text_size = size;
  }
  snprintf(zn_dsp.box_text, zn_dsp.box_text_size, "File %s, line %d\n%s", file, static_cast<int>(line), text);
  return zn_dsp_message_box(zn_dsp.box_text, caption, type);
}
