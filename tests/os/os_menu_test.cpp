// The menu model, the navigation over it, and the modal loop on a headless window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_window.h"

namespace {

// Tests the menus from the data up: the item tree and its lookup by command or position, the pixel
// layout, the modal loop that turns events into a command, and the built-in resources. Model,
// layout and loop tests use one small tree whose popups are destroyed with the bar. Loop tests
// queue their events first and then send the system command, since that call returns only when the
// loop is over. A popup's handle travels in the item's id argument, hence the cast here.
uintptr_t P(OS_HMENU m) { return reinterpret_cast<uintptr_t>(m); }

// A small tree: bar { "&File" { "&Open" 1, sep, "&Recent" { "&One" 11, "&Two" 12 (grayed) } }, "&Edit" { "&Cut" 2 } }
struct Tree {
  OS_HMENU bar, file, recent, edit;
  // Positions count separators too: in File, Open is 0, the separator 1 and Recent 2, which the
  // tests by position rely on.
  Tree() {
    bar = os_menu_create();
    file = os_menu_create();
    recent = os_menu_create();
    edit = os_menu_create();
    os_menu_item_append(recent, MF_STRING, 11, "&One");
    os_menu_item_append(recent, MF_STRING | MF_GRAYED | MF_DISABLED, 12, "&Two");
    os_menu_item_append(file, MF_STRING, 1, "&Open\tCtrl+O");
    os_menu_item_append(file, MF_SEPARATOR, 0, nullptr);
    os_menu_item_append(file, MF_POPUP, P(recent), "&Recent");
    os_menu_item_append(edit, MF_STRING, 2, "&Cut");
    os_menu_item_append(bar, MF_POPUP, P(file), "&File");
    os_menu_item_append(bar, MF_POPUP, P(edit), "&Edit");
  }
  ~Tree() { os_menu_destroy(bar); }
};

TEST(MenuModel, ByCommandSearchesPopupsDepthFirstAndByPositionStaysLocal) {
  Tree t;
  // Command 12 sits two popups below the bar, so the search must go down through File and Recent.
  // Each call returns the state before it, which is why the second one reports the check mark set
  // by the first.
  EXPECT_EQ(os_menu_check(t.bar, 12, MF_BYCOMMAND | MF_CHECKED), static_cast<int>(MF_UNCHECKED));
  EXPECT_EQ(os_menu_check(t.bar, 12, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(os_menu_enable(t.bar, 12, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED | MF_DISABLED));
  EXPECT_EQ(os_menu_enable(t.bar, 99, MF_BYCOMMAND), -1) << "absent command";
  // The sound module's calls by position on the bar.
  EXPECT_EQ(os_menu_enable(t.bar, 1, 0x403), 0);
  // 0x400 is MF_BYPOSITION with no gray bits, so this enables Edit at position 1 again and returns
  // the bits set by 0x403 just before. Taken as a command, 1 would have been Open.
  EXPECT_EQ(os_menu_enable(t.bar, 1, 0x400), static_cast<int>(MF_GRAYED | MF_DISABLED));
  EXPECT_EQ(os_menu_check(t.bar, 5, MF_BYPOSITION | MF_CHECKED), -1);
  EXPECT_EQ(os_menu_sub_get(t.bar, 1), t.edit);
  EXPECT_EQ(os_menu_sub_get(t.bar, 4), nullptr);
  EXPECT_EQ(os_menu_sub_get(t.file, 0), nullptr) << "not a popup";
}

TEST(MenuModel, ModifyReplacesTextIdAndFlags) {
  Tree t;
  // The check mark is set first so that its absence after the change proves that modifying
  // replaces the flags instead of merging them.
  os_menu_check(t.bar, 1, MF_BYCOMMAND | MF_CHECKED);
  ASSERT_TRUE(os_menu_modify(t.bar, 1, MF_BYCOMMAND | MF_STRING, 3, "Window\tF4"));
  OS_MENU_ITEM it;
  ASSERT_TRUE(os_menu_item_get(t.file, 0, &it));
  EXPECT_EQ(it.text, "Window\tF4");
  EXPECT_EQ(it.id, 3u);
  EXPECT_EQ(it.flags & MF_CHECKED, 0u) << "the new flags are the whole state";
}

TEST(MenuModel, DeleteDestroysThePopupRemoveKeepsItAndDestroyIsRecursive) {
  Tree t;
  ASSERT_TRUE(os_menu_item_remove(t.file, 2, MF_BYPOSITION));
  EXPECT_TRUE(os_menu_is(t.recent)) << "remove leaves the popup alive";
  // Recent is detached by now, so it must be attached again before deleting the item can destroy
  // it.
  os_menu_item_append(t.file, MF_POPUP, P(t.recent), "&Recent");
  ASSERT_TRUE(os_menu_item_delete(t.file, 2, MF_BYPOSITION));
  EXPECT_FALSE(os_menu_is(t.recent)) << "delete destroys it";
  EXPECT_EQ(os_menu_check(t.recent, 11, MF_BYCOMMAND), -1) << "stale handle";
  EXPECT_EQ(os_menu_item_count(t.file), 2);
  OS_HMENU bar = os_menu_create(), sub = os_menu_create();
  os_menu_item_append(bar, MF_POPUP, P(sub), "x");
  os_menu_destroy(bar);
  EXPECT_FALSE(os_menu_is(sub));
  EXPECT_EQ(os_menu_item_count(bar), -1);
  EXPECT_FALSE(os_menu_item_append(bar, MF_STRING, 1, "y"));
}

TEST(MenuLayout, BarItemsLeftToRightWithPaddingAndPopupsBelow) {
  // Ten pixels per byte makes the widths independent of the fonts. The expected 4 * 10 for File
  // shows that the ampersand is not measured; item 0 spans 0 to 56 and item 1 spans 56 to 112.
  os_menu_measure_set([](const char* s) { return static_cast<int>(std::string(s).size()) * 10; });
  OS_WNDCLASS c{0, os_window_def_proc, nullptr, nullptr, nullptr, 0, nullptr, "menu layout"};
  os_window_class_register(&c);
  OS_HWND h = os_window_create(0, "menu layout", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  Tree t;
  os_menu_bar_set(h, t.bar);
  OS_RECT r;
  ASSERT_TRUE(os_menu_bar_item_rect(h, 1, &r));
  EXPECT_EQ(r.left, 4 * 10 + 16) << "\"File\" plus 8 px each side";
  EXPECT_EQ(r.right, r.left + 4 * 10 + 16);
  EXPECT_EQ(r.bottom, OS_MENU_STRIP_HEIGHT);
  ASSERT_TRUE(os_menu_popup_row_rect(h, 0, 2, &r));
  // The first 20 is the strip itself, then come Open's 20 and the separator's 8, so Recent starts
  // at 48.
  EXPECT_EQ(r.top, 20 + 20 + 8) << "a row, then a separator";
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_FALSE(os_menu_popup_row_rect(h, 0, 3, &r));
  os_menu_bar_set(h, nullptr);
  os_window_destroy(h);
  os_menu_measure_set(nullptr);
}

// The modal loop on a headless window: events are queued first, the trigger runs the loop.
struct Loop : ::testing::Test {
  // Static because the window procedure is a plain function without access to the fixture; SetUp
  // clears it, since it outlives each test.
  static std::vector<std::pair<uint32_t, OS_WPARAM>> seen;
  static OS_LRESULT proc(OS_HWND h, uint32_t m, OS_WPARAM wp, OS_LPARAM lp) {
    if (m == WM_ENTERMENULOOP || m == WM_EXITMENULOOP || m == WM_INITMENU || m == WM_INITMENUPOPUP || m == WM_COMMAND)
      seen.push_back({m, wp});
    return os_window_def_proc(h, m, wp, lp);
  }
  void SetUp() override {
    os_msg_reset();
    seen.clear();
    os_menu_measure_set([](const char* s) { return static_cast<int>(std::string(s).size()) * 10; });
    OS_WNDCLASS c{0, proc, nullptr, nullptr, nullptr, 0, nullptr, "menu loop"};
    os_window_class_register(&c);
    h = os_window_create(0, "menu loop", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    os_menu_bar_set(h, t.bar);
    os_window_show(h, SW_SHOW);
  }
  void TearDown() override {
    os_menu_bar_set(h, nullptr);
    os_window_destroy(h);
    os_menu_measure_set(nullptr);
    os_msg_reset();
  }
  // Queues a press and a release for the loop to fetch later, because the test cannot supply input
  // while the loop is running.
  static void key(uint8_t dik) {
    OS_EVENT e{};
    e.type = OS_EVENT_KEY;
    e.dik = dik;
    e.down = true;
    os_event_queue(e);
    e.down = false;
    os_event_queue(e);
  }
  static void mouse(uint32_t type, int x, int y, bool down = false) {
    OS_EVENT e{};
    e.type = type;
    e.x = x;
    e.y = y;
    e.down = down;
    os_event_queue(e);
  }
  // Runs the trigger and returns the command posted by the loop, 0 for none.
  uintptr_t run(uint32_t sc, OS_LPARAM lp = 0) {
    // The whole modal loop runs inside this send. The chosen command is only posted, so it is
    // found by draining the queue afterwards; it is not dispatched and therefore does not reach
    // proc.
    os_msg_send(h, WM_SYSCOMMAND, sc, lp);
    OS_MSG m;
    uintptr_t cmd = 0;
    while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD))
      if (m.message == WM_COMMAND) {
        EXPECT_EQ(m.lparam, 0);
        cmd = m.wparam;
      }
    return cmd;
  }
  // As a member the tree is built before SetUp and destroyed after TearDown has detached it from
  // the window.
  Tree t;
  OS_HWND h = nullptr;
};
std::vector<std::pair<uint32_t, OS_WPARAM>> Loop::seen;

TEST_F(Loop, KeyboardNavigationTable) {
  struct Row {
    const char* name;
    std::vector<uint8_t> keys;
    OS_LPARAM start;  // SC_KEYMENU's lParam
    uintptr_t command;
  };
  // With start 0 the first Down opens File on Open, and Up from there wraps to Recent. A mnemonic
  // is looked up in the innermost open popup: in the row with F, R, O, the O means One in Recent,
  // command 11, and not Open, command 1.
  const std::vector<Row> rows = {
      {"Down opens File, Enter chooses Open", {DIK_DOWN, DIK_RETURN}, 0, 1},
      {"Right moves to Edit", {DIK_RIGHT, DIK_DOWN, DIK_RETURN}, 0, 2},
      {"Up wraps to Recent, skipping the separator; Right opens it", {DIK_DOWN, DIK_UP, DIK_RIGHT, DIK_RETURN}, 0, 11},
      {"a grayed row is highlighted, never chosen", {DIK_DOWN, DIK_END, DIK_RIGHT, DIK_DOWN, DIK_RETURN}, 0, 0},
      {"mnemonics open and choose", {'\0'}, 'f', 0},
      {"Esc closes one level, then cancels", {DIK_DOWN, DIK_ESCAPE, DIK_ESCAPE, DIK_RETURN}, 0, 0},
      {"Alt+E then C", {DIK_C}, 'e', 2},
      {"Alt+F, R, O", {DIK_R, DIK_O}, 'f', 11},
      {"Left from a submenu closes it only", {DIK_DOWN, DIK_UP, DIK_RIGHT, DIK_LEFT, DIK_HOME, DIK_RETURN}, 0, 1},
  };
  for (const Row& r : rows) {
    // A zero is skipped, so the mnemonic row queues no key at all: the loop gets only the 'f' and
    // must still return, with no command.
    for (uint8_t k : r.keys)
      if (k) key(k);
    EXPECT_EQ(run(SC_KEYMENU, r.start), r.command) << r.name;
    // Drops keys the loop did not use, such as the Enter after the second Esc, before they can
    // reach the next row.
    os_msg_reset();
  }
}

TEST_F(Loop, MessagesAroundTheLoopAndNoCommandOnCancel) {
  key(DIK_DOWN);
  key(DIK_RETURN);
  EXPECT_EQ(run(SC_KEYMENU), 1u);
  // Exactly four: a command sent to the window during the loop would be recorded by proc as a
  // fifth.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, WM_ENTERMENULOOP);
  EXPECT_EQ(seen[1].first, WM_INITMENU);
  EXPECT_EQ(seen[2].first, WM_INITMENUPOPUP);
  EXPECT_EQ(seen[2].second, P(t.file));
  EXPECT_EQ(seen.back().first, WM_EXITMENULOOP) << "the command is posted, after the loop";
  seen.clear();
  key(DIK_ESCAPE);
  EXPECT_EQ(run(SC_KEYMENU), 0u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back().first, WM_EXITMENULOOP);
}

TEST_F(Loop, MouseClickOnTheStripThenOnARow) {
  OS_RECT bar_item, row;
  ASSERT_TRUE(os_menu_bar_item_rect(h, 1, &bar_item));
  ASSERT_TRUE(os_menu_popup_row_rect(h, 1, 0, &row));
  // The press on the strip became SC_MOUSEMENU; the release there and a click on Cut follow.
  mouse(OS_EVENT_BUTTON, bar_item.left + 2, 5, false);
  mouse(OS_EVENT_MOTION, row.left + 5, row.top + 5);
  mouse(OS_EVENT_BUTTON, row.left + 5, row.top + 5, true);
  mouse(OS_EVENT_BUTTON, row.left + 5, row.top + 5, false);
  // The point of the press is packed into lParam, here x 58 and y 5, from which the loop opens
  // Edit. The release on the strip must leave it open, or the click on Cut could not give 2.
  EXPECT_EQ(run(SC_MOUSEMENU, MAKELPARAM(static_cast<uint32_t>(bar_item.left + 2), 5)), 2u);
  // A press outside every menu cancels and is consumed.
  mouse(OS_EVENT_BUTTON, 390, 290, true);
  EXPECT_EQ(run(SC_MOUSEMENU, MAKELPARAM(static_cast<uint32_t>(bar_item.left + 2), 5)), 0u);
}

TEST_F(Loop, QuitDuringTheLoopIsPostedAgain) {
  os_msg_post_quit(3);
  key(DIK_ESCAPE);
  run(SC_KEYMENU);
  os_msg_post_quit(3);  // run() drained the queue; the loop must not have swallowed the request
  OS_MSG m;
  ASSERT_TRUE(os_msg_peek(&m, PM_REMOVE | PM_NOYIELD));
  EXPECT_EQ(m.message, WM_QUIT);
}

TEST(Resources, StringsMenusDialogAndIcon) {
  char buf[64];
  EXPECT_EQ(os_res_string_load(nullptr, 101, buf, 55), 12);
  EXPECT_STREQ(buf, "RESOURCE.DAT");
  // The size counts the terminator: 8 leaves room for 7 characters, and 1 for none, giving an
  // empty string.
  EXPECT_EQ(os_res_string_load(nullptr, 101, buf, 8), 7);
  EXPECT_STREQ(buf, "RESOURC");
  EXPECT_EQ(os_res_string_load(nullptr, 101, buf, 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(os_res_string_load(nullptr, 102, buf, 64), 0);

  std::vector<uint16_t> ids;
  // Returning false at 2070 stops the listing, so 1041 is absent from the expected ids. The vector
  // comes in through ctx, as the lambda captures nothing.
  auto collect = [](uint16_t id, void* ctx) {
    static_cast<std::vector<uint16_t>*>(ctx)->push_back(id);
    return id != 2070;
  };
  EXPECT_TRUE(os_res_menu_languages(nullptr, "\"lorvane\"", collect, &ids));
  EXPECT_EQ(ids, (std::vector<uint16_t>{1033, 1036, 1034, 1031, 1040, 2070}));
  EXPECT_FALSE(os_res_menu_languages(nullptr, "Lorvane", collect, &ids)) << "the class menu name has no quotes";

  const OS_DLG_TEMPLATE* about = os_res_dialog_find(nullptr, "AboutBox");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->cx, 168);
  EXPECT_EQ(about->cy, 96);
  EXPECT_NE(os_res_icon_load(nullptr, "\"Lorvane\""), nullptr);
  EXPECT_EQ(os_res_icon_load(nullptr, "\"Lorvane\""), os_res_icon_load(nullptr, "Lorvane"));
  EXPECT_EQ(os_res_icon_load(nullptr, "Other"), nullptr);
}

// Every language has the same tree: ids, popups and separators in the same places, nothing checked.
TEST(Resources, SevenMenusShareOneLayout) {
  const uint16_t langs[] = {1033, 1036, 1034, 1031, 1040, 2070, 1041};
  // Writes a menu as text: an id and a comma, a dash for a separator, brackets round a popup. The
  // lambda is handed to itself as self, since it cannot name itself in its own body.
  auto shape = [](OS_HMENU m, auto&& self, std::string& out) -> void {
    for (int i = 0; i < os_menu_item_count(m); i++) {
      OS_MENU_ITEM it;
      os_menu_item_get(m, i, &it);
      EXPECT_EQ(it.flags & (MF_CHECKED | MF_GRAYED), 0u);
      if (it.flags & MF_SEPARATOR) {
        out += "-,";
      } else if (it.flags & MF_POPUP) {
        EXPECT_FALSE(it.text.empty());
        out += "(";
        self(it.submenu, self, out);
        out += "),";
      } else {
        EXPECT_FALSE(it.text.empty());
        out += std::to_string(it.id) + ",";
      }
    }
  };
  const std::string english =
      "((59999,),40004,-,40005,),(50001,50002,-,50003,50004,50005,-,(59999,),),(51001,51002,-,(51003,51004,51005,),),"
      "(41001,-,41002,),";
  std::vector<std::string> fullscreen_texts;
  for (uint16_t id : langs) {
    OS_HMENU m = os_res_menu_load(nullptr, "\"LORVANE\"", id);
    ASSERT_NE(m, nullptr) << id;
    std::string s;
    shape(m, shape, s);
    EXPECT_EQ(s, english) << id;
    OS_MENU_ITEM it;
    // Position 1 is the second menu and 3 counts its separator, so this is item 50003.
    os_menu_item_get(os_menu_sub_get(m, 1), 3, &it);
    fullscreen_texts.push_back(it.text);
    EXPECT_NE(it.text.find("\tF4"), std::string::npos) << id;
    OS_HMENU again = os_res_menu_load(nullptr, "\"LORVANE\"", id);
    EXPECT_NE(again, m) << "a new tree per call";
    os_menu_destroy(again);
    os_menu_destroy(m);
  }
  for (size_t i = 1; i < fullscreen_texts.size(); i++) EXPECT_NE(fullscreen_texts[i], fullscreen_texts[0]) << i;
  EXPECT_NE(fullscreen_texts[6].find("\xE3\x83\x95"), std::string::npos) << "Japanese in its own script (katakana)";
  // 1049 is not among the seven languages, and no other language is given in its place.
  EXPECT_EQ(os_res_menu_load(nullptr, "\"LORVANE\"", 1049), nullptr);
}

}  // namespace
