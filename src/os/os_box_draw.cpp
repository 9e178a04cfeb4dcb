// Boxes and dialogs drawn by the layer in a window of their own, with the fonts the menu strip uses
// (DejaVu Sans, and IPA Gothic for the lines DejaVu cannot draw), so a box reads the same in every
// language whatever fonts the X server has, and shows without a window manager too: the caption is
// drawn inside the box as well as given to the window manager.
#include "os_box_draw.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "os_close.h"

namespace {

// Sizes in pixels, shared by layout_of and draw. Text wraps at kMaxTextWidth, but neither the
// caption nor a button label is wrapped, so a long one can still widen the box beyond that.
constexpr int kPad = 14, kCaption = 26, kLineGap = 3, kButtonH = 26, kButtonMinW = 84, kButtonGap = 10;
constexpr int kMinWidth = 260, kMaxTextWidth = 640;
const SDL_Color kText = {0, 0, 0, 255}, kCaptionText = {255, 255, 255, 255};
// Colours are 0xRRGGBB, taken apart in fill. kIconBack is indexed by OsBoxView::icon: 0
// information, 1 warning, 2 error.
constexpr uint32_t kBack = 0xD4D0C8, kCaptionBack = 0x0A246A, kEdge = 0x606060, kButtonBack = 0xE4E0D8,
                   kIconBack[] = {0x3060C0, 0xC08000, 0xC02020};

// Tries the paths in order by opening them for reading. Null means none could be opened, and the
// caller then leaves that font unset.
const char* first_existing(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (SDL_RWops* f = SDL_RWFromFile(p, "rb")) {
      SDL_RWclose(f);
      return p;
    }
  return nullptr;
}

// Kept for the life of the process. bold may be the same pointer as sans, so closing both would
// free one font twice.
struct Fonts {
  TTF_Font* sans = nullptr;
  TTF_Font* bold = nullptr;
  TTF_Font* gothic = nullptr;
  bool tried = false;
};

Fonts& fonts() {
  static Fonts f;
  if (f.tried) return f;
  // Set before anything can fail, so a missing library or font is looked for once and later calls
  // return the same, perhaps empty, set.
  f.tried = true;
  if (!TTF_WasInit() && TTF_Init() != 0) return f;
  if (const char* p = first_existing({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})) f.sans = TTF_OpenFont(p, 14);
  if (const char* p = first_existing({"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}))
    f.bold = TTF_OpenFont(p, 14);
  if (const char* p = first_existing({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                      "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"}))
    f.gothic = TTF_OpenFont(p, 15);
  // Without the bold file captions use the regular font; if that is missing too, bold stays null
  // and font_for falls back to gothic.
  if (!f.bold) f.bold = f.sans;
  return f;
}

// The next code point of UTF-8 text; a bad byte counts as U+FFFD and is stepped over.
uint32_t next_code_point(const std::string& s, size_t* i) {
  unsigned char c = static_cast<unsigned char>(s[*i]);
  // n is the number of bytes that follow the lead byte, or -1 for a byte that cannot start a
  // character. For 0xE3, c >> 4 is 14, so two more follow.
  int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (n == 0) {
    ++*i;
    return c;
  }
  // The last following byte must lie inside the string: with size 3, a three-byte lead at index 1
  // would need index 3 and counts as bad. Stepping one byte guarantees progress to every caller's
  // loop.
  if (n < 0 || *i + static_cast<size_t>(n) >= s.size()) {
    ++*i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. E3 81
  // 82 gives 3, then 0xC1, then 0x3042.
  uint32_t cp = c & (0x3Fu >> n);
  for (int k = 1; k <= n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[*i + static_cast<size_t>(k)]) & 0x3F);
  *i += static_cast<size_t>(n) + 1;
  return cp;
}

// A line is drawn in one font: the regular one when it has every glyph, else the one for Japanese.
TTF_Font* font_for(const std::string& line, TTF_Font* regular) {
  Fonts& f = fonts();
  // With one of the two fonts missing there is nothing to choose, so the other is returned even if
  // it lacks glyphs. The result is null when both are missing.
  if (!f.gothic || !regular) return regular ? regular : f.gothic;
  for (size_t i = 0; i < line.size();) {
    uint32_t cp = next_code_point(line, &i);
    // Control characters are skipped, as a font need not have glyphs for them. One missing glyph
    // moves the whole line to the other font.
    if (cp >= 0x20 && !TTF_GlyphIsProvided32(regular, cp)) return f.gothic;
  }
  return regular;
}

// Width in pixels. A missing font or a failed measurement gives 0, which also ends the wrapping
// loop, since 0 is not above the limit.
int text_width(TTF_Font* font, const std::string& s) {
  int w = 0, h = 0;
  if (!font || s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Lines at the text's line breaks, each wrapped to the width: at the last blank that fits, else (as
// in Japanese) at the last character that fits.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Text with CR LF line ends would otherwise keep a CR at the end of its lines.
    if (!para.empty() && para.back() == '\r') para.pop_back();
    for (auto& c : para)
      if (c == '\t') c = ' ';
    TTF_Font* font = font_for(para, fonts().sans);
    while (text_width(font, para) > width) {
      // Both are byte offsets into para: fit is just past the last character that fits, blank is
      // the last space that fits. Stepping by code point keeps a cut at fit from splitting a
      // multi-byte character.
      size_t fit = 0, blank = std::string::npos;
      for (size_t i = 0; i < para.size();) {
        size_t at = i;
        next_code_point(para, &i);
        if (text_width(font, para.substr(0, i)) > width) break;
        if (para[at] == ' ') blank = at;
        fit = i;
      }
      // Not even the first character fits. One byte is taken regardless, because a cut of zero
      // would leave para as it was and the loop would not end.
      if (fit == 0) fit = 1;
      // A blank at offset 0 is no use as a break, as it would put out an empty line; the cut at
      // fit is taken instead.
      size_t cut = blank != std::string::npos && blank > 0 ? blank : fit;
      out.push_back(para.substr(0, cut));
      // The blank at the cut is dropped with the break: "hello world" cut at 5 gives "hello" and
      // leaves "world", not " world".
      para.erase(0, cut < para.size() && para[cut] == ' ' ? cut + 1 : cut);
    }
    // The rest of the paragraph, possibly empty, so blank lines inside the text are kept. Those at
    // the end are dropped below, down to one line, so the result is not empty even for empty text.
    out.push_back(para);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

// The geometry of one box, worked out once and then used for both drawing and hit testing, so the
// two agree. buttons has the same order and length as OsBoxView::buttons.
struct Layout {
  std::vector<std::string> lines;
  int line_h = 18, width = kMinWidth, height = 0, text_top = 0;
  std::vector<SDL_Rect> buttons;
};

Layout layout_of(const OsBoxView& v, int max_height) {
  Layout l;
  Fonts& f = fonts();
  // The taller of the two fonts sets the height for every line, so lines in different fonts stay
  // evenly spaced.
  if (f.sans) l.line_h = std::max(l.line_h, TTF_FontLineSkip(f.sans));
  if (f.gothic) l.line_h = std::max(l.line_h, TTF_FontLineSkip(f.gothic));
  l.lines = wrap(v.text, kMaxTextWidth);
  int widest = text_width(font_for(v.caption, f.bold), v.caption) + 2 * kPad;
  for (const std::string& line : l.lines) widest = std::max(widest, text_width(font_for(line, f.sans), line));
  int buttons_w = 0;
  std::vector<int> widths;
  for (const std::string& b : v.buttons) {
    int w = std::max(kButtonMinW, text_width(font_for(b, f.sans), b) + 24);
    widths.push_back(w);
    // The gap is added from the second button on: three buttons of minimum width take 3 * 84 + 2 *
    // 10 = 272.
    buttons_w += w + (buttons_w ? kButtonGap : 0);
  }
  // 40 is the icon's 32 pixels plus 8 of space; draw moves the text right by the same amount, so
  // the two must change together.
  l.width = std::max({kMinWidth, widest + 2 * kPad + (v.icon >= 0 ? 40 : 0), buttons_w + 2 * kPad});
  l.text_top = kCaption + kPad;
  int text_h = static_cast<int>(l.lines.size()) * (l.line_h + kLineGap);
  // The text area is at least as tall as the icon. One line of height 18 beside an icon gives 40 +
  // 32 + 14 + 26 + 14 = 126.
  l.height = l.text_top + std::max(text_h, v.icon >= 0 ? 32 : 0) + kPad + kButtonH + kPad;
  // A max_height of 0 means the screen's height is not known, and nothing is cut. With 600 and
  // lines of 18, keep is (600 - 40 - 28 - 26) / 21 = 24 and the height becomes 598.
  if (max_height > 0 && l.height > max_height) {
    // A box taller than the screen keeps its first lines and its buttons.
    int keep = std::max(1, (max_height - l.text_top - 2 * kPad - kButtonH) / (l.line_h + kLineGap));
    if (static_cast<size_t>(keep) < l.lines.size()) l.lines.resize(static_cast<size_t>(keep));
    l.height = l.text_top + keep * (l.line_h + kLineGap) + kPad + kButtonH + kPad;
  }
  // Buttons are set against the right edge. For a width of 300 and three buttons taking 272, they
  // start at 14, 108 and 202, and the last ends at 286, kPad from the edge.
  int x = l.width - kPad - buttons_w, y = l.height - kPad - kButtonH;
  for (int w : widths) {
    l.buttons.push_back(SDL_Rect{x, y, w, kButtonH});
    x += w + kButtonGap;
  }
  return l;
}

void fill(SDL_Surface* s, SDL_Rect r, uint32_t rgb) {
  SDL_FillRect(s, &r, SDL_MapRGB(s->format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
}

// Four bars laid inside r, so a thicker frame grows inwards and leaves the button's outer size
// alone.
void frame(SDL_Surface* s, SDL_Rect r, uint32_t rgb, int thick) {
  fill(s, {r.x, r.y, r.w, thick}, rgb);
  fill(s, {r.x, r.y + r.h - thick, r.w, thick}, rgb);
  fill(s, {r.x, r.y, thick, r.h}, rgb);
  fill(s, {r.x + r.w - thick, r.y, thick, r.h}, rgb);
}

// x and y are the top left corner. The rendered surface belongs to this function and must be freed
// after the copy.
void text_at(SDL_Surface* s, TTF_Font* font, const std::string& text, int x, int y, SDL_Color c) {
  if (!font || text.empty()) return;
  SDL_Surface* t = TTF_RenderUTF8_Blended(font, text.c_str(), c);
  if (!t) return;
  SDL_Rect at{x, y, t->w, t->h};
  SDL_BlitSurface(t, nullptr, s, &at);
  SDL_FreeSurface(t);
}

void draw(SDL_Window* win, const OsBoxView& v, const Layout& l, int focus) {
  // Fetched anew for each drawing, because SDL's window surface becomes invalid when the window
  // changes size.
  SDL_Surface* s = SDL_GetWindowSurface(win);
  if (!s) return;
  Fonts& f = fonts();
  fill(s, {0, 0, s->w, s->h}, kBack);
  fill(s, {0, 0, s->w, kCaption}, kCaptionBack);
  text_at(s, font_for(v.caption, f.bold), v.caption, kPad, (kCaption - l.line_h) / 2 + 1, kCaptionText);
  int x = kPad;
  if (v.icon >= 0) {
    // An icon number above 2 takes the error colour instead of reading past the table.
    fill(s, {kPad, l.text_top, 32, 32}, kIconBack[std::min(v.icon, 2)]);
    text_at(s, f.bold, v.icon == 0 ? "i" : "!", kPad + 12, l.text_top + 7, kCaptionText);
    x += 40;
  }
  int y = l.text_top;
  for (const std::string& line : l.lines) {
    text_at(s, font_for(line, f.sans), line, x, y, kText);
    y += l.line_h + kLineGap;
  }
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    const SDL_Rect& b = l.buttons[i];
    fill(s, b, kButtonBack);
    // The focused button is told apart by its thicker frame alone.
    frame(s, b, kEdge, static_cast<int>(i) == focus ? 2 : 1);
    TTF_Font* font = font_for(v.buttons[i], f.sans);
    int w = text_width(font, v.buttons[i]);
    text_at(s, font, v.buttons[i], b.x + (b.w - w) / 2, b.y + (b.h - l.line_h) / 2 + 1, kText);
  }
  // Drawn after the caption bar, which would otherwise cover the top edge.
  frame(s, {0, 0, s->w, s->h}, kEdge, 1);
  SDL_UpdateWindowSurface(win);
}

// Right and bottom edges are outside the button, so x = b.x + b.w is a miss. -1 means no button.
int button_at(const Layout& l, int x, int y) {
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    const SDL_Rect& b = l.buttons[i];
    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return static_cast<int>(i);
  }
  return -1;
}

// 0 stands for an event without a window here, such as SDL_QUIT. SDL gives no window that id, so
// the loop treats it as not belonging to the box.
uint32_t event_window(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

}  // namespace

int os_box_draw_run(const OsBoxView& v) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || v.buttons.empty()) return -1;
  Fonts& f = fonts();
  // One font is enough, but without either the box would have no readable text; -1 lets the caller
  // report it another way.
  if (!f.sans && !f.gothic) return -1;
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayUsableBounds(0, &bounds);
  Layout l = layout_of(v, bounds.h > 0 ? bounds.h - 40 : 0);
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (v.parent) {
    int px, py, pw, ph;
    SDL_GetWindowPosition(v.parent, &px, &py);
    SDL_GetWindowSize(v.parent, &pw, &ph);
    // Centred over the owner: an owner at 100, 800 wide, puts a box of 300 at 350. The box is kept
    // from starting left of or above the usable area.
    x = std::max(bounds.x, px + (pw - l.width) / 2);
    y = std::max(bounds.y, py + (ph - l.height) / 2);
  }
  SDL_Window* win = SDL_CreateWindow(v.caption.c_str(), x, y, l.width, l.height,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
  if (!win) return -1;
  if (v.parent) SDL_SetWindowModalFor(win, v.parent);
  SDL_RaiseWindow(win);
  SDL_SetWindowInputFocus(win);
  uint32_t id = SDL_GetWindowID(win);
  // The empty button list was refused at the start, so the upper limit is at least 0, as
  // std::clamp needs.
  int focus = std::clamp(v.default_index, 0, static_cast<int>(v.buttons.size()) - 1);
  // pressed is the button on which the left mouse button went down, or -1. The loop runs until
  // answer is no longer negative.
  int pressed = -1, answer = -1;
  std::vector<SDL_Event> later;  // other windows' events that are not input, handed back afterwards
  draw(win, v, l, focus);
  while (answer < 0) {
    SDL_Event e;
    // The wait ends after 100 ms without an event, so that a pending close signal is noticed even
    // when nobody touches the box.
    if (!SDL_WaitEventTimeout(&e, 100)) {
      // A close asked for by a signal answers the box, so the close can go on.
      if (os_close_signal_pending()) answer = focus;
      continue;
    }
    uint32_t wid = event_window(e);
    if (wid != id) {
      // The box is modal: input to the other windows is dropped, and so is the focus the box took.
      bool input = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT ||
                   e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION ||
                   e.type == SDL_MOUSEWHEEL;
      bool focus_change = e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                                        e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                                        e.window.event == SDL_WINDOWEVENT_TAKE_FOCUS);
      // What remains, such as SDL_QUIT or another window's resize, still matters to the program
      // and is put aside in order of arrival.
      if (!input && !focus_change && e.type != SDL_TEXTEDITING && e.type != SDL_KEYMAPCHANGED) later.push_back(e);
      continue;
    }
    switch (e.type) {
      case SDL_WINDOWEVENT:
        // One past the last index, so the caller can tell closing from a choice;
        // os_box_show_record turns it into the default button.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer = static_cast<int>(v.buttons.size());
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          draw(win, v, l, focus);
        break;
      case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE: answer = focus; break;
          // Esc goes back to the default button wherever the focus is. With Yes and No and default
          // 0, Tab then Return answers 1, but Tab then Esc answers 0.
          case SDLK_ESCAPE: answer = std::clamp(v.default_index, 0, static_cast<int>(v.buttons.size()) - 1); break;
          case SDLK_TAB:
          case SDLK_RIGHT:
            focus = (focus + 1) % static_cast<int>(v.buttons.size());
            draw(win, v, l, focus);
            break;
          case SDLK_LEFT:
            // Adding the count less one steps back without a negative remainder: with three
            // buttons, focus 0 gives (0 + 2) % 3 = 2.
            focus = (focus + static_cast<int>(v.buttons.size()) - 1) % static_cast<int>(v.buttons.size());
            draw(win, v, l, focus);
            break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) pressed = button_at(l, e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        // A click counts when press and release fall on the same button, so dragging off a button
        // before letting go cancels it.
        if (e.button.button == SDL_BUTTON_LEFT && pressed >= 0 && button_at(l, e.button.x, e.button.y) == pressed)
          answer = pressed;
        pressed = -1;
        break;
      default: break;
    }
  }
  SDL_DestroyWindow(win);
  if (v.parent) {
    // Without a window manager the focus would not come back to the owner by itself.
    SDL_RaiseWindow(v.parent);
    SDL_SetWindowInputFocus(v.parent);
  }
  // Pushed back after the loop has ended; inside it they would come straight back to the same wait
  // and be put aside again without end.
  for (SDL_Event& e : later) SDL_PushEvent(&e);
  return answer;
}
