// Windows: the video subsystem and the desktop's metrics, classes, geometry, activation, destroy order
// and the default procedure.
#include "os_window.h"

#include <cstring>

#include "impl_gl.h"
#include "impl_window.h"
#include "os_ascii.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_menu.h"
#include "os_sys.h"
#include "os_box.h"

namespace osw {

std::vector<Window> windows(1);
std::vector<Class> classes;
OS_HWND active = nullptr;

constexpr uint32_t kSlotBits = 20;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;

Window* get(OS_HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  size_t slot = v & kSlotMask;
  if (slot == 0 || slot >= windows.size()) return nullptr;
  Window& w = windows[slot];
  if (!w.used || w.gen != (v >> kSlotBits)) return nullptr;
  return &w;
}

OS_HWND handle_of(size_t slot) {
  return reinterpret_cast<OS_HWND>(slot | (uintptr_t{windows[slot].gen} << kSlotBits));
}

int strip_height(const Window& w) { return w.bar ? OS_MENU_STRIP_HEIGHT : 0; }

static void send_size(OS_HWND h, uint32_t kind) {
  Window* w = get(h);
  if (!w) return;
  int32_t cw = w->w, ch = w->h - strip_height(*w);
  if (ch < 0) ch = 0;
  os_msg_send(h, WM_SIZE, kind, MAKELPARAM(static_cast<uint32_t>(cw), static_cast<uint32_t>(ch)));
}

static void send_move(OS_HWND h) {
  Window* w = get(h);
  if (!w) return;
  os_msg_send(h, WM_MOVE, 0, MAKELPARAM(static_cast<uint32_t>(w->x), static_cast<uint32_t>(w->y + strip_height(*w))));
}

void activate(OS_HWND h) {
  Window* w = get(h);
  if (!w || active == h) return;
  if (active) deactivate(active, false);
  active = h;
  os_msg_send(h, WM_ACTIVATE, WA_ACTIVE, 0);
  if (get(h)) os_msg_send(h, WM_SETFOCUS, 0, 0);
}

void deactivate(OS_HWND h, bool minimised) {
  if (!get(h) || active != h) return;
  active = nullptr;
  input_devices_lost(h);
  // Keys held when the window loses the focus are released, as SDL does.
  std::memset(keys, 0, sizeof keys);
  std::memset(mouse_buttons, 0, sizeof mouse_buttons);
  os_msg_send(h, WM_ACTIVATE, WA_INACTIVE | (minimised ? 0x10000u : 0u), 0);
  if (get(h)) os_msg_send(h, WM_KILLFOCUS, 0, 0);
}

void bar_changed(OS_HWND h) { send_size(h, SIZE_RESTORED); }

}  // namespace osw

using namespace osw;

static OS_DISPLAY_METRICS g_fake_metrics;
static bool g_fake_metrics_on = false;

void os_display_metrics_fake_set(const OS_DISPLAY_METRICS* m) {
  g_fake_metrics_on = m != nullptr;
  if (m) g_fake_metrics = *m;
}

int os_display_metric_get(int sm) {
  if (g_fake_metrics_on) return sm == SM_CXSCREEN ? g_fake_metrics.screen_w : sm == SM_CYSCREEN ? g_fake_metrics.screen_h : 0;
  SDL_DisplayMode mode;
  if (os_video_is_open() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return sm == SM_CXSCREEN ? mode.w : sm == SM_CYSCREEN ? mode.h : 0;
  return sm == SM_CXSCREEN ? 1024 : sm == SM_CYSCREEN ? 768 : 0;
}

bool os_display_work_area_get(OS_RECT* r) {
  if (!r) return false;
  if (g_fake_metrics_on) {
    *r = g_fake_metrics.work_area;
    return true;
  }
  SDL_Rect b;
  if (os_video_is_open() && SDL_GetDisplayUsableBounds(0, &b) == 0) {
    *r = {b.x, b.y, b.x + b.w, b.y + b.h};
    return true;
  }
  *r = {0, 0, os_display_metric_get(SM_CXSCREEN), os_display_metric_get(SM_CYSCREEN)};
  return true;
}

static bool headless() { return (os_sys_flags() & OS_INIT_HEADLESS) != 0; }

bool os_video_open() {
  if (headless()) return false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return false;
  SDL_DisableScreenSaver();
  os_box_parent_resolver_set(os_window_sdl);
  return true;
}

void os_video_close() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  for (size_t i = 1; i < windows.size(); i++)
    if (windows[i].used) os_window_destroy(handle_of(i));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool os_video_is_open() { return !headless() && SDL_WasInit(SDL_INIT_VIDEO) != 0; }

static int class_find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < classes.size(); i++)
    if (classes[i].name == name) return static_cast<int>(i);
  return -1;
}

