// String files: gets through the keep-open cache, sets that rewrite the file without losing it, and
// files found inside the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"
#include "os_path.h"
#include "zn_io_ini.h"

namespace {

// Checks reading and writing of INI files in a temporary folder, with the same functions pointed
// at disk files and at archive entries. A test first writes its files, then creates an IoLibrary
// to bring the file module up, and compares return values, the last raised error and the bytes
// left on disk. error_clear puts the error back to -1, so it has to come before each call whose
// error matters. The library is a local of each test and is therefore gone before the fixture
// removes its folder.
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

// Boxes raised by the module land in the capture, so a test can count them.
class IniTest : public ::testing::Test {
 protected:
  TempFolder folder;
  BoxCapture boxes;
};

// The shared text is laid out to catch loose matching: DisplayX repeats a key of Display, Title
// has an empty value, Long has 40 digits and Number has blanks around it.
TEST_F(IniTest, GetsFindTheFirstKeyOfTheWholeSectionName)
{
  // The same text goes into the archive and onto the disk, so one table of cases covers both ways
  // of reading.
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
  // The result is the length stored, and size leaves out the terminator. Long with size 30 stores
  // 30 digits and raises the size error without counting as failed. An empty Title also returns 0,
  // so only zn_io_ini_last_failed tells it from a missing key.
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
      // Asking with 1 above has taken the mark back, so it no longer shows here even after a
      // failed case.
      EXPECT_EQ(zn_io_ini_last_failed(0), 0);
      EXPECT_EQ(io_error(), c.error);
    }
  }

  // The result counts the blanks too: two, then 42, then two make 6. The start value 7 shows that
  // a missing key stores 0.
  int32_t number = 7;
  EXPECT_EQ(zn_io_ini_get_int("Display", "Number", &number, "SET.INI"), 6);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(zn_io_ini_get_int("Display", "Missing", &number, "SET.INI"), 0);
  EXPECT_EQ(number, 0);
  // Unlike the integer, the float is left alone when the key is missing or its text is no number:
  // 0.25 survives both calls, though abc still returns its length 3.
  float ratio = 9.0f;
  EXPECT_EQ(zn_io_ini_get_float("Display", "Ratio", &ratio, "SET.INI"), 4);
  EXPECT_FLOAT_EQ(ratio, 0.25f);
  EXPECT_EQ(zn_io_ini_get_float("Display", "Missing", &ratio, "SET.INI"), 0);
  EXPECT_EQ(zn_io_ini_get_float("Display", "Word", &ratio, "SET.INI"), 3);
  EXPECT_FLOAT_EQ(ratio, 0.25f);

  char text[8];
  error_clear();
  // A missing file counts as a failed get as well, with the open error in place of a key or
  // section error.
  EXPECT_EQ(zn_io_ini_get_string("Display", "Fullscreen", text, 7, "NONE.INI"), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_OPEN);
  EXPECT_EQ(zn_io_ini_last_failed(1), 1);
}

