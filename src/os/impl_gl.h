// GL-side services shared inside src/os: the picture a window shows, and the release of the menus'
// renderer with the context it lives in.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace osw {

// What the window shows, as the window system holds it: RGBA rows top-down, the drawable's size.
// False where the window system gives no picture (not X11, a window off the screen).
bool window_picture(SDL_Window* window, std::vector<uint8_t>* rgba, int* width, int* height);

// Called before a GL context is deleted: the menus' renderer drops its objects there first.
void menu_renderer_context_gone(SDL_GLContext context);

// Makes no context current, once the current one (if any) has drawn everything it was given. A
// context stops being current for good only through here (its deletion, its window's end, the
// display's close): the software driver's drawing threads are shared by every context and end with the
// display; a frame the unbinding handed them and that is still being drawn then leaves one thread gone
// and the others waiting on it at their barrier for ever, the process with them.
void gl_context_unbind();

// Ends a window (none: nothing); a context current in it is unbound first through gl_context_unbind,
// where SDL would unbind it without the wait.
void gl_window_destroy(SDL_Window* window);

// Around drawing into a context the game also draws with: every attribute, client attribute and the
// texture, projection and model-view matrices are kept, and the bound 2D texture is returned so that
// gl_state_restore can bind it again. Leaves the model-view matrix current.
int gl_state_save();
void gl_state_restore(int texture);

}  // namespace osw
