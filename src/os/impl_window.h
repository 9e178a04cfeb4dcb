// Shared state of the window, message, menu and input services (inside src/os only).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os_types.h"
#include "os_window.h"

namespace osw {

struct Window {
  bool used = false;
  uint32_t gen = 0;
  int cls = -1;
  OS_WNDPROC proc = nullptr;
  std::string title;
  uint32_t style = 0, exstyle = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;  // the window rectangle (the SDL window)
  bool visible = false, minimised = false, fullscreen = false, invalid = false, destroying = false;
  bool maximise_accepted = false, menu_key_pending = false;
  OS_HMENU bar = nullptr;   // attached bar
  OS_HMENU kept = nullptr;  // last attached bar
  SDL_Window* sdl = nullptr;
  uint32_t sdl_id = 0;
  int own_w = -1, own_h = -1;  // a size the layer asked SDL for, whose echo is not a user resize
  bool own_minimise = false, own_restore = false;
};

struct Class {
  std::string name;
  OS_HINSTANCE instance = nullptr;
  OS_WNDPROC proc = nullptr;
  uint32_t style = 0;
  OS_HICON icon = nullptr;
  OS_HCURSOR cursor = nullptr;
  std::string menu_name;
};

extern std::vector<Window> windows;  // slot 0 unused
extern std::vector<Class> classes;
extern OS_HWND active;

Window* get(OS_HWND h);
OS_HWND handle_of(size_t slot);
int strip_height(const Window& w);
void activate(OS_HWND h);
void deactivate(OS_HWND h, bool minimised);
void bar_changed(OS_HWND h);  // after the bar is attached or detached: client shrinks or grows, WM_SIZE
void pump();
bool events_pending();

// Keyboard state by DIK code, kept from the translated key events.
extern uint8_t keys[256];
// Mouse movement and buttons since the device's last read.
extern int32_t mouse_dx, mouse_dy, mouse_dz;
extern uint8_t mouse_buttons[4];
extern int32_t pointer_x, pointer_y;  // last known position in the window
extern bool mouse_exclusive;
extern bool menu_loop_active;
extern int dialog_creating;  // os_dialog: the window being made is a dialog, without an SDL window

void input_devices_lost(OS_HWND h);     // os_input: acquired devices read INPUTLOST next
void input_script_pump();               // os_input: due scripted events
void instance_poll();                   // os_instance
void menu_loop_run(OS_HWND h, uint32_t sc, OS_LPARAM lp);  // os_menu_loop
void menu_loop_feed(const OS_EVENT& e);                    // os_menu_loop: an event while the loop runs
bool menu_destroy_tree(OS_HMENU m);                        // os_menu
void menu_strip_draw(OS_HWND h);                           // os_menu_draw: the bar alone
struct MenuView;
void menu_loop_draw(OS_HWND h, const MenuView& v);          // os_menu_draw: bar and open popups, then swap
int menu_measure(const char* utf8);                        // the layout's text width
uint8_t vk_of_dik(uint8_t dik);                            // os_input_keys
uint8_t dik_of_sdl(int scancode);                          // os_input_keys
int sdl_of_dik(uint8_t dik);                               // os_input_keys

}  // namespace osw
