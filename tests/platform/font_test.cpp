/*
 * Runs the font module against fonts the tests write themselves and checks what it loads, finds,
 * measures and draws. The base fixture holds the modules, captures their report boxes and writes a
 * small sheet with known colours and margins; a test then writes a description as text, loads it
 * and compares cell boxes, frames and ownership with positions worked out by hand. Two derived
 * fixtures keep a font and an 8-bit picture ready: one reads the drawn pixels back, the other
 * records the copies asked for. Fonts and pictures must be released before the modules go down,
 * because leaked blocks are counted.
 */
#include "zn_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bit_fixture.h"
#include "box_capture.h"
#include "copy_recorder.h"
#include "fli_writer.h"
#include "font_fixture.h"
#include "zn_bit.h"
#include "zn_fli.h"
#include "io_fixture.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

const std::string kPlainSheet =
    "[Font Properties]\nName=Plain\nWidth=4\nHeight=5\nNumFiles=1\n"
    "[File001]\nName=sheet.pcx\nType=1\nNumLines=2\nLine001=ABC\nLine002=xyz\n";

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Glyph of cell k: colour k + 1 in columns 1 and 2, rows 1 to 3 of the 4 x 5 cell.
    font_sheet_write("sheet.pcx", 4, 5, 3, 2, [](int k, int x, int y) {
      return static_cast<uint8_t>(x >= 1 && x <= 2 && y >= 1 && y <= 3 ? k + 1 : 0);
    });
  }
  // Reports of the font module naming this message.
  int reports(const std::string& message) { return modules.reports("Font", message); }
  std::string detail_of(const std::string& message) { return modules.detail("Font", message); }
  // r starts zeroed and the check does not return, so a failed lookup gives an all-zero box that
  // the caller's comparison then refuses. A character the font lacks does not fail here: it yields
  // the space's cell, so presence needs zn_font_char_get.
  ZN_RECT cell_of(const ZN_FONT& font, uint32_t cp, int16_t frame = 1) {
    ZN_RECT r[3] = {};
    EXPECT_NE(zn_font_char_frame_get(&font, cp, frame, r), nullptr);
    return r[0];
  }

  // Declared before capture, which is a reference taken out of it: members are initialised in this
  // order, and swapping the two would call capture() on an object not yet built.
  TextModules modules{1};
  BoxCapture& capture = modules.capture();
};

bool same_rect(const ZN_RECT& a, const ZN_RECT& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// A macro, so that a failure names the test's own line. The argument r is evaluated again for the
// message, so a call such as cell_of(...) runs more than once when the check fails. The braces
// refuse narrowing of run-time values, which is why some callers cast.
#define EXPECT_RECT(r, X, Y, W, H) EXPECT_TRUE(same_rect(r, ZN_RECT{X, Y, W, H})) << r.x << "," << r.y << "," << r.width << "," << r.height

TEST_F(FontTest, SheetCutIntoRowsOfCells) {
  std::filesystem::create_directory("font");
  std::filesystem::rename("sheet.pcx", "font/sheet.pcx");
  text_file_write("font/plain.fnt", kPlainSheet);
  ZN_FONT font;
  // Names inside are relative to its folder; option 1 keeps the sheet's palette.
  ASSERT_EQ(zn_font_load(&font, "font\\plain.fnt", ZN_FONT_LOAD_PALETTE), 1);
  EXPECT_TRUE(capture.boxes().empty());
  EXPECT_STREQ(font.name, "Plain");
  EXPECT_EQ(font.version, 1u);
  EXPECT_EQ(font.cell_width, 4);
  EXPECT_EQ(font.cell_height, 5);
  ASSERT_EQ(font.count, 7);  // six characters and the space the loader made
  // Strictly rising code points are what the search by halves relies on, and they also exclude
  // duplicates.
  for (int k = 1; k < font.count; ++k) EXPECT_LT(font.table[k - 1].code_point, font.table[k].code_point);
  struct Case {
    char c;
    int16_t x, y;
  } cases[] = {{'A', 0, 0}, {'B', 4, 0}, {'C', 8, 0}, {'x', 0, 5}, {'y', 4, 5}, {'z', 8, 5}};
  ZN_BITMAP* sheet = zn_font_char_frame_get(&font, 'A', 1, nullptr);
  int owners = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    ZN_RECT r[3];
    EXPECT_EQ(zn_font_char_frame_get(&font, static_cast<uint8_t>(c.c), 1, r), sheet);  // one shared picture
    EXPECT_RECT(r[0], c.x, c.y, 4, 5);
    EXPECT_RECT(r[1], c.x, c.y, 4, 5);  // without option 2 both boxes are the cell
    EXPECT_RECT(r[2], c.x, c.y, 4, 5);
    EXPECT_EQ(zn_font_char_frame_count(&font, static_cast<uint8_t>(c.c)), 1);
    // Six frames share one bitmap, so exactly one may own it: with no owner the sheet would leak
    // in zn_font_free, with two it would be freed twice.
    owners += zn_font_char_get(&font, static_cast<uint8_t>(c.c))->frames[0].owns_bitmap;
  }
  EXPECT_EQ(owners, 1);
  // The space: an empty cell of its own with boxes half a cell wide, and the default for the rest.
  ASSERT_GE(font.default_index, 1);
  EXPECT_EQ(font.table[font.default_index - 1].code_point, 32u);
  EXPECT_EQ(zn_font_char_find(&font, 'Q'), font.default_index);
  EXPECT_EQ(zn_font_char_get(&font, 0x2603), zn_font_char_get(&font, ' '));
  ZN_RECT r[3];
  ZN_BITMAP* space = zn_font_char_frame_get(&font, 'Q', 1, r);
  ASSERT_NE(space, nullptr);
  EXPECT_NE(space, sheet);
  EXPECT_RECT(r[0], 0, 0, 4, 5);
  EXPECT_RECT(r[1], 0, 0, 2, 5);
  EXPECT_RECT(r[2], 0, 0, 2, 5);
  // The font holds the sheet's palette, as do the sheet and the space.
  ASSERT_NE(font.palette, nullptr);
  EXPECT_EQ(sheet->palette, font.palette);
  EXPECT_EQ(font.palette->users, 3u);
  zn_font_free(&font);
  ZN_FONT zero{};
  EXPECT_EQ(memcmp(&font, &zero, sizeof font), 0);
}

