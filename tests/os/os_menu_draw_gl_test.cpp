// The menus drawn into another's GL context under Xvfb: they leave that context's textures alone
// when they move into it, and a menu loop shows the picture the window showed when it began, with
// nothing kept from frame to frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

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
