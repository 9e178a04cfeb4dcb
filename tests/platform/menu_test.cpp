#include "zn_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "copy_recorder.h"
#include "font_fixture.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_font.h"
#include "zn_io.h"
#include "zn_mem.h"

namespace {

struct Notice {
  int32_t value;
  int32_t action;
  ZN_MENU_LINE* line;
};
std::vector<Notice> notices;
void notify(int32_t value, int32_t action, ZN_MENU_LINE* line) { notices.push_back({value, action, line}); }

// Rewrites variable texts with a long text, as a caller may.
int refreshes = 0;
void refresh(ZN_MENU_LINE* line) {
  ++refreshes;
  if (!(line->type & 0x82)) return;
  ZN_MENU_TEXT* text = line->options[line->current_option];
  std::string value(200, 'b');
  snprintf(text->text, text->length + 1, "%s", value.c_str());
}

// Lines: 1 label; 2 entry giving 1000 on select and next; 3 entry for hardware 3D only; 4 entry with two
// options; 5 variable text; 6 label.
const char* const kMenu =
    "[Main]\nNumLines=6\nPosition=-10,20,50,-100\nSpace=4\nDelay=0\nDefault=2\n"
    "Type_01=1\nLine_01=ab\nFont_01=1\nAlign_01=1\n"
    "Type_02=4\nValue_02=1000\nNotif_02=10\nLine_02=abc\nFont_02=1\nAlign_02=1\n"
    "Type_03=20\nValue_03=7\nNotif_03=2\nLine_03=a\nFont_03=1\nAlign_03=2\n"
    "Type_04=8\nNumOptions_04=2\nValue_04=2\nNotif_04=2\nLine_04_01=a\nLine_04_02=cc\nFont_04=1\nAlign_04=3\n"
    "Type_05=2\nValue_05=0\nNotif_05=0\nLine_05=c\nFont_05=1\nAlign_05=4\n"
    "Type_06=1\nLine_06=b\nFont_06=1\nAlign_06=1\n";

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menu_config.report = 1;
    menu_config.screen_width = 800;
    menu_config.screen_height = 600;
    ASSERT_EQ(zn_menu_init(&menu_config), 1);
    // Cells of 4 x 5, proportional advance 5: "ab" measures 10 both ways.
    font_sheet_solid("s.pcx", 4, 5, 3, 1);
    text_file_write("s.fnt", "[Font Properties]\nName=S\nWidth=4\nHeight=5\nNumFiles=1\n"
                             "[File001]\nName=s.pcx\nType=1\nNumLines=1\nLine001=abc\n");
    ASSERT_EQ(zn_font_load(&font, "s.fnt", 0), 1);
    text_file_write("menu.txt", kMenu);
    zn_dsp.hardware_3d = 0;
    notices.clear();
    refreshes = 0;
    capture.clear();
  }
  void TearDown() override {
    zn_font_free(&font);
    zn_dsp.hardware_3d = 0;
    zn_menu_deinit();
  }
  int reports(const std::string& message) { return modules.reports("Menu", message); }
  // A menu of the given section text, loaded from its own file.
  bool load(ZN_MENU& menu, const std::string& section, uint32_t flags = 0) {
    text_file_write("m.txt", "[M]\n" + section);
    return zn_menu_load(&menu, "m.txt", "M", refresh, notify, &font, flags) == 1;
  }

  TextModules modules{0};
  BoxCapture& capture = modules.capture();
  ZN_MENU_CONFIG menu_config{};
  ZN_FONT font{};
};

