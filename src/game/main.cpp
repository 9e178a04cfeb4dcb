// The program entry: the platform layer first, then the game's own entry.
#include "kq_main.h"
#include "os_close.h"
#include "os_const_win.h"
#include "os_sys.h"

#include <string>

int main(int argc, char** argv) {
  if (!os_sys_init(argc, argv, 0)) return 1;
  os_close_signals_install();
  std::string command_line = os_sys_command_line();
  int32_t code = WinMain(os_sys_instance(), nullptr, command_line.data(), SW_SHOWNORMAL);
  os_sys_shutdown();
  return code;
}
