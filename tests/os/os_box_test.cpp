/*
 * Checks how a message box gets its answer when nobody is there to press a button. While a hook is
 * set, os_box_show hands it the box and returns the hook's answer; BoxCapture records the boxes
 * and gives one fixed answer. In unattended mode the box becomes one line on stderr and its
 * default button answers. The button choice and the line are tested directly, then together in a
 * child process.
 */
#include "os_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "box_capture.h"
#include "os_const_win.h"

namespace {

TEST(OsBox, HookReceivesTheBoxAndKeepsANullCaptionApart) {
  BoxCapture capture(IDNO);
  auto owner = reinterpret_cast<OS_HWND>(uintptr_t{0x100001});
  EXPECT_EQ(os_box_show(owner, "text one", nullptr, MB_ICONEXCLAMATION), IDNO);
  EXPECT_EQ(os_box_show(nullptr, "text two", "", MB_OK), IDNO);
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].caption, std::nullopt);
  EXPECT_EQ(capture.boxes()[0].text, "text one");
  EXPECT_EQ(capture.boxes()[0].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(capture.boxes()[1].caption, std::optional<std::string>(""));
}

TEST(OsBox, DefaultButtonAnswers) {
  struct Case {
    uint32_t type;
    int answer;
  };
  // The MB_DEFBUTTON bits count along the buttons of the type, so the third of Yes, No, Cancel is
  // Cancel. Icon and modality bits must not affect the choice.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button: the first answers
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONHAND | MB_SYSTEMMODAL, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(os_box_default_answer(c.type), c.answer);
  }
}

TEST(OsBox, UnattendedLineEscapesCaptionAndText) {
  OS_BOX_RECORD box{nullptr, nullptr, "line 1\nsaid \"hi\"\tC:\\x", MB_YESNO | MB_DEFBUTTON2 | MB_ICONHAND,
                    nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(os_box_report_line(box), IDNO);
  box.caption = "About";
  box.type = MB_OK;
  box.text = "v1";
  box.dialog = "AboutBox";
  EXPECT_EQ(os_box_report_line(box), IDOK);
  // A null caption is reported as "Error". The type is 0x4 + 0x100 + 0x10 = 0x0114, and the number
  // after the arrow is the answer, 7 for IDNO.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lorvane: box caption=\"Error\" type=0x0114 text=\"line 1\\nsaid \\\"hi\\\"\\tC:\\\\x\" -> 7\n"
            "lorvane: box caption=\"About\" type=0x0000 dialog=\"AboutBox\" text=\"v1\" -> 1\n");
}

TEST(OsBoxDeathTest, UnattendedModeAnswersAtOnce) {
  // This style runs the test binary afresh for the child, and the variable is set only there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LORVANE_UNATTENDED", "1", 1);
        exit(os_box_show(nullptr, "Timer Init failed", "Lorvane", MB_OKCANCEL | MB_DEFBUTTON2));
      },
      ::testing::ExitedWithCode(IDCANCEL), "lorvane: box caption=\"Lorvane\" type=0x0101 text=\"Timer Init failed\" -> 2");
}

}  // namespace
