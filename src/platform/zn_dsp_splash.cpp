// The splash screen: an 8-bit picture with an optional line of text, in a borderless window on top.
#include "zn_dsp_splash.h"

#include <cstdlib>
#include <cstring>

#include "os_const_win.h"
#include "os_display.h"
#include "os_paint.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_bit.h"
#include "zn_dsp_out.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_io_ini.h"
#include "zn_mem.h"
#include "zn_pal.h"

// Shows an 8-bit picture in a centred, borderless popup and keeps each resource of the show in one
// shared record. zn_dsp_splash_on reads the settings section, prepares the picture, then makes the
// window, the palette and the DIB in that order and paints once. The window procedure repaints
// from the same record. zn_dsp_splash_off releases it all, hands the box ownership in zn_dsp back
// to the main window and shows that window.
ZN_DSP_SPLASH zn_dsp_splash;

namespace {

constexpr const char* kClass = "Splash Screen";
constexpr uint32_t kStyle = WS_POPUP | WS_VISIBLE | WS_DLGFRAME;

// Kept after the call returns, because release takes the instance from it and zn_dsp_splash_off
// may take the show command. The descriptor must therefore outlive the splash.
ZN_DSP_WINDOW_DESC* g_desc = nullptr;  // the descriptor of the last show

bool names_on() { return g_desc != nullptr && g_desc->debug != 0; }

void* named_alloc(size_t size, const char* name) {
  void* p = zn_mem_malloc(size);
  if (p != nullptr && names_on()) zn_mem_name(p, name);
  return p;
}

// A missing key and a text that is not a number both give 0, so the text then starts at the top
// left and a colour channel is dark.
int32_t key_int(const char* file, const char* section, const char* key) {
  char text[257] = {};
  if (!zn_io_ini_get_string(section, key, text, 256, file)) return 0;
  return std::atoi(text);
}

// Everything the show made; the window goes first.
void release() {
  ZN_DSP_SPLASH& s = zn_dsp_splash;
  // The window class can be unregistered only when no window uses it, so this must come before the
  // last line here.
  if (s.window != nullptr) os_window_destroy(s.window);
  s.window = nullptr;
  if (s.dib != nullptr) os_paint_object_delete(s.dib);
  if (s.palette != nullptr) os_paint_object_delete(s.palette);
  // The memory module reports a null free.
  if (s.info != nullptr) zn_mem_free(s.info);
  if (s.log_palette != nullptr) zn_mem_free(s.log_palette);
  if (s.text != nullptr) zn_mem_free(s.text);
  zn_bit_free(&s.picture);
  // With the handles back at null, a second release has no window, DIB or buffer to free again.
  s = ZN_DSP_SPLASH{};
  os_window_class_unregister(kClass, g_desc != nullptr ? g_desc->instance : nullptr);
}

// The picture as the DIB wants it: 8 bits with a palette, rows a multiple of four wide.
bool picture_prepare(ZN_BITMAP* picture) {
  if (picture->bpp != 8 || picture->palette == nullptr) return false;
  if (picture->width % 4 == 0) return true;
  ZN_BITMAP wide{};
  // The width is rounded up to the next multiple of four, as DIB rows are padded to four bytes:
  // 637 becomes 640, while 640 never gets here.
  ZN_RECT size{0, 0, static_cast<int16_t>((picture->width + 3) & ~3), picture->height};
  // On failure the caller's picture is untouched and the caller still has to release it.
  if (!zn_bit_alloc(&wide, &size, 8)) return false;
  ZN_RECT at{0, 0, picture->width, picture->height};
  zn_bit_copy(&wide, picture, &at, nullptr, ZN_BIT_COPY_SOFTWARE);
  wide.palette = picture->palette;
  // Both bitmaps share the palette for a moment, so the new user is counted before the old picture
  // is freed.
  wide.palette->users++;
  wide.transparent_index = picture->transparent_index;
  zn_bit_free(picture);
  *picture = wide;
  return true;
}

}  // namespace

