// The application shell. The main thread runs the loop, the window procedure, the About box and the
// shut-down; the multimedia timer's thread only counts ticks and feeds the music stream.
#include "kq_main.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kq_app.h"
#include "gen_info.h"
#include "kq_game.h"
#include "os_const_mm.h"
#include "os_const_win.h"
#include "os_box.h"
#include "os_dialog.h"
#include "os_gl.h"
#include "os_path.h"
#include "os_res.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_dsp_box.h"
#include "zn_dsp_out.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_input.h"
#include "zn_io_ini.h"
#include "zn_lang.h"
#include "zn_mem.h"
#include "zn_play.h"
#include "zn_sound.h"
#include "zn_timer.h"

namespace {

constexpr const char* TEXTS_FILE = "data\\texts.txt";
constexpr int32_t ARCHIVE_NAME_SIZE = 55;
constexpr int32_t ABOUT_TEXT_SIZE = 80;

char archive_name[ARCHIVE_NAME_SIZE];
// Read by the timer thread while the main thread tests and clears it.
std::atomic<uint32_t> tick_counter{0};
uint32_t timer_id = 0;
float frame_rate = 30.0f;
float rate_sum = 0.0f;
int32_t frame_count = 0;
uint32_t last_tick = 0;
// Index into the sound module's music table; the match plays none.
int32_t current_music = 0;
bool deinit_done = false;
void (*exit_replacement)(int32_t) = nullptr;

KQ_APP_STATE app_state = {0, 0, 0, 0, 0, nullptr, nullptr, 0, 1, 1, 70, 80, 4, nullptr, nullptr, nullptr};
KQ_APP_DESC app_desc = {nullptr, nullptr, 0, kq_main_window_proc, archive_name, 16, 1, 0x1000000, &app_state};

int32_t present_default() { return zn_dsp_display_update(); }

const KQ_MAIN_HOOKS default_hooks = {kq_main_input, kq_main_draw, present_default, kq_main_fps_update, kq_main_step};
KQ_MAIN_HOOKS hooks = default_hooks;

// The library writes these flags on the main thread; the timer thread only reads them.
int32_t flag(const int32_t& value) { return __atomic_load_n(&value, __ATOMIC_RELAXED); }

void about_get(const char* section, const char* key, char* buffer) {
  buffer[0] = '\0';
  zn_io_ini_get_string(section, key, buffer, ABOUT_TEXT_SIZE - 1, TEXTS_FILE);
}

void about_init(OS_HWND dialog) {
  char section[ABOUT_TEXT_SIZE];
  std::snprintf(section, sizeof section, "AboutBox_%s", kq_wrappers_language_abbreviation(app_state.languages));
  char title[ABOUT_TEXT_SIZE], value[ABOUT_TEXT_SIZE], text[ABOUT_TEXT_SIZE];
  about_get("Application", "Title", title);
  os_dialog_item_text_set(dialog, 101, title);
  about_get(section, "Title", value);
  kq_format_one_text(text, sizeof text, value, title);
  os_window_text_set(dialog, text);
  about_get("Application", "Version", value);
  os_dialog_item_text_set(dialog, 102, value);
  about_get(section, "Memory", value);
  kq_format_one_number(text, sizeof text, value, zn_mem_used_get());
  os_dialog_item_text_set(dialog, 107, text);
  const struct {
    int id;
    const char* key;
  } items[] = {{104, "Copyright1"}, {105, "Copyright2"}, {106, "Reserved"}, {103, "License"}};
  for (const auto& item : items) {
    about_get(section, item.key, value);
    os_dialog_item_text_set(dialog, item.id, value);
  }
  OS_RECT main_rect = {0, 0, 0, 0}, box = {0, 0, 0, 0};
  os_window_rect_get(app_state.window, &main_rect);
  os_window_rect_get(dialog, &box);
  int32_t x, y;
  kq_main_about_position(main_rect, box, &x, &y);
  os_window_set_pos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE);
}

// An end because of an error says why, on stderr and in a box where one can be shown, and gives a
// code that is not success.
int32_t fail(const std::string& why) {
  std::fprintf(stderr, "lorvane: %s\n", why.c_str());
  std::fflush(stderr);
  os_box_show(nullptr, why.c_str(), nullptr, MB_ICONHAND);
  return 1;
}

std::string working_folder() {
  std::string cwd;
  if (!os_path_cwd(&cwd)) return "(unknown)";
  if (cwd.size() > 1 && cwd.back() == '/') cwd.pop_back();
  return cwd;
}

