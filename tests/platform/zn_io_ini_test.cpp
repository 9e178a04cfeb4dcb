// String files: gets through the keep-open cache, sets that rewrite the file without losing it, and
// files found inside the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"
#include "zn_io_ini.h"

namespace {

const char* const kSettings =
    "[Display]\r\n"
    "Fullscreen=1\r\n"
    "Title=\r\n"
    "Long=0123456789012345678901234567890123456789\r\n"
    "Number=  42  \r\n"
    "Ratio=0.25\r\n"
    "Word=abc\r\n"
    "\r\n"
    "[DisplayX]\r\n"
    "Fullscreen=2\r\n";

class IniTest : public ::testing::Test {
 protected:
  TempFolder folder;
  BoxCapture boxes;
};

TEST_F(IniTest, GetsFindTheFirstKeyOfTheWholeSectionName)
{
  archive_write("RESOURCE.DAT", {{"data\\set.ini", "", kSettings, 0x99}});
  file_write("SET.INI", kSettings);
  IoLibrary lib(0, "RESOURCE.DAT");

  struct Case {
    const char* section;
    const char* key;
    int32_t size;
    int32_t result;
    const char* text;
    int32_t last_failed;
    int32_t error;
  };
  const Case cases[] = {
      {"Display", "Fullscreen", 30, 1, "1", 0, -1},
      {"DisplayX", "Fullscreen", 30, 1, "2", 0, -1},
      {"Display", "FullscreenX", 30, 0, "", 1, ZN_IO_ERR_INI_KEY},
      {"Display", "Full", 30, 0, "", 1, ZN_IO_ERR_INI_KEY},
      {"Displa", "Fullscreen", 30, 0, "", 1, ZN_IO_ERR_INI_SECTION},
      {"Display", "Title", 30, 0, "", 0, -1},
      {"Display", "Long", 30, 30, "012345678901234567890123456789", 0, ZN_IO_ERR_INI_SIZE},
      {"Display", "Long", 40, 40, "0123456789012345678901234567890123456789", 0, -1},
      {"Display", "Word", 0, 0, "", 0, ZN_IO_ERR_INI_SIZE},
  };
  for (const char* file : {"SET.INI", "data\\set.ini"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.section + "/" + c.key + " size " + std::to_string(c.size));
      // Exactly size + 1 bytes, so a write past them is caught.
      std::vector<char> buffer(static_cast<size_t>(c.size) + 1, '#');
      error_clear();
      EXPECT_EQ(zn_io_ini_get_string(c.section, c.key, buffer.data(), c.size, file), c.result);
      EXPECT_STREQ(buffer.data(), c.text);
      EXPECT_EQ(zn_io_ini_last_failed(1), c.last_failed);
      EXPECT_EQ(zn_io_ini_last_failed(0), 0);
      EXPECT_EQ(io_error(), c.error);
    }
  }

  int32_t number = 7;
  EXPECT_EQ(zn_io_ini_get_int("Display", "Number", &number, "SET.INI"), 6);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(zn_io_ini_get_int("Display", "Missing", &number, "SET.INI"), 0);
  EXPECT_EQ(number, 0);
  float ratio = 9.0f;
  EXPECT_EQ(zn_io_ini_get_float("Display", "Ratio", &ratio, "SET.INI"), 4);
  EXPECT_FLOAT_EQ(ratio, 0.25f);
  EXPECT_EQ(zn_io_ini_get_float("Display", "Missing", &ratio, "SET.INI"), 0);
  EXPECT_EQ(zn_io_ini_get_float("Display", "Word", &ratio, "SET.INI"), 3);
  EXPECT_FLOAT_EQ(ratio, 0.25f);

  char text[8];
  error_clear();
  EXPECT_EQ(zn_io_ini_get_string("Display", "Fullscreen", text, 7, "NONE.INI"), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_OPEN);
  EXPECT_EQ(zn_io_ini_last_failed(1), 1);
}

