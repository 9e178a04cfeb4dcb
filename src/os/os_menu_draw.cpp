// The menu strip and popups drawn with Dear ImGui over the window's GL picture.
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl2.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "impl_gl.h"
#include "impl_menu.h"
#include "impl_window.h"
#include "os_const_win.h"
#include "os_menu.h"

namespace osw {

extern int (*g_renderer_measure)(const char*);

static ImGuiContext* g_imgui = nullptr;
static SDL_GLContext g_imgui_gl = nullptr;  // the context the backend's objects belong to
static SDL_GLContext g_own_gl = nullptr;    // made by the menus when the window had none yet
// What the window showed when a menu loop began, the background of its frames: the application
// clears after its swap and draws nothing while a menu is open. Read from the window system once per
// loop, never per frame.
static GLuint g_background = 0;
static int g_background_tex_w = 0, g_background_tex_h = 0, g_background_w = 0, g_background_h = 0;
static bool g_background_taken = false;

// The menus' fonts. The atlas outlives the renderer, which moves from context to context, and holds
// only the glyphs a menu text has asked for: rasterising and uploading every kanji the Japanese font
// offers cost more than the rest of the start-up together, for the few dozen the menus use. A glyph
// comes from the same font, at the same size, as it would in an atlas of every glyph.
struct MenuFonts {
  // Never cleared and never destroyed: it holds the font files mapped into memory as data of its own,
  // which it would free, so that it reads the few tables and glyphs it builds from and copies nothing.
  ImFontAtlas atlas;
  ImFontConfig* sans = nullptr;  // the atlas's entries of the two files, null for a file not found
  ImFontConfig* gothic = nullptr;
  std::bitset<0x10000> sans_offers, gothic_offers, wanted;
  std::vector<ImWchar> wanted_list;              // the same glyphs
  ImVector<ImWchar> sans_glyphs, gothic_glyphs;  // the ranges the atlas reads when it builds
  bool dirty = true;
  int generation = 0;  // of the atlas; the renderer's texture is of g_texture_generation
};
static MenuFonts* g_fonts = nullptr;
static int g_texture_generation = -1;

// The first of the files that can be mapped, for the life of the process.
static void* font_file(const char* const* paths, int* size) {
  for (; *paths; paths++) {
    const int fd = open(*paths, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    void* data = fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= INT_MAX
                     ? mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (data != MAP_FAILED) {
      *size = static_cast<int>(st.st_size);
      return data;
    }
  }
  return nullptr;
}

static void offers_set(std::bitset<0x10000>* offers, const ImWchar* ranges) {
  for (; ranges[0]; ranges += 2)
    for (unsigned c = ranges[0]; c <= ranges[1]; c++) offers->set(c);
}

// Marks a glyph one of the fonts offers for the next build, if the atlas lacks it.
static void glyph_want(MenuFonts& f, unsigned c) {
  if (c < 0x10000 && !f.wanted.test(c) && (f.sans_offers.test(c) || f.gothic_offers.test(c))) {
    f.wanted.set(c);
    f.wanted_list.push_back(static_cast<ImWchar>(c));
    f.dirty = true;
  }
}

static MenuFonts* fonts() {
  if (g_fonts) return g_fonts;
  g_fonts = new (std::nothrow) MenuFonts;
  if (!g_fonts) return nullptr;
  MenuFonts& f = *g_fonts;
  static const ImWchar latin[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2713, 0x2713, 0x25B8, 0x25B8, 0};
  static const char* const sans[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", nullptr};
  static const char* const gothic[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                       "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf", nullptr};
  ImFontConfig own;
  own.FontDataOwnedByAtlas = true;  // not copied
  int size = 0;
  if (void* data = font_file(sans, &size)) {
    f.atlas.AddFontFromMemoryTTF(data, size, 15.0f, &own);
    offers_set(&f.sans_offers, latin);
  } else {
    f.atlas.AddFontDefault();
  }
  if (void* data = font_file(gothic, &size)) {
    ImFontConfig merge = own;
    merge.MergeMode = true;
    f.atlas.AddFontFromMemoryTTF(data, size, 15.0f, &merge);
    offers_set(&f.gothic_offers, f.atlas.GetGlyphRangesJapanese());
  }
  // The entries are taken once both are in: adding moves them.
  if (f.sans_offers.any()) f.sans = &f.atlas.ConfigData.front();
  if (f.gothic_offers.any()) f.gothic = &f.atlas.ConfigData.back();
  // The glyphs the font picks for what it lacks (a replacement mark, a question mark or a space) and
  // for ellipses are chosen among these when it is built; the marks of the popups are drawn on their own.
  for (unsigned c : {0xFFFDu, unsigned{'?'}, unsigned{' '}, 0x2026u, 0x0085u, unsigned{'.'}, 0xFF0Eu, 0x2713u, 0x25B8u})
    glyph_want(f, c);
  return g_fonts;
}

// The glyphs of a UTF-8 text, decoded as ImGui decodes it when it draws.
static void glyphs_want(MenuFonts& f, const char* s) {
  while (*s) {
    unsigned c = 0;
    s += ImTextCharFromUtf8(&c, s, nullptr);
    glyph_want(f, c);
  }
}

// The glyphs of every text of a menu and of its popups, to be built at once.
static void menu_glyphs_want(MenuFonts& f, OS_HMENU menu, int depth = 0) {
  OS_MENU_ITEM it;
  for (int i = 0, n = os_menu_item_count(menu); i < n; i++) {
    if (!os_menu_item_get(menu, i, &it)) continue;
    glyphs_want(f, it.text.c_str());
    if ((it.flags & MF_POPUP) && depth < 16) menu_glyphs_want(f, it.submenu, depth + 1);
  }
}

// The wanted glyphs (sorted) a font offers, as the atlas takes them: pairs of first and last, then 0.
static const ImWchar* glyph_ranges(const std::bitset<0x10000>& offers, const std::vector<ImWchar>& wanted,
                                   ImVector<ImWchar>* out) {
  out->clear();
  for (ImWchar c : wanted) {
    if (!offers.test(c)) continue;
    if (!out->empty() && out->back() + 1 == c) {
      out->back() = c;
    } else {
      out->push_back(c);
      out->push_back(c);
    }
  }
  out->push_back(0);
  return out->Data;
}

// Outside a frame only: a frame holds on to the atlas's fonts.
static void atlas_build(MenuFonts& f) {
  if (!f.dirty) return;
  std::sort(f.wanted_list.begin(), f.wanted_list.end());
  if (f.sans) f.sans->GlyphRanges = glyph_ranges(f.sans_offers, f.wanted_list, &f.sans_glyphs);
  if (f.gothic) f.gothic->GlyphRanges = glyph_ranges(f.gothic_offers, f.wanted_list, &f.gothic_glyphs);
  f.atlas.Build();
  f.dirty = false;
  f.generation++;
}

static int imgui_measure(const char* s) {
  // Also used outside a frame, where ImGui has no current font.
  if (!g_imgui || !g_fonts) return 0;
  ImGui::SetCurrentContext(g_imgui);
  glyphs_want(*g_fonts, s);
  atlas_build(*g_fonts);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Fonts.empty()) return 0;
  return static_cast<int>(atlas->Fonts[0]->CalcTextSizeA(15.0f, 1e9f, 0.0f, s).x + 0.5f);
}

// Drops the menus' renderer and its GL objects, in `context` (where they were made; it must still
// exist). The menus' own context goes with it; the caller makes its own context current again.
static void renderer_release(SDL_GLContext context) {
  if (!g_imgui) return;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  const bool own = context == g_own_gl;
  if (context != nullptr && window != nullptr) SDL_GL_MakeCurrent(window, context);
  ImGui::SetCurrentContext(g_imgui);
  ImGui_ImplOpenGL2_Shutdown();
  g_texture_generation = -1;
  if (g_background) glDeleteTextures(1, &g_background);
  ImGui::DestroyContext(g_imgui);
  g_imgui = nullptr;
  g_imgui_gl = nullptr;
  g_renderer_measure = nullptr;
  g_background = 0;
  g_background_tex_w = g_background_tex_h = g_background_w = g_background_h = 0;
  g_background_taken = false;
  if (own) {
    osw::gl_context_unbind();
    SDL_GL_DeleteContext(g_own_gl);
    g_own_gl = nullptr;
  }
}

void menu_renderer_context_gone(SDL_GLContext context) {
  if (!g_imgui || g_imgui_gl != context) return;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  renderer_release(context);
  // Whoever deletes the context keeps the one that was current.
  if (window != nullptr && current != nullptr && current != context) SDL_GL_MakeCurrent(window, current);
}

bool ensure_renderer(Window* w) {
  if (!w->sdl || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL)) return false;
  SDL_GLContext cur = SDL_GL_GetCurrentContext();
  if (!cur) {
    if (!g_own_gl) g_own_gl = SDL_GL_CreateContext(w->sdl);
    if (!g_own_gl) return false;
    cur = g_own_gl;
  }
  if (SDL_GL_MakeCurrent(w->sdl, cur) != 0) return false;
  if (g_imgui && g_imgui_gl != cur) {
    // The backend's objects live in the context that made them: they are deleted there, never in
    // the one now current, whose names they may share.
    renderer_release(g_imgui_gl);
    if (SDL_GL_MakeCurrent(w->sdl, cur) != 0) return false;
  }
  if (!g_imgui) {
    MenuFonts* f = fonts();
    if (!f) return false;
    g_imgui = ImGui::CreateContext(&f->atlas);
    g_imgui_gl = cur;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplOpenGL2_Init();
    g_renderer_measure = imgui_measure;
  }
  ImGui::SetCurrentContext(g_imgui);
  // Whatever the window's menus can show is in the atlas before a label is measured or drawn: one
  // build for a new menu bar, not one for each label.
  menu_glyphs_want(*g_fonts, w->bar);
  if (w->kept != w->bar) menu_glyphs_want(*g_fonts, w->kept);
  atlas_build(*g_fonts);
  return true;
}

static const ImU32 kText = IM_COL32(0, 0, 0, 255), kBack = IM_COL32(212, 208, 200, 255),
                   kHiBack = IM_COL32(10, 36, 106, 255), kHiText = IM_COL32(255, 255, 255, 255),
                   kGray = IM_COL32(128, 128, 128, 255), kEdge = IM_COL32(96, 96, 96, 255);

static void draw_label(ImDrawList* dl, float x, float y, const std::string& raw, ImU32 col) {
  // The mnemonic letter is underlined.
  std::string shown;
  float ux = -1, uw = 0;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '&' && i + 1 < raw.size()) {
      if (raw[i + 1] == '&') {
        shown += '&';
        i++;
        continue;
      }
      if (ux < 0) {
        ux = ImGui::CalcTextSize(shown.c_str()).x;
        char one[2] = {raw[i + 1], 0};
        uw = ImGui::CalcTextSize(one).x;
      }
      continue;
    }
    shown += raw[i];
  }
  dl->AddText(ImVec2(x, y), col, shown.c_str());
  if (ux >= 0) dl->AddLine(ImVec2(x + ux, y + 15), ImVec2(x + ux + uw, y + 15), col);
}