TEST_F(FontTest, RepeatedCharactersAndFrames) {
  const char* desc =
      "[Font Properties]\nName=Anim\nWidth=4\nHeight=5\nNbFiles=1\n"
      "[File001]\nName=sheet.pcx\nType=1\nNbLines=1\nLine001=AAAB\n";
  text_file_write("anim.fnt", desc);
  font_sheet_solid("sheet.pcx", 4, 5, 4, 1);
  ZN_FONT font;
  // Without option 4 a repeat is refused and named; B still takes the fourth cell.
  ASSERT_EQ(zn_font_load(&font, "anim.fnt", 0), 1);
  // The second and third A are each reported, hence 2. A refused repeat still uses up its cell,
  // otherwise B would land at x 4 instead of 12, and it does not count as a character that
  // couldn't be loaded.
  EXPECT_EQ(reports("A character is defined more than once in the font"), 2);
  EXPECT_EQ(detail_of("A character is defined more than once"), "A");
  EXPECT_EQ(reports("Some characters couldn't be loaded"), 0);
  EXPECT_EQ(zn_font_char_frame_count(&font, 'A'), 1);
  EXPECT_RECT(cell_of(font, 'B'), 12, 0, 4, 5);
  zn_font_free(&font);
  // With option 4 each repeat is one more frame; frame numbers wrap.
  capture.clear();
  ASSERT_EQ(zn_font_load(&font, "anim.fnt", ZN_FONT_LOAD_FRAMES), 1);
  EXPECT_TRUE(capture.boxes().empty());
  EXPECT_EQ(zn_font_char_frame_count(&font, 'A'), 3);
  // Frame numbers count from 1. Below 1 the first frame is taken; above the count they wrap, so
  // with 3 frames number 5 is (5 - 1) % 3 = 1, the second cell at x 4. Wrapping 0 the same way
  // would have given the third cell.
  struct Case {
    int16_t frame;
    int16_t x;
  } frames[] = {{-2, 0}, {0, 0}, {1, 0}, {2, 4}, {3, 8}, {4, 0}, {5, 4}};
  for (const Case& c : frames) {
    SCOPED_TRACE(c.frame);
    EXPECT_RECT(cell_of(font, 'A', c.frame), c.x, 0, 4, 5);
  }
  EXPECT_EQ(zn_font_char_frame_count(&font, 'q'), zn_font_char_frame_count(&font, ' '));
  zn_font_free(&font);
}

TEST_F(FontTest, OpaqueBoundsGiveTheGlyphBoxes) {
  text_file_write("b.fnt", "[Font Properties]\nName=B\nWidth=4\nHeight=5\nNumFiles=1\n"
                           "[File001]\nName=sheet.pcx\nType=1\nNumLines=2\nLine001=A C\nLine002=xyz\n");
  ZN_FONT font;
  ASSERT_EQ(zn_font_load(&font, "b.fnt", ZN_FONT_LOAD_BOUNDS), 1);
  ZN_RECT r[3];
  // y has its cell at (4, 5), with the glyph in columns 1 and 2 and rows 1 to 3. That gives x 4 +
  // 1 and width 2 for r[1], and y 5 + 1 and height 3 for r[2].
  ASSERT_NE(zn_font_char_frame_get(&font, 'y', 1, r), nullptr);
  EXPECT_RECT(r[0], 4, 5, 4, 5);
  EXPECT_RECT(r[1], 5, 5, 2, 5);  // opaque columns over the cell's rows
  EXPECT_RECT(r[2], 4, 6, 4, 3);  // opaque rows over the cell's columns
  // A space cut from the sheet keeps the fixed space boxes.
  ASSERT_NE(zn_font_char_frame_get(&font, ' ', 1, r), nullptr);
  EXPECT_RECT(r[0], 4, 0, 4, 5);
  EXPECT_RECT(r[1], 0, 0, 2, 5);
  ZN_RECT size;
  ASSERT_EQ(zn_font_text_size(&font, "xy", &size, ZN_FONT_DRAW_PROPORTIONAL), 1);
  EXPECT_RECT(size, 0, 0, 6, 5);  // (2 + 1) + (2 + 1)
  // Here the cell widths are summed with no gap, 4 + 4 = 8, while zn_font_printf advances 5 for
  // such a cell, so the two results differ for the same text.
  ASSERT_EQ(zn_font_text_size(&font, "xy", &size, 0), 1);
  EXPECT_RECT(size, 0, 0, 8, 5);
  zn_font_free(&font);
}

TEST_F(FontTest, VersionTwoReadsUtf8AndSixDigitSections) {
  // Nine bytes make three characters: C3 A9 is (0x03 << 6) | 0x29 = 0xE9, E2 82 AC is 0x20AC and
  // F0 9F 98 80 is 0x1F600. Cells advance per code point and not per byte, so they start at x 0, 4
  // and 8.
  text_file_write("u.fnt", "[Font Properties]\nName=U\nVersion=2\nWidth=4\nHeight=5\nNumFiles=1\n"
                           "[File000001]\nName=sheet.pcx\nType=1\nNumLines=1\nLine001=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n");
  text_file_write("v.fnt", "[Font Properties]\nName=V\nVersion=3\nWidth=4\nHeight=5\nNumFiles=1\n"
                           "[File001]\nName=sheet.pcx\nType=1\nNumLines=1\nLine001=\xC3\xA9\n");
  ZN_FONT font;
  ASSERT_EQ(zn_font_load(&font, "u.fnt", 0), 1);
  EXPECT_EQ(font.version, 2u);
  EXPECT_RECT(cell_of(font, 0xE9), 0, 0, 4, 5);
  EXPECT_RECT(cell_of(font, 0x20AC), 4, 0, 4, 5);
  EXPECT_RECT(cell_of(font, 0x1F600), 8, 0, 4, 5);
  zn_font_free(&font);
  ASSERT_EQ(zn_font_load(&font, "v.fnt", 0), 1);  // any other version reads bytes
  EXPECT_EQ(font.version, 1u);
  EXPECT_RECT(cell_of(font, 0xC3), 0, 0, 4, 5);
  EXPECT_RECT(cell_of(font, 0xA9), 4, 0, 4, 5);
  zn_font_free(&font);
}