bool same_rect(const ZN_RECT& a, const ZN_RECT& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
#define EXPECT_RECT(r, X, Y, W, H) \
  EXPECT_TRUE(same_rect(r, ZN_RECT{X, Y, W, H})) << r.x << "," << r.y << "," << r.width << "," << r.height

TEST_F(MenuTest, LoadReadsLinesAndLaysThemOutByHeight) {
  ZN_MENU menu;
  ASSERT_EQ(zn_menu_load(&menu, "menu.txt", "Main", refresh, notify, &font, 0), 1);
  EXPECT_TRUE(capture.boxes().empty());
  EXPECT_STREQ(menu.name, "Main");
  EXPECT_RECT(menu.area, 10, 120, 400, 100);  // 20 % of 600 and 100 pixels
  EXPECT_EQ(menu.line_count, 6);
  EXPECT_EQ(menu.default_line, 1);
  EXPECT_EQ(menu.current_line, 1);
  EXPECT_EQ(menu.timeout, 10000);
  EXPECT_EQ(menu.escape_value, 1);
  EXPECT_EQ(menu.visible, 0u);
  ASSERT_NE(menu.lines[3], nullptr);
  EXPECT_EQ(menu.lines[3]->option_count, 2);
  EXPECT_STREQ(menu.lines[3]->options[1]->text, "cc");
  EXPECT_EQ(menu.lines[1]->value, 1000);
  EXPECT_EQ(menu.lines[1]->notify_mask, 10u);
  // Line height (100 - 5 x 4) / 6 = 13; a text is its width x 13 / 5 wide, placed by its alignment.
  struct Case {
    int line, option;
    ZN_RECT rect;
  } cases[] = {
      {0, 0, {10 + (400 - 26) / 2, 120, 26, 13}},    // "ab", centred
      {1, 0, {10 + (400 - 39) / 2, 137, 39, 13}},    // "abc"
      {2, 0, {10, 154, 13, 13}},                     // left
      {3, 1, {410 - 26, 171, 26, 13}},               // right
      {4, 0, {10, 188, 13, 13}},                     // full width sits at the left here
      {5, 0, {10 + (400 - 13) / 2, 205, 13, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_RECT(menu.lines[c.line]->options[c.option]->rect, c.rect.x, c.rect.y, c.rect.width, c.rect.height);
  }
  // Refreshed texts have the room of any text; labels the room of their own.
  EXPECT_EQ(menu.lines[4]->options[0]->length, ZN_MENU_TEXT_ROOM);
  EXPECT_EQ(menu.lines[0]->options[0]->length, 2);
  zn_menu_free(&menu);
  ZN_MENU zero{};
  EXPECT_EQ(memcmp(&menu, &zero, sizeof menu), 0);
}

TEST_F(MenuTest, LayoutByWidthFillsTheAreaWithTheWidestText) {
  ZN_MENU menu;
  ASSERT_EQ(zn_menu_load(&menu, "menu.txt", "Main", nullptr, nullptr, &font, 1), 1);
  // The widest text is "abc" (15): it fills the 400 pixels; "ab" gets 400 x 10 / 15.
  EXPECT_RECT(menu.lines[1]->options[0]->rect, 10, 137, 400, 13);
  EXPECT_RECT(menu.lines[0]->options[0]->rect, 10 + (400 - 266) / 2, 120, 266, 13);
  EXPECT_RECT(menu.lines[3]->options[1]->rect, 410 - 266, 171, 266, 13);
  EXPECT_RECT(menu.lines[4]->options[0]->rect, 10, 188, 400, 13);  // full width
  zn_menu_free(&menu);
}

TEST_F(MenuTest, AreaAndLineHeights) {
  struct Case {
    const char* what;
    std::string keys;
    ZN_RECT area;
    int16_t height;
    int16_t third_y;
    int size_reports, position_reports;
  } cases[] = {
      {"space 5", "Position=10,10,-100,-100\nSpace=5\n", {80, 60, 100, 100}, 30, 130, 0, 0},
      {"default space", "Position=10,10,-100,-100\n", {80, 60, 100, 100}, 0, 60 + 2 * 10000, 1, 0},
      {"space past 32 bits", "Position=10,10,-100,-100\nSpace=1500000000\n", {80, 60, 100, 100}, 0,
       static_cast<int16_t>(60 + 2 * int64_t{1500000000}), 1, 0},
      {"no position", "Space=0\n", {200, 150, 400, 300}, 100, 350, 0, 1},
      {"bad position", "Position=1,2,3\nSpace=0\n", {200, 150, 400, 300}, 100, 350, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    ZN_MENU menu;
    ASSERT_TRUE(load(menu, "NumLines=3\n" + c.keys + "Type_01=1\nLine_01=a\nType_02=1\nLine_02=a\nType_03=1\nLine_03=a\n"));
    EXPECT_RECT(menu.area, c.area.x, c.area.y, c.area.width, c.area.height);
    EXPECT_EQ(menu.lines[2]->options[0]->rect.height, c.height);
    EXPECT_EQ(menu.lines[2]->options[0]->rect.y, static_cast<int16_t>(c.third_y));
    EXPECT_EQ(reports("Invalid menu size"), c.size_reports);
    EXPECT_EQ(reports("Invalid menu position"), c.position_reports);
    zn_menu_free(&menu);
  }
}

TEST_F(MenuTest, ActionsMoveSelectNotifyAndShow) {
  ZN_MENU menu;
  ASSERT_EQ(zn_menu_load(&menu, "menu.txt", "Main", refresh, notify, &font, 0), 1);
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_SELECT), 0);  // hidden: only escape counts
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_NEXT), 0);
  EXPECT_EQ(menu.current_line, 1);
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_ESCAPE), 1);
  EXPECT_EQ(menu.visible, 1u);
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_SELECT), 1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].value, 1000);
  EXPECT_EQ(notices[0].action, ZN_MENU_SELECT);
  EXPECT_EQ(notices[0].line, menu.lines[1]);
  // Next skips the 3D-only line and the labels, and wraps; previous goes back the same way.
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_NEXT), 1);
  EXPECT_EQ(menu.current_line, 3);
  EXPECT_EQ(notices.size(), 2u);  // line 2 gives its value for next too
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_NEXT), 1);
  EXPECT_EQ(menu.current_line, 1);
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_PREVIOUS), 1);
  EXPECT_EQ(menu.current_line, 3);
  zn_dsp.hardware_3d = 1;
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_PREVIOUS), 1);
  EXPECT_EQ(menu.current_line, 2);
  // Values below 1000 reach nobody; unknown actions are not taken.
  notices.clear();
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_SELECT), 1);
  EXPECT_TRUE(notices.empty());
  for (int32_t action : {3, 5, 64, -1}) EXPECT_EQ(zn_menu_action(&menu, action), 0) << action;
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_TIMEOUT), 0);  // the time-out has not passed
  EXPECT_EQ(zn_menu_action(&menu, ZN_MENU_ESCAPE), 1);
  EXPECT_EQ(menu.visible, 0u);
  zn_menu_free(&menu);
}

