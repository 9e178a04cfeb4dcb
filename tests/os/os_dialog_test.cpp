// The About dialog run: the procedure's texts and caption reach the box, the button ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_box.h"
#include "os_const_win.h"
#include "os_dialog.h"
#include "os_display.h"
#include "os_window.h"

namespace {

std::vector<OS_BOX_RECORD> boxes;
std::vector<std::string> box_texts, box_captions;
std::vector<uint32_t> dialog_messages;
OS_RECT placed;

// Text and caption are copied while the hook runs, because the stored record holds only pointers.
// A null caption gets a marker to keep it apart from an empty one.
int answer(const OS_BOX_RECORD& b, void*) {
  boxes.push_back(b);
  box_texts.push_back(b.text ? b.text : "");
  box_captions.push_back(b.caption ? b.caption : "(null)");
  return IDOK;
}

intptr_t about_proc(OS_HWND dlg, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  dialog_messages.push_back(msg);
  if (msg == WM_INITDIALOG) {
    EXPECT_EQ(lp, 77);
    os_dialog_item_text_set(dlg, 101, "Lorvane");
    os_dialog_item_text_set(dlg, 103, "Version 1");
    os_window_text_set(dlg, "About Lorvane");
    OS_RECT r;
    os_window_rect_get(dlg, &r);
    // SWP_NOSIZE makes the two zeros for width and height count for nothing; only the left edge
    // moves.
    os_window_set_pos(dlg, nullptr, -10, r.top, 0, 0, SWP_NOSIZE);
    os_window_rect_get(dlg, &placed);
    return 1;
  }
  // The box's IDOK answer comes back as the button's command, and the 1 given to os_dialog_end
  // becomes the result of os_dialog_run.
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    os_dialog_end(dlg, 1);
    return 1;
  }
  return 0;
}

TEST(Dialog, AboutBoxRunsAsABoxAndEndsOnItsButton) {
  OS_DISPLAY_METRICS m{1024, 768, {0, 0, 1024, 768}};
  os_display_metrics_fake_set(&m);
  os_box_hook_set(answer, nullptr);
  // The name differs from the template's in case only; the record shows the template's own
  // spelling.
  EXPECT_EQ(os_dialog_run(nullptr, "aboutbox", nullptr, about_proc, 77), 1);
  // Hook and metrics are put back before the assertions, since a failed ASSERT leaves the test at
  // once.
  os_box_hook_set(nullptr, nullptr);
  os_display_metrics_fake_set(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_STREQ(boxes[0].dialog, "AboutBox");
  EXPECT_EQ(box_captions[0], "About Lorvane");
  EXPECT_EQ(box_texts[0], "Lorvane\nVersion 1") << "the non-empty statics in template order";
  EXPECT_EQ(placed.left, -10);
  // With base units of 6 by 13 pixels, 168 * 6 / 4 is 252 and 96 * 13 / 8 is 156, the height used
  // for centring below.
  EXPECT_EQ(placed.right - placed.left, 252) << "168 x 96 dialog units";
  EXPECT_EQ(placed.top, (768 - 156) / 2);
  EXPECT_EQ(dialog_messages.front(), WM_INITDIALOG);
  EXPECT_EQ(os_dialog_run(nullptr, "NoSuchBox", nullptr, about_proc, 0), -1);
}

}  // namespace
