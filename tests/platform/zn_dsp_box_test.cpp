/*
 * Checks the message box wrapper: when it shows a box, when it writes "Warning.txt", and how it
 * pauses a running game meanwhile. The tests set fields of the global display state, call the
 * wrapper, then compare the captured box, the log in a temporary folder and the state left behind.
 * The traced variant adds a file and line prefix in a buffer that lives in that same state, and it
 * needs the memory module for this.
 */
#include "zn_dsp_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "box_capture.h"
#include "os_box.h"
#include "os_const_win.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_list.h"
#include "zn_mem.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_dsp = ZN_DSP_STATE{};
    // The wrapper reaches the application's active flag through this pointer, so a test can watch
    // the pause in its own variable.
    window.active = &active;
    zn_dsp.window_desc = &window;
  }
  void TearDown() override { zn_dsp = ZN_DSP_STATE{}; }

  TempFolder folder;
  ZN_DSP_WINDOW_DESC window{};
  ZN_DSP_DISPLAY_DESC display{};
  int active = 1;
};

// Showing and logging are decided separately. Hardware 3D suppresses the box but logs even with
// reporting off or no display; otherwise the box is shown and the log depends on the report
// setting. A null caption is logged as "Error".
TEST_F(MessageBoxTest, ShownAndLogged) {
  struct Case {
    const char* what;
    bool has_display;
    uint32_t report;
    uint32_t hardware_3d;
    const char* caption;
    bool shown;
    std::string log;  // empty: no "Warning.txt"
  };
  const Case cases[] = {
      {"report on, no caption", true, 1, 0, nullptr, true, "Error: text\r\n"},
      {"report on, caption", true, 1, 0, "Alert", true, "Alert: text\r\n"},
      {"report off", true, 0, 0, "Alert", true, ""},
      {"before the display", false, 0, 0, nullptr, true, ""},
      {"hardware 3D, report off", true, 0, 1, "Alert", false, "Alert: text\r\n"},
      {"hardware 3D, no display", false, 0, 1, nullptr, false, "Error: text\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is appended to, so a file left by the previous case would spoil both the "no log"
    // check and the exact text.
    remove("Warning.txt");
    display.report = c.report;
    zn_dsp.display_desc = c.has_display ? &display : nullptr;
    zn_dsp.hardware_3d = c.hardware_3d;
    BoxCapture capture(IDYES);
    int32_t result = zn_dsp_message_box("text", c.caption, MB_OK);
    // IDYES is 6, so it can't be confused with the 1 returned when no box is shown.
    EXPECT_EQ(result, c.shown ? IDYES : 1);
    EXPECT_EQ(capture.boxes().size(), c.shown ? 1u : 0u);
    auto log = folder.read("Warning.txt");
    if (c.log.empty()) {
      EXPECT_FALSE(log.has_value());
    } else {
      EXPECT_EQ(log.value_or(""), c.log);
    }
  }
}

TEST_F(MessageBoxTest, LogIsAppendedBoxByBox) {
  zn_dsp.display_desc = &display;
  display.report = 1;
  BoxCapture capture;
  zn_dsp_message_box("first", nullptr, MB_OK);
  zn_dsp_message_box("second", "Alert", MB_ICONEXCLAMATION);
  EXPECT_EQ(folder.read("Warning.txt").value_or(""), "Error: first\r\nAlert: second\r\n");
}

struct SeenDuringBox {
  OS_HWND owner;
  uint32_t type;
  uint32_t running;
  int active;
};

// Runs while the box is up, the one moment when the paused state can be seen. An active value of
// -1 stands for a missing window or flag.
int record_state(const OS_BOX_RECORD& box, void* user) {
  auto* seen = static_cast<SeenDuringBox*>(user);
  *seen = SeenDuringBox{box.owner, box.type, zn_dsp.running,
                        zn_dsp.window_desc && zn_dsp.window_desc->active ? *zn_dsp.window_desc->active : -1};
  return IDOK;
}

TEST_F(MessageBoxTest, PausesTheGameAroundTheBox) {
  struct Case {
    uint32_t running;
    int active;
  };
  for (const Case c : {Case{1, 1}, Case{0, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.running * 10 + c.active);
    zn_dsp.running = c.running;
    active = c.active;
    zn_dsp.box_owner = reinterpret_cast<OS_HWND>(uintptr_t{0x200003});
    SeenDuringBox seen{};
    os_box_hook_set(record_state, &seen);
    EXPECT_EQ(zn_dsp_message_box("paused?", "Alert", MB_ICONEXCLAMATION), IDOK);
    os_box_hook_set(nullptr, nullptr);
    EXPECT_EQ(seen.owner, zn_dsp.box_owner);
    // The wrapper adds MB_SYSTEMMODAL to the caller's type.
    EXPECT_EQ(seen.type, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    EXPECT_EQ(seen.running, 0u);
    // Case {1, 1} reads 0 here, while {0, 1} keeps its 1.
    EXPECT_EQ(seen.active, c.running ? 0 : c.active) << "only a running game is paused";
    EXPECT_EQ(zn_dsp.running, c.running);
    EXPECT_EQ(active, c.active) << "and resumed afterwards";
  }
}

TEST_F(MessageBoxTest, TracedBoxPrefixesFileAndLineInAGrowingBuffer) {
  BoxCapture capture;
  const std::string ten(10, 't');
  const std::string three_hundred(300, 'h');
  zn_dsp_message_box_traced("game.cpp", 12, ten.c_str(), "Alert", MB_OK);
  ASSERT_EQ(capture.boxes().size(), 1u);
  EXPECT_EQ(capture.boxes()[0].text, ten) << "before the memory module is up: the plain text";
  EXPECT_EQ(zn_dsp.box_text, nullptr);

  // The error and list modules are started before the memory module, and the end of the test takes
  // memory down before the list.
  ZN_MODULE_CONFIG quiet{0};
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  ZN_MEM_CONFIG mem{};
  mem.heap_size = 1 << 20;
  ASSERT_EQ(zn_mem_init(&mem), 1);
  struct Case {
    const std::string* text;
    size_t size_after;
  };
  // The 20-character path, 300 characters of text and 32 spare give 352. The ten-character text
  // needs only 20 + 10 + 32 = 62 and so gets the 256 minimum. The last case shows that a grown
  // buffer is kept for shorter texts.
  const size_t grown = strlen("src/game/kq_game.cpp") + 300 + 32;
  for (const Case c : {Case{&ten, 256}, Case{&three_hundred, grown}, Case{&ten, grown}}) {
    SCOPED_TRACE(c.text->size());
    capture.clear();
    zn_dsp_message_box_traced("src/game/kq_game.cpp", 2048, c.text->c_str(), nullptr, MB_OK);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].text, "File src/game/kq_game.cpp, line 2048\n" + *c.text);
    EXPECT_EQ(zn_dsp.box_text_size, c.size_after);
  }
  // The buffer belongs to the memory module's heap, so it is released while that module is still
  // up.
  zn_mem_free(zn_dsp.box_text);
  EXPECT_EQ(zn_mem_deinit(), 1);
  zn_list_deinit();
}

}  // namespace