TEST_F(MenuTest, DelayAndTimeout) {
  ZN_MENU slow, quick;
  ASSERT_TRUE(load(slow, "NumLines=1\nDelay=100000\nType_01=4\nValue_01=1000\nNotif_01=2\nLine_01=a\n"));
  zn_menu_activate(&slow, 1);
  EXPECT_EQ(slow.visible, 1u);
  EXPECT_EQ(zn_menu_action(&slow, ZN_MENU_SELECT), 0);  // within the delay after the activation
  EXPECT_TRUE(notices.empty());
  zn_menu_free(&slow);
  ASSERT_TRUE(load(quick, "NumLines=1\nDelay=0\nTimeout=0\nEscape=1\nType_01=1\nLine_01=a\n"));
  zn_menu_activate(&quick, 1);
  EXPECT_EQ(zn_menu_action(&quick, ZN_MENU_TIMEOUT), 1);  // timed out: the escape value hides it
  EXPECT_EQ(quick.visible, 0u);
  EXPECT_EQ(zn_menu_action(&quick, ZN_MENU_TIMEOUT), 0);
  zn_menu_free(&quick);
}

TEST_F(MenuTest, ActionsWithoutACurrentLineDoNothingHarmful) {
  ZN_MENU menu;
  // No default; line 2 has an invalid type and stays null; line 3 is a label.
  ASSERT_TRUE(load(menu, "NumLines=3\nDelay=0\nType_01=1\nLine_01=a\nType_02=3\nLine_02=b\nType_03=1\nLine_03=c\n"));
  EXPECT_EQ(reports("Invalid menu file format"), 1);
  EXPECT_EQ(menu.lines[1], nullptr);
  EXPECT_EQ(menu.current_line, -1);
  zn_menu_activate(&menu, 1);
  EXPECT_EQ(menu.current_line, -1);  // nothing selectable
  for (int32_t action : {ZN_MENU_SELECT, ZN_MENU_NEXT, ZN_MENU_PREVIOUS, ZN_MENU_CUSTOM_1}) {
    EXPECT_EQ(zn_menu_action(&menu, action), 1) << action;
    EXPECT_EQ(menu.current_line, -1);
  }
  EXPECT_TRUE(notices.empty());
  ZN_BITMAP screen{};
  ZN_RECT size = {0, 0, 800, 600};
  ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP8), 1);
  zn_menu_draw(&menu, &font, &screen, nullptr, ZN_MENU_DRAW_FRAME | ZN_MENU_DRAW_MARKER_LEFT);
  zn_bit_free(&screen);
  zn_menu_free(&menu);
}