bool os_window_class_register(const OS_WNDCLASS* c) {
  if (!c || !c->class_name || !c->proc || class_find(c->class_name) >= 0) return false;
  try {
    Class k;
    k.name = c->class_name;
    k.instance = c->instance;
    k.proc = c->proc;
    k.style = c->style;
    k.icon = c->icon;
    k.cursor = c->cursor;
    if (c->menu_name) k.menu_name = c->menu_name;
    classes.push_back(k);
  } catch (...) {
    return false;
  }
  return true;
}

bool os_window_class_unregister(const char* name, OS_HINSTANCE) {
  int i = class_find(name);
  if (i < 0) return false;
  for (auto& w : windows)
    if (w.used && w.cls == i) return false;
  classes[static_cast<size_t>(i)].name.clear();
  classes[static_cast<size_t>(i)].proc = nullptr;
  return true;
}

void os_res_icon_apply(OS_HICON icon, void* sdl_window);  // os_res

OS_HWND os_window_create(uint32_t exstyle, const char* cls, const char* title, uint32_t style, int x, int y, int w,
                         int h, OS_HWND, OS_HMENU, OS_HINSTANCE, void*) {
  int ci = class_find(cls);
  if (ci < 0) return nullptr;
  size_t slot = 0;
  try {
    for (size_t i = 1; i < windows.size(); i++)
      if (!windows[i].used) {
        slot = i;
        break;
      }
    if (!slot) {
      if (windows.size() >= (size_t{1} << 20)) return nullptr;
      windows.emplace_back();
      slot = windows.size() - 1;
    }
    Window& win = windows[slot];
    uint32_t gen = win.gen + 1;
    win = Window();
    win.gen = gen & 0xFFF;
    win.used = true;
    win.cls = ci;
    win.proc = classes[static_cast<size_t>(ci)].proc;
    win.title = title ? title : "";
    win.style = style;
    win.exstyle = exstyle;
    win.x = x;
    win.y = y;
    win.w = w > 0 ? w : 0;
    win.h = h > 0 ? h : 0;
    win.visible = (style & WS_VISIBLE) != 0;
  } catch (...) {
    return nullptr;
  }
  OS_HWND hwnd = handle_of(slot);
  if (os_video_is_open() && !dialog_creating) {
    os_box_parent_resolver_set(os_window_sdl);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) == WS_CAPTION) {  // a dialog frame alone makes no GL window
      flags |= SDL_WINDOW_OPENGL;
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    } else {
      flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    }
    SDL_Window* s = nullptr;
    if (flags & SDL_WINDOW_OPENGL) {
      // The visual is fixed at creation: take the first depth/stencil pair the server offers.
      static const int ladder[][2] = {{32, 1}, {24, 8}, {24, 0}, {16, 0}};
      for (const auto& l : ladder) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, l[0]);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, l[1]);
        s = SDL_CreateWindow(title ? title : "", x, y, w > 0 ? w : 1, h > 0 ? h : 1, flags);
        if (s) break;
      }
    } else {
      s = SDL_CreateWindow(title ? title : "", x, y, w > 0 ? w : 1, h > 0 ? h : 1, flags);
    }
    if (!s) {
      windows[slot].used = false;
      return nullptr;
    }
    windows[slot].sdl = s;
    windows[slot].sdl_id = SDL_GetWindowID(s);
    if (classes[static_cast<size_t>(ci)].icon) os_res_icon_apply(classes[static_cast<size_t>(ci)].icon, s);
    if (windows[slot].visible) SDL_ShowWindow(s);
  }
  os_msg_send(hwnd, WM_CREATE, 0, 0);
  if (!get(hwnd)) return nullptr;
  send_size(hwnd, SIZE_RESTORED);
  send_move(hwnd);
  return get(hwnd) ? hwnd : nullptr;
}

bool os_window_is(OS_HWND h) { return get(h) != nullptr; }

bool os_window_destroy(OS_HWND h) {
  Window* w = get(h);
  if (!w || w->destroying) return false;
  w->destroying = true;
  if (active == h) deactivate(h, false);
  if ((w = get(h)) == nullptr) return false;
  w->visible = false;
  if (w->sdl) SDL_HideWindow(w->sdl);
  os_msg_send(h, WM_DESTROY, 0, 0);
  os_msg_send(h, WM_NCDESTROY, 0, 0);
  if ((w = get(h)) == nullptr) return false;
  extern void osw_queue_drop(OS_HWND);
  osw_queue_drop(h);
  if (w->bar) menu_destroy_tree(w->bar);
  w->bar = nullptr;
  w->kept = nullptr;
  SDL_Window* s = w->sdl;
  w->sdl = nullptr;
  w->used = false;
  w->gen = (w->gen + 1) & 0xFFF;
  osw::gl_window_destroy(s);
  return true;
}

