// Windows, the message queue, the window events and the cursor of the platform layer, and the check
// that hands over to the window of an instance already running.
#pragma once

#include <cstdint>

#include "os_types.h"

constexpr int OS_MENU_STRIP_HEIGHT = 20;

struct OS_WNDCLASS {
  uint32_t style;
  OS_WNDPROC proc;
  OS_HINSTANCE instance;
  OS_HICON icon;
  OS_HCURSOR cursor;
  uint32_t background;
  const char* menu_name;
  const char* class_name;
};

struct OS_PAINTSTRUCT {
  OS_HDC hdc;
  OS_RECT paint;
};

// Window and input events; a real SDL event, a scripted key and a test's injection all become one.
enum OS_EVENT_TYPE : uint32_t {
  OS_EVENT_KEY,
  OS_EVENT_MOTION,
  OS_EVENT_BUTTON,
  OS_EVENT_WHEEL,
  OS_EVENT_FOCUS_GAINED,
  OS_EVENT_FOCUS_LOST,
  OS_EVENT_CLOSE,
  OS_EVENT_RESIZED,
  OS_EVENT_MOVED,
  OS_EVENT_MINIMISED,
  OS_EVENT_RESTORED,
  OS_EVENT_MAXIMISED,
  OS_EVENT_EXPOSED,
};

struct OS_EVENT {
  uint32_t type;
  OS_HWND hwnd;      // null: the active window
  uint8_t dik;       // key: DirectInput scan code
  bool down;         // key, button
  bool repeat;       // key
  int32_t x, y;      // motion, button: position in the window (strip included); resized, moved: the new values
  int32_t xrel, yrel;
  int32_t button;    // 0 left, 1 right, 2 middle, 3 X1
  int32_t wheel;     // notches
};

// Video start-up (os_sys_init does it unless headless); without video every window is a record without
// an SDL window.
bool os_video_open();
void os_video_close();
bool os_video_is_open();

bool os_window_class_register(const OS_WNDCLASS* cls);
bool os_window_class_unregister(const char* name, OS_HINSTANCE instance);
OS_HWND os_window_create(uint32_t exstyle, const char* cls, const char* title, uint32_t style, int x, int y, int w,
                         int h, OS_HWND parent, OS_HMENU menu, OS_HINSTANCE instance, void* param);
bool os_window_destroy(OS_HWND);
bool os_window_is(OS_HWND);
bool os_window_show(OS_HWND, int sw);
bool os_window_set_pos(OS_HWND, OS_HWND after, int x, int y, int cx, int cy, uint32_t swp);
bool os_window_rect_get(OS_HWND, OS_RECT*);
bool os_window_client_rect_get(OS_HWND, OS_RECT*);
bool os_window_client_to_screen(OS_HWND, OS_POINT*);
bool os_window_adjust_rect(OS_RECT*, uint32_t style, bool menu, uint32_t exstyle);
int32_t os_window_long_get(OS_HWND, int gwl);
int32_t os_window_long_set(OS_HWND, int gwl, int32_t value);
bool os_window_fullscreen_set(OS_HWND, bool on);
bool os_window_is_minimised(OS_HWND);
bool os_window_redraw(OS_HWND, uint32_t rdw);
bool os_window_text_set(OS_HWND, const char* text);
OS_HDC os_window_paint_begin(OS_HWND, OS_PAINTSTRUCT*);
bool os_window_paint_end(OS_HWND, const OS_PAINTSTRUCT*);
OS_HWND os_window_find(const char* class_name);
OS_HWND os_window_active();
OS_LRESULT os_window_def_proc(OS_HWND, uint32_t msg, OS_WPARAM, OS_LPARAM);
// The SDL window behind a handle (null when headless), for the GL and display services.
void* os_window_sdl(OS_HWND);

bool os_msg_peek(OS_MSG* out, uint32_t pm);
bool os_msg_translate(const OS_MSG*);
OS_LRESULT os_msg_dispatch(const OS_MSG*);
bool os_msg_post(OS_HWND, uint32_t msg, OS_WPARAM, OS_LPARAM);
OS_LRESULT os_msg_send(OS_HWND, uint32_t msg, OS_WPARAM, OS_LPARAM);
void os_msg_post_quit(int code);
// Drops the window's posted messages of one kind (a retry after a failed start leaves no close request).
void os_msg_remove(OS_HWND, uint32_t msg);
// Drops every queued message and the quit request (tests start from a clean queue).
void os_msg_reset();

// Turns one event into state and messages at once.
void os_event_inject(const OS_EVENT& e);
// Pushes a key, button or motion event into SDL's own queue (the window's real input path; tests).
bool os_event_push_native(const OS_EVENT& e);
// Queues an event for the next pump, as if it came from SDL (the menu loop reads them too).
void os_event_queue(const OS_EVENT& e);

OS_HCURSOR os_cursor_load(OS_HINSTANCE, uintptr_t name_or_id);
OS_HCURSOR os_cursor_set(OS_HCURSOR);
bool os_cursor_visible();

// Single instance per user, X display and class: true when another instance runs and was asked to raise.
bool os_instance_raise_other(const char* class_name);
// Number of raise requests this process received (tests).
int os_instance_raise_count();
// Whether this process found another instance and handed over to it (the start then ends, not failed).
bool os_instance_handed_over();
