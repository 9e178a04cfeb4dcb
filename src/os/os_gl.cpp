#include "os_gl.h"

#include "os_sys.h"
#include "os_window.h"

#include <GL/gl.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>
#include <vector>

#include "impl_gl.h"

namespace {

struct GlWindow {
  OS_HWND hwnd;
  SDL_Window* window;
};

struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows bottom-up, as GL reads them
};

constexpr int kMaxWindows = 8;
GlWindow gl_windows[kMaxWindows];
OS_HGLRC__* const kContextTag = reinterpret_cast<OS_HGLRC__*>(1);
SDL_GLContext contexts[16];
bool driver_waits[16];  // the driver's swap waits for the display's refresh
bool pacing = true;
std::chrono::steady_clock::time_point next_refresh;
void (*swap_hook)(OS_HDC) = nullptr;
// Never destroyed, so a process that ends with _exit meets no destructor.
Capture* capture = nullptr;
SDL_Window* test_window = nullptr;
OS_HWND test_hwnd = nullptr;

// A window's device context is its handle seen as a DC: stable for the window's life.
OS_HDC dc_of(OS_HWND hwnd) { return reinterpret_cast<OS_HDC>(hwnd); }

SDL_Window* window_of(OS_HDC dc) {
  if (dc == nullptr) return nullptr;
  for (auto& w : gl_windows) {
    if (w.window != nullptr && dc_of(w.hwnd) == dc) return w.window;
  }
  return nullptr;
}

SDL_Window* gl_window_create(const char* title, int width, int height, uint32_t sdl_flags) {
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  static const int kLadder[][2] = {{32, 1}, {24, 8}, {24, 0}, {16, 0}};
  for (const auto& step : kLadder) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, step[0]);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, step[1]);
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, sdl_flags | SDL_WINDOW_OPENGL);
    if (window != nullptr) return window;
  }
  return nullptr;
}

int attribute(SDL_GLattr attr) {
  int value = 0;
  SDL_GL_GetAttribute(attr, &value);
  return value;
}

const char* capture_path() {
  const char* path = std::getenv("LORVANE_CAPTURE");
  return (path != nullptr && *path) ? path : nullptr;
}

void capture_frame(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  try {
    if (capture == nullptr) capture = new Capture;
    capture->rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  } catch (const std::bad_alloc&) {
    return;
  }
  capture->width = w;
  capture->height = h;
  GLint pack = 4, read_buffer = GL_BACK;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, capture->rgb.data());
  glReadBuffer(static_cast<GLenum>(read_buffer));
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
}

}  // namespace

OS_HDC os_gl_dc_get(OS_HWND window) {
  for (auto& w : gl_windows) {
    if (w.window != nullptr && w.hwnd == window) return dc_of(window);
  }
  // A window of the window service: its SDL window was made GL-capable when it was created.
  // Entries of windows destroyed since then make room first.
  for (auto& w : gl_windows) {
    if (w.window != nullptr && w.hwnd != test_hwnd && !os_window_is(w.hwnd)) w = GlWindow{nullptr, nullptr};
  }
  void* sdl = window ? os_window_sdl(window) : nullptr;
  if (sdl == nullptr || !(SDL_GetWindowFlags(static_cast<SDL_Window*>(sdl)) & SDL_WINDOW_OPENGL)) return nullptr;
  os_gl_window_attach(window, sdl);
  return dc_of(window);
}

void os_gl_window_attach(OS_HWND window, void* sdl_window) {
  for (auto& w : gl_windows) {
    if (w.hwnd == window || w.window == nullptr) {
      w.hwnd = window;
      w.window = static_cast<SDL_Window*>(sdl_window);
      return;
    }
  }
}

void os_gl_window_detach(OS_HWND window) {
  for (auto& w : gl_windows) {
    if (w.hwnd == window) w = GlWindow{nullptr, nullptr};
  }
}

int os_gl_pixel_format_choose(OS_HDC dc, const OS_PIXELFORMAT*) { return window_of(dc) ? 1 : 0; }