// Failures that end a load leave the record empty and nothing allocated.
TEST_F(FontTest, RefusedDescriptionsLeaveNothingBehind) {
  const std::string head = "[Font Properties]\nName=F\n";
  const std::string file = "[File001]\nName=sheet.pcx\nType=1\nNumLines=1\nLine001=A\n";
  // Taken before the first load, because the running modules may hold blocks of their own; each
  // refused load must bring the count back to this number.
  const int32_t blocks = zn_mem_count_get();
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    const char* message;
  } cases[] = {
      {"no file", "", "Couldn't find the font file"},
      {"no name", "[Font Properties]\nWidth=4\nHeight=5\nNumFiles=1\n" + file, "Invalid font file format"},
      {"no width", head + "Height=5\nNumFiles=1\n" + file, "Invalid font file format"},
      {"no file count", head + "Width=4\nHeight=5\n" + file, "Invalid font file format"},
      {"width 0", head + "Width=0\nHeight=5\nNumFiles=1\n" + file, "Invalid font file format"},
      {"height -3", head + "Width=4\nHeight=-3\nNumFiles=1\n" + file, "Invalid font file format"},
      {"no files", head + "Width=4\nHeight=5\nNumFiles=0\n" + file, "Invalid font file format"},
      {"missing palette", head + "Width=4\nHeight=5\nNumFiles=1\nPalette=none.pal\n" + file,
       "Couldn't load the font palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    std::filesystem::remove("f.fnt");
    if (!c.text.empty()) text_file_write("f.fnt", c.text);
    ZN_FONT font;
    // Filled with a non-zero pattern so that the comparison with an empty record fails if the
    // loader leaves a field untouched on a refusal.
    memset(&font, 0x5A, sizeof font);
    EXPECT_EQ(zn_font_load(&font, "f.fnt", 0), 0);
    EXPECT_EQ(reports(c.message), 1);
    ZN_FONT zero{};
    EXPECT_EQ(memcmp(&font, &zero, sizeof font), 0);
    EXPECT_EQ(zn_mem_count_get(), blocks);
    // An empty font is refused by everything that draws.
    ZN_BITMAP screen{};
    ZN_RECT size = {0, 0, 8, 8};
    ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP8), 1);
    EXPECT_EQ(zn_font_printf(&font, &screen, nullptr, 0, "A"), 0);
    EXPECT_EQ(zn_font_char_draw(&font, 'A', 1, &screen, &size, 0), 0);
    EXPECT_EQ(zn_font_char_frame_get(&font, 'A', 1, nullptr), nullptr);
    zn_bit_free(&screen);
  }
  EXPECT_EQ(zn_font_load(nullptr, "f.fnt", 0), 0);
  EXPECT_EQ(reports("Invalid font pointer"), 1);
}

// A file section that fails stops the sections after it; cells outside their picture only drop
// themselves. Either way the font is still returned, with message 5.
TEST_F(FontTest, FailedFileSectionsEndTheLoadingOfLaterOnesDroppedCellsDoNot) {
  // two.pcx is 8 x 5, one row of cells, and tall.pcx is 8 x 10, two rows. The height decides the
  // missing line case: a line without text fails the section while its row is in the picture, but
  // the million lines of the last case lie below it and do not.
  font_sheet_solid("two.pcx", 4, 5, 2, 1);
  font_sheet_solid("tall.pcx", 4, 5, 2, 2);
  const std::string last = "[File003]\nName=two.pcx\nType=1\nNumLines=1\nLine001=yz\n";
  struct Case {
    const char* what;
    std::string second;
    // True when the third section is still loaded. In mno the o would start at x 8, the first
    // column outside the picture, so only o is dropped, whereas type 3 ends the loading before y
    // and z are read.
    bool later_read;
  } cases[] = {
      {"type 3", "[File002]\nName=two.pcx\nType=3\nNumLines=1\nLine001=mn\n", false},
      {"unknown type", "[File002]\nName=two.pcx\nType=9\nNumLines=1\nLine001=mn\n", false},
      {"no type", "[File002]\nName=two.pcx\nNumLines=1\nLine001=mn\n", false},
      {"missing line", "[File002]\nName=tall.pcx\nType=1\nNumLines=2\nLine001=mn\n", false},  // its row is in the picture
      {"no lines", "[File002]\nName=two.pcx\nType=1\nNumLines=0\nLine001=mn\n", false},
      {"missing picture", "[File002]\nName=gone.pcx\nType=1\nNumLines=1\nLine001=mn\n", false},
      {"cell width 0", "[File002]\nName=two.pcx\nType=2\nWidth=0\nNumLines=1\nLine001=mn\n", false},
      {"a cell past the right edge", "[File002]\nName=two.pcx\nType=1\nNumLines=1\nLine001=mno\n", true},
      {"a row below the picture", "[File002]\nName=two.pcx\nType=1\nNumLines=2\nLine001=mn\nLine002=pq\n", true},
      {"a line count far past the picture", "[File002]\nName=two.pcx\nType=1\nNumLines=1000000\nLine001=mn\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    text_file_write("f.fnt", "[Font Properties]\nName=F\nWidth=4\nHeight=5\nNumFiles=3\n"
                             "[File001]\nName=two.pcx\nType=1\nNumLines=1\nLine001=ab\n" +
                                 c.second + last);
    ZN_FONT font;
    ASSERT_EQ(zn_font_load(&font, "f.fnt", 0), 1);
    EXPECT_EQ(reports("Some characters couldn't be loaded"), 1);
    EXPECT_RECT(cell_of(font, 'b'), 4, 0, 4, 5);
    if (c.later_read) {
      EXPECT_RECT(cell_of(font, 'n'), 4, 0, 4, 5);
      EXPECT_RECT(cell_of(font, 'z'), 4, 0, 4, 5);
      for (uint32_t gone : {'o', 'p', 'q'}) EXPECT_EQ(zn_font_char_get(&font, gone), zn_font_char_get(&font, ' '));
    } else {
      EXPECT_EQ(zn_font_char_find(&font, 'y'), font.default_index);  // never read
      EXPECT_EQ(zn_font_char_get(&font, 'y'), zn_font_char_get(&font, ' '));
    }
    zn_font_free(&font);
  }
}