TEST_F(MenuTest, RefusedMenusLeaveNothingBehind) {
  ZN_FONT empty{};
  struct Case {
    const char* what;
    std::string section;
    const ZN_FONT* font;
    const char* message;
  } cases[] = {
      {"no lines key", "Position=1,1,1,1\n", &font, "Line not found"},
      {"no lines", "NumLines=0\n", &font, "Line not found"},
      {"empty font", "NumLines=1\nType_01=1\nLine_01=a\n", &empty, "Invalid menu pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    text_file_write("m.txt", "[M]\n" + c.section);
    ZN_MENU menu;
    EXPECT_EQ(zn_menu_load(&menu, "m.txt", "M", nullptr, nullptr, c.font, 0), 0);
    EXPECT_GE(reports(c.message), 1);
    ZN_MENU zero{};
    EXPECT_EQ(memcmp(&menu, &zero, sizeof menu), 0);
  }
  capture.clear();
  ZN_MENU menu;
  EXPECT_EQ(zn_menu_load(&menu, "none.txt", "M", nullptr, nullptr, &font, 0), 0);
  EXPECT_EQ(reports("Couldn't find the menu file"), 1);
  EXPECT_EQ(zn_menu_load(nullptr, "m.txt", "M", nullptr, nullptr, &font, 0), 0);
  EXPECT_EQ(zn_menu_load(&menu, nullptr, "M", nullptr, nullptr, &font, 0), 0);
  EXPECT_EQ(reports("Invalid menu pointer"), 2);
}

class MenuDrawTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ZN_RECT size = {0, 0, 800, 600};
    ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP8), 1);
    ZN_RECT marker_size = {0, 0, 4, 4};
    ASSERT_EQ(zn_bit_alloc(&marker_bitmap, &marker_size, ZN_BIT_BPP8), 1);
    memset(marker_bitmap.pixels, 9, 16);
  }
  void TearDown() override {
    zn_bit_free(&screen);
    zn_bit_free(&marker_bitmap);
    MenuTest::TearDown();
  }
  uint8_t at(int x, int y) { return screen.pixels[y * screen.width + x]; }
  ZN_BITMAP screen{};
  ZN_BITMAP marker_bitmap{};
  ZN_RECT marker_source = {0, 0, 4, 4};
};