TEST_F(IniTest, ByteOrderMarkIsNoPartOfTheFirstSection)
{
  const std::string text = std::string("\xEF\xBB\xBF") + kSettings;
  archive_write("RESOURCE.DAT", {{"data\\set.ini", "", text, 0x99}});
  file_write("SET.INI", text);
  IoLibrary lib(0, "RESOURCE.DAT");
  char value[32];
  for (const char* file : {"SET.INI", "data\\set.ini"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(zn_io_ini_get_string("Display", "Fullscreen", value, 30, file), 1);
    EXPECT_STREQ(value, "1");
    // A kept file finds the first section again when its search wraps to the start.
    ASSERT_EQ(zn_io_ini_set_mode(file, KEEP_OPEN), 1);
    // This moves the kept position past Display, so the next get can only succeed by wrapping to
    // the first line, where the mark sits.
    EXPECT_EQ(zn_io_ini_get_string("DisplayX", "Fullscreen", value, 30, file), 1);
    EXPECT_EQ(zn_io_ini_get_string("Display", "Word", value, 30, file), 3);
    EXPECT_STREQ(value, "abc");
    EXPECT_EQ(zn_io_ini_set_mode(file, KEEP_CLOSE), 1);
  }
  // The rewrite keeps the mark and finds the section behind it instead of adding it again.
  EXPECT_EQ(zn_io_ini_set_string("Display", "Fullscreen", "0", "SET.INI"), 1);
  // The first match lies in Display, so DisplayX keeps its 2. Both texts are 12 characters long,
  // and everything around them must stay byte for byte.
  std::string expected = text;
  expected.replace(expected.find("Fullscreen=1"), 12, "Fullscreen=0");
  EXPECT_EQ(folder.read("SET.INI"), expected);
}

// A line end inside a name or value would let a caller write extra lines or whole sections. A line
// longer than 254 characters would come back from the reader in two pieces, the second looking
// like a line of its own.
TEST_F(IniTest, SetRefusesLineEndsInNamesAndValuesAndOverlongLines)
{
  const std::string before = "[S]\nA=1\n";
  // With A= in front and [Injected] behind, the line has 2 + 250 + 10 = 262 characters. The header
  // case has 253 + 2 brackets = 255, just one too many.
  const std::string overlong(250, 'v');
  struct Case {
    const char* label;
    std::string section, key, value;
  };
  const Case cases[] = {
      {"LF in the value adds a section", "S", "A", "v\n[Injected]\nKey=1"},
      {"CR in the value", "S", "A", "v\rB=2"},
      {"LF in the key", "S", "A\nB", "1"},
      {"CR LF in the section", "S]\r\n[T", "A", "1"},
      {"a line the reader takes in two pieces", "S", "A", overlong + "[Injected]"},
      {"a header the reader takes in two pieces", std::string(253, 's'), "A", "1"},
  };
  file_write("SET.INI", before);
  IoLibrary lib(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both writers share a signature and must refuse the same input before touching the file.
    for (auto set : {zn_io_ini_set_string, zn_io_ini_set_in_place}) {
      error_clear();
      EXPECT_EQ(set(c.section.c_str(), c.key.c_str(), c.value.c_str(), "SET.INI"), 0);
      EXPECT_EQ(io_error(), ZN_IO_ERR_WRITE);
      EXPECT_EQ(folder.read("SET.INI"), before);
    }
  }
  char value[300];
  EXPECT_EQ(zn_io_ini_get_string("Injected", "Key", value, 299, "SET.INI"), 0);
  // The longest line that still reads back whole is written.
  const std::string longest(252, 'w');
  // A= and 252 characters make exactly 254, the most the reader takes in one piece.
  EXPECT_EQ(zn_io_ini_set_string("S", "A", longest.c_str(), "SET.INI"), 1);
  EXPECT_EQ(zn_io_ini_get_string("S", "A", value, 299, "SET.INI"), 252);
  EXPECT_EQ(value, longest);
}

// A kept file stays open at the place of the last get. The next search goes on from there and
// wraps to the start of the section, or of the file for another section, when it finds nothing
// ahead.
TEST_F(IniTest, KeptFileReadsEachLineOnceAndWrapsBack)
{
  const std::string text = "[A]\nk1=1\n[S]\nA=a\nB=b\nC=c\n[T]\nD=t\n";
  file_write("K.INI", text);
  IoLibrary lib(0);
  ASSERT_EQ(zn_io_ini_set_mode("K.INI", KEEP_OPEN), 1);
  char value[8];
  // Turns a get into one comparable string, with a dash when nothing was stored.
  auto get = [&](const char* section, const char* key) {
    return zn_io_ini_get_string(section, key, value, 7, "K.INI") ? std::string(value) : std::string("-");
  };

  // Counting starts here, so only the bytes of the three gets below are measured.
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
  // Asked twice, because the first miss leaves the position somewhere else than a hit would.
  EXPECT_EQ(get("S", "D"), "-");
  EXPECT_EQ(get("S", "C"), "c");
  EXPECT_EQ(get("Q", "A"), "-");
  EXPECT_EQ(get("S", "B"), "b");

  error_clear();
  // Keeping a file that is already kept is an error, and so is releasing one that is not kept.
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", KEEP_OPEN), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_KEEP_OPEN);
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", KEEP_CLOSE), 1);
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", KEEP_CLOSE), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_KEEP_CLOSE);
  // KEEP_OPEN needs a file name. The modes below that concern no single file accept null.
  EXPECT_EQ(zn_io_ini_set_mode(nullptr, KEEP_OPEN), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_MODE_NULL);
  // 0x104 & 0xFF is 4, and that is the mode applied.
  EXPECT_EQ(zn_io_ini_set_mode(nullptr, 0x104), 1);  // only the low byte counts
  EXPECT_EQ(zn_io_ini_set_mode(nullptr, 8), 1);
  EXPECT_EQ(zn_io_ini_set_mode("K.INI", 64), 0);
  EXPECT_EQ(get("S", "B"), "b");  // closed again: read afresh
}

// Reports are on in this test. The key and section switches are separate, and turning one off
// hides the box but not the error.
TEST_F(IniTest, SuppressionBitsSilenceOnlyTheirOwnReports)
{
  file_write("K.INI", "[S]\nA=a\n");
  IoLibrary lib(1);
  char value[8];
  // Clears the capture first, so the count belongs to this one get.
  auto boxes_for = [&](const char* section, const char* key) {
    boxes.clear();
    zn_io_ini_get_string(section, key, value, 7, "K.INI");
    return boxes.boxes().size();
  };
  // Without this start, a later count of 0 would not show that the switch caused it.
  EXPECT_GT(boxes_for("S", "X"), 0u);
  EXPECT_GT(boxes_for("Q", "A"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_KEY_REPORTS_OFF);
  EXPECT_EQ(boxes_for("S", "X"), 0u);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_KEY);  // raised all the same
  EXPECT_GT(boxes_for("Q", "A"), 0u);
  // The toggle follows an off, so it must bring the reports back.
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  EXPECT_GT(boxes_for("S", "X"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_SECTION_REPORTS_OFF);
  EXPECT_EQ(boxes_for("Q", "A"), 0u);
  EXPECT_GT(boxes_for("S", "X"), 0u);
  zn_io_ini_set_mode(nullptr, ZN_IO_INI_SECTION_REPORTS_TOGGLE);
  EXPECT_GT(boxes_for("Q", "A"), 0u);
}

// The writer builds a whole new file around one changed or added line. A new key goes at the end
// of its section but before the empty lines that close it, a new section goes to the end of the
// file after an empty line, and a last line without an end receives one.
TEST_F(IniTest, SetRewritesTheFileKeepingEveryOtherByte)
{
  struct Case {
    const char* label;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* after;
  };
  // A replaced line keeps its own line end, CR LF in the first row. An empty file and no file
  // differ: the first gets the empty line before the new header, the second starts with the header
  // itself.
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
    // The row without a file needs the previous row's result gone.
    std::filesystem::remove("SET.INI");
    if (c.before) file_write("SET.INI", c.before);
    EXPECT_EQ(zn_io_ini_set_string(c.section, c.key, "new", "SET.INI"), 1);
    EXPECT_EQ(folder.read("SET.INI"), c.after);
    // The helper file used during the rewrite must be gone after a success, and no backup may
    // appear.
    EXPECT_FALSE(folder.read("SET.INI.bak").has_value());
    EXPECT_FALSE(folder.read("SET.INI.new").has_value());
  }

  std::filesystem::remove("SET.INI");
  EXPECT_EQ(zn_io_ini_set_int("Sound", "MusicVolume", -12, "SET.INI"), 1);
  EXPECT_EQ(zn_io_ini_set_float("Sound", "Pitch", 1.5f, "SET.INI"), 1);
  int32_t volume = 0;
  float pitch = 0;
  // The lengths are those of the stored texts: -12 has 3 characters and 1.500000 has 8.
  EXPECT_EQ(zn_io_ini_get_int("Sound", "MusicVolume", &volume, "SET.INI"), 3);
  EXPECT_EQ(zn_io_ini_get_float("Sound", "Pitch", &pitch, "SET.INI"), 8);
  EXPECT_EQ(volume, -12);
  EXPECT_FLOAT_EQ(pitch, 1.5f);
  EXPECT_EQ(folder.read("SET.INI"), "[Sound]\nMusicVolume=-12\nPitch=1.500000\n");
}

// A set either completes or returns 0 with the old content in place. The new content is first
// written to a file with .new added to the name, so blocking that name stops the set before the
// real file is touched.
TEST_F(IniTest, SetThatCannotCompleteLeavesTheFileAsItWas)
{
  const std::string before = "[S]\nA=1\nB=2\n";
  IoLibrary lib(0);
  // A folder in the way of the new file.
  file_write("SET.INI", before);
  // The inner folder makes the obstacle non-empty, so a simple remove of the .new name cannot
  // clear it away.
  std::filesystem::create_directories("SET.INI.new/inside");
  EXPECT_EQ(zn_io_ini_set_string("S", "A", "changed", "SET.INI"), 0);
  EXPECT_EQ(folder.read("SET.INI"), before);
  std::filesystem::remove_all("SET.INI.new");
  // The old file is never set aside, so nothing in the way of a backup name matters.
  std::filesystem::create_directories("SET.INI.bak/inside");
  EXPECT_EQ(zn_io_ini_set_string("S", "A", "changed", "SET.INI"), 1);
  EXPECT_EQ(folder.read("SET.INI"), "[S]\nA=changed\nB=2\n");
  std::filesystem::remove_all("SET.INI.bak");
  // An existing file that cannot be read is not taken for a missing one.
  file_write("SET.INI", before);
  std::filesystem::remove("SET.INI");
  // A folder under the file's name exists but cannot be read as a file. Taken for a missing file,
  // it would lead the writer to start a new one.
  std::filesystem::create_directory("SET.INI");
  EXPECT_EQ(zn_io_ini_set_string("S", "A", "changed", "SET.INI"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("SET.INI"));
}

// Every step the rewrite takes on the disk is watched: before and after each, the file's name must
// hold a whole file, the old content or the new.
struct StepWatch {
  std::string before, after;
  int steps = 0;
  bool whole_every_time = true;
};

// Reads with the C library alone, apart from the module under test. A missing file gives a text
// that equals neither content, so a moment without the file counts as broken.
std::string read_whole(const char* name)
{
  FILE* f = fopen(name, "rb");
  if (!f) return "(missing)";
  std::string text;
  char buffer[256];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  fclose(f);
  return text;
}

// Called around each disk step of the rewrite. It opens the lower-case name every time, and one
// bad moment clears the flag for good.
void step_watch(const char*, const char*, const char*, void* user)
{
  auto* w = static_cast<StepWatch*>(user);
  ++w->steps;
  std::string now = read_whole("settings.ini");
  if (now != w->before && now != w->after) w->whole_every_time = false;
}

TEST_F(IniTest, RewriteReplacesTheFileInOneStepUnderItsOwnName)
{
  StepWatch watch{"[Display]\nFullscreen=1\n\n[Sound]\nMusicVolume=80\n",
                  "[Display]\nFullscreen=0\n\n[Sound]\nMusicVolume=80\n"};
  file_write("settings.ini", watch.before);
  IoLibrary lib(0);
  // Set after the file is written, so only the rewrite's own steps are watched.
  os_file_step_hook_set(step_watch, &watch);
  // Asked by another case, as the bring-up's name may be: the file keeps its own name.
  EXPECT_EQ(zn_io_ini_set_string("Display", "Fullscreen", "0", "SETTINGS.INI"), 1);
  // The hook holds a pointer to the local watch and must not outlive it.
  os_file_step_hook_set(nullptr, nullptr);
  // With no steps seen, the flag below would still be true and prove nothing.
  EXPECT_GT(watch.steps, 0);
  EXPECT_TRUE(watch.whole_every_time) << "at some step settings.ini was neither the old nor the new file";
  EXPECT_EQ(read_whole("settings.ini"), watch.after);
  std::vector<std::string> names;
  // One name left means that the upper-case request made no second file and that the .new file was
  // renamed or removed.
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

// For an entry the section, the key and the length are checked before the write is refused, so the
// error names the first thing wrong. A value of the same length gets as far as the archive's own
// refusal, while 22 for 1 already fails on its size.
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
  // The set must not fall back to the disk either, whether the backslash is taken as part of a
  // file name or as a folder.
  EXPECT_FALSE(folder.read("data\\set.ini").has_value());
  EXPECT_FALSE(std::filesystem::exists("data"));
}

// The in-place writer overwrites the value where it stands and moves no other byte, so 7 can
// replace 2 but 10 cannot replace 1. It neither adds a key or section nor searches past the end of
// the section.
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
  // Read after all the cases: only the first one changed anything, and the CR LF ends are still
  // there.
  EXPECT_EQ(folder.read("IN.INI"), "[S]\r\nA=1\r\nB=7\r\n[T]\r\nC=3\r\n");
}

// The path is made on request from the start folder and the configured name, and it belongs to the
// file module. After shut-down the getter gives the bare name instead.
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
