// The main window: start, placement, fullscreen switching, and the display's window procedure with
// its pause-and-resume protocol.
#include "zn_dsp_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "os_const_win.h"
#include "os_display.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_surface.h"
#include "os_sys.h"
#include "os_window.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_box.h"
#include "zn_dsp_menu.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_out.h"
#include "zn_dsp_rect.h"
#include "zn_dsp_snap.h"
#include "zn_dsp_state.h"
#include "zn_lang.h"
#include "zn_pal.h"

// Null is a valid state here: zn_dsp_window_init skips the call when nothing has been registered.
void (*zn_dsp_3d_register)() = nullptr;

namespace {

// Keeps the display's running flag and the application's copy in step. The copy is reached through
// two pointers, and either may be null.
void flags_set(int on) {
  zn_dsp.running = on ? 1 : 0;
  if (zn_dsp.window_desc && zn_dsp.window_desc->active) *zn_dsp.window_desc->active = on;
}

// Resuming travels through the queue as a left click: the WM_LBUTTONDOWN case of
// zn_dsp_window_proc does the work and sets running. Because it is posted, the message being
// handled now finishes first.
void resume_post() { os_msg_post(zn_dsp.window, WM_LBUTTONDOWN, 0, 0); }

// The clear mask is applied before the set mask, so a bit in both ends up set. WS_CAPTION contains
// WS_BORDER, and the fullscreen 3D call relies on this order to drop the caption but keep the
// border.
void style_change(uint32_t clear, uint32_t set) {
  uint32_t s = static_cast<uint32_t>(os_window_long_get(zn_dsp.window, GWL_STYLE));
  os_window_long_set(zn_dsp.window, GWL_STYLE, static_cast<int32_t>((s & ~clear) | set));
}

void palette_reload() {
  if (zn_dsp.palette_default) zn_pal_set(zn_dsp.palette_default);
}

// Counts rows up to the one of width 0. A null descriptor or table gives 0, so the range checks in
// preset and command then reject every row.
int32_t row_count() {
  int32_t n = 0;
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  while (d && d->resolutions && d->resolutions[n].width) n++;
  return n;
}

// Takes a row index of the resolution table. The result is 1 on every path, so it does not say
// whether the mode changed: a row of -1 or a size missing from the mode list leaves the mode alone
// and only posts the resume.
int32_t preset(int16_t row) {
  if (zn_dsp.hardware_3d) return 1;
  uint16_t depth = zn_dsp_mode_depth_64k(zn_dsp.mode_3d != 0);
  if (row >= 0 && row < row_count()) {
    const ZN_DSP_RESOLUTION& r = zn_dsp.window_desc->resolutions[row];
    int32_t idx = zn_dsp_mode_find(static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), depth);
    if (idx >= 0) {
      // The flag is raised before the switch and put back if the switch is refused, so a failed
      // preset leaves the display as fullscreen or windowed as it was.
      uint32_t old = zn_dsp.fullscreen;
      zn_dsp.fullscreen = 1;
      if (zn_dsp_video_mode_switch(static_cast<int16_t>(idx))) {
        zn_dsp.rect_full = {0, 0, r.width, r.height};
        // The resize takes differences, not sizes: a row 640 wide on a virtual screen 800 wide
        // passes -160.
        zn_dsp_virtual_buffer_resize(&zn_dsp.screen, static_cast<int16_t>(r.width - zn_dsp.screen.width),
                                     static_cast<int16_t>(r.height - zn_dsp.screen.height), &zn_dsp.rect_full);
      } else {
        zn_dsp.fullscreen = old;
      }
    }
  }
  resume_post();
  return 1;
}

