// Menu layout, keyboard and mouse navigation, and the modal menu loop.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "impl_menu.h"
#include "impl_window.h"
#include "os_ascii.h"
#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_menu.h"
#include "os_window.h"

// Lays out the bar and its popups as rectangles, turns keys and mouse events into changes of that
// layout, and runs the modal loop that shows it until an item is chosen or the menu is left.
// MenuNav holds the state: the bar rectangles, the stack of open popups with the outermost first,
// and an outcome that ends the loop. menu_loop_run creates one and publishes it in g_nav, where
// menu_loop_feed passes input to it, and menu_loop_draw paints its view. Widths come from
// menu_measure, for the loop and for the rectangle queries at the end alike.
void osw_cursor_apply();

namespace osw {

// Pixels. draw_view puts bar labels 8 and popup labels 20 from the left edge with numbers of its
// own, so kBarPad and kCheckCol must change together with it.
constexpr int kBarPad = 8, kRow = 20, kSeparator = 8, kCheckCol = 20, kArrowCol = 20, kAccelGap = 24;

static int (*g_measure)(const char*) = nullptr;
// Set by ensure_renderer and cleared when the renderer is released, so layouts made before and
// after can differ in width.
int (*g_renderer_measure)(const char*) = nullptr;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), at 8 pixels each: a two-byte
// letter counts once, and "File" measures 32.
static int fixed_measure(const char* s) {
  int n = 0;
  for (; *s; s++)
    if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80) n++;
  return n * 8;
}

// The caller's measure wins over the renderer's; the fixed one lets menus be laid out without GL.
int menu_measure(const char* utf8) {
  if (g_measure) return g_measure(utf8);
  if (g_renderer_measure) return g_renderer_measure(utf8);
  return fixed_measure(utf8);
}