TEST_F(IniTest, KeptFileReadsEachLineOnceAndWrapsBack)
{
  const std::string text = "[A]\nk1=1\n[S]\nA=a\nB=b\nC=c\n[T]\nD=t\n";
  file_write("K.INI", text);
  IoLibrary lib(0);
  ASSERT_EQ(zn_io_ini_set_mode("K.INI", KEEP_OPEN), 1);
  char value[8];
  auto get = [&](const char* section, const char* key) {
    return zn_io_ini_get_string(section, key, value, 7, "K.INI") ? std::string(value) : std::string("-");
  };

  zn_io_bytes_read_set(0);
  EXPECT_EQ(get("S", "A"), "a");
  EXPECT_EQ(get("S", "B"), "b");
  EXPECT_EQ(get("S", "C"), "c");
  // Every line up to C=c read once.
  EXPECT_EQ(zn_io_bytes_read_get(), text.find("[T]"));
  EXPECT_EQ(get("S", "A"), "a");  // wraps to the section's start
  EXPECT_EQ(get("T", "D"), "t");
  EXPECT_EQ(get("A", "k1"), "1");  // the section search wraps to the file's start
  // A key missing from S must not be taken from the section after it, nor spoil the next search.
  EXPECT_EQ(get("S", "D"), "-");
  EXPECT_EQ(get("S", "D"), "-");
  EXPECT_EQ(get("S", "C"), "c");
  EXPECT_EQ(get("Q", "A"), "-");
  EXPECT_EQ(get("S", "B"), "b");

  error_clear();
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", KEEP_OPEN), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_KEEP_OPEN);
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", KEEP_CLOSE), 1);
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", KEEP_CLOSE), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_KEEP_CLOSE);
  EXPECT_EQ(zn_io_ini_set_mode(nullptr, KEEP_OPEN), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_MODE_NULL);
  EXPECT_EQ(zn_io_ini_set_mode(nullptr, 0x104), 1);  // only the low byte counts
  EXPECT_EQ(zn_io_ini_set_mode(nullptr, 8), 1);
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", 64), 0);
  EXPECT_EQ(get("S", "B"), "b");  // closed again: read afresh
}