bool os_window_show(OS_HWND h, int sw) {
  Window* w = get(h);
  if (!w) return false;
  bool was = w->visible;
  if (sw == SW_HIDE) {
    w->visible = false;
    if (w->sdl) SDL_HideWindow(w->sdl);
    if (active == h) deactivate(h, false);
    return was;
  }
  w->visible = true;
  if (w->sdl) SDL_ShowWindow(w->sdl);
  if (sw == SW_SHOWNORMAL || sw == SW_SHOWMAXIMIZED || sw == SW_SHOW || sw == SW_RESTORE || sw == SW_SHOWDEFAULT) {
    if (w->minimised) {
      w->minimised = false;
      if (w->sdl) {
        w->own_restore = true;
        SDL_RestoreWindow(w->sdl);
      }
    }
    if (w->sdl) {
      SDL_RaiseWindow(w->sdl);
      SDL_SetWindowInputFocus(w->sdl);
    }
    // Activation comes at once: X focus may never arrive without a window manager.
    activate(h);
  }
  return was;
}

bool os_window_set_pos(OS_HWND h, OS_HWND after, int x, int y, int cx, int cy, uint32_t swp) {
  Window* w = get(h);
  if (!w) return false;
  if (!(swp & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (!(swp & SWP_NOSIZE)) {
    w->w = cx > 0 ? cx : 0;
    w->h = cy > 0 ? cy : 0;
  }
  if (w->sdl && !w->fullscreen) {
    if (!(swp & SWP_NOSIZE)) {
      w->own_w = w->w;
      w->own_h = w->h;
      SDL_SetWindowSize(w->sdl, w->w > 0 ? w->w : 1, w->h > 0 ? w->h : 1);
    }
    if (!(swp & SWP_NOMOVE)) SDL_SetWindowPosition(w->sdl, w->x, w->y);
  }
  if (w->sdl && reinterpret_cast<intptr_t>(after) == -1) SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
  if (swp & SWP_HIDEWINDOW) os_window_show(h, SW_HIDE);
  if (swp & SWP_SHOWWINDOW) os_window_show(h, (swp & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (!(swp & SWP_NOMOVE)) send_move(h);
  if (!(swp & SWP_NOSIZE)) send_size(h, SIZE_RESTORED);
  return true;
}

bool os_window_rect_get(OS_HWND h, OS_RECT* r) {
  Window* w = get(h);
  if (!w || !r) return false;
  *r = {w->x, w->y, w->x + w->w, w->y + w->h};
  return true;
}

bool os_window_client_rect_get(OS_HWND h, OS_RECT* r) {
  Window* w = get(h);
  if (!w || !r) return false;
  int32_t ch = w->h - strip_height(*w);
  *r = {0, 0, w->w, ch > 0 ? ch : 0};
  return true;
}

bool os_window_client_to_screen(OS_HWND h, OS_POINT* p) {
  Window* w = get(h);
  if (!w || !p) return false;
  p->x += w->x;
  p->y += w->y + strip_height(*w);
  return true;
}

bool os_window_adjust_rect(OS_RECT* r, uint32_t, bool menu, uint32_t) {
  if (!r) return false;
  // The frame belongs to the window manager; only the menu strip is ours.
  if (menu) r->top -= OS_MENU_STRIP_HEIGHT;
  return true;
}

int32_t os_window_long_get(OS_HWND h, int gwl) {
  Window* w = get(h);
  if (!w) return 0;
  if (gwl == GWL_STYLE) return static_cast<int32_t>(w->style);
  if (gwl == GWL_EXSTYLE) return static_cast<int32_t>(w->exstyle);
  return 0;
}

int32_t os_window_long_set(OS_HWND h, int gwl, int32_t value) {
  Window* w = get(h);
  if (!w) return 0;
  int32_t old = os_window_long_get(h, gwl);
  if (gwl == GWL_STYLE) {
    w->style = static_cast<uint32_t>(value);
    if (w->sdl) {
      SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
      // A GL window never follows a user resize.
      if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL))
        SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    }
  } else if (gwl == GWL_EXSTYLE) {
    w->exstyle = static_cast<uint32_t>(value);
  }
  return old;
}

bool os_window_fullscreen_set(OS_HWND h, bool on) {
  Window* w = get(h);
  if (!w) return false;
  w->fullscreen = on;
  if (w->sdl) {
    if (on)
      os_display_mode_apply(w->sdl);
    else
      SDL_SetWindowFullscreen(w->sdl, 0);
  }
  return true;
}

bool os_window_is_minimised(OS_HWND h) {
  Window* w = get(h);
  return w && w->minimised;
}

bool os_window_redraw(OS_HWND h, uint32_t rdw) {
  Window* w = get(h);
  if (!w) return false;
  if (rdw & RDW_INVALIDATE) w->invalid = true;
  if ((rdw & RDW_UPDATENOW) && w->invalid) os_msg_send(h, WM_PAINT, 0, 0);
  return true;
}

bool os_window_text_set(OS_HWND h, const char* text) {
  Window* w = get(h);
  if (!w) return false;
  w->title = text ? text : "";
  if (w->sdl) SDL_SetWindowTitle(w->sdl, w->title.c_str());
  return true;
}

OS_HDC os_window_paint_begin(OS_HWND h, OS_PAINTSTRUCT* ps) {
  Window* w = get(h);
  if (!w) return nullptr;
  w->invalid = false;
  OS_HDC dc = reinterpret_cast<OS_HDC>(h);
  if (ps) {
    ps->hdc = dc;
    os_window_client_rect_get(h, &ps->paint);
  }
  return dc;
}

bool os_window_paint_end(OS_HWND h, const OS_PAINTSTRUCT*) { return get(h) != nullptr; }

OS_HWND os_window_find(const char* class_name) {
  int ci = class_find(class_name);
  if (ci < 0) return nullptr;
  for (size_t i = 1; i < windows.size(); i++)
    if (windows[i].used && windows[i].cls == ci) return handle_of(i);
  return nullptr;
}

OS_HWND os_window_active() { return get(active) ? active : nullptr; }

void* os_window_sdl(OS_HWND h) {
  Window* w = get(h);
  return w ? w->sdl : nullptr;
}

static bool is_alt_down() { return keys[56] || keys[184]; }

// In fullscreen the bar is detached; the triggers open the bar it had.
static bool menu_reachable(const Window& w) { return w.bar || (w.fullscreen && w.kept); }

OS_LRESULT os_window_def_proc(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  Window* w = get(h);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      os_window_destroy(h);
      return 0;
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_CLOSE:
          os_msg_send(h, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          if (!w->minimised) {
            w->minimised = true;
            if (w->sdl) {
              w->own_minimise = true;
              SDL_MinimizeWindow(w->sdl);
            }
          }
          send_size(h, SIZE_MINIMIZED);
          return 0;
        case SC_RESTORE:
          if (w->minimised) {
            w->minimised = false;
            if (w->sdl) {
              w->own_restore = true;
              SDL_RestoreWindow(w->sdl);
            }
          }
          send_size(h, SIZE_RESTORED);
          activate(h);
          return 0;
        case SC_MAXIMIZE:
          w->maximise_accepted = true;
          send_size(h, SIZE_MAXIMIZED);
          return 0;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
          menu_loop_run(h, static_cast<uint32_t>(wp & 0xFFF0), lp);
          return 0;
        default:
          return 0;
      }
    case WM_SYSKEYDOWN: {
      uint32_t vk = static_cast<uint32_t>(wp);
      bool first = !(lp & (OS_LPARAM{1} << 30));
      if ((vk == VK_MENU && first) || vk == VK_F10) {
        w->menu_key_pending = true;
        return 0;
      }
      w->menu_key_pending = false;
      if (vk == VK_F4 && (lp & (OS_LPARAM{1} << 29))) {
        os_msg_send(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      if (((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) && (lp & (OS_LPARAM{1} << 29)) && menu_reachable(*w)) {
        uint32_t ch = os_ascii_lower(vk);
        os_msg_send(h, WM_SYSCOMMAND, SC_KEYMENU, ch);
      }
      return 0;
    }
    case WM_KEYDOWN:
      w->menu_key_pending = false;
      return 0;
    case WM_SYSKEYUP: {
      uint32_t vk = static_cast<uint32_t>(wp);
      if ((vk == VK_MENU || vk == VK_F10) && w->menu_key_pending) {
        w->menu_key_pending = false;
        if (menu_reachable(*w) && !is_alt_down()) os_msg_send(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    }
    case WM_PAINT:
      w->invalid = false;
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(static_cast<uint64_t>(lp)) == HTCLIENT && classes[static_cast<size_t>(w->cls)].cursor)
        os_cursor_set(classes[static_cast<size_t>(w->cls)].cursor);
      return 0;
    default:
      return 0;
  }
}