static int pow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

static void background_take(Window* w) {
  g_background_taken = true;
  g_background_w = g_background_h = 0;
  std::vector<uint8_t> rgba;
  int pw = 0, ph = 0;
  if (!window_picture(w->sdl, &rgba, &pw, &ph)) return;
  GLint old = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (!g_background) glGenTextures(1, &g_background);
  glBindTexture(GL_TEXTURE_2D, g_background);
  if (pow2(pw) != g_background_tex_w || pow2(ph) != g_background_tex_h) {
    g_background_tex_w = pow2(pw);
    g_background_tex_h = pow2(ph);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_background_tex_w, g_background_tex_h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old));
  g_background_w = pw;
  g_background_h = ph;
}

static void draw_view(ImDrawList* dl, const MenuView& v, int width) {
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(static_cast<float>(width), OS_MENU_STRIP_HEIGHT), kBack);
  for (size_t i = 0; i < v.bar_items.size(); i++) {
    OS_MENU_ITEM it;
    if (!os_menu_item_get(v.bar, static_cast<int>(i), &it)) continue;
    const OS_RECT& r = v.bar_items[i];
    bool hi = static_cast<int>(i) == v.bar_highlight;
    if (hi) dl->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kHiBack);
    std::string head = it.text.substr(0, it.text.find('\t'));
    draw_label(dl, r.left + 8.0f, 2.0f, head, hi ? kHiText : (it.flags & MF_GRAYED) ? kGray : kText);
  }
  for (const MenuLevel& lv : v.popups) {
    dl->AddRectFilled(ImVec2(lv.rect.left, lv.rect.top), ImVec2(lv.rect.right, lv.rect.bottom), kBack);
    dl->AddRect(ImVec2(lv.rect.left, lv.rect.top), ImVec2(lv.rect.right, lv.rect.bottom), kEdge);
    for (size_t r = 0; r < lv.rows.size(); r++) {
      const OS_RECT& rc = lv.rows[r].rect;
      if (lv.rows[r].separator) {
        float y = (rc.top + rc.bottom) / 2.0f;
        dl->AddLine(ImVec2(rc.left + 2, y), ImVec2(rc.right - 2, y), kGray);
        continue;
      }
      OS_MENU_ITEM it;
      if (!os_menu_item_get(lv.menu, static_cast<int>(r), &it)) continue;
      bool hi = static_cast<int>(r) == lv.highlight;
      bool gray = (it.flags & MF_GRAYED) != 0;
      if (hi) dl->AddRectFilled(ImVec2(rc.left + 1, rc.top), ImVec2(rc.right - 1, rc.bottom), kHiBack);
      ImU32 col = gray ? kGray : hi ? kHiText : kText;
      if (it.flags & MF_CHECKED) dl->AddText(ImVec2(rc.left + 4, rc.top + 2), col, "\xE2\x9C\x93");
      size_t tab = it.text.find('\t');
      draw_label(dl, rc.left + 20.0f, rc.top + 2.0f, it.text.substr(0, tab), col);
      if (tab != std::string::npos) {
        std::string accel = it.text.substr(tab + 1);
        float aw = ImGui::CalcTextSize(accel.c_str()).x;
        dl->AddText(ImVec2(rc.right - 20 - aw, rc.top + 2.0f), col, accel.c_str());
      }
      if (it.flags & MF_POPUP) dl->AddText(ImVec2(rc.right - 16, rc.top + 2.0f), col, "\xE2\x96\xB8");
    }
  }
}

