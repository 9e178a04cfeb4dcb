#include "os_box.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "os_box_draw.h"
#include "os_const_win.h"
#include "os_window.h"

namespace {

struct BoxHook {
  int (*fn)(const OS_BOX_RECORD&, void*);
  void* user;
};

// A box on another thread takes a copy under the lock, so it sees either the old or the new hook,
// never half of each.
std::mutex box_hook_lock;
BoxHook box_hook{nullptr, nullptr};
std::atomic<void* (*)(OS_HWND)> box_parent_resolver{nullptr};
// The hook once more for fault handlers, which must not take the lock.
std::atomic<int (*)(const OS_BOX_RECORD&, void*)> fault_hook_fn{nullptr};
std::atomic<void*> fault_hook_user{nullptr};

// The unattended line composed without stdio: a fault may have struck while stderr's lock was held.
struct FaultLine {
  char text[12000];
  size_t used = 0;
  void add(char c) {
    if (used + 1 < sizeof text) text[used++] = c;
  }
  void add(const char* s) {
    for (; s && *s; ++s) add(*s);
  }
  void escaped(const char* s) {
    if (!s) {
      add("(null)");
      return;
    }
    for (; *s; ++s) {
      switch (*s) {
        case '\n': add("\\n"); break;
        case '\t': add("\\t"); break;
        case '\r': add("\\r"); break;
        case '\\': add("\\\\"); break;
        case '"': add("\\\""); break;
        default: add(*s); break;
      }
    }
  }
  void hex4(uint32_t v) {
    const char* digits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) add(digits[(v >> shift) & 15]);
  }
};
FaultLine fault_line;
// Static initialisation runs on the thread that runs main, which owns the windows.
const std::thread::id main_thread = std::this_thread::get_id();

void box_escaped_write(const char* s) {
  if (!s) {
    fputs("(null)", stderr);
    return;
  }
  for (; *s; ++s) {
    switch (*s) {
      case '\n': fputs("\\n", stderr); break;
      case '\t': fputs("\\t", stderr); break;
      case '\r': fputs("\\r", stderr); break;
      case '\\': fputs("\\\\", stderr); break;
      case '"': fputs("\\\"", stderr); break;
      default: fputc(*s, stderr); break;
    }
  }
}

struct BoxButtons {
  int count;
  int ids[3];
  const char* texts[3];
};

BoxButtons box_buttons(uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {2, {IDOK, IDCANCEL, 0}, {"OK", "Cancel", nullptr}};
    case MB_ABORTRETRYIGNORE: return {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}};
    case MB_YESNOCANCEL: return {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}};
    case MB_YESNO: return {2, {IDYES, IDNO, 0}, {"Yes", "No", nullptr}};
    case MB_RETRYCANCEL: return {2, {IDRETRY, IDCANCEL, 0}, {"Retry", "Cancel", nullptr}};
    default: return {1, {IDOK, 0, 0}, {"OK", nullptr, nullptr}};
  }
}

int box_default_index(uint32_t type, int count) {
  int index = static_cast<int>((type & MB_DEFMASK) >> 8);
  return index < count ? index : 0;
}

}  // namespace

int os_box_default_answer(uint32_t type) {
  BoxButtons b = box_buttons(type);
  return b.ids[box_default_index(type, b.count)];
}

bool os_box_unattended() {
  const char* v = getenv("LORVANE_UNATTENDED");
  return v && strcmp(v, "1") == 0;
}

void os_box_hook_set(int (*hook)(const OS_BOX_RECORD&, void*), void* user) {
  std::lock_guard<std::mutex> hold(box_hook_lock);
  box_hook = BoxHook{hook, user};
  fault_hook_fn.store(nullptr);
  fault_hook_user.store(user);
  fault_hook_fn.store(hook);
}

// A fault handler cannot make a box: a fresh copy of the program, started with these arguments,
// makes it before anything of its own runs, and ends when the box is answered.
constexpr char kFaultBoxFlag[] = "--lorvane-fault-box";

__attribute__((constructor)) static void fault_box_process(int argc, char** argv, char**) {
  if (argc != 4 || !argv || strcmp(argv[1], kFaultBoxFlag) != 0) return;
  OS_BOX_RECORD box{nullptr, argv[2], argv[3], MB_OK | MB_ICONHAND, nullptr};
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[2], argv[3], nullptr) != 0) os_box_report_line(box);
  _exit(0);
}

