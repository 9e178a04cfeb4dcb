// The About box: its texts from the data file in the current language, with the data's formats held
// to the one conversion they may carry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "box_capture.h"
#include "io_fixture.h"
#include "kq_app.h"
#include "kq_main.h"
#include "os_box.h"
#include "os_const_win.h"
#include "os_window.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_lang.h"

namespace {

// Writes a small texts file, creates a plain window and fills the shared application state by
// hand, then sends the About command to the main window procedure once per language case.
// BoxCapture records the box that results, and its caption and text are compared with the table.
// The shared state and zn_dsp point at locals meanwhile, so those pointers are cleared before the
// test ends.
OS_LRESULT plain_proc(OS_HWND h, uint32_t m, OS_WPARAM w, OS_LPARAM l) { return os_window_def_proc(h, m, w, l); }

// With an abbreviation, text is the whole box text; without one it is only the beginning, because
// a varying byte count follows.
struct AboutCase {
  const char* abbreviation;  // null: no language list
  const char* caption;
  const char* text;
};

TEST(About, TextsComeFromTheLanguagesSectionAndFormatsAreHeldToOneConversion) {
  TempFolder folder;
  std::filesystem::create_directory("data");
  // The abbreviation completes the section name, so an empty one selects [AboutBox_]. Its %-14s
  // pads the 12 characters of "Paddle Match" with two spaces before the bar.
  file_write("data/texts.txt",
             "[Application]\nTitle=Paddle Match\nVersion=Version 1.0\n"
             "[AboutBox_FR]\nTitle=A propos de %s\nMemory=%s%n\nCopyright1=C1\nCopyright2=C2\nReserved=R\nLicense=L\n"
             "[AboutBox_EN]\nTitle=About %s %s\nCopyright1=E1\nCopyright2=E2\nReserved=ER\nLicense=EL\n"
             "[AboutBox_]\nTitle=About %-14s|\nMemory=Memory: %d\nLicense=none\n");
  IoLibrary library(0);
  OS_WNDCLASS c{0, plain_proc, nullptr, nullptr, nullptr, 0, nullptr, "kq about test"};
  ASSERT_TRUE(os_window_class_register(&c));
  OS_HWND window = os_window_create(0, "kq about test", "t", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ZN_DSP_RESOLUTION no_rows[1] = {{0, 0, 0}};
  ZN_DSP_WINDOW_DESC desc{};
  desc.resolutions = no_rows;
  zn_dsp.window_desc = &desc;
  KQ_APP_STATE* state = kq_main_desc()->state;
  state->window = window;

  // The FR case expects its Memory value back as the literal %s%n, while the %d of the last case
  // is replaced by a number.
  const AboutCase cases[] = {
      {"FR", "A propos de Paddle Match", "Paddle Match\nVersion 1.0\nL\nC1\nC2\nR\n%s%n"},
      // Two conversions in the caption: shown as written; no Memory key: item 107 stays empty.
      {"EN", "About %s %s", "Paddle Match\nVersion 1.0\nEL\nE1\nE2\nER"},
      // No list: an empty abbreviation.
      {nullptr, "About Paddle Match  |", "Paddle Match\nVersion 1.0\nnone\nMemory: "},
  };
  for (const AboutCase& a : cases) {
    SCOPED_TRACE(a.abbreviation ? a.abbreviation : "no list");
    char abbreviation[4] = "";
    ZN_LANG lang{};
    ZN_LANG* entries[1] = {&lang};
    ZN_LANG_LIST list{1, 0, 0, entries};
    if (a.abbreviation) {
      std::snprintf(abbreviation, sizeof abbreviation, "%s", a.abbreviation);
      lang.abbreviation = abbreviation;
      // The list lives only for this pass, so both branches set the pointer anew and it is cleared
      // after the loop.
      state->languages = &list;
    } else {
      state->languages = nullptr;
    }
    // A fresh capture per case keeps the box count and index 0 tied to this command.
    BoxCapture capture;
    kq_main_window_proc(window, WM_COMMAND, KQ_CMD_ABOUT, 0);
    ASSERT_GE(capture.boxes().size(), 1u);
    const CapturedBox& box = capture.boxes()[0];
    ASSERT_TRUE(box.caption.has_value());
    EXPECT_EQ(*box.caption, a.caption);
    if (a.abbreviation)
      EXPECT_EQ(box.text, a.text);
    else
      EXPECT_EQ(box.text.rfind(a.text, 0), 0u) << box.text << "\n(the number of bytes in use follows)";
    EXPECT_EQ(capture.boxes().size(), 1u) << "OK ends the box at once";
  }
  state->languages = nullptr;
  state->window = nullptr;
  zn_dsp.window_desc = nullptr;
  os_window_destroy(window);
  os_window_class_unregister("kq about test", nullptr);
  os_msg_reset();
}

}  // namespace
