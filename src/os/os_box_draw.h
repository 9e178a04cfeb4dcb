// The window in which the layer draws a box or a dialog (inside src/os only).
#pragma once

#include <string>
#include <vector>

struct SDL_Window;

struct OsBoxView {
  std::string caption;
  std::string text;                  // UTF-8, lines at '\n'
  std::vector<std::string> buttons;  // in reading order
  int default_index = 0;             // answers Return and Esc
  int icon = -1;                     // -1 none, 0 information, 1 warning, 2 error
  SDL_Window* parent = nullptr;      // the owner's window, over which the box is centred
};

// Shows the box until it is answered, on the main thread: the index of the chosen button, the
// button count when the box was closed without one, or -1 when it cannot be shown.
int os_box_draw_run(const OsBoxView& view);