// Runs when Windows enters its menu or its move-and-size loop. It stops the game and, in
// fullscreen, makes the menu visible; the posted or real click handled by WM_LBUTTONDOWN ends the
// pause. Hardware 3D is not paused at all: the loop is only asked to end.
OS_LRESULT pause(OS_HWND hwnd, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  if (zn_dsp.hardware_3d) {
    os_msg_post(hwnd, WM_EXITMENULOOP, 0, 0);
    return 0;
  }
  flags_set(0);
  if (!zn_dsp.fullscreen) return os_window_def_proc(hwnd, msg, wp, lp);
  const ZN_VIDEO_MODE* cur = zn_dsp_mode_current_get();
  // An unknown current mode counts as big enough, so the menu is then shown without a mode switch.
  if (!cur || (cur->width >= 640 && cur->height >= 480)) {
    // GDI draws the menu bar on its own surface, so that surface has to be the visible one first.
    if (zn_dsp.ddraw) os_surface_flip_to_gdi(zn_dsp.ddraw);
    style_change(0, WS_CAPTION);
    zn_dsp_menu_bar_show();
    os_menu_bar_draw(hwnd);
    // Set by the branch below when the message was posted again after a mode switch; the picture
    // is redrawn once in the new mode and the mark is cleared.
    if (zn_dsp.menu_pending) {
      zn_dsp_primary_update();
      zn_dsp.menu_pending = 0;
    }
  } else if (const ZN_VIDEO_MODE* desk = zn_dsp_mode_at(zn_dsp.mode_desktop)) {
    // Reached for modes such as 320x200. The desktop's size is looked up at the search depth
    // first, and the desktop mode itself is the fallback.
    int32_t idx = zn_dsp_mode_find(desk->width, desk->height, zn_dsp_mode_search_depth());
    if (idx < 0) idx = zn_dsp.mode_desktop;
    // Asked again only once the mode is big enough to show the menu, or this would never end.
    if (zn_dsp_video_mode_switch(static_cast<int16_t>(idx))) {
      zn_dsp.menu_pending = 1;
      os_msg_post(hwnd, msg, wp, lp);
    }
  }
  return os_window_def_proc(hwnd, msg, wp, lp);
}

// Single ids are tested first, then the ranges. Inside a range, the distance from its base is the
// index of the language, resolution row or mode. Ids that match nothing are ignored.
void command(uint32_t id) {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  if (id == ZN_DSP_CMD_LOW_RES_FULLSCREEN) {
    zn_dsp_preset_low();
  } else if (id == ZN_DSP_CMD_HIGH_RES_FULLSCREEN) {
    zn_dsp_preset_high();
  } else if (id == ZN_DSP_CMD_FULLSCREEN) {
    // Posts the same message that Alt+Enter produces, so the switch runs through the one path in
    // zn_dsp_window_proc.
    os_msg_post(zn_dsp.window, WM_SYSKEYUP, VK_RETURN, 0);
    resume_post();
  } else if (id == ZN_DSP_CMD_COLORS_64K) {
    // Flipped before the search, since the new value selects the depth to look for, and flipped
    // back when no mode of the current size has that depth. With no current mode, idx is -1 and
    // takes the same way back.
    zn_dsp.colors_64k ^= 1;
    uint16_t depth;
    if (zn_dsp.colors_64k)
      depth = zn_dsp_mode_depth_64k(zn_dsp.mode_3d != 0);
    else
      depth = zn_dsp_mode_at(zn_dsp.mode_desktop) ? zn_dsp_mode_at(zn_dsp.mode_desktop)->depth : 0;
    const ZN_VIDEO_MODE* cur = zn_dsp_mode_current_get();
    int32_t idx = cur ? zn_dsp_mode_find(cur->width, cur->height, depth) : -1;
    if (idx < 0) {
      zn_dsp.colors_64k ^= 1;
      zn_dsp_message_box("This resolution isn't supported!", nullptr, 0);
    } else {
      zn_dsp_video_mode_switch(static_cast<int16_t>(idx));
    }
  } else if (id == ZN_DSP_CMD_DEFAULT_SIZE) {
    // Fullscreen changes only the virtual screen inside the present mode; windowed, the window
    // itself is refitted at its present corner.
    if (zn_dsp.fullscreen)
      zn_dsp_virtual_buffer_resize(&zn_dsp.screen, static_cast<int16_t>(d->width - zn_dsp.screen.width),
                                   static_cast<int16_t>(d->height - zn_dsp.screen.height), &zn_dsp.rect_full);
    else
      zn_dsp_window_fit(zn_dsp.rect_window.left, zn_dsp.rect_window.top, d->width, d->height, nullptr);
  } else if (id >= ZN_DSP_CMD_LANGUAGE && id < ZN_DSP_CMD_LANGUAGE + 100) {
    zn_dsp_menu_language_command(static_cast<int32_t>(id - ZN_DSP_CMD_LANGUAGE));
  } else if (id >= ZN_DSP_CMD_RESOLUTION && id < ZN_DSP_CMD_RESOLUTION + static_cast<uint32_t>(row_count())) {
    // The range ends at row_count, which keeps the index inside the table and off its closing row.
    const ZN_DSP_RESOLUTION& r = d->resolutions[id - ZN_DSP_CMD_RESOLUTION];
    int32_t idx = zn_dsp_mode_find(static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), zn_dsp_mode_search_depth());
    if (idx >= 0) zn_dsp_video_mode_switch(static_cast<int16_t>(idx));
  } else if (id >= ZN_DSP_CMD_MODE && d->mode_menu_pos && id < ZN_DSP_CMD_MODE + static_cast<uint32_t>(zn_dsp.mode_count)) {
    // A mode_menu_pos of 0 turns this range off, and mode_count bounds the index.
    zn_dsp_video_mode_switch(static_cast<int16_t>(id - ZN_DSP_CMD_MODE));
  }
}

}  // namespace

