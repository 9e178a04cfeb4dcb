// The engine's 3D interface on a main window of the window service, as the display uses it.
#include "gen_wrap.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "box_capture.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "io_fixture.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_display_settings.h"
#include "zn_dsp_mode.h"
#include "os_window.h"
#include "zn_dsp_3d.h"
#include "zn_dsp_state.h"

namespace {

// Closing the display unloads Mesa's driver, and the leak checker then cannot name the module of the
// few blocks the driver keeps for the process: pinning it keeps its leak suppression working.
void pin_loaded_gl_drivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// The engine's message buffer lives in the library's tracked heap: declared after the library, this
// hands it back before the heap goes down, so the next test in the process does not format into freed
// memory.
struct InfoBufferReleased {
  ~InfoBufferReleased() { gen_info_deinit(); }
};

// A 320 x 240 window of the window service, as the display's main window; null when it cannot be made.
OS_HWND main_window_make() {
  OS_WNDCLASS cls{};
  cls.proc = os_window_def_proc;
  cls.class_name = "engine test";
  os_window_class_register(&cls);  // refused, harmlessly, when an earlier test registered it
  return os_window_create(0, "engine test", "engine", WS_CAPTION, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
}

TEST(Wrap3dInterface, InitOnTheMainWindowThenDeinitRecordsTheDriver) {
  TempFolder folder;
  IoLibrary library(0, nullptr, "lorvane.ini");
  InfoBufferReleased info;
  file_write("lorvane.ini", "[System]\n");
  if (!os_video_open()) GTEST_SKIP() << "no display";
  OS_HWND window = main_window_make();
  ASSERT_NE(window, nullptr);

  gen_wrap_register_3d_interface();
  const char* renderer = nullptr;
  const char* vendor = nullptr;
  const ZN_RECT viewport = {0, 0, 320, 240};
  EXPECT_EQ(zn_dsp_3d.init(window, viewport, &renderer, &vendor), ZN_DSP_3D_HARDWARE);
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(vendor, nullptr);
  EXPECT_TRUE(gen_gl_is_inited());
  EXPECT_TRUE(gen_gl_vertex_array_is_ext());
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{0, 0, 320, 240}));
  const std::string history = folder.read("history.txt").value_or("");
  EXPECT_EQ(history.rfind("gl info:\nvendor: " + std::string(vendor) + "\nrenderer: " + renderer + "\n", 0), 0u);
  EXPECT_NE(history.find("glu info:\nversion: "), std::string::npos);

  const std::string saved_vendor = vendor, saved_renderer = renderer;
  EXPECT_EQ(zn_dsp_3d.deinit(), 1);
  const std::string ini = folder.read("lorvane.ini").value_or("");
  EXPECT_NE(ini.find("Vendor=" + saved_vendor), std::string::npos) << ini;
  EXPECT_NE(ini.find("Renderer=" + saved_renderer), std::string::npos) << ini;
  EXPECT_FALSE(folder.read("error.txt").has_value());
  zn_dsp_3d_interface_set(nullptr);
  // Closing the display under a current context hangs Mesa: the context goes first.
  gen_gl_release();
  EXPECT_FALSE(gen_gl_is_inited());
  os_window_destroy(window);
  pin_loaded_gl_drivers();
  os_video_close();
}

// The start without the display's mode set: on the display's window, and the display then counts
// itself in 3D mode, in hardware on Mesa.
TEST(Wrap3dInterface, StartOnTheDisplaysWindowMarksTheDisplayIn3dMode) {
  TempFolder folder;
  IoLibrary library(0);
  InfoBufferReleased info;
  if (!os_video_open()) GTEST_SKIP() << "no display";
  OS_HWND window = main_window_make();
  ASSERT_NE(window, nullptr);
  const OS_HWND saved_window = zn_dsp.window;
  zn_dsp.window = window;
  zn_dsp.mode_3d = zn_dsp.hardware_3d = 0;
  EXPECT_EQ(gen_wrap_start_3d(), ZN_DSP_3D_HARDWARE);
  EXPECT_TRUE(gen_gl_is_inited());
  EXPECT_EQ(zn_dsp.mode_3d, 1u) << "3D started";
  EXPECT_EQ(zn_dsp.hardware_3d, 1u);
  zn_dsp.mode_3d = zn_dsp.hardware_3d = 0;
  zn_dsp.window = saved_window;
  gen_gl_release();
  os_window_destroy(window);
  pin_loaded_gl_drivers();
  os_video_close();
}

TEST(Wrap3dInterface, NoGlWindowLeavesGlDownWithoutStrings) {
  TempFolder folder;
  BoxCapture boxes;
  const char* renderer = "stale";
  const char* vendor = "stale";
  const ZN_RECT viewport = {0, 0, 320, 240};
  // A handle of no window: no pixel format, so the set-up stops before it makes a context.
  EXPECT_EQ(gen_wrap_3d_init(nullptr, viewport, &renderer, &vendor), ZN_DSP_3D_HARDWARE);
  EXPECT_EQ(renderer, nullptr);
  EXPECT_EQ(vendor, nullptr);
  EXPECT_FALSE(gen_gl_is_inited());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "ChoosePixelFormat failed");
  EXPECT_EQ(boxes.boxes()[0].caption.value_or(""), "Error");
}

// Only a listed mode is taken; a refusal shows its box. The other failures of the mode change
// cannot be brought about on this platform, which lists its modes itself.
TEST(Wrap3dInterface, ModeSetTakesListedModesAndBoxesTheRefusal) {
  TempFolder folder;
  BoxCapture boxes;
  const OS_DISPLAY_SIZE sizes[] = {{800, 600, 60}};
  OS_DISPLAY_FAKE fake{};
  fake.desktop = {1024, 768, 60};
  fake.sizes = sizes;
  fake.count = 1;
  os_display_fake_set(&fake);
  struct Case {
    ZN_VIDEO_MODE mode;
    int32_t result;
    const char* box;
  };
  const Case cases[] = {
      {{800, 600, 32, 60, 0, 0, 0, 0}, 1, nullptr},
      {{640, 480, 32, 0, 0, 0, 0, 0}, 0, "The graphics mode is not supported."},
      {{800, 600, 8, 60, 0, 0, 0, 0}, 0, "The graphics mode is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode.width << "x" << c.mode.height << "x" << c.mode.depth);
    const size_t before = boxes.boxes().size();
    EXPECT_EQ(gen_wrap_3d_interface.video_mode_set(&c.mode, 1), c.result);
    if (c.box == nullptr) {
      EXPECT_EQ(boxes.boxes().size(), before);
      EXPECT_EQ(os_display_mode_wanted().width, c.mode.width);
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), before + 1);
    EXPECT_EQ(boxes.boxes().back().text, c.box);
    EXPECT_EQ(boxes.boxes().back().caption.value_or(""), "ChangeDisplaySettings Failed");
    EXPECT_EQ(os_display_mode_wanted().width, 800u) << "the mode wanted before stays";
  }
  os_display_settings_change(nullptr, 0);
  os_display_fake_set(nullptr);
}

}  // namespace