// The game reads its data from the working folder and writes its logs and settings there; without
// either it would only show a black window and end as if it had played.
int32_t folder_check() {
  OS_FILE_STAT st;
  if (os_file_stat("RESOURCE.DAT", &st) != 0 && os_file_stat(TEXTS_FILE, &st) != 0)
    return fail("The game's data is not in the working folder " + working_folder() +
                " (neither RESOURCE.DAT nor data/texts.txt is there): start the game in its own folder.");
  FILE* probe = os_file_open("history.txt", "ab");
  if (!probe) {
    int error = errno;
    return fail("The working folder " + working_folder() + " cannot be written (" + std::strerror(error) +
                "): the game writes its settings and its logs there.");
  }
  std::fclose(probe);
  return 0;
}

}  // namespace

KQ_APP_DESC* kq_main_desc() { return &app_desc; }
uint32_t kq_main_ticks() { return tick_counter.load(); }
int32_t* kq_main_current_music() { return &current_music; }
void kq_main_ticks_set(uint32_t ticks) { tick_counter.store(ticks); }

void kq_main_hooks_set(const KQ_MAIN_HOOKS* h) {
  hooks = default_hooks;
  if (!h) return;
  if (h->input) hooks.input = h->input;
  if (h->draw) hooks.draw = h->draw;
  if (h->present) hooks.present = h->present;
  if (h->fps_update) hooks.fps_update = h->fps_update;
  if (h->step) hooks.step = h->step;
}

int32_t kq_main_init() { return kq_game_init(); }
int32_t kq_main_deinit() { return kq_game_deinit(); }

int32_t kq_main_input() {
  zn_input_update();
  zn_play_update();
  return 0;
}

int32_t kq_main_draw() { return kq_game_draw(); }
void kq_main_step(float length) { kq_game_step(length); }
int32_t kq_main_can_draw() { return 1; }
void kq_main_menu_loaded() {}

int32_t kq_main_steps(float rate, float lengths[KQ_MAX_STEPS]) {
  if (rate == 0.0f) return 0;
  float n = 30.0f / rate;
  if (n > 3.0f) n = 3.0f;
  int32_t count = 0;
  while (n > 0.0f && count < KQ_MAX_STEPS) {
    lengths[count++] = n > 1.0f ? 1.0f : n;
    n -= 1.0f;
  }
  return count;
}

// A mean of per-frame rates, not frames over their time; a frame of 0 ms counts as 1000 per second.
void kq_main_fps_feed(uint32_t now) {
  if (now == last_tick)
    rate_sum += 1000.0f;
  else
    rate_sum += 1000.0f / static_cast<float>(static_cast<uint32_t>(now - last_tick));
  if (++frame_count >= 10) {
    frame_rate = rate_sum / static_cast<float>(frame_count);
    frame_count = 0;
    rate_sum = 0.0f;
  }
  last_tick = now;
}

void kq_main_fps_update() { kq_main_fps_feed(os_tick_count()); }
float kq_main_fps_get() { return frame_rate; }

void kq_main_fps_reset() {
  frame_rate = 30.0f;
  rate_sum = 0.0f;
  frame_count = 0;
  last_tick = 0;
}

int32_t kq_main_turn(int32_t* exit_code) {
  OS_MSG message;
  uint32_t pm = PM_REMOVE | (app_state.active ? PM_NOYIELD : 0);
  if (os_msg_peek(&message, pm)) {
    if (message.message == WM_QUIT) {
      *exit_code = static_cast<int32_t>(message.wparam);
      return 1;
    }
    os_msg_translate(&message);
    os_msg_dispatch(&message);
  }
  if (!app_state.active || !app_state.display_ready || tick_counter.load() == 0) return 0;
  hooks.input();
  hooks.draw();
  hooks.present();
  hooks.fps_update();
  float lengths[KQ_MAX_STEPS];
  int32_t steps = kq_main_steps(frame_rate, lengths);
  for (int32_t i = 0; i < steps; ++i) hooks.step(lengths[i]);
  return 0;
}

void kq_main_timer_tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  if (flag(app_state.active) && flag(app_state.display_ready)) tick_counter.fetch_add(1);
  // The sound module's own item is fed: a play list started by the music key plays with no game
  // music, and its tracks take over from each other on this thread.
  if (flag(app_state.music_on) && flag(app_state.sound_active)) zn_sound_music_update(zn_sound_music_current_get());
}

