// The message queue, event translation, the close signals and the cursor.
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "impl_window.h"
#include "os_const_dx.h"
#include "os_close.h"
#include "os_const_win.h"
#include "os_menu.h"
#include "os_window.h"

namespace osw {

// Indexed by DIK code, with 0x80 for a key that is down and 0 for one that is up. It is kept up to
// date even while the menu loop takes the events.
uint8_t keys[256];
// Motion and wheel events add to these, so several events between two reads sum up instead of
// overwriting each other.
int32_t mouse_dx = 0, mouse_dy = 0, mouse_dz = 0;
uint8_t mouse_buttons[4];
int32_t pointer_x = 0, pointer_y = 0;
bool mouse_exclusive = false;
bool menu_loop_active = false;

}  // namespace osw

using namespace osw;

// Guards g_posted alone. The other queues and the quit flag are touched without it, so they must
// stay on the main thread.
static std::mutex g_post_lock;
static std::deque<OS_MSG> g_posted;  // any thread, under the lock
static std::deque<OS_MSG> g_input;   // main thread
static std::deque<OS_EVENT> g_events;
// Quit is a flag and not a queued message, so pending can hold it back until both message queues
// are empty.
static bool g_quit = false;
static int g_quit_code = 0;

// Clears both queues of messages for h. Messages for other windows keep their order.
void osw_queue_drop(OS_HWND h) {
  {
    std::lock_guard<std::mutex> lock(g_post_lock);
    for (auto it = g_posted.begin(); it != g_posted.end();)
      it = it->hwnd == h ? g_posted.erase(it) : it + 1;
  }
  for (auto it = g_input.begin(); it != g_input.end();) it = it->hwnd == h ? g_input.erase(it) : it + 1;
}

// Searches the posted queue only; a matching message already in g_input stays there.
void os_msg_remove(OS_HWND h, uint32_t msg) {
  std::lock_guard<std::mutex> lock(g_post_lock);
  for (auto it = g_posted.begin(); it != g_posted.end();)
    it = it->hwnd == h && it->message == msg ? g_posted.erase(it) : it + 1;
}

