// A real SDL window under Xvfb: shown windows are active, keys reach the keyboard table, and a click on a
// menu item comes back through the window procedure as its WM_COMMAND.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_input.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_sys.h"
#include "os_window.h"

namespace {

// Every message the procedure receives, in order of arrival. SetUp empties it, so a test also sees
// the messages from creating and showing its window.
std::vector<OS_MSG> seen;

OS_LRESULT proc(OS_HWND h, uint32_t m, OS_WPARAM wp, OS_LPARAM lp) {
  // Recorded before the default handling, so messages sent from inside that handling come after
  // the one that caused them.
  seen.push_back(OS_MSG{h, m, wp, lp, 0});
  return os_window_def_proc(h, m, wp, lp);
}

// Registers the window class once for all tests, then gives each test a new window. The display is
// opened once and stays open between them.
struct RealWindow : ::testing::Test {
  static void SetUpTestSuite() {
    // Static, so the argument strings stay valid after this function returns.
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(os_sys_init(1, argv, 0));
    ASSERT_TRUE(os_video_open()) << "needs a display (xvfb-run)";
    OS_WNDCLASS c{CS_VREDRAW | CS_HREDRAW, proc, os_sys_instance(), os_res_icon_load(nullptr, "\"Lorvane\""), nullptr,
                  BLACK_BRUSH, "Lorvane", "gl test"};
    ASSERT_TRUE(os_window_class_register(&c));
  }
  void SetUp() override {
    seen.clear();
    // Drops messages left over from the test before, ahead of creating the window whose own
    // messages count.
    os_msg_reset();
    h = os_window_create(0, "gl test", "gl test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(os_window_sdl(h), nullptr);
    os_window_show(h, SW_SHOWNORMAL);
  }
  void TearDown() override { os_window_destroy(h); }
  // Dispatches until the predicate holds; the deadline is for the busiest machine.
  template <class F>
  bool run_until(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    OS_MSG m;
    while (std::chrono::steady_clock::now() < end) {
      // Empties the queue before asking the predicate, so it judges a settled state. WM_QUIT is
      // taken out but not dispatched.
      while (os_msg_peek(&m, PM_REMOVE))
        if (m.message != WM_QUIT) os_msg_dispatch(&m);
      if (done()) return true;
      // The X server needs the processor this loop would take.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  OS_HWND h = nullptr;
};

TEST_F(RealWindow, ShownWindowIsActiveWithoutAWindowManager) {
  EXPECT_EQ(os_window_active(), h);
  bool activated = false;
  // The activation came during SetUp, after the list was cleared, so no messages need to be run
  // here.
  for (auto& m : seen) activated |= m.message == WM_ACTIVATE && LOWORD(m.wparam) == WA_ACTIVE;
  EXPECT_TRUE(activated);
}

TEST_F(RealWindow, PushedAndScriptedKeysReachTheKeyboardTable) {
  OS_DINPUT* di;
  OS_DIDEVICE* kb;
  ASSERT_EQ(os_input_create(os_sys_instance(), 0x0500, &di), DI_OK);
  ASSERT_EQ(os_input_device_create(di, GUID_SysKeyboard, &kb), DI_OK);
  os_input_device_format_set(kb, &c_dfDIKeyboard);
  os_input_device_coop_set(kb, h, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  // Each line gives a time, a direction and a key code: 208 and 57 go down at 0 and 57 comes up at
  // 30. In the end 208 is held and 57 is not.
  os_input_script_load_text("0 down 208\n0 down 57\n30 up 57\n");
  ASSERT_EQ(os_input_device_acquire(kb), DI_OK);  // time 0 of the script

  OS_EVENT e{};
  e.type = OS_EVENT_KEY;
  e.dik = DIK_A;
  e.down = true;
  ASSERT_TRUE(os_event_push_native(e));
  uint8_t keys[256] = {};
  ASSERT_TRUE(run_until([&] {
    os_input_device_state_get(kb, 256, keys);
    // Needs both sources at once: the pushed key A and the scripted 208, with 57 already released.
    // The table is read anew on each pass.
    return keys[DIK_A] && keys[208] && !keys[57];
  })) << "A " << int(keys[DIK_A]) << " down " << int(keys[208]) << " space " << int(keys[57]);
  bool keydown_a = false;
  // Bits 16 to 23 of lparam hold the scan code, and wparam the virtual key, which for a letter is
  // its capital character.
  for (auto& m : seen) keydown_a |= m.message == WM_KEYDOWN && m.wparam == 'A' && ((m.lparam >> 16) & 0xFF) == DIK_A;
  EXPECT_TRUE(keydown_a) << "the SDL key came through as WM_KEYDOWN with its VK and scan code";
  os_input_script_clear();
  os_input_device_release(kb);
  os_input_release(di);
}

TEST_F(RealWindow, ClickOnAMenuItemReachesTheProcedureAsItsCommand) {
  OS_HMENU bar = os_res_menu_load(nullptr, "\"LORVANE\"", 1033);
  ASSERT_TRUE(os_menu_bar_set(h, bar));
  OS_RECT game, back;
  ASSERT_TRUE(os_menu_bar_item_rect(h, 0, &game));
  // Row 1 is the second row of the first popup, asked for before the menu is open so that the
  // clicks can be aimed in advance.
  ASSERT_TRUE(os_menu_popup_row_rect(h, 0, 1, &back));  // "&Back to Game"
  auto button = [&](int x, int y, bool down) {
    OS_EVENT e{};
    e.type = OS_EVENT_BUTTON;
    e.x = x;
    e.y = y;
    e.down = down;
    ASSERT_TRUE(os_event_push_native(e));
  };
  // The whole gesture is queued before any of it is handled: a click opens the popup, the pointer
  // moves to the row, and a second click picks it.
  button(game.left + 5, 10, true);
  button(game.left + 5, 10, false);
  OS_EVENT mv{};
  mv.type = OS_EVENT_MOTION;
  mv.x = back.left + 10;
  mv.y = back.top + 5;
  ASSERT_TRUE(os_event_push_native(mv));
  button(back.left + 10, back.top + 5, true);
  button(back.left + 10, back.top + 5, false);
  ASSERT_TRUE(run_until([&] {
    for (auto& m : seen)
      if (m.message == WM_COMMAND) return true;
    return false;
  }));
  std::vector<uint32_t> order;
  // Other messages are left out, which leaves the order that matters: the menu loop has ended
  // before the command arrives.
  for (auto& m : seen)
    if (m.message == WM_ENTERMENULOOP || m.message == WM_EXITMENULOOP || m.message == WM_COMMAND) order.push_back(m.message);
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}));
  for (auto& m : seen)
    if (m.message == WM_COMMAND) {
      EXPECT_EQ(m.wparam, 40004u);
      // Zero marks a command from a menu; one from a control would carry its window here.
      EXPECT_EQ(m.lparam, 0);
    }
  for (auto& m : seen) EXPECT_NE(m.message, WM_LBUTTONDOWN) << "the clicks belonged to the menu";
}

}  // namespace

#include <GL/gl.h>

namespace {

TEST_F(RealWindow, StripIsDrawnAndTheJapaneseMenuHasItsGlyphs) {
  OS_HMENU bar = os_res_menu_load(nullptr, "\"LORVANE\"", 1041);
  ASSERT_TRUE(os_menu_bar_set(h, bar));
  ASSERT_TRUE(os_menu_bar_draw(h));
  uint8_t px[3] = {0, 0, 0};
  // OpenGL counts rows from the bottom, so row 10 from the top of a 480-row window is 480 - 1 - 10
  // = 469.
  glReadPixels(600, 480 - 1 - 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);  // right of the bar items, row 10
  EXPECT_EQ(px[0], 212);
  EXPECT_EQ(px[1], 208);
  EXPECT_EQ(px[2], 200);
  glReadPixels(600, 480 - 1 - 30, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);  // below the strip
  EXPECT_NE(px[0], 212) << "the strip is 20 rows";
  // The frame kept for the menu loop leaves the frame and the bound texture as they were.
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // A colour unlike the strip's, with 0.5 read back as 128, so the pixels show which parts the
  // strip has covered.
  glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  os_menu_strip_render(h);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Drawing the strip has to bind textures of its own, so the caller's binding must be put back
  // afterwards.
  EXPECT_EQ(static_cast<GLuint>(bound), tex);
  glReadPixels(600, 480 - 1 - 30, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[1], 128);
  EXPECT_EQ(px[0], 0);
  glReadPixels(600, 480 - 1 - 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 212) << "the strip over the frame";
  OS_EVENT esc{};
  esc.type = OS_EVENT_KEY;
  esc.dik = DIK_ESCAPE;
  esc.down = true;
  // Queued first, because the send below returns only when the menu loop ends, and this key is
  // what ends it.
  ASSERT_TRUE(os_event_push_native(esc));
  os_msg_send(h, WM_SYSCOMMAND, SC_KEYMENU, 0);  // drawn over the kept frame, cancelled by Esc
  glDeleteTextures(1, &tex);
  const uint32_t needed[] = {0x30B2 /* katakana ge */, 0x8A00 /* kanji gen */, 0x00E9 /* e acute */, 0x2713, 0x25B8};
  // A missing glyph is reported with its code point in hexadecimal.
  for (uint32_t cp : needed) EXPECT_TRUE(os_menu_glyph_available(h, cp)) << std::hex << cp;
}

}  // namespace

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A second process of the same class on the same display hands over to the first and ends.
TEST_F(RealWindow, SecondProcessRaisesTheFirst) {
  if (std::getenv("LORVANE_TEST_SECOND_INSTANCE")) {
    // The child: finding the first instance is its whole job.
    std::exit(os_instance_raise_other("gl test") ? 0 : 3);
  }
  ASSERT_FALSE(os_instance_raise_other("gl test")) << "the first process listens";
  // Minimised first, so the last check proves that the window was restored and not merely left as
  // it was.
  os_msg_send(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The link names the running test program, so the child is the same build. The filter limits it
  // to this test, and the variable sends it into the branch above.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string cmd = "LORVANE_TEST_SECOND_INSTANCE=1 '" + self + "' --gtest_filter=RealWindow.SecondProcessRaisesTheFirst >/dev/null 2>&1";
  // Read before the child starts, so that its request cannot be missed.
  int before = os_instance_raise_count();
  // Blocks until the child has ended, so this process handles no messages meanwhile; the raise is
  // taken up in the loop after it.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "the second process found the first";
  ASSERT_TRUE(run_until([&] { return os_instance_raise_count() > before; }));
  EXPECT_FALSE(os_window_is_minimised(h)) << "raised and restored";
}

}  // namespace