void kq_main_about_position(const OS_RECT& main, const OS_RECT& box, int32_t* x, int32_t* y) {
  *x = main.left + ((main.right - main.left) >> 1) - ((box.right - box.left) >> 1);
  *y = main.top + ((main.bottom - main.top) >> 1) - ((box.bottom - box.top) >> 1);
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

intptr_t kq_main_about_proc(OS_HWND dialog, uint32_t message, OS_WPARAM wparam, OS_LPARAM) {
  if (message == WM_INITDIALOG) {
    about_init(dialog);
    return 1;
  }
  if (message == WM_COMMAND && ((wparam & 0xFFFF) == IDOK || (wparam & 0xFFFF) == IDCANCEL)) {
    os_dialog_end(dialog, 1);
    return 1;
  }
  return 0;
}

OS_LRESULT kq_main_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      system_deinit();
      break;
    case WM_KEYDOWN:
      if (wparam == VK_F1) kq_play_help(0);
      break;
    case WM_COMMAND:
      if (wparam == KQ_CMD_BACK_TO_GAME)
        os_msg_post(window, WM_LBUTTONDOWN, 0, 0);  // the display's resume signal
      else if (wparam == KQ_CMD_EXIT)
        os_msg_post(window, WM_CLOSE, 0, 0);
      else if (wparam == KQ_CMD_HELP_TOPICS)
        kq_play_help(0);
      else if (wparam == KQ_CMD_ABOUT)
        os_dialog_run(app_desc.instance, "AboutBox", app_state.window, kq_main_about_proc, 0);
      break;
    default:
      break;
  }
  zn_input_window_proc(window, message, wparam, lparam);
  zn_sound_window_proc(window, message, wparam, lparam);
  return zn_dsp_window_proc(window, message, wparam, lparam);
}

// Runs once: the boxes of the shut-down run modal loops that may dispatch a second WM_CLOSE.
int32_t system_deinit() {
  if (deinit_done) return 1;
  deinit_done = true;
  if (!zn_mem_check()) zn_dsp_message_box_traced(__FILE__, __LINE__, "Heap Corrupted", "system_deinit 1", 0);
  zn_timer_deinit(&timer_id);
  tick_counter.store(0);  // after the timer has stopped, so no tick comes back
  zn_sound_music_stop(static_cast<uint32_t>(current_music));
  kq_main_deinit();
  zn_sound_music_unload(static_cast<uint32_t>(current_music));
  if (!zn_mem_check()) zn_dsp_message_box_traced(__FILE__, __LINE__, "Heap Corrupted", "system_deinit 2", 0);
  return kq_wrappers_deinit();
}

void kq_process_exit_set(void (*replacement)(int32_t)) { exit_replacement = replacement; }

// The usual end of a session: a language or sound choice made during the match must outlive it.
void kq_match_end(int32_t code) {
  if (app_state.display_ready) {
    zn_dsp_config_write();
    zn_lang_save(app_state.languages);
  }
  zn_sound_settings_save();
  kq_process_exit(code);
}

void kq_process_exit(int32_t code) {
  if (exit_replacement) {
    exit_replacement(code);
    return;
  }
  os_gl_capture_write();
  os_process_exit(code);
}

int32_t WinMain(OS_HINSTANCE instance, OS_HINSTANCE, char* command_line, int32_t show_command) {
  if (os_res_string_load(instance, 101, archive_name, ARCHIVE_NAME_SIZE) <= 0) {
    zn_dsp_message_box_traced(__FILE__, __LINE__, "Couldn't load the resource strings", nullptr, 0);
    return fail("The program's resource strings are missing.");
  }
  if (folder_check() != 0) return 1;
  app_desc.instance = instance;
  app_desc.command_line = command_line;
  app_desc.show_command = show_command;
  // A second start hands over to the first and ends as it should; otherwise the refusing step has
  // shown its own message.
  if (!kq_wrappers_init(&app_desc))
    return os_instance_handed_over()
               ? 0
               : fail("The start-up was refused (the DirectX check, the window or the display); the message before says why.");
  timer_id = zn_timer_init(kq_main_timer_tick, 10);
  if (timer_id == 0) return fail("The timer could not be started.");  // after the timer module's own message
  kq_main_init();
  kq_wrappers_start();
  int32_t code = 0;
  while (!kq_main_turn(&code)) {
  }
  // An engine error closes the window as the user would; the end is still a failure.
  if (gen_error_was_reported()) {
    fail("The game was closed by an error; error.txt in " + working_folder() + " holds the report.");
    if (code == 0) code = 1;
  }
  return code;
}
