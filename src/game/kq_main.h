// The application shell: program entry, main loop with its fixed game steps, frame-rate estimate,
// timer callback, the game's window procedure with its commands, the About box and the shut-down.
#pragma once

#include <cstdint>

#include "os_types.h"

struct KQ_APP_DESC;

// Menu commands the game handles itself.
constexpr uint32_t KQ_CMD_BACK_TO_GAME = 40004, KQ_CMD_EXIT = 40005, KQ_CMD_HELP_TOPICS = 41001,
                   KQ_CMD_ABOUT = 41002;
constexpr int32_t KQ_MAX_STEPS = 3;

int32_t WinMain(OS_HINSTANCE instance, OS_HINSTANCE previous, char* command_line, int32_t show_command);
int32_t system_deinit();
void kq_main_timer_tick(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);
OS_LRESULT kq_main_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam);
intptr_t kq_main_about_proc(OS_HWND dialog, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam);

// Frame hooks.
int32_t kq_main_init();
int32_t kq_main_deinit();
int32_t kq_main_input();
int32_t kq_main_draw();
void kq_main_step(float length);
int32_t kq_main_can_draw();
void kq_main_menu_loaded();
void kq_main_fps_update();

// The step lengths one turn runs at a frame rate (at most KQ_MAX_STEPS); returns their number.
int32_t kq_main_steps(float frame_rate, float lengths[KQ_MAX_STEPS]);
// The frame-rate estimate fed with a tick count, as kq_main_fps_update does with the clock.
void kq_main_fps_feed(uint32_t now);
float kq_main_fps_get();
void kq_main_fps_reset();

// One turn of the main loop; 1 when the quit message came (its code in *exit_code).
int32_t kq_main_turn(int32_t* exit_code);

// What a turn calls for its frame and steps; tests record them. Null members restore the game's own.
struct KQ_MAIN_HOOKS {
  int32_t (*input)();
  int32_t (*draw)();
  int32_t (*present)();
  void (*fps_update)();
  void (*step)(float length);
};
void kq_main_hooks_set(const KQ_MAIN_HOOKS* hooks);

// The shell's records and counters.
KQ_APP_DESC* kq_main_desc();
uint32_t kq_main_ticks();
// The game's current music, which the timer callback feeds and the demo publishes into.
int32_t* kq_main_current_music();
void kq_main_ticks_set(uint32_t ticks);
// The About box's placement: centred on the main window, never left of or above the screen.
void kq_main_about_position(const OS_RECT& main, const OS_RECT& box, int32_t* x, int32_t* y);
