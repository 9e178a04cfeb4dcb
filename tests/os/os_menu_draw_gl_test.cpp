// The menus drawn into another's GL context under Xvfb: they leave that context's textures alone
// when they move into it, and a menu loop shows the picture the window showed when it began, with
// nothing kept from frame to frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_gl.h"
#include "os_input.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_sys.h"
#include "os_window.h"

namespace {

int loop_turns = 0;
OS_HWND loop_window = nullptr;

// Keeps the menu loop turning (and drawing) for a few turns of its queue, then cancels it by Esc.
OS_LRESULT proc(OS_HWND h, uint32_t m, OS_WPARAM wp, OS_LPARAM lp) {
  if (m == WM_ENTERMENULOOP) {
    loop_turns = 0;
    loop_window = h;
    os_msg_post(h, WM_USER, 0, 0);
  } else if (m == WM_USER) {
    if (++loop_turns < 200) {
      os_msg_post(h, WM_USER, 0, 0);
    } else {
      OS_EVENT esc{};
      esc.type = OS_EVENT_KEY;
      esc.dik = DIK_ESCAPE;
      esc.down = true;
      os_event_push_native(esc);
    }
  }
  return os_window_def_proc(h, m, wp, lp);
}

struct MenuGl : ::testing::Test {
  static void SetUpTestSuite() {
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(os_sys_init(1, argv, 0));
    ASSERT_TRUE(os_video_open()) << "needs a display (xvfb-run)";
    OS_WNDCLASS c{CS_VREDRAW | CS_HREDRAW, proc, os_sys_instance(), nullptr, nullptr, BLACK_BRUSH, nullptr,
                  "menu gl test"};
    ASSERT_TRUE(os_window_class_register(&c));
  }
  void SetUp() override {
    os_msg_reset();
    h = os_window_create(0, "menu gl test", "menu gl test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                         nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    os_window_show(h, SW_SHOWNORMAL);
    ASSERT_TRUE(os_menu_bar_set(h, os_res_menu_load(nullptr, "\"LORVANE\"", 1033)));
  }
  void TearDown() override {
    if (context) os_gl_context_delete(context);
    os_window_destroy(h);
  }
  // A context of the application's own on the window, made current.
  void own_context() {
    dc = os_gl_dc_get(h);
    ASSERT_NE(dc, nullptr);
    context = os_gl_context_create(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(os_gl_context_make_current(dc, context));
  }
  static std::vector<uint8_t> pixel(int x, int y) {
    std::vector<uint8_t> rgb(3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  OS_HWND h = nullptr;
  OS_HDC dc = nullptr;
  OS_HGLRC context = nullptr;
};

// The strip first drawn before the application had a context (its renderer made one of its own),
// then in the application's context, which holds textures of the same names.
TEST_F(MenuGl, MovingIntoAnotherContextLeavesItsTexturesAndStateAlone) {
  ASSERT_TRUE(os_menu_bar_draw(h));
  own_context();
  GLuint names[4];
  glGenTextures(4, names);
  const uint8_t texel[4] = {1, 2, 3, 4};
  for (GLuint n : names) {
    glBindTexture(GL_TEXTURE_2D, n);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  glBindTexture(GL_TEXTURE_2D, names[2]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glViewport(10, 20, 300, 200);
  os_menu_strip_render(h);
  for (GLuint n : names) EXPECT_TRUE(glIsTexture(n)) << "texture " << n << " of the application";
  GLint bound = 0, unpack = 0, viewport[4] = {};
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(static_cast<GLuint>(bound), names[2]);
  EXPECT_EQ(unpack, 2);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{10, 20, 300, 200}));
  EXPECT_EQ(pixel(600, 10), (std::vector<uint8_t>{212, 208, 200})) << "the strip is drawn there";
  glDeleteTextures(4, names);
  // The renderer goes with the context, and comes back on the next draw.
  ASSERT_TRUE(os_gl_context_delete(context));
  context = nullptr;
  EXPECT_TRUE(os_menu_bar_draw(h));
}

// The strip's rows 0-19 as columns of text ink: the runs of columns where something other than the
// strip's grey is drawn, each with its picture.
struct Ink {
  int left;
  std::vector<uint8_t> pixels;  // 20 rows of the run's columns
};

std::vector<Ink> strip_ink() {
  std::vector<uint8_t> rgb(640 * 20 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 480 - 20, 640, 20, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  auto inked = [&](int x) {
    for (int y = 0; y < 20; y++) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
      if (p[0] != 212 || p[1] != 208 || p[2] != 200) return true;
    }
    return false;
  };
  std::vector<Ink> runs;
  for (int x = 0; x < 640;) {
    if (!inked(x)) {
      x++;
      continue;
    }
    int end = x;
    while (end < 640 && inked(end)) end++;
    Ink ink{x, {}};
    for (int y = 0; y < 20; y++)
      for (int c = x; c < end; c++)
        for (int k = 0; k < 3; k++) ink.pixels.push_back(rgb[(static_cast<size_t>(y) * 640 + c) * 3 + k]);
    runs.push_back(ink);
    x = end;
  }
  return runs;
}

// How many samples of two pictures of one size differ by more than `by`.
int differing(const Ink& a, const Ink& b, int by) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); i++) n += std::abs(a.pixels[i] - b.pixels[i]) > by;
  return n;
}

OS_HMENU bar_of(std::initializer_list<const char*> labels) {
  OS_HMENU bar = os_menu_create();
  uintptr_t id = 1;
  for (const char* label : labels) os_menu_item_append(bar, MF_STRING, id++, label);
  return bar;
}

// The fonts hold only the glyphs texts have asked for. Kanji first asked for after the strip was
// drawn in English and the renderer moved into the application's context are drawn as themselves:
// two kanji and the mark of a missing glyph all differ, and a kanji looks the same after the font
// picture was made again for another one.
TEST_F(MenuGl, GlyphsAskedForLaterAreDrawnAsThemselves) {
  ASSERT_TRUE(os_menu_bar_draw(h));
  own_context();
  const char* const gen = "\xE8\xA8\x80";      // U+8A00
  const char* const go = "\xE8\xAA\x9E";       // U+8A9E
  const char* const missing = "\xEF\xBF\xBD";  // U+FFFD
  OS_HMENU one = bar_of({gen});
  ASSERT_TRUE(os_menu_bar_set(h, one));
  os_menu_strip_render(h);
  const std::vector<Ink> first = strip_ink();
  ASSERT_EQ(first.size(), 1u);
  OS_HMENU three = bar_of({gen, go, missing});
  ASSERT_TRUE(os_menu_bar_set(h, three));
  os_menu_strip_render(h);
  const std::vector<Ink> later = strip_ink();
  ASSERT_EQ(later.size(), 3u);
  ASSERT_EQ(later[0].left, first[0].left);
  ASSERT_EQ(later[0].pixels.size(), first[0].pixels.size());
  // The same glyph from another place in another picture: at most a step of rounding here and there.
  EXPECT_EQ(differing(later[0], first[0], 2), 0) << "the first kanji drawn again";
  auto distinct = [](const Ink& a, const Ink& b) {
    return a.pixels.size() != b.pixels.size() || differing(a, b, 64) > 8;
  };
  EXPECT_TRUE(distinct(later[0], later[1])) << "two kanji";
  EXPECT_TRUE(distinct(later[0], later[2])) << "a kanji and the missing-glyph mark";
  EXPECT_TRUE(distinct(later[1], later[2])) << "a kanji and the missing-glyph mark";
  os_menu_bar_set(h, nullptr);
  os_menu_destroy(one);
  os_menu_destroy(three);
}

// The application shows a frame and clears after its swap, as the engine does; the menu loop that
// follows draws over the frame shown, not over the cleared buffer.
TEST_F(MenuGl, TheMenuLoopDrawsOverThePictureShown) {
  own_context();
  glViewport(0, 0, 640, 480);
  glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(os_gl_swap(dc));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  os_msg_send(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
  ASSERT_EQ(loop_window, h) << "the menu loop ran";
  EXPECT_GE(loop_turns, 200);
  // The last frame of the loop, still in the back buffer after its swap (Mesa copies).
  const std::vector<uint8_t> below = pixel(400, 300);
  EXPECT_EQ(below[0], 0);
  EXPECT_NEAR(below[1], 128, 2) << "the frame shown, not black";
  EXPECT_NEAR(below[2], 128, 2);
}

}  // namespace