int32_t zn_dsp_splash_on(const char* file, const char* section, ZN_DSP_WINDOW_DESC* desc) {
  // A splash still on screen is taken down first, or its handles would be overwritten. g_desc
  // changes only afterwards, so the old class is unregistered with the instance it was registered
  // with.
  if (zn_dsp_splash.shown) zn_dsp_splash_off();
  g_desc = desc;
  ZN_DSP_SPLASH& s = zn_dsp_splash;
  char name[257] = {};
  if (!zn_io_ini_get_string(section, "Bitmap", name, 256, file) || name[0] == '\0') return 0;
  if (!zn_bit_load(&s.picture, name, 1)) return 0;
  if (!picture_prepare(&s.picture)) {
    release();
    return 0;
  }
  OS_WNDCLASS cls{CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, zn_dsp_splash_window_proc, desc ? desc->instance : nullptr,
                  nullptr, os_cursor_load(nullptr, IDC_ARROW), BLACK_BRUSH, nullptr, kClass};
  if (!os_window_class_register(&cls)) {
    // Only the picture exists so far, and there is no registered class to undo, so release is not
    // used.
    zn_bit_free(&s.picture);
    s = ZN_DSP_SPLASH{};
    return 0;
  }
  const int w = s.picture.width, h = s.picture.height;
  OS_RECT r{0, 0, w, h};
  // Grows the rectangle by the frame, so that the client area is exactly the size of the picture.
  os_window_adjust_rect(&r, kStyle, false, 0);
  const int ww = r.right - r.left, wh = r.bottom - r.top;
  // Half of the space left over: a window 646 wide on a 1024 wide screen starts at (1024 - 646) >>
  // 1 = 189.
  const int x = (os_display_metric_get(SM_CXSCREEN) - ww) >> 1, y = (os_display_metric_get(SM_CYSCREEN) - wh) >> 1;
  s.window = os_window_create(0, kClass, nullptr, kStyle, x, y, ww, wh, nullptr, nullptr, cls.instance, nullptr);
  if (s.window == nullptr) {
    release();
    return 0;
  }
  s.info = static_cast<OS_BITMAPINFO256*>(named_alloc(sizeof(OS_BITMAPINFO256), "ZN_DSP splashon bitmapinfo buffer"));
  s.log_palette = static_cast<OS_LOGPALETTE256*>(named_alloc(sizeof(OS_LOGPALETTE256), "ZN_DSP splashon hppal buffer"));
  if (s.info == nullptr || s.log_palette == nullptr) {
    release();
    return 0;
  }
  *s.info = OS_BITMAPINFO256{};
  // The negative height makes the DIB top-down, which matches a bitmap whose first row is the top
  // one.
  s.info->bmiHeader = {40, w, -h, 1, 8, BI_RGB, static_cast<uint32_t>(w * h), 0, 0, 0, 0};
  s.log_palette->palVersion = 0x300;
  s.log_palette->palNumEntries = 256;
  // Entries past the picture's own are black.
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3];
    zn_pal_rgb_get(s.picture.palette, i, rgb);
    // DIB colours are stored blue first, the logical palette red first, hence the two orders from
    // one RGB triple.
    s.info->bmiColors[i] = {rgb[2], rgb[1], rgb[0], 0};
    s.log_palette->palPalEntry[i] = {rgb[0], rgb[1], rgb[2], 0};
  }
  s.palette = os_paint_palette_create(s.log_palette);
  OS_HDC dc = os_paint_dc_get(s.window);
  os_paint_palette_select(dc, s.palette, false);
  os_paint_palette_realize(dc);
  s.dib = os_paint_dib_create(dc, s.info, s.picture.pixels);
  os_paint_dc_release(s.window, dc);
  // Set only once the DIB exists. The window is visible from its creation, and a paint that comes
  // earlier finds 0 here and draws nothing.
  s.shown = 1;
  char text[257] = {};
  if (zn_io_ini_get_string(section, "Text", text, 256, file) && text[0] != '\0') {
    size_t n = std::strlen(text);
    s.text = static_cast<char*>(named_alloc(n + 1, "ZN_DSP splashon text buffer"));
    if (s.text != nullptr) std::memcpy(s.text, text, n + 1);
    s.text_x = key_int(file, section, "PosX");
    s.text_y = key_int(file, section, "PosY");
    // The cast keeps the low byte, so 300 in the settings becomes 44 and cannot spill into the
    // next channel.
    const uint32_t red = static_cast<uint8_t>(key_int(file, section, "ColorR"));
    const uint32_t green = static_cast<uint8_t>(key_int(file, section, "ColorG"));
    const uint32_t blue = static_cast<uint8_t>(key_int(file, section, "ColorB"));
    s.text_color = red | green << 8 | blue << 16;
  }
  // The handle -1 is the topmost position; the zero place and size are ignored because of the
  // flags.
  os_window_set_pos(s.window, reinterpret_cast<OS_HWND>(static_cast<intptr_t>(-1)), 0, 0, 0, 0,
                    SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  // Draws at once, without waiting for a message loop to deliver WM_PAINT.
  zn_dsp_splash_paint(s.window);
  zn_dsp.box_owner = s.window;
  zn_dsp.splash_window = s.window;
  os_cursor_set(nullptr);
  // Stays in force until zn_dsp_splash_off sets the high class.
  os_sys_priority_set(REALTIME_PRIORITY_CLASS);
  return 1;
}