TEST_F(FontTest, CellsOutsideThePictureAreNeverRead) {
  // Two cells' worth of picture for a line of four characters, and a second line below the picture.
  font_sheet_solid("two.pcx", 4, 5, 2, 1);
  // Cells of 3 across a picture 8 wide start at x 0, 3, 6 and 9. c keeps the 2 columns that exist,
  // d starts outside and is dropped, and the line ef would start at y 5, below the last row 4.
  text_file_write("f.fnt", "[Font Properties]\nName=F\nWidth=3\nHeight=5\nNumFiles=1\n"
                           "[File001]\nName=two.pcx\nType=1\nNumLines=2\nLine001=abcd\nLine002=ef\n");
  ZN_FONT font;
  ASSERT_EQ(zn_font_load(&font, "f.fnt", 0), 1);
  EXPECT_EQ(reports("The size of the bitmap is smaller than the size of the character"), 1);
  EXPECT_EQ(detail_of("The size of the bitmap"), "Bitmap f.fnt [two.pcx] is 8x5, and characters \"abcd\" are 12x5");
  EXPECT_EQ(reports("Some characters couldn't be loaded"), 1);
  EXPECT_RECT(cell_of(font, 'b'), 3, 0, 3, 5);
  EXPECT_RECT(cell_of(font, 'c'), 6, 0, 2, 5);  // narrowed to the picture
  EXPECT_EQ(zn_font_char_get(&font, 'd'), zn_font_char_get(&font, ' '));
  EXPECT_EQ(zn_font_char_get(&font, 'e'), zn_font_char_get(&font, ' '));
  zn_font_free(&font);
}

TEST_F(FontTest, AliasesShareCharactersTheFontHas) {
  // Source and destination are paired by position: a to A, b to B, A to x, q to z, and r has no
  // partner. The pair A to x changes nothing because the font already has A.
  text_file_write("m.fnt", kPlainSheet + "[Character Properties]\nMapSrc=abAqr\nMapDst=ABxz\n");
  ZN_FONT font;
  ASSERT_EQ(zn_font_load(&font, "m.fnt", 0), 1);
  EXPECT_TRUE(capture.boxes().empty());
  EXPECT_EQ(zn_font_char_get(&font, 'a'), zn_font_char_get(&font, 'A'));
  EXPECT_EQ(zn_font_char_get(&font, 'b'), zn_font_char_get(&font, 'B'));
  EXPECT_RECT(cell_of(font, 'A'), 0, 0, 4, 5);  // a character the font has is not replaced
  EXPECT_EQ(zn_font_char_get(&font, 'q'), zn_font_char_get(&font, 'z'));
  EXPECT_EQ(zn_font_char_get(&font, 'r'), zn_font_char_get(&font, ' '));  // past the shorter text
  int owners = 0;
  for (int k = 0; k < font.count; ++k) owners += font.table[k].owner;
  // The aliases a, b and q join the seven loaded characters, which makes 10 entries. An alias
  // shares another entry's character without owning it, so the owners stay at 7 and zn_font_free
  // can release each character once.
  EXPECT_EQ(font.count, 10);
  EXPECT_EQ(owners, 7);
  zn_font_free(&font);  // the leak check of TearDown sees each character freed once
}

// Tables below 10 entries are searched in order, from 10 on by halves; both find every entry.
TEST_F(FontTest, LookupBelowAndAtTenEntries) {
  // With the space added the two lines give 9 and 10 entries, one on each side of the switch. They
  // run backwards so that the table has to be sorted: a search by halves over unsorted entries
  // would miss some.
  for (const char* line : {"HGFEDCBA", "IHGFEDCBA"}) {
    SCOPED_TRACE(line);
    font_sheet_solid("nine.pcx", 4, 5, 9, 1);
    text_file_write("l.fnt", std::string("[Font Properties]\nName=L\nWidth=4\nHeight=5\nNumFiles=1\n"
                                         "[File001]\nName=nine.pcx\nType=1\nNumLines=1\nLine001=") +
                                 line + "\n");
    ZN_FONT font;
    ASSERT_EQ(zn_font_load(&font, "l.fnt", 0), 1);
    ASSERT_EQ(font.count, static_cast<int32_t>(strlen(line)) + 1);
    for (int k = 0; k < font.count; ++k) {
      int32_t index = zn_font_char_find(&font, font.table[k].code_point);
      EXPECT_EQ(index, k + 1);
    }
    for (size_t k = 0; k < strlen(line); ++k)
      EXPECT_RECT(cell_of(font, static_cast<uint8_t>(line[k])), static_cast<int16_t>(4 * k), 0, 4, 5);
    EXPECT_EQ(zn_font_char_find(&font, 'Z'), font.default_index);
    EXPECT_EQ(zn_font_char_find(nullptr, 'A'), 0);
    zn_font_free(&font);
  }
}