TEST_F(IniTest, SuppressionBitsSilenceOnlyTheirOwnReports)
{
  file_write("K.INI", "[S]\nA=a\n");
  IoLibrary lib(1);
  char value[8];
  auto boxes_for = [&](const char* section, const char* key) {
    boxes.clear();
    zn_io_ini_get_string(section, key, value, 7, "K.INI");
    return boxes.boxes().size();
  };
  EXPECT_GT(boxes_for("S", "X"), 0u);
  EXPECT_GT(boxes_for("Q", "A"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_KEY_REPORTS_OFF);
  EXPECT_EQ(boxes_for("S", "X"), 0u);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_KEY);  // raised all the same
  EXPECT_GT(boxes_for("Q", "A"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  EXPECT_GT(boxes_for("S", "X"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_SECTION_REPORTS_OFF);
  EXPECT_EQ(boxes_for("Q", "A"), 0u);
  EXPECT_GT(boxes_for("S", "X"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_SECTION_REPORTS_TOGGLE);
  EXPECT_GT(boxes_for("Q", "A"), 0u);
}

TEST_F(IniTest, SetRewritesTheFileKeepingEveryOtherByte)
{
  struct Case {
    const char* label;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* after;
  };
  const Case cases[] = {
      {"replace in place", "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nB=9\r\n", "S", "B", "[S]\r\nA=1\r\nB=new\r\n\r\n[T]\r\nB=9\r\n"},
      {"insert before the empty line", "[S]\nA=1\n\n[T]\nB=9\n", "S", "B", "[S]\nA=1\nB=new\n\n[T]\nB=9\n"},
      {"insert before the next header", "[S]\nA=1\n[T]\n", "S", "B", "[S]\nA=1\nB=new\n[T]\n"},
      {"key prefix is another key", "[S]\nBB=1\n", "S", "B", "[S]\nBB=1\nB=new\n"},
      {"new section at the end", "[S]\nA=1\n", "T", "B", "[S]\nA=1\n\n[T]\nB=new\n"},
      {"new section after a last line without end", "[S]\nA=1", "T", "B", "[S]\nA=1\n\n[T]\nB=new\n"},
      {"header is the last line", "x\n[S]", "S", "B", "x\n[S]\nB=new\n"},
      {"last key line without end", "[S]\nA=1", "S", "B", "[S]\nA=1\nB=new\n"},
      {"lines after the section are kept", "[S]\nB=0\nC=3\n\nD\r\n", "S", "B", "[S]\nB=new\nC=3\n\nD\r\n"},
      {"empty file", "", "S", "B", "\n[S]\nB=new\n"},
      {"no file", nullptr, "S", "B", "[S]\nB=new\n"},
  };
  IoLibrary lib(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove("SET.INI");
    if (c.before) file_write("SET.INI", c.before);
    EXPECT_EQ(zn_io_ini_set_string(c.section, c.key, "new", "SET.INI"), 1);
    EXPECT_EQ(folder.read("SET.INI"), c.after);
    EXPECT_FALSE(folder.read("SET.INI.bak").has_value());
    EXPECT_FALSE(folder.read("SET.INI.new").has_value());
  }

  std::filesystem::remove("SET.INI");
  EXPECT_EQ(zn_io_ini_set_int("Sound", "MusicVolume", -12, "SET.INI"), 1);
  EXPECT_EQ(zn_io_ini_set_float("Sound", "Pitch", 1.5f, "SET.INI"), 1);
  int32_t volume = 0;
  float pitch = 0;
  EXPECT_EQ(zn_io_ini_get_int("Sound", "MusicVolume", &volume, "SET.INI"), 3);
  EXPECT_EQ(zn_io_ini_get_float("Sound", "Pitch", &pitch, "SET.INI"), 8);
  EXPECT_EQ(volume, -12);
  EXPECT_FLOAT_EQ(pitch, 1.5f);
  EXPECT_EQ(folder.read("SET.INI"), "[Sound]\nMusicVolume=-12\nPitch=1.500000\n");
}

TEST_F(IniTest, SetThatCannotCompleteLeavesTheFileAsItWas)
{
  const std::string before = "[S]\nA=1\nB=2\n";
  IoLibrary lib(0);
  struct Case {
    const char* label;
    const char* blocker;  // a folder in the way of one step of the rewrite
  };
  for (const Case& c : {Case{"new file cannot be made", "SET.INI.new"}, Case{"old file cannot be set aside", "SET.INI.bak"}}) {
    SCOPED_TRACE(c.label);
    file_write("SET.INI", before);
    std::filesystem::create_directories(std::string(c.blocker) + "/inside");
    EXPECT_EQ(zn_io_ini_set_string("S", "A", "changed", "SET.INI"), 0);
    EXPECT_EQ(folder.read("SET.INI"), before);
    std::filesystem::remove_all(c.blocker);
  }
  // An existing file that cannot be read is not taken for a missing one.
  file_write("SET.INI", before);
  std::filesystem::remove("SET.INI");
  std::filesystem::create_directory("SET.INI");
  EXPECT_EQ(zn_io_ini_set_string("S", "A", "changed", "SET.INI"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("SET.INI"));
}

TEST_F(IniTest, SetOnAnArchiveFileChangesNothing)
{
  const std::string before = archive_write("RESOURCE.DAT", {{"data\\set.ini", "", "[S]\nA=1\n", 0x71}});
  IoLibrary lib(0, "RESOURCE.DAT");
  struct Case {
    const char* key;
    const char* value;
    int32_t error;
  };
  const Case cases[] = {
      {"A", "2", ZN_IO_ERR_RESOURCE_WRITE},
      {"A", "22", ZN_IO_ERR_INI_SIZE},
      {"B", "2", ZN_IO_ERR_INI_KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    error_clear();
    EXPECT_EQ(zn_io_ini_set_string("S", c.key, c.value, "DATA\\SET.INI"), 0);
    EXPECT_EQ(io_error(), c.error);
  }
  EXPECT_EQ(zn_io_ini_set_string("Q", "A", "2", "data\\set.ini"), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_SECTION);
  EXPECT_EQ(folder.read("RESOURCE.DAT"), before);
  EXPECT_FALSE(folder.read("data\\set.ini").has_value());
  EXPECT_FALSE(std::filesystem::exists("data"));
}

TEST_F(IniTest, InPlaceSetOnADiskFileKeepsEveryLineLength)
{
  const std::string before = "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n";
  file_write("IN.INI", before);
  IoLibrary lib(0);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    int32_t result;
    int32_t error;
    const char* file;
  };
  const Case cases[] = {
      {"S", "B", "7", 1, -1, "IN.INI"},
      {"S", "A", "10", 0, ZN_IO_ERR_INI_SIZE, "IN.INI"},
      {"S", "C", "1", 0, ZN_IO_ERR_INI_KEY, "IN.INI"},  // C belongs to T
      {"Q", "A", "1", 0, ZN_IO_ERR_INI_SECTION, "IN.INI"},
      {"S", "A", "1", 0, ZN_IO_ERR_OPEN, "NONE.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
    error_clear();
    EXPECT_EQ(zn_io_ini_set_in_place(c.section, c.key, c.value, c.file), c.result);
    EXPECT_EQ(io_error(), c.error);
  }
  EXPECT_EQ(folder.read("IN.INI"), "[S]\r\nA=1\r\nB=7\r\n[T]\r\nC=3\r\n");
}

TEST_F(IniTest, SettingsPathIsTheFolderAndTheNameOnceNamed)
{
  IoLibrary lib(0, nullptr, "");
  EXPECT_EQ(zn_io_config_path_get(), nullptr);  // not named yet: nothing kept
  const char name[] = "GAME.INI";
  lib.config().settings_name = const_cast<char*>(name);
  const std::string expected = folder.path() + "/GAME.INI";
  ASSERT_NE(zn_io_config_path_get(), nullptr);
  EXPECT_EQ(std::string(zn_io_config_path_get()), expected);

  EXPECT_EQ(zn_io_ini_set_int("System", "UsedRAM", 5, zn_io_config_path_get()), 1);
  lib.io_down();
  EXPECT_STREQ(zn_io_config_path_get(), "GAME.INI");
  // The writer still works after the file module is down.
  EXPECT_EQ(zn_io_ini_set_int("System", "NumberAlloc", 0, zn_io_config_path_get()), 1);
  EXPECT_EQ(folder.read("GAME.INI"), "[System]\nUsedRAM=5\nNumberAlloc=0\n");
}

}  // namespace