// Every text the frame will draw has its glyphs in the atlas, and the texture shows the atlas.
static void glyphs_prepare(const MenuView& v) {
  MenuFonts& f = *g_fonts;
  OS_MENU_ITEM it;
  for (size_t i = 0; i < v.bar_items.size(); i++)
    if (os_menu_item_get(v.bar, static_cast<int>(i), &it)) glyphs_want(f, it.text.c_str());
  for (const MenuLevel& lv : v.popups)
    for (size_t r = 0; r < lv.rows.size(); r++)
      if (!lv.rows[r].separator && os_menu_item_get(lv.menu, static_cast<int>(r), &it)) glyphs_want(f, it.text.c_str());
  atlas_build(f);
  if (g_texture_generation != f.generation) ImGui_ImplOpenGL2_DestroyFontsTexture();
}

static void render(Window* w, const MenuView& v, bool background = false) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(w->w), static_cast<float>(w->h));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60.0f;
  glyphs_prepare(v);
  // A frame after a new atlas uploads the font picture and leaves its pixel-store settings behind.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  ImGui_ImplOpenGL2_NewFrame();
  glPopClientAttrib();
  g_texture_generation = g_fonts->generation;
  ImGui::NewFrame();
  if (background && g_background && g_background_w == w->w && g_background_h == w->h) {
    // Rows top-down, as the window system gives them.
    float u = static_cast<float>(w->w) / g_background_tex_w, t = static_cast<float>(w->h) / g_background_tex_h;
    ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_background)),
                                             ImVec2(0, 0), ImVec2(static_cast<float>(w->w), static_cast<float>(w->h)),
                                             ImVec2(0, 0), ImVec2(u, t));
  }
  draw_view(ImGui::GetForegroundDrawList(), v, w->w);
  ImGui::Render();
  const int tex = osw::gl_state_save();
  glViewport(0, 0, w->w, w->h);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  osw::gl_state_restore(tex);
}

