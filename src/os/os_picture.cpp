// The picture of a window read from X, for the background of a menu loop: the front buffer of a GL
// window cannot be read back on every driver (Mesa gives black), and the back buffer was cleared
// after the last swap.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <new>

#include "impl_gl.h"

namespace osw {

namespace {

int ignore_error(Display*, XErrorEvent*) { return 0; }

uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  const unsigned long top = mask >> shift;
  return static_cast<uint8_t>(((pixel >> shift) & top) * 255 / top);
}

}  // namespace

bool window_picture(SDL_Window* window, std::vector<uint8_t>* rgba, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w <= 0 || h <= 0) return false;
  // A window partly off the screen has no picture there: X answers the request with an error, which
  // must not end the process.
  Display* display = info.info.x11.display;
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_error);
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image == nullptr) return false;
  bool ok = false;
  try {
    rgba->resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    uint8_t* out = rgba->data();
    const bool bgrx = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int y = 0; y < h; y++) {
      const uint8_t* row = reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
      for (int x = 0; x < w; x++, out += 4) {
        if (bgrx) {
          out[0] = row[x * 4 + 2];
          out[1] = row[x * 4 + 1];
          out[2] = row[x * 4];
        } else {
          const unsigned long p = XGetPixel(image, x, y);
          out[0] = channel(p, image->red_mask);
          out[1] = channel(p, image->green_mask);
          out[2] = channel(p, image->blue_mask);
        }
        out[3] = 255;
      }
    }
    *width = w;
    *height = h;
    ok = true;
  } catch (const std::bad_alloc&) {
  }
  XDestroyImage(image);
  return ok;
}

}  // namespace osw