void zn_dsp_splash_paint(OS_HWND window) {
  if (zn_dsp.fullscreen) return;
  OS_PAINTSTRUCT ps{};
  OS_HDC dc = os_window_paint_begin(window, &ps);
  ZN_DSP_SPLASH& s = zn_dsp_splash;
  // The begin and end calls stay paired even when there is nothing to draw yet.
  if (s.shown && dc != nullptr) {
    OS_HDC mem = os_paint_dc_compatible(dc);
    os_paint_palette_select(mem, s.palette, false);
    os_paint_palette_realize(mem);
    os_paint_select(mem, s.dib);
    os_paint_blit(dc, 0, 0, s.picture.width, s.picture.height, mem, 0, 0);
    if (s.text != nullptr) {
      os_paint_bk_mode_set(dc, TRANSPARENT);
      os_paint_text_color_set(dc, s.text_color);
      os_paint_text_out(dc, s.text_x, s.text_y, s.text, static_cast<int>(std::strlen(s.text)));
    }
    os_paint_dc_delete(mem);
  }
  os_window_paint_end(window, &ps);
}

OS_LRESULT zn_dsp_splash_window_proc(OS_HWND window, uint32_t message, OS_WPARAM wparam, OS_LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      // In fullscreen the paint and frame messages end here, so the splash draws neither its
      // picture nor its border.
      if (zn_dsp.fullscreen) return 0;
      zn_dsp_splash_paint(window);
      break;
    case WM_NCPAINT:
      if (zn_dsp.fullscreen) return 0;
      break;
    default:
      break;
  }
  return os_window_def_proc(window, message, wparam, lparam);
}

// Also works when no splash is up: the release is skipped, but the main window is still shown and
// the priority still set.
int32_t zn_dsp_splash_off() {
  if (zn_dsp_splash.shown) {
    release();
    zn_dsp.box_owner = zn_dsp.window;
    zn_dsp.splash_window = nullptr;
  }
  ZN_DSP_WINDOW_DESC* desc = zn_dsp.window_desc != nullptr ? zn_dsp.window_desc : g_desc;
  if (zn_dsp.window != nullptr) os_window_show(zn_dsp.window, desc != nullptr ? desc->show_command : SW_SHOW);
  os_cursor_set(nullptr);
  if (zn_dsp.fullscreen) {
    zn_bit_fill(&zn_dsp.screen, nullptr, 0);
    zn_dsp_refresh();
  }
  os_sys_priority_set(HIGH_PRIORITY_CLASS);
  return 1;
}