TEST_F(FontTest, AnimatedCharactersTakeAFramePerAnimationFrame) {
  const int w = 16, h = 12;
  std::vector<fli_fixture::Bytes> frames;
  // Frame k has colour 10 + k at (4 + k, 3) and 20 + k at (9 - k, 10). The used area is x 4 to 9
  // and y 3 to 10, hence the region 4, 3, 6, 8 that type 5 must find.
  for (int k = 0; k < 3; ++k) {
    fli_fixture::Bytes pic(w * h, 0);
    // Non-zero pixels only inside x 4..9, y 3..10, in a different place each frame.
    pic[3 * w + 4 + k] = static_cast<uint8_t>(10 + k);
    pic[10 * w + 9 - k] = static_cast<uint8_t>(20 + k);
    std::vector<fli_fixture::Bytes> subs = {fli_fixture::copy(pic)};
    // Only the first frame carries colours, placed before its pixels; the palette check below thus
    // also shows that later frames keep them.
    if (k == 0) subs.insert(subs.begin(), fli_fixture::color({{0, {{1, 2, 3}, {4, 5, 6}}}}));
    frames.push_back(fli_fixture::frame(subs));
  }
  ASSERT_TRUE(fli_fixture::write("a.flc", fli_fixture::file(true, w, h, 3, 1, frames)));
  struct Case {
    const char* what;
    std::string section;
    ZN_RECT region;  // where the first frame's row of A lies in the animation
    // The region's height divided by the number of lines: 8 / 2 = 4 for the found region, and 10 /
    // 2 = 5 for type 4, which takes two cell heights from the corner. The last region is clipped
    // to the 16 x 12 frame, 16 - 12 = 4 by 12 - 9 = 3.
    int16_t row_height;
  } cases[] = {
      {"type 5, found region", "Type=5\nNumLines=2\nLine001=A\nLine002=B\n", {4, 3, 6, 8}, 4},
      {"type 7, given region", "Type=7\nX=2\nY=1\nWidth=8\nHeight=6\nNumLines=1\nLine001=A\n", {2, 1, 8, 6}, 6},
      {"type 4, corner", "Type=4\nNumLines=2\nLine001=A\nLine002=B\n", {0, 0, 4, 10}, 5},
      {"type 7, region past the frame", "Type=7\nX=12\nY=9\nWidth=8\nHeight=8\nNumLines=1\nLine001=A\n",
       {12, 9, 4, 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    text_file_write("a.fnt", "[Font Properties]\nName=A\nWidth=4\nHeight=5\nNumFiles=1\n[File001]\nName=a.flc\n" +
                                 c.section);
    ZN_FONT font;
    ASSERT_EQ(zn_font_load(&font, "a.fnt", 5), 1);
    EXPECT_EQ(reports("Some characters"), 0);
    ASSERT_EQ(zn_font_char_frame_count(&font, 'A'), 3);
    for (int16_t f = 1; f <= 3; ++f) {
      ZN_RECT r[3];
      ZN_BITMAP* bitmap = zn_font_char_frame_get(&font, 'A', f, r);
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(bitmap->width, c.region.width);
      EXPECT_EQ(bitmap->height, c.region.height);
      EXPECT_RECT(r[0], 0, 0, c.region.width, c.row_height);
      // The bitmap is the frame's region.
      int16_t px = static_cast<int16_t>(4 + f - 1 - c.region.x), py = static_cast<int16_t>(3 - c.region.y);
      // The marker pixel is compared only where the region contains it. For type 5 it is at px f -
      // 1, py 0; for type 4 px is at least 4, outside the 4 wide bitmap, and for the clipped
      // region it is negative.
      if (px >= 0 && px < bitmap->width && py >= 0 && py < bitmap->height) {
        EXPECT_EQ(bitmap->pixels[py * bitmap->width + px], 10 + f - 1);
      }
      ASSERT_NE(bitmap->palette, nullptr);
      EXPECT_EQ(bitmap->palette->color[1].red, 4);
    }
    if (zn_font_char_frame_count(&font, 'B') == 3) {
      EXPECT_RECT(cell_of(font, 'B', 2), 0, c.row_height, c.region.width, c.row_height);
    }
    zn_font_free(&font);
  }
}

// The game's fonts come from the resource archive: the description, its picture and an animation are
// entries there, the names inside joined to the description's folder; reads stay inside each entry.
TEST_F(FontTest, FontsLoadFromTheArchive) {
  std::string sheet = file_bytes("sheet.pcx");
  std::filesystem::remove("sheet.pcx");
  fli_fixture::Bytes pic(8 * 10, 3);
  fli_fixture::Bytes anim = fli_fixture::file(true, 8, 10, 1, 1, {fli_fixture::frame({fli_fixture::copy(pic)})});
  // These descriptions end their lines with CR LF, unlike the loose ones above. after.txt puts 300
  // bytes behind the animation, so a reader that ignored the entry's length would find data there
  // instead of the end.
  std::vector<ZN_IO_PACK_ENTRY> entries = {
      {"font\\pad.fnt", "",
       "[Font Properties]\r\nName=Pad\r\nWidth=4\r\nHeight=5\r\nNumFiles=2\r\n"
       "[File001]\r\nName=sheet.pcx\r\nType=1\r\nNumLines=1\r\nLine001=AB\r\n"
       "[File002]\r\nName=a.flc\r\nType=4\r\nNumLines=2\r\nLine001=C\r\nLine002=D\r\n",
       0x21},
      {"font\\sheet.pcx", "", sheet, 0x5C},
      {"font\\a.flc", "", std::string(anim.begin(), anim.end()), 0x77},
      {"after.txt", "", std::string(300, '\x7F'), 0x11},
  };
  archive_write("RESOURCE.DAT", entries);
  modules.archive_use("RESOURCE.DAT");
  ZN_FONT font;
  ASSERT_EQ(zn_font_load(&font, "font\\pad.fnt", ZN_FONT_LOAD_PALETTE), 1);
  EXPECT_TRUE(capture.boxes().empty());
  EXPECT_RECT(cell_of(font, 'B'), 4, 0, 4, 5);
  ZN_RECT r[3];
  ZN_BITMAP* c = zn_font_char_frame_get(&font, 'C', 1, r);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 4);
  EXPECT_EQ(c->height, 10);
  EXPECT_EQ(c->pixels[0], 3);
  EXPECT_RECT(cell_of(font, 'D'), 0, 5, 4, 5);
  zn_font_free(&font);
  ZN_FLI fli;
  ASSERT_EQ(zn_fli_open(&fli, "font\\a.flc", 1), 1);
  EXPECT_EQ(fli.data_size, anim.size() - ZN_FLI_HEADER_SIZE);  // the entry, not what follows it
  zn_fli_close(&fli);
}

TEST_F(FontTest, TextToCodePoints) {
  struct Case {
    const char* what;
    std::string text;
    uint32_t options;
    // A bad continuation byte is reported but still used: C3 41 gives (0x03 << 6) | (0x41 & 0x3F)
    // = 0xC1, and reading goes on with z. A byte that can't start a sequence, such as 0x80 or
    // 0xF8, stands for itself without a report.
    std::vector<uint32_t> code_points;
    int reports;
  } cases[] = {
      {"bytes", "a\xE9z", ZN_FONT_CONVERT_GROW, {'a', 0xE9, 'z'}, 0},
      {"bytes without growth", "abcdefghijklmnop", 0, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'}, 0},
      {"one to four bytes", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, {'A', 0xE9, 0x20AC, 0x1F600}, 0},
      {"long text grows in steps", std::string(25, 'x'), 3, std::vector<uint32_t>(25, 'x'), 0},
      {"bad continuation kept", "\xC3\x41z", 3, {0xC1, 'z'}, 1},
      {"cut short at the end", "ab\xE2\x82", 3, {'a', 'b', 0x82}, 0},
      {"stray continuation", "\x80q", 3, {0x80, 'q'}, 0},
      {"no sequence starts with F8", "\xF8q", 3, {0xF8, 'q'}, 0},
      {"empty", "", 3, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    // The text in a block of its exact size: any read past its terminator is seen.
    std::vector<char> exact(c.text.begin(), c.text.end());
    exact.push_back(0);
    char* text = static_cast<char*>(malloc(exact.size()));
    memcpy(text, exact.data(), exact.size());
    // A null buffer with capacity 0 makes the converter allocate one, even without the growth
    // option, as the 16 characters converted with options 0 show. The block then belongs to the
    // caller, who returns it with zn_mem_free.
    uint32_t* buffer = nullptr;
    int32_t capacity = 0;
    int32_t n = zn_font_utf_8_to_unicode(&buffer, &capacity, text, c.options);
    ASSERT_EQ(n, static_cast<int32_t>(c.code_points.size()));
    ASSERT_GT(capacity, n);
    EXPECT_EQ(std::vector<uint32_t>(buffer, buffer + n), c.code_points);
    EXPECT_EQ(buffer[n], 0u);
    EXPECT_EQ(reports("The string isn't UTF-8 compliant"), c.reports);
    free(text);
    zn_mem_free(buffer);
  }
  // A fixed buffer that may not grow keeps what fits and its terminator.
  uint32_t* buffer = static_cast<uint32_t*>(zn_mem_malloc(4 * sizeof(uint32_t)));
  int32_t capacity = 4;
  EXPECT_EQ(zn_font_utf_8_to_unicode(&buffer, &capacity, "abcdef", ZN_FONT_CONVERT_UTF_8), 3);
  EXPECT_EQ(buffer[2], static_cast<uint32_t>('c'));
  EXPECT_EQ(buffer[3], 0u);
  EXPECT_EQ(capacity, 4);
  zn_mem_free(buffer);
  EXPECT_EQ(zn_font_utf_8_to_unicode(&buffer, nullptr, "abc", 3), 0);
  EXPECT_EQ(zn_font_utf_8_to_unicode(&buffer, &capacity, nullptr, 3), 0);
}

// Drawing into an 8-bit picture with solid cells: each character shows as a run of its colour.
class FontDrawTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    font_sheet_solid("solid.pcx", 4, 5, 3, 1);
    text_file_write("s.fnt", "[Font Properties]\nName=S\nWidth=4\nHeight=5\nNumFiles=1\n"
                             "[File001]\nName=solid.pcx\nType=1\nNumLines=1\nLine001=abc\n");
    ASSERT_EQ(zn_font_load(&font, "s.fnt", 0), 1);
    ZN_RECT size = {0, 0, 40, 12};
    ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP8), 1);
  }
  // The blocks are given back while the modules are still up; the modules member is destroyed with
  // the fixture, after this.
  void TearDown() override {
    zn_bit_free(&screen);
    zn_font_free(&font);
    FontTest::TearDown();
  }
  // The runs of non-zero colour along a row: (colour, first x, width).
  std::vector<std::array<int, 3>> runs(int y) {
    std::vector<std::array<int, 3>> out;
    for (int x = 0; x < screen.width; ++x) {
      uint8_t v = screen.pixels[y * screen.width + x];
      if (!v) continue;
      // A pixel extends the last run only if it has the same colour and follows directly, first x
      // + width == x. Touching cells of one colour would merge, but text leaves a blank column
      // after a cell.
      if (!out.empty() && out.back()[0] == v && out.back()[1] + out.back()[2] == x)
        ++out.back()[2];
      else
        out.push_back({v, x, 1});
    }
    return out;
  }
  int rows_with(uint8_t colour) {
    int n = 0;
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x)
        if (screen.pixels[y * screen.width + x] == colour) {
          ++n;
          break;
        }
    return n;
  }
  ZN_FONT font{};
  ZN_BITMAP screen{};
};

