// Application shell: the step scheduler, the frame-rate estimate, the loop's gating, the game's window
// commands, the About box's placement and the data texts used as formats.
#include "kq_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_app.h"
#include "os_const_win.h"
#include "os_window.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"

namespace {

struct StepCase {
  float rate;
  std::vector<float> lengths;
};

TEST(Shell, StepsPerTurnFollowTheFrameRate) {
  const StepCase cases[] = {
      {30.0f, {1.0f}},        {60.0f, {0.5f}},           {24.0f, {1.0f, 0.25f}},    {20.0f, {1.0f, 0.5f}},
      {12.0f, {1.0f, 1.0f, 0.5f}}, {7.5f, {1.0f, 1.0f, 1.0f}}, {1.0f, {1.0f, 1.0f, 1.0f}}, {0.0f, {}},
  };
  for (const StepCase& c : cases) {
    float lengths[KQ_MAX_STEPS] = {};
    int32_t n = kq_main_steps(c.rate, lengths);
    ASSERT_EQ(n, static_cast<int32_t>(c.lengths.size())) << "at " << c.rate << " frames per second";
    for (int32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(lengths[i], c.lengths[i]) << "step " << i << " at " << c.rate;
  }
}

TEST(Shell, FrameRateIsTheMeanOfTenPerFrameRates) {
  kq_main_fps_reset();
  uint32_t now = 5000;
  kq_main_fps_feed(now);  // measured against a last tick of 0
  for (int i = 0; i < 8; ++i) kq_main_fps_feed(now += 16);
  EXPECT_FLOAT_EQ(kq_main_fps_get(), 30.0f) << "the start value holds until ten frames are done";
  kq_main_fps_feed(now += 16);
  EXPECT_NEAR(kq_main_fps_get(), (1000.0f / 5000 + 9 * 62.5f) / 10, 1e-3);

  // Five frames of 10 ms and five of 40 ms: a mean of rates, 62.5, not ten frames in 250 ms.
  for (int i = 0; i < 5; ++i) kq_main_fps_feed(now += 10);
  for (int i = 0; i < 5; ++i) kq_main_fps_feed(now += 40);
  EXPECT_FLOAT_EQ(kq_main_fps_get(), 62.5f);

  // Frames within one millisecond count as 1000 per second; the tick count may wrap.
  for (int i = 0; i < 9; ++i) kq_main_fps_feed(now);
  kq_main_fps_feed(now + 0xFFFFFFFFu + 1u);
  EXPECT_FLOAT_EQ(kq_main_fps_get(), 1000.0f);
  now = 0xFFFFFFF0u;
  kq_main_fps_reset();
  kq_main_fps_feed(now);
  for (int i = 0; i < 9; ++i) kq_main_fps_feed(now += 20);  // crosses 2^32
  EXPECT_NEAR(kq_main_fps_get(), (1000.0f / 0xFFFFFFF0u + 9 * 50.0f) / 10, 1e-3);
  kq_main_fps_reset();
}

std::vector<std::string> calls;
int32_t record_input() { return calls.push_back("input"), 0; }
int32_t record_draw() { return calls.push_back("draw"), 0; }
int32_t record_present() { return calls.push_back("present"), 0; }
void record_fps() { calls.push_back("fps"); }
void record_step(float length) { calls.push_back("step " + std::to_string(length)); }

struct Loop : ::testing::Test {
  void SetUp() override {
    os_msg_reset();
    calls.clear();
    const KQ_MAIN_HOOKS hooks = {record_input, record_draw, record_present, record_fps, record_step};
    kq_main_hooks_set(&hooks);
    kq_main_fps_reset();
    state = kq_main_desc()->state;
  }
  void TearDown() override {
    kq_main_hooks_set(nullptr);
    state->active = state->display_ready = 0;
    kq_main_ticks_set(0);
    os_msg_reset();
  }
  KQ_APP_STATE* state = nullptr;
};

TEST_F(Loop, FramesRunOnlyWhileActiveReadyAndTicked) {
  struct Gate {
    int32_t active, ready;
    uint32_t ticks;
  };
  const Gate closed[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
  int32_t code = -1;
  for (const Gate& g : closed) {
    state->active = g.active;
    state->display_ready = g.ready;
    kq_main_ticks_set(g.ticks);
    EXPECT_EQ(kq_main_turn(&code), 0);
    EXPECT_TRUE(calls.empty()) << "active " << g.active << " ready " << g.ready << " ticks " << g.ticks;
  }
  state->active = state->display_ready = 1;
  kq_main_ticks_set(1);
  EXPECT_EQ(kq_main_turn(&code), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"input", "draw", "present", "fps", "step " + std::to_string(1.0f)}))
      << "at the start rate of 30 one step of 1.0 follows the presented frame";
}

TEST_F(Loop, TheQuitMessageEndsTheLoopWithItsCodeEvenWhilePaused) {
  os_msg_post_quit(5);
  int32_t code = -1;
  EXPECT_EQ(kq_main_turn(&code), 1);
  EXPECT_EQ(code, 5);
  EXPECT_TRUE(calls.empty());
}

OS_LRESULT plain_proc(OS_HWND h, uint32_t m, OS_WPARAM w, OS_LPARAM l) { return os_window_def_proc(h, m, w, l); }

TEST_F(Loop, BackToGameAndExitPostTheirMessagesToTheWindow) {
  OS_WNDCLASS c{0, plain_proc, nullptr, nullptr, nullptr, 0, nullptr, "kq shell test"};
  ASSERT_TRUE(os_window_class_register(&c));
  OS_HWND window = os_window_create(0, "kq shell test", "t", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The display's procedure, last in the chain, reads its window descriptor.
  ZN_DSP_RESOLUTION no_rows[1] = {{0, 0, 0}};
  ZN_DSP_WINDOW_DESC desc{};
  desc.resolutions = no_rows;
  zn_dsp.window_desc = &desc;
  struct Command {
    uint32_t id;
    uint32_t posted;
  };
  for (const Command& cmd : {Command{KQ_CMD_BACK_TO_GAME, WM_LBUTTONDOWN}, Command{KQ_CMD_EXIT, WM_CLOSE}}) {
    os_msg_reset();
    kq_main_window_proc(window, WM_COMMAND, cmd.id, 0);
    OS_MSG m;
    ASSERT_TRUE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) << "command " << cmd.id << ": the game's message comes first";
    EXPECT_EQ(m.hwnd, window);
    EXPECT_EQ(m.message, cmd.posted);
    EXPECT_EQ(m.wparam, 0u);
    EXPECT_EQ(m.lparam, 0);
  }
  os_msg_reset();
  kq_main_window_proc(window, WM_COMMAND, KQ_CMD_EXIT | (1u << 16), 0);
  OS_MSG m;
  while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD))
    EXPECT_NE(m.message, static_cast<uint32_t>(WM_CLOSE)) << "the whole wParam is compared";
  zn_dsp.window_desc = nullptr;
  os_window_destroy(window);
  os_window_class_unregister("kq shell test", nullptr);
}