TEST_F(MenuDrawTest, FrameMarkersAndRefreshedTexts) {
  ZN_MENU menu;
  ASSERT_EQ(zn_menu_load(&menu, "menu.txt", "Main", refresh, notify, &font, 0), 1);
  zn_menu_activate(&menu, 1);
  ZN_MENU_MARKER marker = {&marker_bitmap, &marker_source, 77};
  zn_menu_draw(&menu, &font, &screen, &marker, ZN_MENU_DRAW_FRAME);
  const ZN_RECT r = menu.lines[1]->options[0]->rect;
  // The frame is one pixel larger than the current text, in the marker's colour.
  EXPECT_EQ(at(r.x - 1, r.y - 1), 77);
  EXPECT_EQ(at(r.x + r.width, r.y + r.height), 77);
  EXPECT_EQ(at(r.x - 2, r.y - 1), 0);
  EXPECT_NE(at(r.x + 1, r.y + 1), 0);  // the text over it
  // Refreshed lines went to the callback, and the long text it wrote stayed inside its room.
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(strlen(menu.lines[4]->options[0]->text), 200u);
  EXPECT_EQ(reports("Variable line is too long"), 0);
  // The 3D-only line is not drawn outside hardware 3D.
  const ZN_RECT hidden = menu.lines[2]->options[0]->rect;
  EXPECT_EQ(at(hidden.x + 1, hidden.y + 1), 0);
  // A marker left of the current text, as high as the text, 2 pixels away.
  memset(screen.pixels, 0, 800 * 600);
  zn_menu_draw(&menu, &font, &screen, &marker, ZN_MENU_DRAW_MARKER_LEFT);
  EXPECT_EQ(at(r.x - 3, r.y), 9);
  EXPECT_EQ(at(r.x - 2 - r.height, r.y + r.height - 1), 9);
  EXPECT_EQ(at(r.x - 2, r.y), 0);
  EXPECT_EQ(at(r.x - 3 - r.height, r.y), 0);
  // An empty font draws nothing, and measures and divides by nothing.
  ZN_FONT empty{};
  zn_menu_draw(&menu, &empty, &screen, &marker, ZN_MENU_DRAW_FRAME);
  // An option index set out of range by the caller draws nothing for that line.
  menu.lines[3]->current_option = 5;
  zn_menu_draw(&menu, &font, &screen, nullptr, ZN_MENU_DRAW_FRAME | ZN_MENU_DRAW_MARKER_RIGHT);
  zn_menu_free(&menu);
}

// In the translucent mode the current line and the lines of fixed look are drawn opaque, the others
// blended at the menu's transparency; no frame is drawn.
TEST_F(MenuDrawTest, TranslucentModeBlendsTheOtherLines) {
  ZN_MENU menu;
  ASSERT_EQ(zn_menu_load(&menu, "menu.txt", "Main", nullptr, nullptr, &font, 0), 1);
  zn_menu_activate(&menu, 1);
  menu.current_line = 3;
  ZN_MENU_MARKER marker = {&marker_bitmap, &marker_source, 77};
  {
    CopyRecorder recorder;
    zn_menu_draw(&menu, &font, &screen, &marker, ZN_MENU_DRAW_TRANSLUCENT | ZN_MENU_DRAW_FRAME);
    EXPECT_EQ(zn_bit_blend_get(), 50);
    std::vector<int> blended(6, 0), opaque(6, 0);
    for (const RecordedCopy& copy : recorder.copies()) {
      for (int i = 0; i < 6; ++i) {
        const ZN_MENU_LINE* line = menu.lines[i];
        const ZN_RECT& r = line->options[line->current_option]->rect;
        if (copy.destination.y != r.y) continue;
        ++((copy.options & ZN_BIT_COPY_BLEND) ? blended : opaque)[i];
      }
    }
    EXPECT_EQ(blended, (std::vector<int>{0, 3, 0, 0, 0, 0}));  // only the entry that is not current
    EXPECT_EQ(opaque, (std::vector<int>{2, 0, 0, 1, 1, 1}));   // the 3D-only line is not drawn
  }
  for (int x = 0; x < 800; ++x) ASSERT_NE(at(x, menu.lines[3]->options[0]->rect.y - 1), 77) << x;
  zn_menu_free(&menu);
}