using Runs = std::vector<std::array<int, 3>>;

TEST_F(FontDrawTest, FixedPitchTextStopsAtTheBoxEdge) {
  ZN_RECT box = {2, 1, 13, 6};
  // Cells advance by 4 + 1, starting at x 2, 7 and 12. The box ends before x 15, so c keeps 3 of
  // its 4 columns, yet the result is the full advance, 3 * 5 = 15, and not the 13 columns of the
  // box.
  EXPECT_EQ(zn_font_printf(&font, &screen, &box, 0, "%s%c", "ab", 'c'), 15);
  EXPECT_EQ(runs(1), (Runs{{1, 2, 4}, {2, 7, 4}, {3, 12, 3}}));  // c is cut by the box
  EXPECT_EQ(rows_with(1), 5);
  EXPECT_EQ(runs(0), Runs{});
}

TEST_F(FontDrawTest, WithoutABoxTextDrawsOnTheFirstRows) {
  EXPECT_EQ(zn_font_printf(&font, &screen, nullptr, 0, "%d", 0), 5);  // '0' is not in the font: the space
  EXPECT_EQ(zn_font_printf(&font, &screen, nullptr, 0, "ca"), 10);
  EXPECT_EQ(runs(0), (Runs{{3, 0, 4}, {1, 5, 4}}));
  EXPECT_EQ(runs(4), (Runs{{3, 0, 4}, {1, 5, 4}}));
  EXPECT_EQ(runs(5), Runs{});
}

