// Brings the platform library up from the application description and takes it down again, and
// connects the display's redraw to the game's frame.
#include <cstdio>
#include <cstring>

#include "kq_app.h"
#include "gen_wrap.h"
#include "kq_main.h"
#include "zn_bit.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_dx.h"
#include "zn_error.h"
#include "zn_font.h"
#include "zn_input.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_lang.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_menu.h"
#include "zn_play.h"
#include "zn_sound.h"
#include "zn_dsp_splash.h"
#include "zn_str.h"

namespace {

constexpr const char* TEXTS_FILE = "data\\texts.txt";
constexpr int32_t SHORT_SIZE = 30;
constexpr int32_t NAME_SIZE = 55;

// The splash section's name part and the title share one buffer, as the splash is gone before the
// title is read.
char title[SHORT_SIZE];
char class_name[SHORT_SIZE];
// These buffers are static because the configuration blocks keep pointers to them; the texts are
// filled in later, during init.
char ini_file[NAME_SIZE];
char lng_file[NAME_SIZE];
char m3u_file[NAME_SIZE];
char menu_name[] = "Lorvane";
char icon_name[] = "Lorvane";
char icon2_name[] = "Lorvane";

ZN_DSP_RESOLUTION resolutions[] = {{320, 240, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};

ZN_DX_CONFIG dx_config;
ZN_MODULE_CONFIG error_config, list_config, str_config, font_config, play_config;
ZN_MEM_CONFIG mem_config;
ZN_IO_CONFIG io_config;
ZN_MENU_CONFIG menu_config;
ZN_INPUT_CONFIG input_config;
ZN_SOUND_CONFIG sound_config;
ZN_DSP_WINDOW_DESC window_desc;
ZN_DSP_DISPLAY_DESC display_desc;

// Stand in for the screen and mode records when the application state brings none of its own.
ZN_BITMAP screen_record;
ZN_VIDEO_MODE mode_record;

// Set by init and kept after deinit, so kq_wrappers_state returns null only until the first init.
KQ_APP_DESC* app = nullptr;
int32_t started = 0;
// Remembers that a redraw was refused. It is a flag, not a count, so several refused requests lead
// to one draw.
int32_t redraw_pending = 0;

// Empties the buffer first, so a read that writes nothing leaves an empty string; init relies on
// that for the playlist default.
void text_get(const char* key, char* buffer, int32_t size) {
  buffer[0] = '\0';
  zn_io_ini_get_string("Application", key, buffer, size - 1, TEXTS_FILE);
}

// Runs before the modules start and hands out constants and addresses. The application state must
// outlive the modules, as sound, window and display get pointers straight into it.
void blocks_fill(KQ_APP_DESC* desc) {
  KQ_APP_STATE* state = desc->state;
  if (!state->screen) state->screen = &screen_record;
  if (!state->video_mode) state->video_mode = &mode_record;

  dx_config.report = 1;
  error_config.report = list_config.report = str_config.report = font_config.report = play_config.report = 1;
  mem_config.report = 1;
  mem_config.heap_size = desc->heap_size;
  io_config.report = 1;
  io_config.archive_name = desc->archive_name;
  io_config.settings_name = ini_file;  // read after the file module's init: it keeps the pointer
  menu_config.report = 1;
  menu_config.screen_width = 800;
  menu_config.screen_height = 600;
  input_config.report = 1;
  input_config.two_directions = 0;

  sound_config.report = 1;
  sound_config.active = &state->sound_active;
  sound_config.music_on = &state->music_on;
  sound_config.effects_on = &state->effects_on;
  sound_config.music_volume = &state->music_volume;
  sound_config.sound_volume = &state->sound_volume;
  sound_config.interpolation = &state->interpolation;
  sound_config.sound_menu_pos = 2;
  sound_config.quality_menu_pos = 3;

  ZN_DSP_WINDOW_DESC& w = window_desc;
  w.debug = 1;
  w.class_name = class_name;
  w.title = title;
  w.menu_name = menu_name;
  w.icon2_name = icon2_name;
  w.icon_name = icon_name;
  w.cursor_name = nullptr;
  w.resolutions = resolutions;
  w.x = w.y = -1;
  w.width = 800;
  w.height = 600;
  w.min_width = 320;
  w.margin_x = 0;
  w.min_height = 240;
  w.margin_y = 0;
  w.game_menu_pos = 0;
  w.language_menu_pos = 0;
  // Still unknown here; init sets it once the language list is loaded, ahead of the splash and the
  // window.
  w.languages = nullptr;
  w.menu_loaded = kq_main_menu_loaded;
  w.display_menu_pos = 1;
  w.resolution_menu_pos = 7;
  w.mode_menu_pos = 4;
  w.mode_item_first = 2;
  w.fullscreen_default = 0;
  w.active = &state->active;
  w.display_ready = &state->display_ready;
  w.fullscreen = &state->fullscreen;
  w.preset_low = &state->preset_low;
  w.preset_high = &state->preset_high;
  w.instance = desc->instance;
  w.command_line = desc->command_line;
  w.show_command = desc->show_command;
  w.window_proc = desc->window_proc;
  w.window = nullptr;

  display_desc.report = 1;
  // Display and application share these two records, so the null replacements at the top must come
  // before this.
  display_desc.mode_out = state->video_mode;
  display_desc.screen_out = state->screen;
  display_desc.redraw = kq_wrappers_redraw;
  display_desc.keep_aspect = 1;
  display_desc.use_3d = desc->use_3d;
  display_desc.virtual_depth = desc->virtual_depth;
}

}  // namespace

KQ_APP_STATE* kq_wrappers_state() { return app ? app->state : nullptr; }

// An empty string stands for "no current language", which init tests by the first character. A
// valid result points into the list and must not be used after the list is freed.
const char* kq_wrappers_language_abbreviation(ZN_LANG_LIST* list) {
  if (!list || !list->entries || list->current < 0 || list->current >= list->count) return "";
  const ZN_LANG* lang = list->entries[list->current];
  return lang && lang->abbreviation ? lang->abbreviation : "";
}

// Formatted through a buffer of its own: the name part is the destination's old content.
void kq_wrappers_splash_section(char* out, size_t size, const char* splash, const char* abbreviation) {
  if (size == 0) return;
  // Room for two names of up to NAME_SIZE characters, the underscore and the terminator. "Intro"
  // and "en" give "Intro_en".
  char joined[2 * NAME_SIZE + 2];
  std::snprintf(joined, sizeof joined, "%s_%s", splash ? splash : "", abbreviation ? abbreviation : "");
  // Cut to the destination as snprintf would, without the truncation warning a "%s" copy draws.
  size_t length = std::strlen(joined);
  // Leaves a byte for the terminator: 32 joined characters going into a buffer of 30 are cut to
  // 29.
  if (length >= size) length = size - 1;
  std::memcpy(out, joined, length);
  out[length] = '\0';
}

// Brings the modules up in order and returns 0 as soon as the DirectX layer, the window or the
// display fails, without running the later steps. desc and its state must be set, and desc must
// stay alive, as app keeps the pointer.
int32_t kq_wrappers_init(KQ_APP_DESC* desc) {
  app = desc;
  blocks_fill(desc);
  // The window start registers the engine's 3D interface: the one call from the library upward.
  zn_dsp_3d_register = gen_wrap_register_3d_interface;
  KQ_APP_STATE* state = desc->state;

  if (!zn_dx_init(&dx_config)) return 0;
  zn_error_init(&error_config);
  zn_list_init(&list_config);
  zn_mem_init(&mem_config);
  zn_str_init(&str_config);
  zn_io_init(&io_config);
  zn_font_init(&font_config);
  zn_menu_init(&menu_config);

  text_get("StartSplash", title, SHORT_SIZE);
  // Fills the buffer whose address io_config already holds, so the settings name becomes valid
  // without another call.
  text_get("INIFile", ini_file, NAME_SIZE);
  text_get("LNGFile", lng_file, NAME_SIZE);

  state->languages = zn_lang_load(lng_file);
  // Must precede both the splash and the window start, which receive this same block.
  window_desc.languages = state->languages;

  // Without a current language there is no language section to show.
  const char* abbreviation = kq_wrappers_language_abbreviation(state->languages);
  if (abbreviation[0]) {
    kq_wrappers_splash_section(title, sizeof title, title, abbreviation);
    zn_dsp_splash_on(TEXTS_FILE, title, &window_desc);
  }

  // The window block points at title and class_name, so both need their final text before the
  // window is made.
  text_get("Title", title, SHORT_SIZE);
  text_get("Class", class_name, SHORT_SIZE);

  if (!zn_dsp_window_init(&window_desc)) return 0;
  state->title = title;
  state->window = window_desc.window;

  zn_input_init(&input_config);
  zn_play_init(&play_config);
  zn_sound_init(&sound_config);
  zn_input_joystick_calibration_check();

  // A redraw requested from here on is only noted, because started is still 0 until
  // kq_wrappers_start.
  if (!zn_dsp_start(&display_desc)) return 0;

  text_get("M3UFile", m3u_file, NAME_SIZE);
  if (!m3u_file[0]) std::strcpy(m3u_file, "MyMP3s.m3u");
  if (zn_sound_playlist_load(m3u_file) > 0) zn_sound_playlist_start_set(1, 1);
  return 1;
}

// Takes the library down with the DirectX layer last, as it came up first, and returns the error
// module's result.
int32_t kq_wrappers_deinit() {
  // Cleared first, so a redraw arriving during the teardown is noted and not drawn.
  started = 0;
  zn_sound_deinit();
  zn_font_deinit();
  zn_dsp_deinit();
  // app is null if init never ran. The list is freed after the display is down, and the pointer is
  // cleared so that the state does not keep a dead list.
  if (app) {
    zn_lang_free(app->state->languages);
    app->state->languages = nullptr;
  }
  zn_play_deinit();
  zn_input_deinit();
  zn_io_deinit();
  zn_str_deinit();
  zn_mem_deinit();
  zn_list_deinit();
  int32_t result = zn_error_deinit();
  zn_dx_deinit();
  return result;
}

// Ends the splash and opens the gate for drawing. The result is that of the splash call, or 1 when
// a waiting redraw was handled.
int32_t kq_wrappers_start() {
  int32_t result = zn_dsp_splash_off();
  // Has to be set before the waiting redraw, which would otherwise only be noted again.
  started = 1;
  if (redraw_pending) {
    kq_wrappers_redraw();
    result = 1;
  }
  return result;
}

// Called by the display. While the game cannot draw, the request stays pending until
// kq_wrappers_start or the display's next call gets through.
void kq_wrappers_redraw() {
  if (!started || !kq_main_can_draw()) {
    redraw_pending = 1;
    return;
  }
  kq_main_draw();
  redraw_pending = 0;
}