TEST(Shell, AboutBoxIsCentredOnTheMainWindowAndKeptOnScreen) {
  struct Case {
    OS_RECT main, box;
    int32_t x, y;
  };
  const Case cases[] = {
      {{100, 50, 900, 650}, {0, 0, 252, 156}, 374, 272},
      {{-300, -200, 100, 100}, {0, 0, 252, 156}, 0, 0},   // centre near the top-left corner
      {{0, 0, 101, 101}, {10, 10, 20, 20}, 45, 45},       // halves round toward minus infinity
      {{-5, -5, 0, 0}, {0, 0, 2, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x = -1, y = -1;
    kq_main_about_position(c.main, c.box, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(Shell, DataTextsNeverDrivePrintf) {
  struct Case {
    const char* format;
    const char* text;    // with "Paddle Match"
    const char* number;  // with 1234
  };
  const Case cases[] = {
      {"About %s", "About Paddle Match", "About %s"},
      {"Memory in use: %d bytes", "Memory in use: %d bytes", "Memory in use: 1234 bytes"},
      {"%s%s", "%s%s", "%s%s"},
      {"%n", "%n", "%n"},
      {"%d %d", "%d %d", "%d %d"},
      {"%*d", "%*d", "%*d"},
      {"%ld", "%ld", "%ld"},
      {"100%% %s", "100% Paddle Match", "100%% %s"},
      {"%-8d|", "%-8d|", "1234    |"},
      {"trailing %", "trailing %", "trailing %"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char out[80];
    kq_format_one_text(out, sizeof out, c.format, "Paddle Match");
    EXPECT_STREQ(out, c.text) << c.format;
    kq_format_one_number(out, sizeof out, c.format, 1234);
    EXPECT_STREQ(out, c.number) << c.format;
  }
  char small[8];
  kq_format_one_text(small, sizeof small, "About %s", "Paddle Match");
  EXPECT_STREQ(small, "About P") << "cut to the buffer";
}

TEST(Bringup, SplashSectionIsNameUnderscoreAbbreviationCutToItsBuffer) {
  char out[30];
  kq_wrappers_splash_section(out, sizeof out, "Splash", "EN");
  EXPECT_STREQ(out, "Splash_EN");
  kq_wrappers_splash_section(out, sizeof out, "", "EN");
  EXPECT_STREQ(out, "_EN");
  // The name is the buffer's own content, as the bring-up formats it.
  std::snprintf(out, sizeof out, "%s", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12");
  kq_wrappers_splash_section(out, sizeof out, out, "JA");
  EXPECT_STREQ(out, "ABCDEFGHIJKLMNOPQRSTUVWXYZ12_");
  EXPECT_STREQ(kq_wrappers_language_abbreviation(nullptr), "");
}

}  // namespace