bool os_gl_pixel_format_set(OS_HDC dc, int index, const OS_PIXELFORMAT*) {
  return window_of(dc) != nullptr && index == 1;
}

int os_gl_pixel_format_describe(OS_HDC dc, int index, uint32_t size, OS_PIXELFORMAT* out) {
  if (window_of(dc) == nullptr || index != 1) return 0;
  if (out != nullptr && size >= sizeof(OS_PIXELFORMAT)) {
    std::memset(out, 0, sizeof *out);
    out->nSize = sizeof(OS_PIXELFORMAT);
    out->nVersion = 1;
    out->dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW;
    out->iPixelType = PFD_TYPE_RGBA;
    out->cRedBits = static_cast<uint8_t>(attribute(SDL_GL_RED_SIZE));
    out->cGreenBits = static_cast<uint8_t>(attribute(SDL_GL_GREEN_SIZE));
    out->cBlueBits = static_cast<uint8_t>(attribute(SDL_GL_BLUE_SIZE));
    out->cAlphaBits = static_cast<uint8_t>(attribute(SDL_GL_ALPHA_SIZE));
    out->cColorBits = static_cast<uint8_t>(out->cRedBits + out->cGreenBits + out->cBlueBits);
    out->cDepthBits = static_cast<uint8_t>(attribute(SDL_GL_DEPTH_SIZE));
    out->cStencilBits = static_cast<uint8_t>(attribute(SDL_GL_STENCIL_SIZE));
    out->iLayerType = PFD_MAIN_PLANE;
  }
  return 1;
}

OS_HGLRC os_gl_context_create(OS_HDC dc) {
  SDL_Window* window = window_of(dc);
  if (window == nullptr) return nullptr;
  for (size_t i = 0; i < sizeof contexts / sizeof contexts[0]; ++i) {
    if (contexts[i] != nullptr) continue;
    contexts[i] = SDL_GL_CreateContext(window);
    if (contexts[i] == nullptr) return nullptr;
    // Made current by its creation: a page flip waits for the display's refresh, so the picture
    // moves at the screen's rate, where the driver lets a swap wait.
    driver_waits[i] = SDL_GL_SetSwapInterval(pacing ? 1 : 0) == 0 && pacing;
    return reinterpret_cast<OS_HGLRC>(reinterpret_cast<uintptr_t>(kContextTag) + i);
  }
  return nullptr;
}

static SDL_GLContext context_of(OS_HGLRC context) {
  const uintptr_t i = reinterpret_cast<uintptr_t>(context) - reinterpret_cast<uintptr_t>(kContextTag);
  if (context == nullptr || i >= sizeof contexts / sizeof contexts[0]) return nullptr;
  return contexts[i];
}

bool os_gl_context_make_current(OS_HDC dc, OS_HGLRC context) {
  SDL_Window* window = window_of(dc);
  SDL_GLContext gl = context_of(context);
  if (window == nullptr || gl == nullptr) return false;
  return SDL_GL_MakeCurrent(window, gl) == 0;
}

bool os_gl_context_delete(OS_HGLRC context) {
  SDL_GLContext gl = context_of(context);
  if (gl == nullptr) return false;
  osw::menu_renderer_context_gone(gl);
  if (SDL_GL_GetCurrentContext() == gl) osw::gl_context_unbind();
  SDL_GL_DeleteContext(gl);
  contexts[reinterpret_cast<uintptr_t>(context) - reinterpret_cast<uintptr_t>(kContextTag)] = nullptr;
  return true;
}

namespace osw {

void gl_context_unbind() {
  if (SDL_GL_GetCurrentContext() == nullptr) return;
  glFinish();
  SDL_GL_MakeCurrent(nullptr, nullptr);
}

void gl_window_destroy(SDL_Window* window) {
  if (window == nullptr) return;
  if (SDL_GL_GetCurrentWindow() == window) gl_context_unbind();
  SDL_DestroyWindow(window);
}

int gl_state_save() {
  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  return texture;
}

void gl_state_restore(int texture) {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
}

}  // namespace osw