TEST_F(FontDrawTest, ScaledCellsSpreadTheLeftoverPixels) {
  // Three cells in 20 columns get 20 / 3 = 6 each, and the remainder 2 goes to the first two:
  // steps of 7, 7 and 6, each ending in a blank column. With the aspect kept, height 10 gives a
  // step of 10 * 4 / 5 = 8, so 24 of the 30 columns are used.
  struct Case {
    const char* what;
    ZN_RECT box;
    uint32_t options;
    Runs row;
    int32_t width;
  } cases[] = {
      {"3 into 20", {0, 0, 20, 10}, ZN_FONT_DRAW_SCALE, {{1, 0, 6}, {2, 7, 6}, {3, 14, 5}}, 20},
      {"3 into 15, nothing left over", {0, 0, 15, 10}, ZN_FONT_DRAW_SCALE, {{1, 0, 4}, {2, 5, 4}, {3, 10, 4}}, 15},
      {"cells keep their aspect", {0, 0, 30, 10}, ZN_FONT_DRAW_SCALE | ZN_FONT_DRAW_ASPECT,
       {{1, 0, 7}, {2, 8, 7}, {3, 16, 7}}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(screen.pixels, 0, 40 * 12);
    EXPECT_EQ(zn_font_printf(&font, &screen, &c.box, c.options, "abc"), c.width);
    EXPECT_EQ(runs(3), c.row);
    EXPECT_EQ(rows_with(2), 10);
  }
}

TEST_F(FontDrawTest, SingleCharacters) {
  // A single character has no gap column: scaled to a box of 9 x 10 it fills all 9 columns. At
  // natural size the box only cuts it, to 2 of its 4 columns in the narrow case, and its 5 rows
  // stay 5.
  struct Case {
    const char* what;
    ZN_RECT box;
    uint32_t options;
    int32_t width;
    Runs row;
    int rows;
  } cases[] = {
      {"natural size in a wide box", {3, 2, 20, 8}, 0, 4, {{2, 3, 4}}, 5},
      {"natural size, narrow box", {3, 2, 2, 8}, 0, 2, {{2, 3, 2}}, 5},
      {"scaled", {1, 0, 9, 10}, ZN_FONT_DRAW_SCALE, 9, {{2, 1, 9}}, 10},
      {"scaled, cell aspect", {1, 0, 30, 10}, ZN_FONT_DRAW_SCALE | ZN_FONT_DRAW_ASPECT, 8, {{2, 1, 8}}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(screen.pixels, 0, 40 * 12);
    EXPECT_EQ(zn_font_char_draw(&font, 'b', 1, &screen, &c.box, c.options), c.width);
    EXPECT_EQ(runs(c.box.y + 1), c.row);
    EXPECT_EQ(rows_with(2), c.rows);
  }
}

TEST_F(FontDrawTest, RefusalsDrawNothing) {
  ZN_FONT empty{};
  // The right and lower edges of a box are exclusive: at x -10 with width 10 it ends at 0 and
  // covers no column of the picture, and y -5 with height 5 covers no row.
  struct Case {
    const char* what;
    const ZN_FONT* font;
    ZN_BITMAP* destination;
    ZN_RECT box;
    const char* format;
  } cases[] = {
      {"box right of the picture", &font, &screen, {41, 0, 10, 5}, "a"},
      {"box left of the picture", &font, &screen, {-10, 0, 10, 5}, "a"},
      {"box below the picture", &font, &screen, {0, 13, 10, 5}, "a"},
      {"box above the picture", &font, &screen, {0, -5, 10, 5}, "a"},
      {"zero width", &font, &screen, {0, 0, 0, 5}, "a"},
      {"zero height", &font, &screen, {0, 0, 10, 0}, "a"},
      {"empty font", &empty, &screen, {0, 0, 10, 5}, "a"},
      {"no font", nullptr, &screen, {0, 0, 10, 5}, "a"},
      {"no picture", &font, nullptr, {0, 0, 10, 5}, "a"},
      {"empty text", &font, &screen, {0, 0, 10, 5}, ""},
      {"no text", &font, &screen, {0, 0, 10, 5}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zn_font_printf(c.font, c.destination, &c.box, 0, c.format, 0), 0);
  }
  EXPECT_EQ(zn_font_char_draw(&font, 'a', 1, &screen, nullptr, 0), 0);
  ZN_RECT size = {1, 1, 1, 1};
  EXPECT_EQ(zn_font_text_size(&font, "", &size, 0), 0);
  EXPECT_RECT(size, 0, 0, 0, 0);
  EXPECT_EQ(zn_font_text_size(&font, "a", nullptr, 0), 0);
  for (int y = 0; y < screen.height; ++y) EXPECT_EQ(runs(y), Runs{});
}

TEST_F(FontDrawTest, TooLongTextIsCutAndReported) {
  std::string text(300, 'a');
  ZN_RECT box = {0, 0, 40, 5};
  // Two limits apply: the formatted text is cut, which is reported, and drawing stops at the box
  // edge. The ninth cell would start at x 40, the edge, so the result is 8 * 5 = 40.
  EXPECT_EQ(zn_font_printf(&font, &screen, &box, 0, "%s", text.c_str()), 40);
  EXPECT_EQ(reports("The text is too long and was cut"), 1);
}


// The copies asked for, with a font whose glyph boxes are narrower than its cells: "xyz" lie at y 5 with
// glyph boxes 2 wide at x 1, 5 and 9.
class FontCopyTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    text_file_write("p.fnt", kPlainSheet);
    ASSERT_EQ(zn_font_load(&font, "p.fnt", ZN_FONT_LOAD_PALETTE | ZN_FONT_LOAD_BOUNDS), 1);
    ZN_RECT size = {0, 0, 200, 100};
    ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP8), 1);
  }
  void TearDown() override {
    zn_bit_free(&screen);
    zn_font_free(&font);
    FontTest::TearDown();
  }
  ZN_FONT font{};
  ZN_BITMAP screen{};
};