void menu_strip_draw(OS_HWND h) {
  Window* w = get(h);
  if (!w || (w->sdl && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_HIDDEN)) || !ensure_renderer(w)) return;
  g_background_taken = false;  // the next menu loop finds a new picture
  OS_HMENU bar = w->bar;
  if (!os_menu_is(bar)) return;
  MenuView v;
  v.bar = bar;
  v.bar_items = layout_bar(bar);
  render(w, v);
}

void menu_loop_draw(OS_HWND h, const MenuView& v) {
  Window* w = get(h);
  if (!w || !ensure_renderer(w)) return;
  if (!g_background_taken) background_take(w);
  render(w, v, true);
  SDL_GL_SwapWindow(w->sdl);
}

}  // namespace osw

// The strip for the GL service to draw before it swaps.
void os_menu_strip_render(OS_HWND h) {
  osw::Window* w = osw::get(h);
  if (!w || !w->sdl || !w->bar) return;
  osw::menu_strip_draw(h);
}

bool os_menu_glyph_available(OS_HWND h, uint32_t codepoint) {
  osw::Window* w = osw::get(h);
  if (!w || !osw::ensure_renderer(w)) return false;
  if (codepoint > 0xFFFF) return false;
  osw::glyph_want(*osw::g_fonts, codepoint);
  osw::atlas_build(*osw::g_fonts);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Fonts.empty()) return false;
  return atlas->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)) != nullptr;
}
