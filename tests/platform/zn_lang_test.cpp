// The language list: languages that lack some of their texts load and go again without a report.
#include "zn_lang.h"

#include <gtest/gtest.h>

#include <string>

#include "box_capture.h"
#include "io_fixture.h"

namespace {

TEST(Languages, TextsALanguageLacksAreNotFreed) {
  TempFolder folder;
  file_write("GAME.INI", "[Application]\nLanguage=5\n");
  IoLibrary lib(1, nullptr, "GAME.INI");
  // Every text key missing in turn, and all of them at once.
  const char* const cases[] = {
      "Abbreviation=B\nFullscreen=F\nWindow=W\n", "Name=Bee\nFullscreen=F\nWindow=W\n",
      "Name=Bee\nAbbreviation=B\nWindow=W\n", "Name=Bee\nAbbreviation=B\nFullscreen=F\n", ""};
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    file_write("LANG.TXT", std::string("[Languages]\nNumLanguages=1\nIncluded_01=1\nLanguage_01=B\n[B]\n") + keys +
                               "Number=5\n");
    BoxCapture boxes;
    ZN_LANG_LIST* list = zn_lang_load("LANG.TXT");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(zn_lang_current(list), nullptr);
    boxes.clear();  // the missing keys' own reports
    EXPECT_EQ(zn_lang_free(list), 1);
    for (const CapturedBox& b : boxes.boxes()) ADD_FAILURE() << "a box at the free: " << b.text;
  }
}

}  // namespace
