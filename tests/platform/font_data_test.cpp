// The game's own fonts, as the build lays them out in its working folder and resource archive, load
// without a single report and hold the characters the match draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "box_capture.h"
#include "zn_font.h"
#include "zn_io.h"
#include "zn_mem.h"

namespace {

TEST(GameFonts, LoadFromTheWorkingFolderWithoutReports) {
  std::string previous(4096, '\0');
  ASSERT_NE(getcwd(previous.data(), previous.size()), nullptr);
  ASSERT_EQ(chdir(LORVANE_BINARY_DIR "/game"), 0) << "the build lays out the working folder";
  BoxCapture capture;
  ZN_MODULE_CONFIG on{1};
  zn_error_init(&on);
  ZN_MEM_CONFIG memory{};
  memory.report = 1;
  ASSERT_EQ(zn_mem_init(&memory), 1);
  char archive[] = "RESOURCE.DAT";
  ZN_IO_CONFIG files{};
  files.report = 1;
  files.archive_name = archive;
  EXPECT_EQ(zn_io_init(&files), 1u);
  ASSERT_EQ(zn_font_init(&on), 1);
  struct Case {
    const char* name;
    const char* characters;
    int16_t width, height;
  } cases[] = {
      {"font\\32x32red.fnt", "0123456789", 32, 32},
      {"font\\pad.fnt", "A", 80, 300},
      {"font\\balle.fnt", "A", 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZN_FONT font;
    // Option 5 is 1 + 4: keep the sheet's palette, which the palette check below needs, and take a
    // repeated character as one more frame.
    ASSERT_EQ(zn_font_load(&font, c.name, 5), 1);  // the options the game loads with
    EXPECT_EQ(font.cell_width, c.width);
    EXPECT_EQ(font.cell_height, c.height);
    ASSERT_NE(font.palette, nullptr);
    for (const char* p = c.characters; *p; ++p) {
      ZN_RECT r[3];
      ZN_BITMAP* bitmap = zn_font_char_frame_get(&font, static_cast<uint8_t>(*p), 1, r);
      ASSERT_NE(bitmap, nullptr) << *p;
      // A character the font lacks resolves to the space's entry, so a bitmap alone proves
      // nothing; an entry other than the space's does.
      EXPECT_NE(zn_font_char_get(&font, static_cast<uint8_t>(*p)), zn_font_char_get(&font, ' ')) << *p;
      EXPECT_EQ(r[0].width, c.width) << *p;
      EXPECT_EQ(r[0].height, c.height) << *p;
    }
    zn_font_free(&font);
  }
  // Shutdown runs in reverse order of the start: the font and file modules come down first, so the
  // memory module can tell by its result whether a block is still out.
  zn_font_deinit();
  zn_io_deinit();
  EXPECT_EQ(zn_mem_deinit(), 1) << "every block came back";
  // Checked after the shutdown so that a report raised while closing down counts too; the text is
  // cut to 300 characters.
  for (const CapturedBox& box : capture.boxes()) ADD_FAILURE() << box.text.substr(0, 300);
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

}  // namespace