static uint32_t now_ms() {
  using namespace std::chrono;
  // The cut to 32 bits makes the time wrap after about 49.7 days, so compare two stamps by
  // unsigned subtraction, not by size.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Empties the queues and withdraws a quit. Key, mouse and pointer state and a noted close signal
// are left as they are.
void os_msg_reset() {
  {
    std::lock_guard<std::mutex> lock(g_post_lock);
    g_posted.clear();
  }
  g_input.clear();
  g_events.clear();
  g_quit = false;
  g_quit_code = 0;
}

bool os_msg_post(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  // A null window is a thread message; a stale one is refused.
  if (h && !get(h)) return false;
  // Growing the queue can throw, and the caller then gets false, as for a stale window.
  try {
    std::lock_guard<std::mutex> lock(g_post_lock);
    g_posted.push_back(OS_MSG{h, msg, wp, lp, now_ms()});
  } catch (...) {
    return false;
  }
  return true;
}

// Runs the window procedure at once on the caller's stack. It may destroy the window, so a Window
// pointer held across this call must be fetched again before use.
OS_LRESULT os_msg_send(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  Window* w = get(h);
  if (!w || !w->proc) return 0;
  return w->proc(h, msg, wp, lp);
}

void os_msg_post_quit(int code) {
  g_quit = true;
  g_quit_code = code;
}

// Without remove, the message stays at the front and the next call returns it again. A null out
// still reports, and with remove discards, the message.
static bool take(std::deque<OS_MSG>& q, OS_MSG* out, bool remove) {
  if (q.empty()) return false;
  if (out) *out = q.front();
  if (remove) q.pop_front();
  return true;
}

// Sets the order of delivery: posted messages, then input, then quit, then paint. A later kind is
// reached only when all earlier ones have nothing.
static bool pending(OS_MSG* out, uint32_t pm) {
  bool remove = (pm & PM_REMOVE) != 0;
  {
    std::lock_guard<std::mutex> lock(g_post_lock);
    if (take(g_posted, out, remove)) return true;
  }
  if (take(g_input, out, remove)) return true;
  if (g_quit) {
    if (out) *out = OS_MSG{nullptr, WM_QUIT, static_cast<OS_WPARAM>(g_quit_code), 0, now_ms()};
    // A look without PM_REMOVE leaves the quit standing; taking it hands it out once.
    if (remove) g_quit = false;
    return true;
  }
  // WM_PAINT is made up on the spot from the window's state, so PM_REMOVE does not consume it. The
  // same window is reported again until its invalid flag is cleared or it is hidden.
  for (size_t i = 1; i < windows.size(); i++)
    if (windows[i].used && windows[i].invalid && windows[i].visible) {
      if (out) *out = OS_MSG{handle_of(i), WM_PAINT, 0, 0, now_ms()};
      return true;
    }
  return false;
}

bool os_msg_peek(OS_MSG* out, uint32_t pm) {
  pump();
  if (pending(out, pm)) return true;
  if (!(pm & PM_NOYIELD)) {
    // The short sleep keeps a loop that polls with nothing to do from using a whole core. What the
    // second pump gathers is not returned here; the next call finds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pump();
  }
  return false;
}

bool os_msg_translate(const OS_MSG*) { return false; }

OS_LRESULT os_msg_dispatch(const OS_MSG* m) {
  if (!m) return 0;
  return os_msg_send(m->hwnd, m->message, m->wparam, m->lparam);
}

// ---- events ----

static Window* find_sdl(uint32_t id) {
  // The used and sdl tests come first so that an id left in a free slot cannot match.
  for (size_t i = 1; i < windows.size(); i++)
    if (windows[i].used && windows[i].sdl && windows[i].sdl_id == id) return &windows[i];
  return nullptr;
}

// Takes the slot number from the pointer's distance to the start of windows, so w must point into
// that container. Null passes through, which lets a failed find_sdl be fed straight in.
static OS_HWND handle_of_window(Window* w) {
  return w ? handle_of(static_cast<size_t>(w - windows.data())) : nullptr;
}

static void queue_input(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  // If the queue cannot grow, the message is dropped and translation carries on.
  try {
    g_input.push_back(OS_MSG{h, msg, wp, lp, now_ms()});
  } catch (...) {
  }
}

static void cursor_apply();

static bool g_trigger = false;  // a menu trigger was queued: the rest of the events wait for the loop

static void translate_key(const OS_EVENT& e) {
  uint8_t dik = e.dik;
  if (dik == 0) return;
  bool prev = keys[dik] != 0;
  // The table is updated before any window is looked for, so key state stays right even when no
  // window can take the message.
  keys[dik] = e.down ? 0x80 : 0;
  OS_HWND h = e.hwnd && get(e.hwnd) ? e.hwnd : active;
  if (!get(h)) return;
  bool shift = keys[DIK_LSHIFT] || keys[DIK_RSHIFT];
  // The menu key and Shift+F10 become a menu command in place of a key-down message. Their release
  // still goes out as an ordinary key-up.
  if (e.down && (dik == DIK_APPS || (dik == DIK_F10 && shift))) {
    queue_input(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
    g_trigger = true;
    return;
  }
  // Read after the table update, so pressing Alt already counts as Alt held, and releasing the
  // last Alt does not.
  bool alt = keys[DIK_LMENU] || keys[DIK_RMENU];
  uint8_t vk = vk_of_dik(dik);
  // The Alt keys are named here as well because alt is already false when the last one is
  // released, yet that release must still be a system key-up.
  bool sys = alt || dik == DIK_LMENU || dik == DIK_RMENU || dik == DIK_F10;
  uint32_t msg = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Bit 0 is a repeat count of one, bits 16 to 22 the low seven bits of the code, bit 24 its high
  // bit, bit 29 Alt, bit 30 the previous state and bit 31 a release. Code 0x9D pressed afresh
  // without Alt gives 0x011D0001; its release gives 0xC11D0001.
  uint64_t lp = 1 | (uint64_t{dik & 0x7Fu} << 16) | (uint64_t{dik & 0x80u} << 17) | (uint64_t{alt} << 29) |
                (uint64_t{prev || !e.down} << 30) | (uint64_t{!e.down} << 31);
  queue_input(h, msg, vk, static_cast<OS_LPARAM>(lp));
}

static void translate(const OS_EVENT& e) {
  if (menu_loop_active && (e.type == OS_EVENT_KEY || e.type == OS_EVENT_BUTTON || e.type == OS_EVENT_MOTION ||
                           e.type == OS_EVENT_FOCUS_LOST || e.type == OS_EVENT_MINIMISED)) {
    // Key and pointer state are recorded before the menu loop gets the event, so they are not
    // stale when it ends.
    if (e.type == OS_EVENT_KEY && e.dik) keys[e.dik] = e.down ? 0x80 : 0;
    if (e.type == OS_EVENT_MOTION || e.type == OS_EVENT_BUTTON) {
      pointer_x = e.x;
      pointer_y = e.y;
    }
    menu_loop_feed(e);
    // Losing focus and being minimised also take their normal course below, because the window's
    // own state must change too.
    if (e.type != OS_EVENT_FOCUS_LOST && e.type != OS_EVENT_MINIMISED) return;
  }
  // An event with no window, or one that is gone, goes to the active window. That can be missing
  // as well, so w may be null in the cases below.
  OS_HWND h = e.hwnd && get(e.hwnd) ? e.hwnd : active;
  Window* w = get(h);
  switch (e.type) {
    case OS_EVENT_KEY:
      translate_key(e);
      break;
    case OS_EVENT_MOTION:
      mouse_dx += e.xrel;
      mouse_dy += e.yrel;
      pointer_x = e.x;
      pointer_y = e.y;
      cursor_apply();
      // Sent directly, not queued, and only below the strip, since the strip is not part of the
      // client area.
      if (w && !mouse_exclusive && e.y >= strip_height(*w))
        os_msg_send(h, WM_SETCURSOR, reinterpret_cast<uintptr_t>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      break;
    case OS_EVENT_BUTTON: {
      // The state of four buttons is recorded here, but only button 0 goes on to make window
      // messages.
      if (e.button >= 0 && e.button < 4) mouse_buttons[e.button] = e.down ? 0x80 : 0;
      pointer_x = e.x;
      pointer_y = e.y;
      if (!w || e.button != 0) break;
      int m = strip_height(*w);
      bool bar_there = w->bar || (w->fullscreen && w->kept);
      // The strip is the layer's own, not the client's: it opens the menu even while the mouse is held
      // exclusively, which otherwise takes the clicks as DirectInput does.
      if (e.y < OS_MENU_STRIP_HEIGHT && bar_there && (m || w->fullscreen)) {
        // Only the press opens the menu. The release over the strip is swallowed too, so the
        // client never sees half a click.
        if (e.down) {
          // The event is relative to the window and the menu command wants screen coordinates: a
          // click at 30,5 in a window at 100,50 is passed as 130,55.
          queue_input(h, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(static_cast<uint32_t>(w->x + e.x), static_cast<uint32_t>(w->y + e.y)));
          g_trigger = true;
        }
        break;
      }
      if (mouse_exclusive) break;
      uint32_t mk = MK_LBUTTON * (e.down ? 1u : 0u) | (keys[DIK_LSHIFT] || keys[DIK_RSHIFT] ? MK_SHIFT : 0u) |
                    (keys[DIK_LCONTROL] || keys[DIK_RCONTROL] ? MK_CONTROL : 0u);
      // Client coordinates start below the strip, so its height is taken off: with a strip of 20,
      // a click at y 50 is reported at 30.
      queue_input(h, e.down ? WM_LBUTTONDOWN : WM_LBUTTONUP, mk,
                  MAKELPARAM(static_cast<uint32_t>(e.x), static_cast<uint32_t>(e.y - m)));
      break;
    }
    case OS_EVENT_WHEEL:
      // Windows counts 120 for one wheel notch, so two notches up add 240.
      mouse_dz += 120 * e.wheel;
      break;
    case OS_EVENT_FOCUS_GAINED:
      if (w && active != h) activate(h);
      break;
    case OS_EVENT_FOCUS_LOST:
      if (w && active == h) deactivate(h, w->minimised);
      break;
    case OS_EVENT_CLOSE:
      // Queued, so the window procedure meets the close through the message loop and not in the
      // middle of event translation.
      if (w) queue_input(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case OS_EVENT_RESIZED:
      if (!w) break;
      // A size that matches the one noted in own_w and own_h sends WM_SIZE alone. The note is
      // cleared so that it matches once. Any other change is wrapped in the enter and exit
      // messages of a user's resize.
      if (w->own_w == e.x && w->own_h == e.y) {
        w->own_w = w->own_h = -1;
        w->w = e.x;
        w->h = e.y;
        os_msg_send(h, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<uint32_t>(w->w), static_cast<uint32_t>(w->h - strip_height(*w))));
      } else if (e.x != w->w || e.y != w->h) {
        os_msg_send(h, WM_ENTERSIZEMOVE, 0, 0);
        // The procedure may have destroyed the window while handling the message, so it is looked
        // up again before its size is written.
        if ((w = get(h)) == nullptr) break;
        w->w = e.x;
        w->h = e.y;
        os_msg_send(h, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<uint32_t>(w->w), static_cast<uint32_t>(w->h - strip_height(*w))));
        os_msg_send(h, WM_EXITSIZEMOVE, 0, 0);
      }
      break;
    case OS_EVENT_MOVED:
      if (w && !w->fullscreen && (e.x != w->x || e.y != w->y)) {
        w->x = e.x;
        w->y = e.y;
        // The position reported is that of the client area, whose top lies below the strip.
        os_msg_send(h, WM_MOVE, 0, MAKELPARAM(static_cast<uint32_t>(w->x), static_cast<uint32_t>(w->y + strip_height(*w))));
      }
      break;
    case OS_EVENT_MINIMISED:
      if (!w) break;
      // The flag swallows one minimise event; without it the event would be turned into another
      // SC_MINIMIZE command.
      if (w->own_minimise) {
        w->own_minimise = false;
      } else if (!w->minimised) {
        os_msg_send(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      }
      break;
    case OS_EVENT_RESTORED:
      if (!w) break;
      if (w->own_restore) {
        w->own_restore = false;
      } else if (w->minimised) {
        os_msg_send(h, WM_SYSCOMMAND, SC_RESTORE, 0);
      }
      break;
    case OS_EVENT_MAXIMISED:
      if (!w) break;
      // Cleared before the send and read after it, so that only an acceptance made during this
      // command counts.
      w->maximise_accepted = false;
      os_msg_send(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      if ((w = get(h)) != nullptr && !w->maximise_accepted && w->sdl) {
        // Set before the restore is asked for, so that the restored event it causes is swallowed
        // above and not taken for the user's.
        w->own_restore = true;
        SDL_RestoreWindow(w->sdl);
      }
      break;
    case OS_EVENT_EXPOSED:
      // Only marks the window; pending turns the mark into WM_PAINT once nothing else is waiting.
      if (w) w->invalid = true;
      break;
    default:
      break;
  }
}

// Translates at once, ahead of whatever is waiting in SDL's queue or in g_events.
void os_event_inject(const OS_EVENT& e) { translate(e); }

// Sends a key, button or motion event through SDL's own queue, so that it takes the whole path
// through sdl_to_event and pump. Other types are refused.
bool os_event_push_native(const OS_EVENT& e) {
  if (!os_video_is_open()) return false;
  Window* w = get(e.hwnd ? e.hwnd : active);
  if (!w || !w->sdl) return false;
  SDL_Event s{};
  if (e.type == OS_EVENT_KEY) {
    s.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
    s.key.windowID = w->sdl_id;
    s.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
    s.key.keysym.scancode = static_cast<SDL_Scancode>(sdl_of_dik(e.dik));
    if (s.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) return false;
  } else if (e.type == OS_EVENT_BUTTON) {
    s.type = e.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    s.button.windowID = w->sdl_id;
    s.button.button = static_cast<uint8_t>(e.button == 1 ? SDL_BUTTON_RIGHT : e.button == 2 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT);
    s.button.state = e.down ? SDL_PRESSED : SDL_RELEASED;
    s.button.clicks = 1;
    s.button.x = e.x;
    s.button.y = e.y;
  } else if (e.type == OS_EVENT_MOTION) {
    s.type = SDL_MOUSEMOTION;
    s.motion.windowID = w->sdl_id;
    s.motion.x = e.x;
    s.motion.y = e.y;
    s.motion.xrel = e.xrel;
    s.motion.yrel = e.yrel;
  } else {
    return false;
  }
  return SDL_PushEvent(&s) == 1;
}

// Waits in g_events until pump has been through SDL's queue. If memory runs out the event is
// dropped.
void os_event_queue(const OS_EVENT& e) {
  try {
    g_events.push_back(e);
  } catch (...) {
  }
}

static bool sdl_to_event(const SDL_Event& s, OS_EVENT* e) {
  // The caller reuses one event for a whole loop, so fields that a type does not set must not keep
  // values from the event before.
  std::memset(e, 0, sizeof *e);
  // An id that matches no window gives a null handle, which translate replaces with the active
  // window.
  auto by_id = [](uint32_t id) { return handle_of_window(find_sdl(id)); };
  switch (s.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      e->type = OS_EVENT_KEY;
      e->hwnd = by_id(s.key.windowID);
      e->dik = dik_of_sdl(s.key.keysym.scancode);
      e->down = s.type == SDL_KEYDOWN;
      e->repeat = s.key.repeat != 0;
      return e->dik != 0;
    case SDL_MOUSEMOTION:
      e->type = OS_EVENT_MOTION;
      e->hwnd = by_id(s.motion.windowID);
      e->x = s.motion.x;
      e->y = s.motion.y;
      e->xrel = s.motion.xrel;
      e->yrel = s.motion.yrel;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      e->type = OS_EVENT_BUTTON;
      e->hwnd = by_id(s.button.windowID);
      e->down = s.type == SDL_MOUSEBUTTONDOWN;
      e->x = s.button.x;
      e->y = s.button.y;
      int b = s.button.button;
      e->button = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : b == SDL_BUTTON_X1 ? 3 : -1;
      return e->button >= 0;
    }
    case SDL_MOUSEWHEEL:
      e->type = OS_EVENT_WHEEL;
      e->hwnd = by_id(s.wheel.windowID);
      e->wheel = s.wheel.y;
      return true;
    case SDL_WINDOWEVENT:
      e->hwnd = by_id(s.window.windowID);
      // Without this, a close or resize for an unknown window would be applied to the active one.
      if (!e->hwnd) return false;
      switch (s.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: e->type = OS_EVENT_FOCUS_GAINED; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: e->type = OS_EVENT_FOCUS_LOST; return true;
        case SDL_WINDOWEVENT_CLOSE: e->type = OS_EVENT_CLOSE; return true;
        // SDL reports this for changes made by the program as well as by the user, hence the
        // comparison with own_w and own_h in translate.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          e->type = OS_EVENT_RESIZED;
          e->x = s.window.data1;
          e->y = s.window.data2;
          return true;
        case SDL_WINDOWEVENT_MOVED:
          e->type = OS_EVENT_MOVED;
          e->x = s.window.data1;
          e->y = s.window.data2;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED: e->type = OS_EVENT_MINIMISED; return true;
        case SDL_WINDOWEVENT_RESTORED: e->type = OS_EVENT_RESTORED; return true;
        case SDL_WINDOWEVENT_MAXIMIZED: e->type = OS_EVENT_MAXIMISED; return true;
        case SDL_WINDOWEVENT_EXPOSED: e->type = OS_EVENT_EXPOSED; return true;
        default: return false;
      }
    default:
      return false;
  }
}

// ---- close signals ----

static volatile sig_atomic_t g_close_signal = 0;

// A signal handler may do very little, so it only sets a flag; pump does the real work later on
// the main thread.
static void close_signal_note(int) { g_close_signal = 1; }

void os_close_signals_install() {
  struct sigaction sa {};
  sa.sa_handler = close_signal_note;
  sigemptyset(&sa.sa_mask);
  // One-shot: a second signal meets the default action, for a close that cannot finish.
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGTERM, &sa, nullptr);
  // An interrupt or hang-up the starter chose to ignore (nohup, a background job) stays ignored.
  for (int sig : {SIGINT, SIGHUP}) {
    struct sigaction old {};
    // With no new action given, the call only reads the present one.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

bool os_close_signal_pending() { return g_close_signal != 0; }

// The main window is the shown top-level window with a caption; until there is one the signal waits.
static void close_signal_deliver() {
  if (!g_close_signal) return;
  for (size_t i = 1; i < windows.size(); i++) {
    const Window& w = windows[i];
    // WS_CAPTION is made of two style bits, so both must be set; a window with only a border does
    // not count.
    if (w.used && w.visible && !w.destroying && (w.style & WS_CAPTION) == WS_CAPTION && w.sdl) {
      // Cleared only once a window has been found, so an early signal is tried again on each pump.
      g_close_signal = 0;
      queue_input(handle_of(i), WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
  }
}

namespace osw {

void pump() {
  // Events held back by an earlier trigger are still in their queues, and clearing the flag lets
  // this pump go on with them.
  g_trigger = false;
  close_signal_deliver();
  if (os_video_is_open()) {
    SDL_Event s;
    OS_EVENT e;
    // The trigger is tested before polling; the other way round, an event would be taken from SDL
    // and lost.
    while (!g_trigger && SDL_PollEvent(&s))
      if (sdl_to_event(s, &e)) translate(e);
  }
  instance_poll();
  input_script_pump();
  while (!g_trigger && !g_events.empty()) {
    // Copied and removed before translating, because translate can run a window procedure that
    // queues more events or pumps again.
    OS_EVENT e = g_events.front();
    g_events.pop_front();
    translate(e);
  }
}

// Tells of events in g_events only, not of those still in SDL's queue.
bool events_pending() { return !g_events.empty(); }

}  // namespace osw

// ---- cursor ----

static OS_HCURSOR g_cursor = nullptr;
// The handle is just the resource id in pointer form and must not be dereferenced.
static OS_HCURSOR const kArrow = reinterpret_cast<OS_HCURSOR>(uintptr_t{IDC_ARROW});

// Any id but the arrow gives null, which cursor_shown treats as no cursor.
OS_HCURSOR os_cursor_load(OS_HINSTANCE, uintptr_t name_or_id) {
  return name_or_id == IDC_ARROW ? kArrow : nullptr;
}

// Over the strip the arrow always shows, so the menu can be found while the game hides the cursor.
static bool pointer_over_strip() {
  const Window* w = get(active);
  return w && pointer_y >= 0 && pointer_y < strip_height(*w) && pointer_x >= 0 && pointer_x < w->w;
}

// The menu loop and the strip show the cursor whatever the client chose; elsewhere it needs a
// cursor set and a mouse not held exclusively.
static bool cursor_shown() { return menu_loop_active || pointer_over_strip() || (g_cursor && !mouse_exclusive); }

static void cursor_apply() {
  if (!os_video_is_open()) return;
  int show = cursor_shown() ? SDL_ENABLE : SDL_DISABLE;
  // SDL is asked for the present state first, so it is called to change it only when there is a
  // change.
  if (SDL_ShowCursor(SDL_QUERY) != show) SDL_ShowCursor(show);
}

OS_HCURSOR os_cursor_set(OS_HCURSOR c) {
  OS_HCURSOR old = g_cursor;
  g_cursor = c;
  cursor_apply();
  return old;
}

// Answers from the state kept here, so it works with no video open.
bool os_cursor_visible() { return cursor_shown(); }

void osw_cursor_apply() { cursor_apply(); }