// zn_dsp.rect_window must already hold the wanted outer rectangle. Once the window exists, the
// same field is overwritten with the rectangle Windows really gave it.
int32_t zn_dsp_window_create(ZN_DSP_WINDOW_DESC* desc) {
  if (!desc) return 0;
  // The quotes become part of the name handed to the loader: APP is looked up as "APP", quotes
  // included.
  std::string icon = std::string("\"") + (desc->icon_name ? desc->icon_name : "") + "\"";
  OS_WNDCLASS c{CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, desc->window_proc, desc->instance,
                os_res_icon_load(desc->instance, icon.c_str()), nullptr, BLACK_BRUSH, desc->menu_name,
                desc->class_name};
  if (!os_window_class_register(&c)) return 0;
  const OS_RECT& r = zn_dsp.rect_window;
  OS_HWND w = os_window_create(0, desc->class_name, desc->title, WS_OVERLAPPEDWINDOW, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, desc->instance, nullptr);
  if (!w) return 0;
  zn_dsp.window = w;
  os_window_set_pos(w, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  os_window_rect_get(w, &zn_dsp.rect_window);
  os_window_client_rect_get(w, &zn_dsp.rect_client);
  if (desc->cursor_name)
    os_cursor_load(desc->instance, reinterpret_cast<uintptr_t>(desc->cursor_name));
  else
    os_cursor_load(nullptr, IDC_ARROW);
  desc->window = w;
  // An owner chosen earlier for message boxes is kept; the main window only fills the gap.
  if (!zn_dsp.box_owner) zn_dsp.box_owner = w;
  return 1;
}

// The order matters: the settings supply the rectangle the window is created with, and the
// DirectDraw set-up, its retry and the menu come after the window. Any step that fails ends the
// start with 0, except the first DirectDraw try, which gets one more.
int32_t zn_dsp_window_init(ZN_DSP_WINDOW_DESC* desc) {
  if (!desc) return 0;
  // Another instance is brought to the front and this one ends.
  if (os_instance_raise_other(desc->class_name)) return 0;
  zn_dsp.window_desc = desc;
  zn_dsp.instance = desc->instance;
  if (!zn_dsp_state_init()) return 0;
  zn_dsp_config_read();
  zn_dsp_config_fullscreen_force();
  if (!zn_dsp_window_create(desc)) return 0;
  if (!zn_dsp_ddraw_init()) {
    // The failed try's fatal box posted a close request; the retry must not inherit it.
    os_msg_remove(zn_dsp.window, WM_CLOSE);
    // The retry starts from an empty mode list, so no index may still point into the list of the
    // first try.
    zn_dsp.mode_count = 0;
    zn_dsp.mode_current = zn_dsp.mode_desktop = zn_dsp.mode_fullscreen = zn_dsp.mode_windowed = -1;
    if (!zn_dsp_ddraw_init()) return 0;
  }
  zn_dsp_resize_lists_create();
  zn_dsp.menu_loaded = desc->menu_loaded;
  zn_dsp_menu_load(desc);
  if (zn_dsp_3d_register) zn_dsp_3d_register();
  os_sys_priority_set(HIGH_PRIORITY_CLASS);
  return 1;
}

// Takes the outer corner x, y and a client size, limits the size, and turns it into a window
// rectangle. Fullscreen ignores x and y, since the window then covers the whole mode. Without a
// descriptor nothing happens and out is left unwritten.
void zn_dsp_window_fit(int32_t x, int32_t y, int32_t w, int32_t h, OS_RECT* out) {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  const ZN_DSP_DISPLAY_DESC* dd = zn_dsp.display_desc;
  if (!d) return;
  const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
  const int32_t mw = m ? static_cast<int32_t>(m->width) : os_display_metric_get(SM_CXSCREEN);
  const int32_t mh = m ? static_cast<int32_t>(m->height) : os_display_metric_get(SM_CYSCREEN);
  OS_RECT wa;
  os_display_work_area_get(&wa);
  // What the screen can hold bounds every size before a sum or a product is made with it: the mode
  // inside its margins, or the work area less the menu strip.
  int32_t room_w = mw - 2 * d->margin_x, room_h = mh - 2 * d->margin_y;
  if (!zn_dsp.fullscreen) {
    // Adjusting an empty rectangle yields just the thickness of frame, caption and menu, which is
    // then taken off the height the client may use.
    OS_RECT strip{0, 0, 0, 0};
    os_window_adjust_rect(&strip, WS_OVERLAPPEDWINDOW, true, 0);
    room_w = wa.right - wa.left;
    room_h = wa.bottom - wa.top - (strip.bottom - strip.top);
  }
  // Wide margins could make the room zero or negative, and std::clamp needs its upper bound to be
  // no less than its lower one.
  room_w = std::max(room_w, 1);
  room_h = std::max(room_h, 1);
  w = std::clamp(w, 1, room_w);
  h = std::clamp(h, 1, room_h);
  if (dd && dd->keep_aspect && d->width > 0 && d->height > 0) {
    // The side that differs more from the present virtual screen is taken as the one being
    // changed, and the other follows. With a nominal 640x480, a 640x480 screen and a request for
    // 800x500, the differences are 160 and 20, so the width leads and the height becomes 600.
    if (std::abs(zn_dsp.screen.width - w) < std::abs(zn_dsp.screen.height - h))
      w = d->width * h / d->height;
    else
      h = d->height * w / d->width;
    // The side the ratio gave stays on the screen too; both shrink to keep the ratio.
    if (w > room_w) w = room_w, h = d->height * w / d->width;
    // Runs after the width test, and can only make the width smaller, so that limit still holds.
    // With a nominal 640x480 and room for 1024x700, 1024x768 becomes 933x700.
    if (h > room_h) h = room_h, w = d->width * h / d->height;
  }
  OS_RECT r;
  if (zn_dsp.fullscreen) {
    r = {0, 0, mw, mh};
    if (!out && zn_dsp_3d_on_or_asked()) {
      // The virtual screen keeps the size the game draws in; the 3D viewport shows it in this
      // rectangle, centred on the screen.
      zn_dsp.rect_full = {(mw - w) >> 1, (mh - h) >> 1, ((mw - w) >> 1) + w, ((mh - h) >> 1) + h};
      uint32_t clear = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION;
      zn_dsp_menu_bar_hide();
      style_change(clear, WS_BORDER);
      os_window_fullscreen_set(zn_dsp.window, true);
    } else if (!out) {
      int32_t dw = w - zn_dsp.screen.width, dh = h - zn_dsp.screen.height;
      if (zn_dsp.screen.width + dw > mw - 2 * d->margin_x) dw = mw - 2 * d->margin_x - zn_dsp.screen.width;
      if (zn_dsp.screen.height + dh > mh - 2 * d->margin_y) dh = mh - 2 * d->margin_y - zn_dsp.screen.height;
      // The corner is worked out from the size the screen is about to have, not its present one:
      // 640x480 in an 800x600 mode lands at 80, 60.
      zn_dsp.screen.x = static_cast<int16_t>((mw - (zn_dsp.screen.width + dw)) >> 1);
      zn_dsp.screen.y = static_cast<int16_t>((mh - (zn_dsp.screen.height + dh)) >> 1);
      zn_dsp_virtual_buffer_resize(&zn_dsp.screen, static_cast<int16_t>(dw), static_cast<int16_t>(dh), &zn_dsp.rect_full);
      uint32_t clear = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      if (zn_dsp_3d_on_or_asked()) {
        clear |= WS_CAPTION;
        zn_dsp_menu_bar_hide();
      }
      style_change(clear, WS_BORDER);
      os_window_fullscreen_set(zn_dsp.window, true);
    }
  } else {
    // The minimums come after the room limit and the ratio and override both. The cut to the work
    // area further down still bounds the finished window.
    if (w < d->min_width) w = d->min_width;
    if (h < d->min_height) h = d->min_height;
    bool have_window = os_window_is(zn_dsp.window);
    // The settings read computes the rectangle before the window, the mode list and the resize lists
    // exist: only a real placement touches the virtual screen and the style.
    if (!out) {
      if (!zn_dsp_3d_on_or_asked())
        zn_dsp_virtual_buffer_resize(&zn_dsp.screen, static_cast<int16_t>(w - zn_dsp.screen.width),
                                     static_cast<int16_t>(h - zn_dsp.screen.height), nullptr);
      // The style has to change before the frame is measured, because the measurement below reads
      // it back from the window.
      style_change(0, WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
      os_window_fullscreen_set(zn_dsp.window, false);
    }
    OS_RECT o{0, 0, w, h};
    os_window_adjust_rect(&o, 0, true, 0);
    // This is the height added for style 0 with a menu, not for the window's real style. It is
    // also the one piece of state that a computing-only call still writes.
    zn_dsp.frame_overhead = (o.bottom - o.top) - h;
    r = {0, 0, w, h};
    if (have_window)
      os_window_adjust_rect(&r, static_cast<uint32_t>(os_window_long_get(zn_dsp.window, GWL_STYLE)),
                            os_menu_bar_get(zn_dsp.window) != nullptr,
                            static_cast<uint32_t>(os_window_long_get(zn_dsp.window, GWL_EXSTYLE)));
    else
      os_window_adjust_rect(&r, WS_OVERLAPPEDWINDOW, true, 0);
    // The adjusted rectangle starts left of and above 0 by the frame's thickness. Shifting it to 0
    // makes x and y the outer corner: -8 to 648 becomes 0 to 656.
    if (r.left < 0) r.right -= r.left, r.left = 0;
    if (r.top < 0) r.bottom -= r.top, r.top = 0;
    // A place off the work area ends on its edge or at 0 below either way; bounded first, it
    // cannot overflow the sums.
    x = std::clamp(x, wa.left, wa.right);
    y = std::clamp(y, wa.top, wa.bottom);
    r.left += x, r.right += x, r.top += y, r.bottom += y;
    if (r.left < wa.left) r.right += wa.left - r.left, r.left = wa.left;
    if (r.top < wa.top) r.bottom += wa.top - r.top, r.top = wa.top;
    if (r.left >= wa.right) r.right -= r.left, r.left = 0;
    if (r.top >= wa.bottom) r.bottom -= r.top, r.top = 0;
    // The size is cut before the right and bottom edges are tested, so that pulling the window
    // back from them cannot push it out on the opposite side. In a work area 1024 wide, a window
    // 640 wide at 900 ends at 1540 and is pulled back by 516 to 384.
    if (r.right - r.left > wa.right - wa.left) r.right = r.left + (wa.right - wa.left);
    if (r.bottom - r.top > wa.bottom - wa.top) r.bottom = r.top + (wa.bottom - wa.top);
    // Nor does it reach past the right or bottom edge, where part of the picture would be hidden.
    if (r.right > wa.right) r.left -= r.right - wa.right, r.right = wa.right;
    if (r.bottom > wa.bottom) r.top -= r.bottom - wa.bottom, r.bottom = wa.bottom;
  }
  if (out) {
    *out = r;
    return;
  }
  os_window_set_pos(zn_dsp.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  os_menu_bar_draw(zn_dsp.window);
  os_window_redraw(zn_dsp.window, RDW_INVALIDATE | RDW_UPDATENOW);
  // In 3D mode the game's own frame is the present.
  if (zn_dsp.fullscreen && zn_dsp.mode_set && !zn_dsp.mode_3d) zn_dsp_present();
  // Returns at once when the fit came from the ratio correction in zn_dsp_window_moved, which
  // holds fit_in_progress; otherwise the stored rectangles and the picture are brought up to date
  // here.
  zn_dsp_window_moved();
}

void zn_dsp_rects_read() {
  if (!os_window_is(zn_dsp.window)) return;
  os_window_rect_get(zn_dsp.window, &zn_dsp.rect_window);
  os_window_client_rect_get(zn_dsp.window, &zn_dsp.rect_client);
  OS_POINT p{0, 0};
  os_window_client_to_screen(zn_dsp.window, &p);
  // A client rectangle always starts at 0, 0, so its right and bottom are also its width and
  // height and can be added to the mapped corner.
  zn_dsp.rect_client_screen = {p.x, p.y, p.x + zn_dsp.rect_client.right, p.y + zn_dsp.rect_client.bottom};
  // A fullscreen, minimised or empty window must not overwrite the remembered windowed place.
  if (zn_dsp.fullscreen || zn_dsp.minimised || os_window_is_minimised(zn_dsp.window) || zn_dsp.rect_client.right <= 0 ||
      zn_dsp.rect_client.bottom <= 0)
    return;
  // The corner is the outer one but the size is the client's, which is the mix zn_dsp_window_fit
  // takes as arguments.
  zn_dsp.windowed_x = zn_dsp.rect_window.left;
  zn_dsp.windowed_y = zn_dsp.rect_window.top;
  zn_dsp.windowed_w = zn_dsp.rect_client.right;
  zn_dsp.windowed_h = zn_dsp.rect_client.bottom;
}

ZN_RECT zn_dsp_picture_viewport() {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  const ZN_DSP_DISPLAY_DESC* dd = zn_dsp.display_desc;
  // The virtual screen's own size is the fallback when there is neither a window nor a usable
  // fullscreen rectangle.
  OS_RECT p{0, 0, zn_dsp.screen.width, zn_dsp.screen.height};
  int32_t height = p.bottom;  // of the drawable, whose rows GL counts from the bottom
  if (zn_dsp.fullscreen) {
    const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
    if (zn_dsp.rect_full.right > zn_dsp.rect_full.left && zn_dsp.rect_full.bottom > zn_dsp.rect_full.top)
      p = zn_dsp.rect_full;
    height = m ? static_cast<int32_t>(m->height) : p.bottom;
  } else if (os_window_is(zn_dsp.window)) {
    OS_RECT win, c;
    os_window_rect_get(zn_dsp.window, &win);
    os_window_client_rect_get(zn_dsp.window, &c);
    // Rows are counted over the whole window, frame included, and the extra height is taken to lie
    // above the client. With an outer height of 540 and a client of 480, the picture starts at row
    // 60 and ends at 540, which gives a viewport y of 0.
    height = win.bottom - win.top;
    int64_t w = c.right, h = c.bottom;
    // A client of another shape (cut by the work area) shows the whole picture, centred.
    if (dd && dd->keep_aspect && d && d->width > 0 && d->height > 0) {
      // Compares the two shapes by cross-multiplying, in 64 bits. A 1000x480 client with a nominal
      // 640x480 is too wide, so the picture becomes 640 wide and starts 180 in from the left.
      if (w * d->height > h * d->width)
        w = h * d->width / d->height;
      else
        h = w * d->height / d->width;
    }
    int32_t x = static_cast<int32_t>((c.right - w) / 2);
    int32_t y = (height - c.bottom) + static_cast<int32_t>((c.bottom - h) / 2);
    p = {x, y, x + static_cast<int32_t>(w), y + static_cast<int32_t>(h)};
  }
  // The state keeps the rectangle counted from the top; only the returned copy is flipped.
  zn_dsp.rect_picture = p;
  return ZN_RECT{static_cast<int16_t>(p.left), static_cast<int16_t>(height - p.bottom),
                 static_cast<int16_t>(p.right - p.left), static_cast<int16_t>(p.bottom - p.top)};
}

void zn_dsp_picture_place() {
  // Worked out even outside 3D mode, because the call also stores rect_picture.
  ZN_RECT viewport = zn_dsp_picture_viewport();
  if (zn_dsp.mode_3d && zn_dsp_3d.resize) zn_dsp_3d.resize(viewport);
}

void zn_dsp_window_moved() {
  const ZN_DSP_WINDOW_DESC* d = zn_dsp.window_desc;
  // fit_in_progress drops the move and size messages that the placements below cause themselves;
  // without it they would re-enter this function.
  if (!d || zn_dsp.fit_in_progress || zn_dsp.minimised || !zn_dsp.output_set) return;
  if (zn_dsp.fullscreen) {
    const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
    // The placement answers with a move and a size of its own.
    zn_dsp.fit_in_progress = 1;
    if (m)
      os_window_set_pos(zn_dsp.window, nullptr, 0, 0, static_cast<int>(m->width), static_cast<int>(m->height),
                        SWP_NOZORDER | SWP_NOACTIVATE);
    zn_dsp.fit_in_progress = 0;
    zn_dsp_rects_read();
    zn_dsp_refresh();
    zn_dsp_picture_place();
    return;
  }
  zn_dsp_rects_read();
  int32_t cw = zn_dsp.rect_client.right, ch = zn_dsp.rect_client.bottom;
  if (cw >= d->min_width && ch >= d->min_height) {
    const ZN_DSP_DISPLAY_DESC* dd = zn_dsp.display_desc;
    if (dd && dd->keep_aspect && ch > 0 && d->height > 0 &&
        static_cast<double>(cw) / ch != static_cast<double>(d->width) / d->height) {
      // One correction is made per call, not a loop, because whole pixels may miss the ratio:
      // 641x480 asks for a height of 480.75 and gets 480.
      zn_dsp.fit_in_progress = 1;
      zn_dsp_window_fit(zn_dsp.rect_window.left, zn_dsp.rect_window.top, cw, ch, nullptr);
      zn_dsp.fit_in_progress = 0;
      // The nested fit skipped its own update because of the flag, so the rectangles are read
      // again before their sizes are used.
      zn_dsp_rects_read();
      cw = zn_dsp.rect_client.right;
      ch = zn_dsp.rect_client.bottom;
    }
    if (!zn_dsp_3d_on_or_asked())
      zn_dsp_virtual_buffer_resize(&zn_dsp.screen, static_cast<int16_t>(cw - zn_dsp.screen.width),
                                   static_cast<int16_t>(ch - zn_dsp.screen.height), nullptr);
  } else {
    zn_dsp_window_fit(zn_dsp.rect_window.left, zn_dsp.rect_window.top, cw > d->min_width ? cw : d->min_width,
                      ch > d->min_height ? ch : d->min_height, nullptr);
  }
  if (!zn_dsp.mode_3d) zn_dsp_present();
  zn_dsp_picture_place();
}

// The flag flips before the mode switch. When leaving fullscreen is refused it flips back, and
// since the result is read at the end, that case still reports 0.
int32_t zn_dsp_fullscreen_toggle() {
  if (zn_dsp.hardware_3d) return 0;
  zn_dsp.fullscreen ^= 1;
  if (!zn_dsp.fullscreen) {
    zn_dsp_menu_bar_show();
    if (!zn_dsp_video_mode_switch(zn_dsp.mode_windowed)) {
      zn_dsp.fullscreen ^= 1;
    } else if (zn_dsp.running && zn_dsp.mode_set && zn_dsp.colors_64k && !zn_dsp.mode_3d) {
      palette_reload();
      zn_dsp_refresh();
    }
    zn_dsp_present();
  } else {
    zn_dsp_video_mode_switch(zn_dsp.mode_fullscreen);
  }
  resume_post();
  return zn_dsp.fullscreen ? 0 : 1;
}

int32_t zn_dsp_preset_low() { return preset(zn_dsp.preset_low); }
int32_t zn_dsp_preset_high() { return preset(zn_dsp.preset_high); }

// The close request is posted, not sent, so the failing caller can unwind first. That also lets
// zn_dsp_window_init take it back out of the queue before its retry.
int32_t zn_dsp_fatal_error(const char* text) {
  zn_dsp_message_box(text, zn_dsp.window_desc ? zn_dsp.window_desc->title : nullptr, 0);
  os_msg_post(zn_dsp.window, WM_CLOSE, 0, 0);
  return 0;
}

// Only the value 1 switches on; anything else, 2 included, pauses the game and lowers the
// priority.
void zn_dsp_active_set(int32_t on) {
  os_sys_priority_set(on == 1 ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
  flags_set(on == 1);
}

// A case that breaks still gets the default handling at the end, while one that returns keeps the
// message from it. Resuming, pausing and toggling arrive here as posted messages, so their order
// in the queue matters.
OS_LRESULT zn_dsp_window_proc(OS_HWND hwnd, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  switch (msg) {
    case WM_DESTROY:
      os_msg_post_quit(0);
      break;
    case WM_MOVE:
    case WM_SIZE:
      if (!zn_dsp.running) {
        zn_dsp_window_moved();
      } else if (zn_dsp.mode_set && !zn_dsp.fit_in_progress) {
        // A move by the window manager does not pause the game: the display only keeps up with it.
        zn_dsp_rects_read();
        zn_dsp_picture_place();
      }
      break;
    case WM_ACTIVATE:
      // The low word is 0 when the window is being deactivated; the high word carries the
      // minimised state and must not count.
      flags_set(LOWORD(wp) != 0);
      os_sys_priority_set(zn_dsp.running ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
      if (zn_dsp.running && zn_dsp.mode_set) {
        if (zn_dsp.colors_64k) palette_reload();
        zn_dsp_refresh();
      }
      break;
    case WM_PAINT: {
      OS_PAINTSTRUCT ps;
      // The begin and end pair runs even when nothing is drawn: it marks the area as valid, and
      // without it Windows would keep sending WM_PAINT.
      os_window_paint_begin(hwnd, &ps);
      if (zn_dsp.mode_set && !zn_dsp.fullscreen && zn_dsp.splash_window) zn_dsp_present();
      os_window_paint_end(hwnd, &ps);
      break;
    }
    case WM_DISPLAYCHANGE: {
      const ZN_VIDEO_MODE* m = zn_dsp_mode_current_get();
      uint32_t w = LOWORD(static_cast<uint64_t>(lp)), h = HIWORD(static_cast<uint64_t>(lp));
      // wp is the new depth in bits, and lp packs the width low and the height high. A report that
      // matches the current mode is ignored, and a different one is followed only if the mode list
      // holds it.
      if (zn_dsp.mode_set && m && (w != m->width || h != m->height || wp != m->depth)) {
        int32_t idx = zn_dsp_mode_find(w, h, static_cast<uint16_t>(wp));
        if (idx >= 0) zn_dsp_video_mode_switch(static_cast<int16_t>(idx));
      }
      break;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      // The default handling would draw the window frame over the running picture.
      if (zn_dsp.running && zn_dsp.mode_set && (zn_dsp.fullscreen || zn_dsp.splash_window)) return 0;
      break;
    case WM_KEYDOWN:
      switch (wp) {
        case '1':
        case '2':
        case '3':
        case '4':
          if (zn_dsp.fullscreen) {
            // Keys 1 and 2 make the virtual screen 12 narrower or wider; 3 and 4 do the same to
            // its height.
            int16_t step = (wp == '1' || wp == '3') ? -12 : 12;
            bool width = wp == '1' || wp == '2';
            zn_dsp_virtual_buffer_resize(&zn_dsp.screen, width ? step : 0, width ? 0 : step, &zn_dsp.rect_full);
          }
          break;
        case VK_F4:
          os_msg_post(hwnd, WM_SYSKEYUP, VK_RETURN, 0);
          resume_post();
          break;
        case VK_F9:
          zn_dsp_snapshot();
          break;
        default:
          break;
      }
      break;
    case WM_SYSKEYDOWN:
      // Default handling of Alt and F10 leads into the menu bar, which hardware 3D does not pause
      // for.
      if ((wp == VK_MENU || wp == VK_F10) && zn_dsp.hardware_3d) return 1;
      break;
    case WM_SYSKEYUP:
      if (wp == VK_RETURN) {
        zn_dsp_fullscreen_toggle();
      } else if (wp == VK_TAB && zn_dsp.fullscreen) {
        os_msg_post(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        zn_dsp_fullscreen_toggle();
      }
      break;
    case WM_COMMAND:
      // For a menu choice the high word of wp is 0, so the whole value is the id.
      command(static_cast<uint32_t>(wp));
      resume_post();
      break;
    case WM_SYSCOMMAND:
      // Windows adds low bits to the command (a caption double-click is 0xF032).
      switch (wp & 0xFFF0) {
        case SC_MAXIMIZE:
          // Maximising is replaced by the low fullscreen preset; returning 0 keeps Windows from
          // enlarging the window as well.
          zn_dsp_preset_low();
          resume_post();
          return 0;
        case SC_MINIMIZE:
          flags_set(0);
          // Set before the default handling minimises the window, so the size message that follows
          // cannot store the minimised rectangle as the windowed place.
          zn_dsp.minimised = 1;
          break;
        case SC_RESTORE:
          flags_set(1);
          // Cleared before the default handling restores the window, so that its new rectangle is
          // stored again.
          zn_dsp.minimised = 0;
          if (zn_dsp.mode_set) zn_dsp_refresh();
          break;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          // Swallowing these two keeps the screen saver and monitor power-down from starting.
          return 0;
        default:
          break;
      }
      break;
    case WM_LBUTTONDOWN:
      if (zn_dsp.fullscreen) {
        if (zn_dsp.mode_3d) {
          // Takes away the caption and menu bar that a pause put on the fullscreen window.
          style_change(WS_CAPTION, 0);
          zn_dsp_menu_bar_hide();
        }
        if (zn_dsp.mode_set) zn_dsp_refresh();
      }
      flags_set(1);
      break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      return pause(hwnd, msg, wp, lp);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      // The message also comes back to the window that caused it; answering its own change could
      // set off another one without end.
      if (msg == WM_PALETTECHANGED && reinterpret_cast<OS_HWND>(wp) == hwnd) break;
      if (zn_dsp.dd_palette) os_surface_palette_set(zn_dsp.primary, zn_dsp.dd_palette);
      break;
    default:
      break;
  }
  return os_window_def_proc(hwnd, msg, wp, lp);
}
