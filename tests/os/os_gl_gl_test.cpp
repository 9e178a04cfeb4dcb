/*
 * Exercises the OpenGL side of the window layer on a real context: pixel format, extension lookup,
 * frame capture and the first-frame report. The first group shares one window and context, opened
 * once and left current, and is skipped where none can be had. Capture and report are switched on
 * by environment variables. What depends on process exit, or happens once per process, runs in a
 * child whose exit code or output file the parent checks.
 */
#include "os_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include "box_capture.h"
#include "os_const_win.h"
#include "os_sys.h"
#include "os_window.h"

namespace {

// The order in the suite set-up is fixed: window, device context, format, context, then making it
// current, since plain gl calls act on the current context. The members are static because the
// suite set-up runs before a test object exists.
class GlContext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = os_gl_test_window_open(96, 64);
    if (window == nullptr) return;
    dc = os_gl_dc_get(window);
    OS_PIXELFORMAT want{};
    want.nSize = 40;
    want.nVersion = 1;
    want.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
    // These are wishes only; the tests below expect what the window really got, such as 24 colour
    // bits for the 32 asked here.
    want.cColorBits = 32;
    want.cDepthBits = 32;
    want.cStencilBits = 1;
    index = os_gl_pixel_format_choose(dc, &want);
    context = os_gl_context_create(dc);
    if (context != nullptr) os_gl_context_make_current(dc, context);
  }
  void SetUp() override {
    // A window without a context counts as no display too.
    if (window == nullptr || context == nullptr) GTEST_SKIP() << "no display";
  }
  static OS_HWND window;
  static OS_HDC dc;
  static OS_HGLRC context;
  static int index;
};
OS_HWND GlContext::window = nullptr;
OS_HDC GlContext::dc = nullptr;
OS_HGLRC GlContext::context = nullptr;
int GlContext::index = 0;

TEST_F(GlContext, AnyWishGetsTheWindowsFormatDescribedAsObtained) {
  EXPECT_EQ(index, 1);
  const OS_PIXELFORMAT any{};
  EXPECT_TRUE(os_gl_pixel_format_set(dc, index, &any));
  OS_PIXELFORMAT got{};
  EXPECT_EQ(os_gl_pixel_format_describe(dc, index, sizeof got, &got), 1);
  EXPECT_EQ(got.dwFlags & (PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL), PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL);
  EXPECT_EQ(got.cColorBits, 24);
  EXPECT_GE(got.cDepthBits, 16);
  GLint depth = 0;
  // The driver's own figure is the reference, so the description cannot merely echo the request.
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_EQ(got.cDepthBits, depth);
  // A device context of no GL window has no format and no context.
  OS_HDC none = reinterpret_cast<OS_HDC>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(os_gl_pixel_format_choose(none, &any), 0);
  EXPECT_EQ(os_gl_context_create(none), nullptr);
  EXPECT_EQ(os_gl_dc_get(nullptr), nullptr);
}

TEST_F(GlContext, CompatibilityContextWithTheVertexArrayExtension) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(extensions, nullptr);  // a core profile would have none
  // The software renderer built into Windows carries this word in its name.
  EXPECT_EQ(std::strstr(renderer, "Generic"), nullptr);
  EXPECT_NE(std::strstr(extensions, "GL_EXT_vertex_array"), nullptr);
  EXPECT_NE(os_gl_proc_address("glVertexPointerEXT"), nullptr);
  EXPECT_EQ(os_gl_proc_address(nullptr), nullptr);
}

TEST_F(GlContext, CaptureKeepsTheLastSwappedFrameAsPpm) {
  TempFolder folder;
  const std::string path = folder.path() + "/frame.ppm";
  setenv("LORVANE_CAPTURE", path.c_str(), 1);
  // The hook is a plain function pointer, so the lambda cannot capture, and the counter has to be
  // static.
  static int hooked = 0;
  os_gl_swap_hook_set([](OS_HDC) { ++hooked; });
  // The first frame is red; if the capture kept it, the pixel checks at the end would fail.
  glClearColor(1, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(os_gl_swap(dc));
  // 128/255 maps to exactly 128 in an 8-bit channel, so the file can be compared without a
  // tolerance.
  glClearColor(0, 128.0f / 255.0f, 128.0f / 255.0f, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // The scissor limits the next clear to one pixel, which marks a corner and so reveals the row
  // order.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 63, 1, 1);  // the top-left pixel, counted from the bottom by GL
  glClearColor(1, 1, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_TRUE(os_gl_swap(dc));
  EXPECT_EQ(hooked, 2);
  os_gl_swap_hook_set(nullptr);
  ASSERT_TRUE(os_gl_capture_write());
  unsetenv("LORVANE_CAPTURE");
  const std::string ppm = folder.read("frame.ppm").value_or("");
  const std::string header = "P6\n96 64\n255\n";
  ASSERT_EQ(ppm.size(), header.size() + 96 * 64 * 3);
  EXPECT_EQ(ppm.substr(0, header.size()), header);
  auto pixel = [&](int x, int y) {
    // Three bytes per pixel after the header: pixel (50, 40) starts at (40 * 96 + 50) * 3 = 11670.
    const size_t at = header.size() + (static_cast<size_t>(y) * 96 + x) * 3;
    // Through uint8_t, because a signed char would turn 255 into -1.
    return std::vector<int>{static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]),
                            static_cast<uint8_t>(ppm[at + 2])};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 255, 255}));  // rows run top-down
  EXPECT_EQ(pixel(50, 40), (std::vector<int>{0, 128, 128}));
}