// A variable text narrower than its rectangle keeps its natural width: the frame and the marker follow it.
TEST_F(MenuDrawTest, NaturalWidthOfVariableTexts) {
  ZN_MENU menu;
  ASSERT_TRUE(load(menu, "NumLines=2\nPosition=-0,-0,-400,-50\nSpace=10\nDelay=0\nDefault=2\n"
                         "Type_01=1\nLine_01=abc\nFont_01=1\nAlign_01=1\n"
                         "Type_02=128\nValue_02=0\nNotif_02=0\nLine_02=a\nFont_02=1\nAlign_02=1\n",
                   1));
  menu.refresh = nullptr;  // the text stays "a"
  zn_menu_activate(&menu, 1);
  const ZN_RECT r = menu.lines[1]->options[0]->rect;
  ASSERT_EQ(r.width, 400 * 5 / 15);  // laid out by width against "abc"
  ASSERT_EQ(r.height, 20);
  const int natural = 5 * 20 / 5;
  const int x = r.x + (r.width - natural) / 2;
  ZN_MENU_MARKER marker = {&marker_bitmap, &marker_source, 77};
  zn_menu_draw(&menu, &font, &screen, &marker, ZN_MENU_DRAW_FRAME);
  EXPECT_EQ(at(x - 1, r.y - 1), 77);
  EXPECT_EQ(at(x + natural, r.y - 1), 77);
  EXPECT_EQ(at(x - 2, r.y - 1), 0);
  EXPECT_EQ(at(x + natural + 1, r.y - 1), 0);
  memset(screen.pixels, 0, 800 * 600);
  zn_menu_draw(&menu, &font, &screen, &marker, ZN_MENU_DRAW_MARKER_RIGHT);
  EXPECT_EQ(at(x + natural + 2, r.y), 9);
  EXPECT_EQ(at(x + natural + 1, r.y), 0);
  EXPECT_EQ(at(x + natural + 2 + 19, r.y + 19), 9);
  zn_menu_free(&menu);
}

// Whatever the alignment, the frame and the markers surround the text that is drawn.
TEST_F(MenuDrawTest, FrameAndMarkersSurroundTheTextAtEveryAlignment) {
  for (int align : {1, 2, 3, 4}) {
    SCOPED_TRACE(align);
    ZN_MENU menu;
    ASSERT_TRUE(load(menu, "NumLines=2\nPosition=-40,-20,-400,-50\nSpace=10\nDelay=0\nDefault=2\n"
                           "Type_01=1\nLine_01=abc\nFont_01=1\nAlign_01=1\n"
                           "Type_02=128\nValue_02=0\nNotif_02=0\nLine_02=a\nFont_02=1\nAlign_02=" +
                               std::to_string(align) + "\n",
                     1));
    menu.refresh = nullptr;
    zn_menu_activate(&menu, 1);
    const ZN_RECT r = menu.lines[1]->options[0]->rect;
    memset(screen.pixels, 0, 800 * 600);
    ZN_MENU_MARKER marker = {&marker_bitmap, &marker_source, 77};
    zn_menu_draw(&menu, &font, &screen, &marker, ZN_MENU_DRAW_FRAME | ZN_MENU_DRAW_MARKER_LEFT);
    // The glyph of "a" is colour 1; the frame is 77 on the row above the text.
    int glyph_left = 800, glyph_right = -1, frame_left = 800, frame_right = -1, marker_right = -1;
    for (int x = 0; x < 800; ++x) {
      if (at(x, r.y - 1) == 77) frame_left = std::min(frame_left, x), frame_right = x;
      for (int y = r.y; y < r.y + r.height; ++y) {
        if (at(x, y) == 1) glyph_left = std::min(glyph_left, x), glyph_right = std::max(glyph_right, x);
        if (at(x, y) == 9) marker_right = std::max(marker_right, x);
      }
    }
    ASSERT_LE(glyph_left, glyph_right) << "the text is drawn";
    EXPECT_LT(frame_left, glyph_left);
    EXPECT_GT(frame_right, glyph_right);
    EXPECT_EQ(marker_right, glyph_left - 3) << "the marker stands 2 pixels left of the text";
    zn_menu_free(&menu);
  }
}

}  // namespace