// The box from a fresh copy of the program; false when none could be started.
static bool fault_box_spawn(const char* text, const char* caption) {
  char* args[] = {const_cast<char*>("lorvane"), const_cast<char*>(kFaultBoxFlag),
                  const_cast<char*>(caption ? caption : "Error"), const_cast<char*>(text ? text : ""), nullptr};
  pid_t child = vfork();
  if (child == 0) {
    execve("/proc/self/exe", args, environ);
    _exit(127);
  }
  if (child < 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int os_box_show_from_fault(const char* text, const char* caption, uint32_t type) {
  OS_BOX_RECORD box{nullptr, caption, text, type, nullptr};
  if (auto hook = fault_hook_fn.load()) return hook(box, fault_hook_user.load());
  int answer = os_box_default_answer(type);
  // getenv only reads the environment: it neither allocates nor locks.
  if (!os_box_unattended() && fault_box_spawn(text, caption)) return answer;
  FaultLine& line = fault_line;
  line.used = 0;
  line.add("lorvane: box caption=\"");
  line.escaped(caption ? caption : "Error");
  line.add("\" type=0x");
  line.hex4(type);
  line.add(" text=\"");
  line.escaped(text);
  line.add("\" -> ");
  line.add(static_cast<char>('0' + (answer % 10)));
  line.add('\n');
  for (size_t done = 0; done < line.used;) {
    ssize_t n = write(2, line.text + done, line.used - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return answer;
}

void os_box_parent_resolver_set(void* (*resolver)(OS_HWND)) { box_parent_resolver.store(resolver); }

int os_box_report_line(const OS_BOX_RECORD& box) {
  int answer = os_box_default_answer(box.type);
  fputs("lorvane: box caption=\"", stderr);
  box_escaped_write(box.caption ? box.caption : "Error");
  fprintf(stderr, "\" type=0x%04X", static_cast<unsigned>(box.type));
  if (box.dialog) {
    fputs(" dialog=\"", stderr);
    box_escaped_write(box.dialog);
    fputc('"', stderr);
  }
  fputs(" text=\"", stderr);
  box_escaped_write(box.text);
  fprintf(stderr, "\" -> %d\n", answer);
  fflush(stderr);
  return answer;
}

int os_box_show(OS_HWND owner, const char* text, const char* caption, uint32_t type) {
  return os_box_show_record(OS_BOX_RECORD{owner, caption, text, type, nullptr});
}

int os_box_show_record(const OS_BOX_RECORD& box) {
  OS_HWND owner = box.owner;
  const char* text = box.text;
  const char* caption = box.caption;
  uint32_t type = box.type;
  BoxHook hook;
  {
    std::lock_guard<std::mutex> hold(box_hook_lock);
    hook = box_hook;
  }
  if (hook.fn) return hook.fn(box, hook.user);
  if (os_box_unattended()) return os_box_report_line(box);

  // Drawn by the layer, on the thread that owns the windows; elsewhere (or without a display) the box
  // goes to stderr and is answered at once.
  if (std::this_thread::get_id() != main_thread || !os_video_is_open()) return os_box_report_line(box);
  BoxButtons b = box_buttons(type);
  int def = box_default_index(type, b.count);
  OsBoxView view;
  view.caption = caption ? caption : "Error";
  view.text = text ? text : "";
  for (int i = 0; i < b.count; ++i) view.buttons.push_back(b.texts[i]);
  view.default_index = def;
  uint32_t icon = type & MB_ICONMASK;
  view.icon = icon == MB_ICONHAND ? 2 : icon == MB_ICONEXCLAMATION ? 1 : icon ? 0 : -1;
  void* (*resolver)(OS_HWND) = box_parent_resolver.load();
  view.parent = owner && resolver ? static_cast<SDL_Window*>(resolver(owner)) : nullptr;
  int chosen = os_box_draw_run(view);
  if (chosen < 0) return os_box_report_line(box);  // no window could be made
  // Closing the box without a button counts as its default button.
  return chosen < b.count ? b.ids[chosen] : b.ids[def];
}