struct Copy {
  ZN_RECT destination, source;
  uint32_t options;
};

void expect_copies(const CopyRecorder& recorder, const std::vector<Copy>& expected) {
  // Checked first and fatally: the loop indexes the recorded copies by the expected ones, so too
  // few of them would be read past the end.
  ASSERT_EQ(recorder.copies().size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    const RecordedCopy& got = recorder.copies()[k];
    EXPECT_TRUE(got.transparent);
    const ZN_RECT& d = expected[k].destination;
    const ZN_RECT& s = expected[k].source;
    EXPECT_RECT(got.destination, d.x, d.y, d.width, d.height);
    EXPECT_RECT(got.source, s.x, s.y, s.width, s.height);
    EXPECT_EQ(got.options, expected[k].options);
  }
}

// The text options reach the picture copy under other values: 4 becomes 2 (scaled), 32 becomes 4
// (half lines), 64 becomes 16 (aspect) and 256 becomes 64 (blend).
TEST_F(FontCopyTest, TextCopies) {
  const ZN_RECT x1 = {1, 5, 2, 5}, y1 = {5, 5, 2, 5}, z1 = {9, 5, 2, 5};
  const ZN_RECT xc = {0, 5, 4, 5}, yc = {4, 5, 4, 5};
  struct Case {
    const char* what;
    ZN_RECT box;
    uint32_t options;
    const char* text;
    // The result counts a gap after the last glyph: 3 + 1 + 3 + 1 + 2 fills the box of 10, and one
    // more makes 11. With the aspect kept the glyphs are 10 * 2 / 5 = 4 wide from x 11, and 21 + 4
    // + 1 = 26 includes the 11 columns skipped.
    int32_t width;
    // At natural size a destination is the rest of the box and not the glyph: 100 wide at x 10,
    // then 95 at x 15. Proportional text advances by the glyph's 2 columns + 1, to x 13 and 16.
    std::vector<Copy> copies;
  } cases[] = {
      {"fixed pitch, half lines and blend", {10, 20, 100, 5}, 32 | 256, "xy", 10,
       {{{10, 20, 100, 5}, xc, 4 | 64}, {{15, 20, 95, 5}, yc, 4 | 64}}},
      {"proportional", {10, 20, 100, 5}, 8, "xyz", 9,
       {{{10, 20, 100, 5}, x1, 0}, {{13, 20, 97, 5}, y1, 0}, {{16, 20, 94, 5}, z1, 0}}},
      {"scaled proportional, leftover spread", {0, 0, 10, 5}, 4 | 8, "xyz", 11,
       {{{0, 0, 3, 5}, x1, 2}, {{4, 0, 3, 5}, y1, 2}, {{8, 0, 2, 5}, z1, 2}}},
      {"scaled proportional, aspect kept in a narrowed box", {0, 0, 40, 10}, 4 | 8 | 64 | 2, "xyz", 26,
       {{{11, 0, 4, 10}, x1, 2 | 16}, {{16, 0, 4, 10}, y1, 2 | 16}, {{21, 0, 4, 10}, z1, 2 | 16}}},
      {"scaled proportional, box too narrow for the aspect", {0, 0, 10, 10}, 4 | 8 | 64 | 2, "xyz", 11,
       {{{0, 0, 3, 10}, x1, 2}, {{4, 0, 3, 10}, y1, 2}, {{8, 0, 2, 10}, z1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyRecorder recorder;
    // In the last case three glyphs of 4 and two gaps would need 14 columns. The box has 10, so
    // the aspect is given up: the glyphs are spread over the box and the copies lack option 16.
    EXPECT_EQ(zn_font_printf(&font, &screen, &c.box, c.options, "%s", c.text), c.width);
    expect_copies(recorder, c.copies);
  }
}

TEST_F(FontCopyTest, CharacterCopies) {
  const ZN_RECT x1 = {1, 5, 2, 5}, xc = {0, 5, 4, 5};
  // At natural size the aspect option only sets the destination width, 10 * 4 / 5 = 8 for the cell
  // or 10 * 2 / 5 = 4 for the glyph; the source remains the whole cell and 16 is not passed on. In
  // these cases the glyph box becomes the source only when scaling.
  struct Case {
    const char* what;
    ZN_RECT box;
    uint32_t options;
    // The width of the destination alone: in the narrowed box the 8 columns are centred at (20 -
    // 8) / 2 = 6, and the skipped 6 are not counted, unlike in text. A box of 5 can't hold 8, so
    // it is filled whole and option 16 is dropped.
    int32_t width;
    Copy copy;
  } cases[] = {
      {"natural size, blended (the paddle)", {100, 50, 4, 5}, 0x100, 4, {{100, 50, 4, 5}, xc, 64}},
      {"natural size, wide box", {0, 0, 20, 10}, 0, 4, {{0, 0, 4, 10}, xc, 0}},
      {"natural size, cell aspect", {0, 0, 20, 10}, 64, 8, {{0, 0, 8, 10}, xc, 0}},
      {"natural size, glyph aspect", {0, 0, 20, 10}, 64 | 8, 4, {{0, 0, 4, 10}, xc, 0}},
      {"scaled and blended (the ball)", {30, 40, 80, 80}, 0x104, 80, {{30, 40, 80, 80}, xc, 2 | 64}},
      {"scaled, cell aspect, half lines", {0, 0, 20, 10}, 4 | 64 | 32, 8, {{0, 0, 8, 10}, xc, 2 | 16 | 4}},
      {"scaled glyph in a narrowed box", {0, 0, 20, 10}, 4 | 8 | 64 | 2, 8, {{6, 0, 8, 10}, x1, 2 | 16}},
      {"scaled glyph, box too narrow", {0, 0, 5, 10}, 4 | 8 | 64 | 2, 5, {{0, 0, 5, 10}, x1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyRecorder recorder;
    EXPECT_EQ(zn_font_char_draw(&font, 'x', 1, &screen, &c.box, c.options), c.width);
    expect_copies(recorder, {c.copy});
  }
}

}  // namespace
