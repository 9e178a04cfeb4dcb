// Single instance per user, X display and class, through an abstract socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "impl_window.h"
#include "os_const_win.h"
#include "os_window.h"

static int g_listener = -1;
static std::string g_class;
static int g_raises = 0;
static bool g_handed_over = false;

static bool address(const char* cls, sockaddr_un* a, socklen_t* len) {
  const char* disp = std::getenv("DISPLAY");
  std::string name = "lorvane." + std::to_string(getuid()) + "." + (disp ? disp : "") + "." + cls;
  // Headless processes show nothing to raise; parallel test runs must not see each other.
  if (!os_video_is_open()) name += "." + std::to_string(getpid());
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof a->sun_path) name.resize(sizeof a->sun_path - 1);
  std::memcpy(a->sun_path + 1, name.data(), name.size());  // leading NUL: the abstract namespace
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

bool os_instance_raise_other(const char* class_name) {
  if (!class_name) return false;
  sockaddr_un a;
  socklen_t len;
  address(class_name, &a, &len);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(s, 4) == 0) {
    if (g_listener >= 0) close(g_listener);
    g_listener = s;
    g_class = class_name;
    return false;
  }
  int err = errno;
  close(s);
  if (err != EADDRINUSE) return false;  // never block the start-up on anything else
  int c = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (c < 0) return false;
  bool ok = connect(c, reinterpret_cast<sockaddr*>(&a), len) == 0 && send(c, "raise", 5, MSG_NOSIGNAL) == 5;
  close(c);
  g_handed_over = g_handed_over || ok;
  return ok;
}

int os_instance_raise_count() { return g_raises; }
bool os_instance_handed_over() { return g_handed_over; }

namespace osw {

void instance_poll() {
  if (g_listener < 0) return;
  for (;;) {
    int c = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return;
    char buf[16];
    // The sender writes before it closes; wait briefly for the packet.
    ssize_t n = -1;
    for (int tries = 0; tries < 50 && n < 0; tries++) {
      n = recv(c, buf, sizeof buf, 0);
      if (n < 0 && errno == EAGAIN) usleep(1000);
      else break;
    }
    close(c);
    if (n != 5 || std::memcmp(buf, "raise", 5) != 0) continue;
    g_raises++;
    OS_HWND h = os_window_find(g_class.c_str());
    Window* w = get(h);
    if (!w) continue;
    if (w->minimised) os_msg_send(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    // Brought to the front and made the foreground window: the start of the other instance took the
    // focus away, and without a window manager nothing gives it back.
    if ((w = get(h)) == nullptr || !w->visible) continue;
    if (w->sdl) {
      SDL_RaiseWindow(w->sdl);
      SDL_SetWindowInputFocus(w->sdl);
    }
    activate(h);
  }
}

}  // namespace osw
