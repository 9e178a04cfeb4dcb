// The application description the program entry hands to the bring-up, the state record the game
// shares with the platform library through pointers in the modules' configuration blocks, the bring-up
// itself, the checked formatting of data-file texts and the ends of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_types.h"

struct ZN_BITMAP;
struct ZN_VIDEO_MODE;
struct ZN_LANG_LIST;

struct KQ_APP_STATE {
  int32_t active;         // the main window is active and running (the display)
  int32_t display_ready;  // a video mode is set (the display)
  int32_t fullscreen;
  int32_t preset_low;
  int32_t preset_high;
  ZN_BITMAP* screen;         // the display copies the virtual screen's record here
  ZN_VIDEO_MODE* video_mode; // the display copies the current mode here
  int32_t sound_active;
  int32_t music_on;
  int32_t effects_on;
  int32_t music_volume;
  int32_t sound_volume;
  int32_t interpolation;
  ZN_LANG_LIST* languages;
  char* title;
  OS_HWND window;
};

struct KQ_APP_DESC {
  OS_HINSTANCE instance;
  char* command_line;
  int32_t show_command;
  OS_WNDPROC window_proc;
  char* archive_name;
  uint32_t virtual_depth;
  uint32_t use_3d;
  uint32_t heap_size;
  KQ_APP_STATE* state;
};

// Bring-up and shut-down of the platform library.
int32_t kq_wrappers_init(KQ_APP_DESC* desc);
int32_t kq_wrappers_deinit();
int32_t kq_wrappers_start();
void kq_wrappers_redraw();
// The state of the kept description, null before the bring-up.
KQ_APP_STATE* kq_wrappers_state();
// "<StartSplash>_<abbreviation>" into out (cut to fit; the abbreviation may be null).
void kq_wrappers_splash_section(char* out, size_t size, const char* splash, const char* abbreviation);
// The current language's abbreviation, "" without a list or a current entry.
const char* kq_wrappers_language_abbreviation(ZN_LANG_LIST* list);

// Formats a text from the data files that should hold one conversion of the given kind ('s' for a
// text, 'd' for a number); any other conversion makes it print as it stands, so no data file ever
// drives printf.
void kq_format_one_text(char* out, size_t size, const char* format, const char* value);
void kq_format_one_number(char* out, size_t size, const char* format, int32_t value);

// Ends the process at once with the code: no shut-down, the captured frame written first. While a
// replacement is set (tests), that is called instead and returns; null restores the real end.
void kq_process_exit(int32_t code);
void kq_process_exit_set(void (*replacement)(int32_t code));
// The match's end: the settings are written back as the orderly close writes them (display,
// language, sound), then the process ends as kq_process_exit ends it.
void kq_match_end(int32_t code);