// "&Open\tCtrl+O" gives the label "Open", the accelerator "Ctrl+O" and the mnemonic 'o'; "A&&B"
// gives the label "A&B" and no mnemonic. Any of the outputs may be null.
void label_split(const std::string& text, std::string* label, std::string* accel, uint32_t* mnemonic) {
  std::string l, a;
  uint32_t mn = 0;
  size_t tab = text.find('\t');
  std::string head = tab == std::string::npos ? text : text.substr(0, tab);
  if (tab != std::string::npos) a = text.substr(tab + 1);
  for (size_t i = 0; i < head.size(); i++) {
    // An ampersand at the very end has nothing to mark and stays in the label.
    if (head[i] == '&' && i + 1 < head.size()) {
      if (head[i + 1] == '&') {
        l += '&';
        i++;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(head[i + 1]);
      // The first marked ASCII letter counts. Later single ampersands are still dropped from the
      // label.
      if (!mn && c < 0x80) mn = os_ascii_lower(static_cast<uint32_t>(c));
      continue;
    }
    l += head[i];
  }
  if (label) *label = l;
  if (accel) *accel = a;
  if (mnemonic) *mnemonic = mn;
}

// The index of a rectangle is the item's position in the menu. With the fixed measure "File" takes
// 32 + 16 = 48 pixels, so the next item starts at x = 48. A stale or null bar counts -1 items and
// gives an empty list.
std::vector<OS_RECT> layout_bar(OS_HMENU bar) {
  std::vector<OS_RECT> out;
  int x = 0;
  int n = os_menu_item_count(bar);
  for (int i = 0; i < n; i++) {
    OS_MENU_ITEM it;
    os_menu_item_get(bar, i, &it);
    std::string label;
    label_split(it.text, &label, nullptr, nullptr);
    int w = menu_measure(label.c_str()) + 2 * kBarPad;
    out.push_back({x, 0, x + w, OS_MENU_STRIP_HEIGHT});
    x += w;
  }
  return out;
}

// The bar rectangles and the window size are taken once, here; a popup is laid out each time it
// opens.
MenuNav::MenuNav(OS_HMENU bar, int win_w, int win_h) : w_(win_w), h_(win_h) {
  view_.bar = bar;
  view_.bar_items = layout_bar(bar);
}

// The right and bottom edges are outside, so a point on the border of two items belongs to the
// right one only.
int MenuNav::bar_item_at(int x, int y) const {
  for (size_t i = 0; i < view_.bar_items.size(); i++) {
    const OS_RECT& r = view_.bar_items[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

// Measures all rows for the size, then places the popup, then cuts it into rows. x and y count
// only for a popup of the bar; a submenu is placed from its parent's rectangles. Row indices equal
// item positions, separators included.
MenuLevel MenuNav::layout_popup(OS_HMENU m, int x, int y, const OS_RECT* parent_row, const OS_RECT* parent) const {
  MenuLevel lv{m, -1, {}, {}};
  int n = os_menu_item_count(m);
  int width = 80, height = 0;
  for (int i = 0; i < n; i++) {
    OS_MENU_ITEM it;
    os_menu_item_get(m, i, &it);
    bool sep = (it.flags & MF_SEPARATOR) != 0;
    if (!sep) {
      std::string label, accel;
      label_split(it.text, &label, &accel, nullptr);
      // A label of 60 pixels with an accelerator of 48 needs 20 + 60 + 20 + 24 + 48 = 172; narrow
      // popups stay at 80.
      int w = kCheckCol + menu_measure(label.c_str()) + kArrowCol;
      if (!accel.empty()) w += kAccelGap + menu_measure(accel.c_str());
      width = std::max(width, w);
    }
    height += sep ? kSeparator : kRow;
  }
  if (parent_row && parent) {
    // Submenus open to the right, or to the left when there is no room.
    x = parent->right;
    y = parent_row->top;
    // In a window 640 wide, a submenu of 200 beside a parent spanning 400 to 600 would end at 800,
    // so it opens at 400 - 200 = 200.
    if (x + width > w_) x = parent->left - width;
  }
  // The right and bottom limits are applied before the left and top ones, so a popup larger than
  // the window keeps its top left corner in view.
  if (x + width > w_) x = w_ - width;
  if (x < 0) x = 0;
  if (y + height > h_) y = h_ - height;
  if (y < 0) y = 0;
  lv.rect = {x, y, x + width, y + height};
  int ry = y;
  for (int i = 0; i < n; i++) {
    OS_MENU_ITEM it;
    os_menu_item_get(m, i, &it);
    bool sep = (it.flags & MF_SEPARATOR) != 0;
    int rh = sep ? kSeparator : kRow;
    lv.rows.push_back({{x, ry, x + width, ry + rh}, sep});
    ry += rh;
  }
  return lv;
}

// Keeps the popups below the given level number: 0 closes all of them, and a level not open
// changes nothing. The parent's highlight stays.
void MenuNav::close_from(size_t level) {
  if (level < view_.popups.size()) view_.popups.resize(level);
}

void MenuNav::highlight_bar(int pos) {
  close_from(0);
  view_.bar_highlight = pos;
}

// An item without a popup is only highlighted. An opened popup is also noted in opened_, from
// which the loop announces it to the window.
void MenuNav::open_bar_item(int pos) {
  close_from(0);
  view_.bar_highlight = pos;
  OS_HMENU sub = os_menu_sub_get(view_.bar, pos);
  if (!sub || pos < 0 || static_cast<size_t>(pos) >= view_.bar_items.size()) return;
  const OS_RECT& r = view_.bar_items[static_cast<size_t>(pos)];
  view_.popups.push_back(layout_popup(sub, r.left, OS_MENU_STRIP_HEIGHT, nullptr, nullptr));
  opened_.push_back({sub, pos});
}

bool MenuNav::open_sub(size_t level, int row) {
  if (level >= view_.popups.size()) return false;
  OS_HMENU sub = os_menu_sub_get(view_.popups[level].menu, row);
  if (!sub) return false;
  close_from(level + 1);
  view_.popups[level].highlight = row;
  const MenuLevel& p = view_.popups[level];
  // Laid out before the push_back, which may move the popups and leave p dangling.
  MenuLevel child = layout_popup(sub, 0, 0, &p.rows[static_cast<size_t>(row)].rect, &p.rect);
  view_.popups.push_back(child);
  opened_.push_back({sub, row});
  return true;
}

// The swap empties the list before any handler runs, so each opening is announced once.
std::vector<std::pair<OS_HMENU, int>> MenuNav::take_opened() {
  std::vector<std::pair<OS_HMENU, int>> out;
  out.swap(opened_);
  return out;
}

// Acts on a row of an open popup: a separator does nothing, a popup item opens its submenu, and
// another item is chosen unless it is disabled. by_key also highlights the submenu's first row
// that is no separator, so the arrow keys have a place to start; the mouse leaves it without a
// highlight.
void MenuNav::act_row(size_t level, int row, bool by_key) {
  OS_MENU_ITEM it;
  if (!os_menu_item_get(view_.popups[level].menu, row, &it) || (it.flags & MF_SEPARATOR)) return;
  view_.popups[level].highlight = row;
  if (it.flags & MF_POPUP) {
    open_sub(level, row);
    if (by_key && !view_.popups.empty()) {
      MenuLevel& c = view_.popups.back();
      for (size_t i = 0; i < c.rows.size(); i++)
        if (!c.rows[i].separator) {
          c.highlight = static_cast<int>(i);
          break;
        }
    }
    return;
  }
  if (it.flags & (MF_GRAYED | MF_DISABLED)) return;  // highlighted, never chosen
  chosen_ = it.id;
  outcome_ = MenuOutcome::chosen;
}

// Needs an open popup. Moves the highlight to the next row that is no separator, wrapping round:
// with 5 rows, up from row 0 gives (0 - 1 + 5) % 5 = 4. Disabled rows are stopped at too. At most
// n steps are tried, so a popup of separators alone keeps its highlight.
void MenuNav::move(int dir) {
  MenuLevel& lv = view_.popups.back();
  int n = static_cast<int>(lv.rows.size());
  if (n == 0) return;
  int r = lv.highlight;
  for (int k = 0; k < n; k++) {
    // With no highlight yet, down enters at the first row and up at the last.
    r = r < 0 ? (dir > 0 ? 0 : n - 1) : (r + dir + n) % n;
    if (!lv.rows[static_cast<size_t>(r)].separator) {
      lv.highlight = r;
      return;
    }
  }
}

void MenuNav::key(uint8_t dik, bool) {
  int nbar = static_cast<int>(view_.bar_items.size());
  bool popup_open = !view_.popups.empty();
  switch (dik) {
    case DIK_LEFT:
      // Inside a submenu, left goes back one level; from the first popup or the bar it goes to the
      // previous bar item.
      if (view_.popups.size() > 1) {
        close_from(view_.popups.size() - 1);
      } else if (nbar) {
        int p = (view_.bar_highlight - 1 + nbar) % nbar;
        popup_open ? open_bar_item(p) : highlight_bar(p);
        if (popup_open) move(1);
      }
      return;
    case DIK_RIGHT: {
      if (popup_open) {
        MenuLevel& lv = view_.popups.back();
        // Right enters the submenu of the highlighted row. Without one it goes on to the next bar
        // item, even from a deep submenu.
        if (lv.highlight >= 0 && os_menu_sub_get(lv.menu, lv.highlight)) {
          act_row(view_.popups.size() - 1, lv.highlight, true);
          return;
        }
      }
      if (nbar) {
        int p = (view_.bar_highlight + 1) % nbar;
        popup_open ? open_bar_item(p) : highlight_bar(p);
        if (popup_open) move(1);
      }
      return;
    }
    case DIK_UP:
    case DIK_DOWN:
      if (!popup_open) {
        open_bar_item(view_.bar_highlight < 0 ? 0 : view_.bar_highlight);
        // move reads the last popup, and the bar item may have none.
        if (!view_.popups.empty()) move(dik == DIK_DOWN ? 1 : -1);
        return;
      }
      move(dik == DIK_DOWN ? 1 : -1);
      return;
    case DIK_HOME:
    case DIK_END:
      if (popup_open) {
        // Clearing the highlight makes move enter from the matching end, past any separators
        // there.
        view_.popups.back().highlight = -1;
        move(dik == DIK_HOME ? 1 : -1);
      }
      return;
    case DIK_RETURN:
    case DIK_NUMPADENTER:
      if (!popup_open) {
        open_bar_item(view_.bar_highlight < 0 ? 0 : view_.bar_highlight);
        if (!view_.popups.empty()) move(1);
      } else if (view_.popups.back().highlight >= 0) {
        act_row(view_.popups.size() - 1, view_.popups.back().highlight, true);
      }
      return;
    case DIK_ESCAPE:
      // Escape leaves one level at a time, and the whole menu only when no popup is open.
      if (popup_open)
        close_from(view_.popups.size() - 1);
      else
        outcome_ = MenuOutcome::cancelled;
      return;
    case DIK_LMENU:
    case DIK_RMENU:
    case DIK_F10:
      outcome_ = MenuOutcome::cancelled;
      return;
    default: {
      uint8_t vk = vk_of_dik(dik);
      // Lowered because label_split gives mnemonics in lower case.
      if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) mnemonic(os_ascii_lower(vk));
      return;
    }
  }
}

// Searches the bar while no popup is open, otherwise the deepest popup alone. The first item with
// the letter wins, and no match changes nothing.
void MenuNav::mnemonic(uint32_t ch) {
  if (view_.popups.empty()) {
    for (int i = 0; i < os_menu_item_count(view_.bar); i++) {
      OS_MENU_ITEM it;
      os_menu_item_get(view_.bar, i, &it);
      uint32_t mn;
      label_split(it.text, nullptr, nullptr, &mn);
      if (mn == ch) {
        open_bar_item(i);
        if (!view_.popups.empty()) move(1);
        return;
      }
    }
    return;
  }
  size_t level = view_.popups.size() - 1;
  OS_HMENU m = view_.popups[level].menu;
  for (int i = 0; i < os_menu_item_count(m); i++) {
    OS_MENU_ITEM it;
    os_menu_item_get(m, i, &it);
    uint32_t mn;
    label_split(it.text, nullptr, nullptr, &mn);
    if (mn && mn == ch) {
      act_row(level, i, true);
      return;
    }
  }
}

bool MenuNav::row_at(int x, int y, size_t* level, int* row) const {
  // The deepest popup is tried first: it is drawn last, so it lies on top where popups overlap.
  for (size_t l = view_.popups.size(); l-- > 0;) {
    const MenuLevel& lv = view_.popups[l];
    for (size_t r = 0; r < lv.rows.size(); r++) {
      const OS_RECT& rc = lv.rows[r].rect;
      if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
        *level = l;
        *row = static_cast<int>(r);
        return true;
      }
    }
  }
  return false;
}

// Over a row, deeper popups close and the row's own submenu opens. Over a separator, or outside
// the menus, everything stays as it is, so the pointer may cross a gap.
void MenuNav::motion(int x, int y) {
  size_t level;
  int row;
  if (row_at(x, y, &level, &row)) {
    if (view_.popups[level].rows[static_cast<size_t>(row)].separator) return;
    close_from(level + 1);
    view_.popups[level].highlight = row;
    if (os_menu_sub_get(view_.popups[level].menu, row)) open_sub(level, row);
    return;
  }
  int b = bar_item_at(x, y);
  // The pointer switches between bar items only while a popup is open.
  if (b >= 0 && b != view_.bar_highlight && !view_.popups.empty()) open_bar_item(b);
}

void MenuNav::press(int x, int y) {
  int b = bar_item_at(x, y);
  if (b >= 0) {
    // A press on a bar item toggles its popup.
    if (b == view_.bar_highlight && !view_.popups.empty())
      highlight_bar(b);
    else
      open_bar_item(b);
    return;
  }
  size_t level;
  int row;
  // A press on a popup row does nothing yet; the release acts on it.
  if (!row_at(x, y, &level, &row)) outcome_ = MenuOutcome::cancelled;
}

// A release away from the popup rows is ignored, so the popup opened by a press on the bar stays
// open when the button comes up.
void MenuNav::release(int x, int y) {
  size_t level;
  int row;
  if (row_at(x, y, &level, &row)) act_row(level, row, false);
}

// ---- the modal loop ----

static MenuNav* g_nav = nullptr;

void menu_loop_feed(const OS_EVENT& e) {
  // Events outside a menu loop are dropped.
  if (!g_nav) return;
  switch (e.type) {
    case OS_EVENT_KEY:
      if (e.down) g_nav->key(e.dik, keys[DIK_LSHIFT] || keys[DIK_RSHIFT]);
      break;
    case OS_EVENT_MOTION:
      g_nav->motion(e.x, e.y);
      break;
    case OS_EVENT_BUTTON:
      if (e.button != 0) break;
      if (e.down)
        g_nav->press(e.x, e.y);
      else
        g_nav->release(e.x, e.y);
      break;
    case OS_EVENT_FOCUS_LOST:
    case OS_EVENT_MINIMISED:
      g_nav->cancel();
      break;
    default:
      break;
  }
}


void menu_loop_run(OS_HWND h, uint32_t sc, OS_LPARAM lp) {
  Window* w = get(h);
  // One loop at a time: a handler called from the loop cannot start a second one.
  if (!w || menu_loop_active) return;
  // In fullscreen the bar is detached, and the kept one stands in for it.
  OS_HMENU bar = w->bar ? w->bar : (w->fullscreen ? w->kept : nullptr);
  if (!os_menu_is(bar)) return;
  MenuNav nav(bar, w->w, w->h);
  if (sc == SC_MOUSEMENU) {
    // lp packs screen coordinates as two 16-bit halves. The signed cast keeps positions left of or
    // above the origin: 0xFFF6 is -10. Subtracting the window's position gives window coordinates.
    int x = static_cast<int16_t>(LOWORD(static_cast<uint64_t>(lp))) - w->x;
    int y = static_cast<int16_t>(HIWORD(static_cast<uint64_t>(lp))) - w->y;
    int b = nav.bar_item_at(x, y);
    if (b < 0) return;
    nav.open_bar_item(b);
  } else if (lp) {
    nav.mnemonic(static_cast<uint32_t>(lp));
    if (nav.view().popups.empty()) return;  // no such mnemonic: no loop
  } else {
    nav.highlight_bar(0);
  }
  // Set before the first message goes out, so handlers already find the loop active.
  menu_loop_active = true;
  g_nav = &nav;
  osw_cursor_apply();
  os_msg_send(h, WM_ENTERMENULOOP, 0, 0);
  // Any handler may destroy the window, so the handle is looked up again before each use.
  if (get(h)) os_msg_send(h, WM_INITMENU, reinterpret_cast<uintptr_t>(bar), 0);
  int idle = 0;
  auto announce = [&] {
    // Handlers may refresh their check marks before a popup shows.
    for (auto& [popup, pos] : nav.take_opened())
      if (get(h)) os_msg_send(h, WM_INITMENUPOPUP, reinterpret_cast<uintptr_t>(popup), pos);
  };
  // Also ends when a handler destroys the window or the bar.
  while (get(h) && nav.outcome() == MenuOutcome::running && os_menu_is(bar)) {
    announce();
    // The posted queue keeps moving (the display's own menu-loop messages among them).
    OS_MSG m;
    // At most 64 messages are handled for each frame, so a busy queue cannot hold up the drawing.
    int budget = 64;
    bool any = false;
    while (budget-- > 0 && os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) {
      any = true;
      if (m.message == WM_QUIT) {
        os_msg_post_quit(static_cast<int>(m.wparam));
        break;
      }
      os_msg_dispatch(&m);
      if (nav.outcome() != MenuOutcome::running) break;
    }
    // Messages handled above may have opened popups; their handlers must run before the popup is
    // drawn.
    announce();
    if (!get(h) || nav.outcome() != MenuOutcome::running) break;
    if (w = get(h); w && w->sdl) menu_loop_draw(h, nav.view());
    if (os_video_is_open()) {
      // Waits up to 16 ms, about 60 frames a second. With a null event SDL leaves the event in its
      // queue for the normal input path.
      SDL_WaitEventTimeout(nullptr, 16);
    } else if (!any && !events_pending()) {
      // Headless: nothing more will ever arrive.
      if (++idle > 2) nav.cancel();
    }
  }
  // nav is a local, so the pointer is cleared before anything else can run.
  g_nav = nullptr;
  menu_loop_active = false;
  osw_cursor_apply();
  if (!get(h)) return;
  os_msg_send(h, WM_EXITMENULOOP, 0, 0);
  // Posted, not sent, so the command is handled after this function has returned and after
  // WM_EXITMENULOOP.
  if (nav.outcome() == MenuOutcome::chosen && get(h)) os_msg_post(h, WM_COMMAND, nav.chosen(), 0);
  // Draws the strip without popups, and makes the next loop take a new background picture.
  if ((w = get(h)) != nullptr && w->sdl) menu_strip_draw(h);
}

}  // namespace osw

// The pointer is kept, so the function must stay callable. Layouts already made keep their widths.
void os_menu_measure_set(int (*measure)(const char*)) { osw::g_measure = measure; }

bool os_menu_bar_item_rect(OS_HWND hwnd, int pos, OS_RECT* out) {
  osw::Window* w = osw::get(hwnd);
  if (!w || !out) return false;
  OS_HMENU bar = w->bar ? w->bar : w->kept;
  auto items = osw::layout_bar(bar);
  if (pos < 0 || static_cast<size_t>(pos) >= items.size()) return false;
  *out = items[static_cast<size_t>(pos)];
  return true;
}

// Opens the popup in a temporary MenuNav, so the row lies where the loop would show it. No message
// is sent and the visible menu does not change.
bool os_menu_popup_row_rect(OS_HWND hwnd, int bar_pos, int row, OS_RECT* out) {
  osw::Window* w = osw::get(hwnd);
  if (!w || !out) return false;
  OS_HMENU bar = w->bar ? w->bar : w->kept;
  // Makes sure that open_bar_item pushes a popup, which front() below relies on.
  if (!os_menu_sub_get(bar, bar_pos)) return false;
  osw::MenuNav nav(bar, w->w, w->h);
  nav.open_bar_item(bar_pos);
  const auto& lv = nav.view().popups.front();
  if (row < 0 || static_cast<size_t>(row) >= lv.rows.size()) return false;
  *out = lv.rows[static_cast<size_t>(row)].rect;
  return true;
}