void* os_gl_proc_address(const char* name) {
  if (name == nullptr || os_fault_hit(OS_FAULT_GL_PROC)) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

void os_gl_swap_hook_set(void (*hook)(OS_HDC)) { swap_hook = hook; }

namespace {

// Where the driver's swap does not wait (no swap interval, as under Xvfb), the swap of a shown
// window waits for the next refresh of its display itself: a match that moves a fixed amount per
// frame would otherwise run as fast as the machine draws.
void refresh_wait(SDL_Window* window) {
  if (!pacing || (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return;
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  for (size_t i = 0; i < sizeof contexts / sizeof contexts[0]; ++i) {
    if (contexts[i] != nullptr && contexts[i] == current && driver_waits[i]) return;
  }
  SDL_DisplayMode mode{};
  const int hz = (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
  const auto period = std::chrono::nanoseconds(1000000000LL / hz);
  const auto now = std::chrono::steady_clock::now();
  // A frame later than one refresh starts the count again instead of rushing to catch up.
  if (next_refresh < now - period || next_refresh > now + period) next_refresh = now;
  if (next_refresh > now) std::this_thread::sleep_until(next_refresh);
  next_refresh += period;
}

// With LORVANE_FIRST_FRAME=1, the moment the first frame of a shown window has been handed to the
// display goes to stderr once, in microseconds of the monotonic clock: a benchmark that reads the
// same clock before it starts the program has the time of the start-up as the player meets it.
void first_frame_report(SDL_Window* window) {
  static bool reported = false;
  if (reported || (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return;
  reported = true;
  const char* on = std::getenv("LORVANE_FIRST_FRAME");
  if (on == nullptr || std::strcmp(on, "1") != 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "lorvane: first frame at %lld us\n",
               static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000);
}

}  // namespace

bool os_gl_swap(OS_HDC dc) {
  SDL_Window* window = window_of(dc);
  if (window == nullptr) return false;
  if (swap_hook != nullptr) swap_hook(dc);
  if (capture_path() != nullptr) capture_frame(window);
  refresh_wait(window);
  SDL_GL_SwapWindow(window);
  first_frame_report(window);
  return true;
}

void os_gl_pacing_set(bool on) {
  pacing = on;
  // A current context follows at once; later ones are made with the setting.
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  for (size_t i = 0; i < sizeof contexts / sizeof contexts[0]; ++i) {
    if (contexts[i] != nullptr && contexts[i] == current) driver_waits[i] = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 && on;
  }
}

bool os_gl_capture_write() {
  const char* path = capture_path();
  if (path == nullptr || capture == nullptr || capture->width <= 0) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "LORVANE_CAPTURE: cannot write %s\n", path);
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", capture->width, capture->height);
  const size_t row = static_cast<size_t>(capture->width) * 3;
  bool ok = true;
  for (int y = capture->height - 1; y >= 0 && ok; --y) {
    ok = std::fwrite(capture->rgb.data() + row * static_cast<size_t>(y), 1, row, file) == row;
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "LORVANE_CAPTURE: write failed for %s\n", path);
  return ok;
}

OS_HWND os_gl_test_window_open(int width, int height) {
  if (test_window != nullptr) return test_hwnd;
  test_window = gl_window_create("lorvane gl test", width, height, SDL_WINDOW_HIDDEN);
  if (test_window == nullptr) return nullptr;
  // A handle value that no window service hands out (slot 0xFFFFF).
  test_hwnd = reinterpret_cast<OS_HWND>(static_cast<uintptr_t>(0xFFFFF));
  os_gl_window_attach(test_hwnd, test_window);
  return test_hwnd;
}

void os_gl_test_window_close() {
  if (test_window == nullptr) return;
  os_gl_window_detach(test_hwnd);
  osw::gl_window_destroy(test_window);
  test_window = nullptr;
  test_hwnd = nullptr;
}