TEST(GlCapture, NothingToWriteWithoutTheVariable) {
  unsetenv("LORVANE_CAPTURE");
  EXPECT_FALSE(os_gl_capture_write());
}

}  // namespace

namespace {

TEST(GlCapture, WrittenAtProcessExit) {
  const std::string path = std::string(LORVANE_BINARY_DIR) + "/os_gl_exit_capture.ppm";
  // A file left by an earlier run would let the test pass without a capture.
  std::remove(path.c_str());
  // The child starts as a new process here, so it does not inherit the GL context of the tests
  // above.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child never asks for the capture to be written; os_process_exit has to do it.
  EXPECT_EXIT(
      {
        setenv("LORVANE_CAPTURE", path.c_str(), 1);
        OS_HWND window = os_gl_test_window_open(8, 4);
        if (window == nullptr) std::exit(3);
        OS_HDC dc = os_gl_dc_get(window);
        os_gl_context_make_current(dc, os_gl_context_create(dc));
        glClearColor(0, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        os_gl_swap(dc);
        os_process_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char header[16] = {};
  // Ten bytes are the header up to its 255, enough to prove the format and the 8 x 4 size.
  const size_t got = std::fread(header, 1, 10, file);
  std::fclose(file);
  std::remove(path.c_str());
  EXPECT_EQ(std::string(header, got), "P6\n8 4\n255");
}

}  // namespace

namespace {

// Microseconds on the clock the report uses, so the two can be compared directly.
long long monotonic_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

// A file that cannot be opened reads as empty text.
std::string file_text(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The child of the test below: frames of a hidden window, then two of a shown one, with stderr
// in `path`; the exit code says which part failed. It ends with _exit, as the game does, leaving
// its windows to the end of the process.
[[noreturn]] void first_frame_child(const std::string& path) {
  setenv("LORVANE_FIRST_FRAME", "1", 1);
  if (!std::freopen(path.c_str(), "w", stderr)) _exit(3);
  // Without buffering, a report is in the file as soon as it is made, and the child can read it
  // back while stderr is still open.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  OS_HWND hidden = os_gl_test_window_open(8, 4);
  if (hidden == nullptr) _exit(3);
  OS_HDC hidden_dc = os_gl_dc_get(hidden);
  os_gl_context_make_current(hidden_dc, os_gl_context_create(hidden_dc));
  os_gl_swap(hidden_dc);
  // The hidden window has swapped a frame by now, and any output means it was counted.
  if (!file_text(path).empty()) _exit(4);
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  OS_WNDCLASS c{CS_VREDRAW | CS_HREDRAW, os_window_def_proc, os_sys_instance(), nullptr, nullptr, BLACK_BRUSH,
                nullptr, "first frame test"};
  if (!os_sys_init(1, argv, 0) || !os_video_open() || !os_window_class_register(&c)) _exit(3);
  OS_HWND shown = os_window_create(0, "first frame test", "first frame test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48,
                                   nullptr, nullptr, nullptr, nullptr);
  if (shown == nullptr) _exit(3);
  os_window_show(shown, SW_SHOWNORMAL);
  OS_HDC dc = os_gl_dc_get(shown);
  if (dc == nullptr || !os_gl_context_make_current(dc, os_gl_context_create(dc))) _exit(3);
  // The readings on both sides of the first visible swap give the range the reported time must lie
  // in.
  const long long before = monotonic_us();
  os_gl_swap(dc);
  const long long after = monotonic_us();
  // The second visible frame must add nothing to the file.
  os_gl_swap(dc);
  const std::string text = file_text(path);
  long long at = -1;
  if (std::sscanf(text.c_str(), "lorvane: first frame at %lld us\n", &at) != 1) _exit(5);
  // Rebuilding the whole text from the parsed number catches a second line, which sscanf alone
  // would overlook.
  if (text != "lorvane: first frame at " + std::to_string(at) + " us\n") _exit(6);
  // Code 7 stands for a time outside the swap, while 4, 5 and 6 mean a report too early,
  // unreadable or with extra text, and 3 a failed set-up.
  _exit(at >= before && at <= after ? 0 : 7);
}

// The start-up benchmark's clock stops at the first frame a player could see: frames of a hidden
// window come before it, and it is reported once, with the monotonic clock. In a process of its own,
// as the report is once per process.
TEST(GlFirstFrame, TheFirstFrameOfAShownWindowIsReportedOnce) {
  const std::string path = std::string(LORVANE_BINARY_DIR) + "/os_gl_first_frame.txt";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_frame_child(path), ::testing::ExitedWithCode(0), "");
  std::remove(path.c_str());
}

}  // namespace
